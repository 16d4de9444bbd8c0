#pragma once

#include "effects/wdf/BaseWDF.h"

namespace krm::wdft
{
/** Capacitors use the bilinear transform (trapezoidal rule); T = 1/fs is the sample period. */
inline constexpr double defaultSampleRate = 48000.0;

//==============================================================================
template <typename T>
class ResistorT : public BaseWDF<T>
{
public:
    explicit ResistorT (T resistance)
        : Rv (resistance)
    {
        ResistorT::recomputePortResistance();
    }

    void setResistance (T newResistance)
    {
        if (newResistance == Rv)
            return;

        Rv = newResistance;
        this->propagateValueChange();
    }

    T getResistance() const noexcept { return Rv; }

    void recomputePortResistance() override { this->setPortResistanceValue (Rv); }

    T computeReflectedWave() noexcept
    {
        this->reflectedWave = 0;
        return this->reflectedWave;
    }

    void takeIncidentWave (T a) noexcept { this->incidentWave = a; }

    /** Takes over another element's values and state (not its place in a circuit). */
    void copyStateFrom (const ResistorT& other) noexcept
    {
        this->copyPortState (other);
        Rv = other.Rv;
    }

private:
    T Rv;
};

//==============================================================================
template <typename T>
class CapacitorT : public BaseWDF<T>
{
public:
    explicit CapacitorT (T capacitance, T sampleRateToUse = (T) defaultSampleRate)
        : C (capacitance)
        , fs (sampleRateToUse)
    {
        CapacitorT::recomputePortResistance();
    }

    void prepare (T sampleRate)
    {
        fs = sampleRate;
        this->propagateValueChange();
        z = 0;
    }

    void reset() noexcept { z = 0; }

    void setCapacitance (T newCapacitance)
    {
        if (newCapacitance == C)
            return;

        C = newCapacitance;
        this->propagateValueChange();
    }

    T getCapacitance() const noexcept { return C; }
    T getState() const noexcept { return z; }

    void recomputePortResistance() override { this->setPortResistanceValue ((T) 1 / ((T) 2 * C * fs)); }

    T computeReflectedWave() noexcept
    {
        this->reflectedWave = z;
        return this->reflectedWave;
    }

    void takeIncidentWave (T a) noexcept
    {
        this->incidentWave = a;
        z = a;
    }

    void copyStateFrom (const CapacitorT& other) noexcept
    {
        this->copyPortState (other);
        C = other.C;
        z = other.z;
        fs = other.fs;
    }

private:
    T C, z = 0, fs;
};

//==============================================================================
/** What the series and the parallel resistor-capacitor pairs share: the two values, the sample period and
    the capacitor state. The derived pair gives the port resistance, the coefficient k and the waves. */
template <typename T>
class ResistorCapacitorPairT : public BaseWDF<T>
{
public:
    void prepare (T sampleRate)
    {
        samplePeriod = (T) 1 / sampleRate;
        this->propagateValueChange();
        reset();
    }

    void reset() noexcept
    {
        z = 0;
        this->incidentWave = 0;
        this->reflectedWave = 0;
    }

    void setResistance (T newResistance)
    {
        if (newResistance == Rv)
            return;

        Rv = newResistance;
        this->propagateValueChange();
    }

    void setCapacitance (T newCapacitance)
    {
        if (newCapacitance == C)
            return;

        C = newCapacitance;
        this->propagateValueChange();
    }

    T getResistance() const noexcept { return Rv; }
    T getCapacitance() const noexcept { return C; }
    T getState() const noexcept { return z; }

    void copyStateFrom (const ResistorCapacitorPairT& other) noexcept
    {
        this->copyPortState (other);
        Rv = other.Rv;
        C = other.C;
        k = other.k;
        z = other.z;
        samplePeriod = other.samplePeriod;
    }

protected:
    ResistorCapacitorPairT (T resistance, T capacitance, T sampleRate)
        : Rv (resistance)
        , C (capacitance)
        , samplePeriod ((T) 1 / sampleRate)
    {
    }

