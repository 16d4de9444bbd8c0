#pragma once

#include "effects/wdf/BaseWDF.h"

namespace krm::wdft
{
/** Capacitors use the bilinear transform (trapezoidal rule); T = 1/fs is the sample period. */
inline constexpr float defaultSampleRate = 48000.0f;

//==============================================================================
template <typename T>
class ResistorT : public BaseWDF
{
    static_assert (isSupportedSampleType<T>);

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
        propagateValueChange();
    }

    T getResistance() const noexcept { return Rv; }

    void recomputePortResistance() override { setPortResistanceValue (Rv); }

    T computeReflectedWave() noexcept
    {
        reflectedWave = 0.0f;
        return reflectedWave;
    }

    void takeIncidentWave (T a) noexcept { incidentWave = a; }

private:
    T Rv;
};

//==============================================================================
template <typename T>
class CapacitorT : public BaseWDF
{
    static_assert (isSupportedSampleType<T>);

public:
    explicit CapacitorT (T capacitance, T sampleRateToUse = defaultSampleRate)
        : C (capacitance)
        , fs (sampleRateToUse)
    {
        CapacitorT::recomputePortResistance();
    }

    void prepare (T sampleRate)
    {
        fs = sampleRate;
        propagateValueChange();
        z = 0.0f;
    }

    void reset() noexcept { z = 0.0f; }

    void setCapacitance (T newCapacitance)
    {
        if (newCapacitance == C)
            return;

        C = newCapacitance;
        propagateValueChange();
    }

    T getCapacitance() const noexcept { return C; }
    T getState() const noexcept { return z; }

    void recomputePortResistance() override { setPortResistanceValue (1.0f / (2.0f * C * fs)); }

    T computeReflectedWave() noexcept
    {
        reflectedWave = z;
        return reflectedWave;
    }

    void takeIncidentWave (T a) noexcept
    {
        incidentWave = a;
        z = a;
    }

private:
    T C, z = 0.0f, fs;
};

//==============================================================================
/** What the series and the parallel resistor-capacitor pairs share: the two values, the sample period and
    the capacitor state. The derived pair gives the port resistance, the coefficient k and the waves. */
template <typename T>
class ResistorCapacitorPairT : public BaseWDF
{
    static_assert (isSupportedSampleType<T>);

public:
    void prepare (T sampleRate)
    {
        samplePeriod = 1.0f / sampleRate;
        propagateValueChange();
        reset();
    }

    void reset() noexcept
    {
        z = 0.0f;
        incidentWave = 0.0f;
        reflectedWave = 0.0f;
    }

    void setResistance (T newResistance)
    {
        if (newResistance == Rv)
            return;

        Rv = newResistance;
        propagateValueChange();
    }

    void setCapacitance (T newCapacitance)
    {
        if (newCapacitance == C)
            return;

        C = newCapacitance;
        propagateValueChange();
    }

    T getResistance() const noexcept { return Rv; }
    T getCapacitance() const noexcept { return C; }
    T getState() const noexcept { return z; }

protected:
    ResistorCapacitorPairT (T resistance, T capacitance, T sampleRate)
        : Rv (resistance)
        , C (capacitance)
        , samplePeriod (1.0f / sampleRate)
    {
    }

    T Rv, C, k = 0.0f, z = 0.0f, samplePeriod;
};

//==============================================================================
/** A resistor in series with a capacitor. */
template <typename T>
class ResistorCapacitorSeriesT : public ResistorCapacitorPairT<T>
{
public:
    ResistorCapacitorSeriesT (T resistance, T capacitance, T sampleRate = defaultSampleRate)
        : ResistorCapacitorPairT<T> (resistance, capacitance, sampleRate)
    {
        ResistorCapacitorSeriesT::recomputePortResistance();
    }

