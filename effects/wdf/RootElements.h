#pragma once

#include "effects/wdf/BaseWDF.h"
#include "effects/wdf/OmegaProvider.h"

#include <cmath>

namespace krm::wdft
{
/** Roots terminate a circuit. Each sample the circuit hands a root the reflected wave of the adaptor it
    terminates (takeIncidentWave), asks for the root's answer (computeReflectedWave) and gives that back
    to the adaptor. */

/** An ideal voltage source. */
template <typename T, typename Next>
class IdealVoltageSourceT : public RootWDF<T>
{
public:
    explicit IdealVoltageSourceT (Next& nextElement)
        : next (nextElement)
    {
        next.connectToParent (this);
    }

    void setVoltage (T newVoltage) noexcept { Vs = newVoltage; }
    T getSourceVoltage() const noexcept { return Vs; }

    void recomputePortResistance() override {}

    void takeIncidentWave (T a) noexcept { this->incidentWave = a; }

    T computeReflectedWave() noexcept
    {
        this->reflectedWave = (T) 2 * Vs - this->incidentWave;
        return this->reflectedWave;
    }

    void copyStateFrom (const IdealVoltageSourceT& other) noexcept
    {
        this->copyPortState (other);
        Vs = other.Vs;
    }

private:
    T Vs = 0;
    Next& next;
};

//==============================================================================
enum class DiodeQuality
{
    Good = 0,
    Best = 1 // the two-term form with both omega evaluations
};

/** An antiparallel pair of identical diodes, solved in closed form through the Wright omega function
    (the improved wave-digital diode-clipper model). Its constants follow the port resistance of the
    element passed at construction, which need not be the adaptor the pair terminates. */
template <typename T, typename Next, DiodeQuality Quality = DiodeQuality::Best, typename Omega = pdb::OmegaProvider>
class DiodePairT : public RootWDF<T>
{
    static_assert (Quality == DiodeQuality::Best, "only the two-term model is implemented");

public:
    /** thermalVoltage already includes the ideality factor and the number of diodes in series. */
    DiodePairT (Next& nextElement, T saturationCurrent, T thermalVoltage)
        : Is (saturationCurrent)
        , Vt (thermalVoltage)
        , twiceVt ((T) 2 * thermalVoltage)
        , inverseVt ((T) 1 / thermalVoltage)
        , next (nextElement)
    {
        next.connectToParent (this);
        DiodePairT::recomputePortResistance();
    }

    void recomputePortResistance() override
    {
        rIs = next.getPortResistance() * Is;
        rIsOverVt = rIs / Vt;
        logTerm = std::log (rIsOverVt);
    }

    T getLogTerm() const noexcept { return logTerm; }

    void takeIncidentWave (T a) noexcept { this->incidentWave = a; }

    T computeReflectedWave() noexcept
    {
        this->reflectedWave = reflect (this->incidentWave);
        return this->reflectedWave;
    }

    /** The wave the pair reflects for incident wave a; odd in a, and exactly 0 for a = 0. */
    T reflect (T a) const noexcept
    {
        const auto lambda = (T) ((a > (T) 0) - (a < (T) 0));
        const auto m = a * lambda * inverseVt;
        T w1, w2;
        Omega::omega2 (logTerm + m, logTerm - m, w1, w2);
        return a - lambda * twiceVt * (w1 - w2);
    }

    void copyStateFrom (const DiodePairT& other) noexcept
    {
        this->copyPortState (other);
        Is = other.Is;
        Vt = other.Vt;
        twiceVt = other.twiceVt;
        inverseVt = other.inverseVt;
        rIs = other.rIs;
        rIsOverVt = other.rIsOverVt;
        logTerm = other.logTerm;
    }

private:
    T Is, Vt, twiceVt, inverseVt;
    T rIs = 0, rIsOverVt = 0, logTerm = 0;
    Next& next;
};
} // namespace krm::wdft