    T Rv, C, k = 0, z = 0, samplePeriod;
};

//==============================================================================
/** A resistor in series with a capacitor. */
template <typename T>
class ResistorCapacitorSeriesT : public ResistorCapacitorPairT<T>
{
public:
    ResistorCapacitorSeriesT (T resistance, T capacitance, T sampleRate = (T) defaultSampleRate)
        : ResistorCapacitorPairT<T> (resistance, capacitance, sampleRate)
    {
        ResistorCapacitorSeriesT::recomputePortResistance();
    }

    void recomputePortResistance() override
    {
        this->setPortResistanceValue (this->Rv + this->samplePeriod / ((T) 2 * this->C));
        this->k = this->samplePeriod / ((T) 2 * this->C * this->Rv + this->samplePeriod);
    }

    T computeReflectedWave() noexcept
    {
        this->reflectedWave = -this->z;
        return this->reflectedWave;
    }

    void takeIncidentWave (T a) noexcept
    {
        this->incidentWave = a;
        this->z = this->z - this->k * (a + this->z);
    }
};

//==============================================================================
/** A resistor in parallel with a capacitor. */
template <typename T>
class ResistorCapacitorParallelT : public ResistorCapacitorPairT<T>
{
public:
    ResistorCapacitorParallelT (T resistance, T capacitance, T sampleRate = (T) defaultSampleRate)
        : ResistorCapacitorPairT<T> (resistance, capacitance, sampleRate)
    {
        ResistorCapacitorParallelT::recomputePortResistance();
    }

    void recomputePortResistance() override
    {
        const auto denominator = this->samplePeriod + (T) 2 * this->Rv * this->C;
        this->setPortResistanceValue (this->Rv * this->samplePeriod / denominator);
        this->k = (T) 2 * this->Rv * this->C / denominator;
    }

    T computeReflectedWave() noexcept
    {
        this->reflectedWave = this->k * this->z;
        return this->reflectedWave;
    }

    void takeIncidentWave (T a) noexcept
    {
        this->incidentWave = a;
        this->z = a + this->reflectedWave - this->z;
    }
};

//==============================================================================
/** An ideal voltage source behind a series resistance. */
template <typename T>
class ResistiveVoltageSourceT : public BaseWDF<T>
{
public:
    explicit ResistiveVoltageSourceT (T resistance, T sourceVoltage = 0)
        : Vs (sourceVoltage)
        , Rv (resistance)
    {
        ResistiveVoltageSourceT::recomputePortResistance();
    }

    void setVoltage (T newVoltage) noexcept { Vs = newVoltage; }
    T getSourceVoltage() const noexcept { return Vs; }

    void setResistance (T newResistance)
    {
        if (newResistance == Rv)
            return;

        Rv = newResistance;
        this->propagateValueChange();
    }

    T getResistance() const noexcept { return Rv; }

    void recomputePortResistance() override { this->setPortResistanceValue (Rv); }

    T computeReflectedWave() noexcept
    {
        this->reflectedWave = Vs;
        return this->reflectedWave;
    }

    void takeIncidentWave (T a) noexcept { this->incidentWave = a; }

    void copyStateFrom (const ResistiveVoltageSourceT& other) noexcept
    {
        this->copyPortState (other);
        Vs = other.Vs;
        Rv = other.Rv;
    }

private:
    T Vs, Rv;
};

//==============================================================================
/** An ideal voltage source in series with a capacitor. The source voltage enters with positive sign;
    a step of the source voltage shows in the reflected wave once. */
template <typename T>
class CapacitiveVoltageSourceT : public BaseWDF<T>
{
public:
    explicit CapacitiveVoltageSourceT (T capacitance, T sampleRate = (T) defaultSampleRate)
        : C (capacitance)
        , fs (sampleRate)
    {
        CapacitiveVoltageSourceT::recomputePortResistance();
    }

    void prepare (T sampleRate)
    {
        fs = sampleRate;
        this->propagateValueChange();
        z = 0;
        Vp = 0;
    }

    void reset() noexcept
    {
        z = 0;
        Vp = 0;
    }