    void recomputePortResistance() override
    {
        this->setPortResistanceValue (this->Rv + this->samplePeriod / (2.0f * this->C));
        this->k = this->samplePeriod / (2.0f * this->C * this->Rv + this->samplePeriod);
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
    ResistorCapacitorParallelT (T resistance, T capacitance, T sampleRate = defaultSampleRate)
        : ResistorCapacitorPairT<T> (resistance, capacitance, sampleRate)
    {
        ResistorCapacitorParallelT::recomputePortResistance();
    }

    void recomputePortResistance() override
    {
        const auto denominator = this->samplePeriod + 2.0f * this->Rv * this->C;
        this->setPortResistanceValue (this->Rv * this->samplePeriod / denominator);
        this->k = 2.0f * this->Rv * this->C / denominator;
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
class ResistiveVoltageSourceT : public BaseWDF
{
    static_assert (isSupportedSampleType<T>);

public:
    explicit ResistiveVoltageSourceT (T resistance, T sourceVoltage = 0.0f)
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
        propagateValueChange();
    }

    T getResistance() const noexcept { return Rv; }

    void recomputePortResistance() override { setPortResistanceValue (Rv); }

    T computeReflectedWave() noexcept
    {
        reflectedWave = Vs;
        return reflectedWave;
    }

    void takeIncidentWave (T a) noexcept { incidentWave = a; }

private:
    T Vs, Rv;
};

//==============================================================================
/** An ideal voltage source in series with a capacitor. The source voltage enters with positive sign;
    a step of the source voltage shows in the reflected wave once. */
template <typename T>
class CapacitiveVoltageSourceT : public BaseWDF
{
    static_assert (isSupportedSampleType<T>);

public:
    explicit CapacitiveVoltageSourceT (T capacitance, T sampleRate = defaultSampleRate)
        : C (capacitance)
        , fs (sampleRate)
    {
        CapacitiveVoltageSourceT::recomputePortResistance();
    }

    void prepare (T sampleRate)
    {
        fs = sampleRate;
        propagateValueChange();
        z = 0.0f;
        Vp = 0.0f;
    }

    void reset() noexcept
    {
        z = 0.0f;
        Vp = 0.0f;
    }

    void setVoltage (T newVoltage) noexcept { Vs = newVoltage; }
    T getSourceVoltage() const noexcept { return Vs; }

    void setCapacitance (T newCapacitance)
    {
        if (newCapacitance == C)
            return;

        C = newCapacitance;
        propagateValueChange();
    }

    T getCapacitance() const noexcept { return C; }
    T getState() const noexcept { return z; }

    void recomputePortResistance() override { setPortResistanceValue (1.0f / (2.0f * C * fs)); }

    T computeReflectedWave() noexcept
    {
        reflectedWave = z + Vs - Vp;
        Vp = Vs;
        return reflectedWave;
    }

    void takeIncidentWave (T a) noexcept
    {
        incidentWave = a;
        z = a;
    }

private:
    T C, z = 0.0f, Vs = 0.0f, Vp = 0.0f, fs;
};

//==============================================================================
/** An ideal voltage source in series with a resistor and a capacitor. The source voltage enters with
    negative sign, and the state coefficient is T / (2·C·R), unlike the plain series RC element. */
template <typename T>
class ResistiveCapacitiveVoltageSourceT : public BaseWDF
{
    static_assert (isSupportedSampleType<T>);

public:
    ResistiveCapacitiveVoltageSourceT (T resistance, T capacitance, T sampleRate = defaultSampleRate)
        : Rv (resistance)
        , C (capacitance)
        , samplePeriod (1.0f / sampleRate)
    {
        ResistiveCapacitiveVoltageSourceT::recomputePortResistance();
    }

    void prepare (T sampleRate)
    {
        samplePeriod = 1.0f / sampleRate;
        propagateValueChange();
        z = 0.0f;
    }

    void reset() noexcept { z = 0.0f; }

    void setVoltage (T newVoltage) noexcept { Vs = newVoltage; }
    T getSourceVoltage() const noexcept { return Vs; }

    void setResistance (T newResistance)
    {
        if (newResistance == Rv)
            return;

        Rv = newResistance;
        propagateValueChange();
    }

    void setCapacitance (T newCapacitance)
    {
        if (newCapacitance == C)
            return;

        C = newCapacitance;
        propagateValueChange();
    }

    T getResistance() const noexcept { return Rv; }
    T getCapacitance() const noexcept { return C; }
    T getState() const noexcept { return z; }

    void recomputePortResistance() override
    {
        setPortResistanceValue (Rv + samplePeriod / (2.0f * C));
        k = samplePeriod / (2.0f * C * Rv);
    }

    T computeReflectedWave() noexcept
    {
        reflectedWave = -(z + Vs);
        return reflectedWave;
    }

    void takeIncidentWave (T a) noexcept
    {
        incidentWave = a;
        z = z - k * (a - reflectedWave);
    }

private:
    T Vs = 0.0f, Rv, C, k = 0.0f, z = 0.0f, samplePeriod;
};
} // namespace krm::wdft
