#pragma once

#include <type_traits>

namespace krm::wdft
{
/** Every element, adaptor and root of a wave-digital circuit.

    A port has a port resistance R; with port voltage v and the current i flowing into the element,
    the wave entering the element is a = v + R·i and the wave leaving it is b = v − R·i.

    Per sample, every element offers two non-virtual operations that the adaptors call directly:
    computeReflectedWave() (returns and stores b) and takeIncidentWave (a) (stores a, updates state).
    The reflected wave is always computed before the incident wave of the same sample arrives.
    Only the impedance operations below are virtual: they run when component values change.
*/
class BaseWDF
{
public:
    BaseWDF() = default;
    virtual ~BaseWDF() = default;

    BaseWDF (const BaseWDF&) = delete;
    BaseWDF& operator= (const BaseWDF&) = delete;

    /** Recomputes this port's resistance from the element's values or its children's resistances. */
    virtual void recomputePortResistance() = 0;

    /** Called when this port's resistance (or a child's) may have changed: recompute, then tell the parent.
        Does nothing while propagation is held. */
    virtual void notifyPortResistanceChanged()
    {
        if (holdPropagation)
            return;

        recomputePortResistance();

        if (parent != nullptr)
            parent->notifyPortResistanceChanged();
    }

    /** While held, value setters only store their value. A circuit that changes several values at once
        holds the affected elements, sets everything, releases and recomputes each element once. */
    void setHoldPropagation (bool shouldHold) noexcept { holdPropagation = shouldHold; }
    bool isPropagationHeld() const noexcept { return holdPropagation; }

    void connectToParent (BaseWDF* newParent) noexcept { parent = newParent; }
    BaseWDF* getParent() const noexcept { return parent; }

    float getPortResistance() const noexcept { return portResistance; }
    float getPortConductance() const noexcept { return portConductance; }
    float getIncidentWave() const noexcept { return incidentWave; }
    float getReflectedWave() const noexcept { return reflectedWave; }

    /** Voltage across the port: (a + b) / 2. */
    float getVoltage() const noexcept { return (incidentWave + reflectedWave) * 0.5f; }

    /** Current into the port: (a − b) / (2·R). */
    float getCurrent() const noexcept { return (incidentWave - reflectedWave) * 0.5f * portConductance; }

protected:
    void setPortResistanceValue (float newResistance) noexcept
    {
        portResistance = newResistance;
        portConductance = 1.0f / newResistance;
    }

    // After a value change: recompute this port and report upwards, unless held.
    void propagateValueChange()
    {
        if (holdPropagation)
            return;

        recomputePortResistance();

        if (parent != nullptr)
            parent->notifyPortResistanceChanged();
    }

    BaseWDF* parent = nullptr;
    bool holdPropagation = false;
    float portResistance = 1.0e-9f;
    float portConductance = 1.0e9f;
    float incidentWave = 0.0f;
    float reflectedWave = 0.0f;
};

/** Root elements terminate a circuit: they have no parent and only recompute their own constants. */
class RootWDF : public BaseWDF
{
public:
    void notifyPortResistanceChanged() override { recomputePortResistance(); }
};

/** The circuits are single precision throughout; the templates take the sample type for clarity only. */
template <typename T>
inline constexpr bool isSupportedSampleType = std::is_same_v<T, float>;
} // namespace krm::wdft
