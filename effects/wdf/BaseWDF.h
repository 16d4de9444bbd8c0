#pragma once

#include <type_traits>

namespace krm::wdft
{
/** Every element, adaptor and root of a wave-digital circuit, over the sample type T (float in the Baxandall
    stage, double in the diode drive, whose op-amp network cancels large waves into small ones).

    A port has a port resistance R; with port voltage v and the current i flowing into the element,
    the wave entering the element is a = v + R·i and the wave leaving it is b = v − R·i.

    Per sample, every element offers two non-virtual operations that the adaptors call directly:
    computeReflectedWave() (returns and stores b) and takeIncidentWave (a) (stores a, updates state).
    The reflected wave is always computed before the incident wave of the same sample arrives.
    Only the impedance operations below are virtual: they run when component values change.
*/
template <typename T>
class BaseWDF
{
    static_assert (std::is_floating_point_v<T>);

public:
    using SampleType = T;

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

    T getPortResistance() const noexcept { return portResistance; }
    T getPortConductance() const noexcept { return portConductance; }
    T getIncidentWave() const noexcept { return incidentWave; }
    T getReflectedWave() const noexcept { return reflectedWave; }

    /** Voltage across the port: (a + b) / 2. */
    T getVoltage() const noexcept { return (incidentWave + reflectedWave) * (T) 0.5; }

    /** Current into the port: (a − b) / (2·R). */
    T getCurrent() const noexcept { return (incidentWave - reflectedWave) * (T) 0.5 * portConductance; }

protected:
    /** What every port holds: its resistance and its last waves. Each element's copyStateFrom() adds its own
        values; the links between elements (parent, children) are never copied. */
    void copyPortState (const BaseWDF& other) noexcept
    {
        portResistance = other.portResistance;
        portConductance = other.portConductance;
        incidentWave = other.incidentWave;
        reflectedWave = other.reflectedWave;
    }

    void setPortResistanceValue (T newResistance) noexcept
    {
        portResistance = newResistance;
        portConductance = (T) 1 / newResistance;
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
    T portResistance = (T) 1.0e-9;
    T portConductance = (T) 1.0e9;
    T incidentWave = 0;
    T reflectedWave = 0;
};

/** Root elements terminate a circuit: they have no parent and only recompute their own constants. */
template <typename T>
class RootWDF : public BaseWDF<T>
{
public:
    void notifyPortResistanceChanged() override { this->recomputePortResistance(); }
};
} // namespace krm::wdft