    /** The state after resting at port voltage v (source and capacitor together), no current flowing, with the
        source at its present voltage. */
    void restAt (T v) noexcept
    {
        z = v;
        Vp = Vs;
    }

    void setVoltage (T newVoltage) noexcept { Vs = newVoltage; }
    T getSourceVoltage() const noexcept { return Vs; }

    void setCapacitance (T newCapacitance)
    {
        if (newCapacitance == C)
            return;

        C = newCapacitance;
        this->propagateValueChange();
    }

    T getCapacitance() const noexcept { return C; }
    T getState() const noexcept { return z; }

    void recomputePortResistance() override { this->setPortResistanceValue ((T) 1 / ((T) 2 * C * fs)); }

    T computeReflectedWave() noexcept
    {
        this->reflectedWave = z + Vs - Vp;
        Vp = Vs;
        return this->reflectedWave;
    }

    void takeIncidentWave (T a) noexcept
    {
        this->incidentWave = a;
        z = a;
    }

    void copyStateFrom (const CapacitiveVoltageSourceT& other) noexcept
    {
        this->copyPortState (other);
        C = other.C;
        z = other.z;
        Vs = other.Vs;
        Vp = other.Vp;
        fs = other.fs;
    }

private:
    T C, z = 0, Vs = 0, Vp = 0, fs;
};

//==============================================================================
/** An ideal voltage source in series with a resistor and a capacitor. The source voltage enters with
    negative sign, and the state coefficient is T / (2·C·R), unlike the plain series RC element.

    The state accumulates the capacitor's change each sample, k·(a − b), with k small at high rates (about
    1/500 at 384 kHz for 100 nF and 6 kΩ), on top of a state that sits near the sum of the source and the
    node voltages. State may therefore be wider than the waves: in float, the change a small signal makes is
    below the resolution of a state near 9 V and would be lost. */
template <typename T, typename State = T>
class ResistiveCapacitiveVoltageSourceT : public BaseWDF<T>
{
public:
    ResistiveCapacitiveVoltageSourceT (T resistance, T capacitance, T sampleRate = (T) defaultSampleRate)
        : Rv (resistance)
        , C (capacitance)
        , samplePeriod ((T) 1 / sampleRate)
    {
        ResistiveCapacitiveVoltageSourceT::recomputePortResistance();
    }

    void prepare (T sampleRate)
    {
        samplePeriod = (T) 1 / sampleRate;
        this->propagateValueChange();
        z = 0;
    }

    void reset() noexcept { z = 0; }

    void setVoltage (T newVoltage) noexcept { Vs = newVoltage; }
    T getSourceVoltage() const noexcept { return Vs; }

    void setResistance (T newResistance)
    {
        if (newResistance == Rv)
            return;

        Rv = newResistance;
        this->propagateValueChange();
    }

    void setCapacitance (T newCapacitance)
    {
        if (newCapacitance == C)
            return;

        C = newCapacitance;
        this->propagateValueChange();
    }

    T getResistance() const noexcept { return Rv; }
    T getCapacitance() const noexcept { return C; }
    State getState() const noexcept { return z; }

    void recomputePortResistance() override
    {
        this->setPortResistanceValue (Rv + samplePeriod / ((T) 2 * C));
        k = (State) samplePeriod / ((State) 2 * (State) C * (State) Rv);
    }

    T computeReflectedWave() noexcept
    {
        this->reflectedWave = (T) - (z + (State) Vs);
        return this->reflectedWave;
    }

    void takeIncidentWave (T a) noexcept
    {
        this->incidentWave = a;
        z = z - k * ((State) a - (State) this->reflectedWave);
    }

    void copyStateFrom (const ResistiveCapacitiveVoltageSourceT& other) noexcept
    {
        this->copyPortState (other);
        Vs = other.Vs;
        Rv = other.Rv;
        C = other.C;
        k = other.k;
        z = other.z;
        samplePeriod = other.samplePeriod;
    }

private:
    T Vs = 0, Rv, C;
    State k = 0, z = 0;
    T samplePeriod;
};
} // namespace krm::wdft
