#pragma once

#include "effects/wdf/BaseWDF.h"

#include <array>
#include <cstddef>
#include <tuple>
#include <utility>

namespace krm::wdft
{
/** Three-port series adaptor; port 0 faces the parent and is adapted (R = R1 + R2). */
template <typename T, typename Port1Type, typename Port2Type>
class WDFSeriesT : public BaseWDF<T>
{
public:
    WDFSeriesT (Port1Type& p1, Port2Type& p2)
        : port1 (p1)
        , port2 (p2)
    {
        port1.connectToParent (this);
        port2.connectToParent (this);
        WDFSeriesT::recomputePortResistance();
    }

    void recomputePortResistance() override
    {
        this->setPortResistanceValue (port1.getPortResistance() + port2.getPortResistance());
        port1Reflection = port1.getPortResistance() * this->portConductance;
    }

    T getPort1Reflection() const noexcept { return port1Reflection; }

    T computeReflectedWave() noexcept
    {
        const auto b1 = port1.computeReflectedWave();
        const auto b2 = port2.computeReflectedWave();
        this->reflectedWave = -(b1 + b2);
        return this->reflectedWave;
    }

    void takeIncidentWave (T x) noexcept
    {
        const auto b1 = port1.getReflectedWave();
        const auto b2 = port2.getReflectedWave();
        const auto c = b1 - port1Reflection * (x + b1 + b2);
        port1.takeIncidentWave (c);
        port2.takeIncidentWave (-(x + c));
        this->incidentWave = x;
    }

    /** Takes over another adaptor's values and waves; its children are copied on their own. */
    void copyStateFrom (const WDFSeriesT& other) noexcept
    {
        this->copyPortState (other);
        port1Reflection = other.port1Reflection;
    }

    Port1Type& port1;
    Port2Type& port2;

private:
    T port1Reflection = 0;
};

//==============================================================================
/** Three-port parallel adaptor; port 0 faces the parent and is adapted (G = G1 + G2). */
template <typename T, typename Port1Type, typename Port2Type>
class WDFParallelT : public BaseWDF<T>
{
public:
    WDFParallelT (Port1Type& p1, Port2Type& p2)
        : port1 (p1)
        , port2 (p2)
    {
        port1.connectToParent (this);
        port2.connectToParent (this);
        WDFParallelT::recomputePortResistance();
    }

    void recomputePortResistance() override
    {
        const auto g = port1.getPortConductance() + port2.getPortConductance();
        this->portConductance = g;
        this->portResistance = (T) 1 / g;
        port1Reflection = port1.getPortConductance() / g;
    }

    T getPort1Reflection() const noexcept { return port1Reflection; }

    T computeReflectedWave() noexcept
    {
        const auto b1 = port1.computeReflectedWave();
        const auto b2 = port2.computeReflectedWave();
        reflectedDifference = b2 - b1;
        this->reflectedWave = b2 - port1Reflection * reflectedDifference;
        return this->reflectedWave;
    }

    void takeIncidentWave (T x) noexcept
    {
        const auto c = x + this->reflectedWave - port2.getReflectedWave();
        port1.takeIncidentWave (c + reflectedDifference);
        port2.takeIncidentWave (c);
        this->incidentWave = x;
    }

    /** Takes over another adaptor's values and waves; its children are copied on their own. */
    void copyStateFrom (const WDFParallelT& other) noexcept
    {
        this->copyPortState (other);
        port1Reflection = other.port1Reflection;
        reflectedDifference = other.reflectedDifference;
    }

    Port1Type& port1;
    Port2Type& port2;

private:
    T port1Reflection = 0;
    T reflectedDifference = 0;
};

//==============================================================================
/** N-port adaptor for networks that series and parallel adaptors cannot express.

    UpPort is the index of the port towards the parent; the children take the remaining indices in
    declaration order. ImpedanceCalc is supplied by the circuit: its static calcImpedance (adaptor)
    reads the children's port resistances, writes every entry of the scattering matrix (with
    S[UpPort][UpPort] = 0, the up port being adapted) and calls setPortResistance with the Thevenin
    resistance seen from the up port.

    The up port's reflected wave is the one scattered during the previous sample's incident step,
    so it lags the children's waves by one sample (0 on the first sample).
*/
template <typename T, int UpPort, typename ImpedanceCalc, typename... Children>
class RtypeAdaptor : public BaseWDF<T>
{
public:
    static constexpr int numPorts = 1 + (int) sizeof...(Children);
    static_assert (UpPort >= 0 && UpPort < numPorts);

    /** The port index of the child declared at position childIndex. */
    static constexpr int portIndexOfChild (int childIndex) noexcept
    {
        return childIndex < UpPort ? childIndex : childIndex + 1;
    }

    explicit RtypeAdaptor (Children&... childElements)
        : children (childElements...)
    {
        std::apply ([this] (auto&... child) { (child.connectToParent (this), ...); }, children);
        RtypeAdaptor::recomputePortResistance();
    }

    void recomputePortResistance() override { ImpedanceCalc::calcImpedance (*this); }

    /** Sets the up port's resistance; for ImpedanceCalc. */
    void setPortResistance (T newResistance) noexcept { this->setPortResistanceValue (newResistance); }

    void setS (int row, int column, T value) noexcept { scattering[(std::size_t) column][(std::size_t) row] = value; }
    T getS (int row, int column) const noexcept { return scattering[(std::size_t) column][(std::size_t) row]; }

    template <int childIndex>
    auto& getChild() noexcept
    {
        return std::get<childIndex> (children);
    }

    template <int childIndex>
    T getChildPortResistance() const noexcept
    {
        return std::get<childIndex> (children).getPortResistance();
    }

    T computeReflectedWave() noexcept
    {
        collectChildWaves (std::index_sequence_for<Children...>());
        this->reflectedWave = reflectedVector[(std::size_t) UpPort];
        return this->reflectedWave;
    }

    /** Forgets every stored wave. The up port's last incident wave feeds the next reflection (its diagonal
        entry is 0, but 0 x NaN is NaN), so a runaway sample would otherwise stay in the circuit for good. */
    void reset() noexcept
    {
        incidentVector.fill ((T) 0);
        reflectedVector.fill ((T) 0);
        this->incidentWave = this->reflectedWave = 0;
    }

    void takeIncidentWave (T x) noexcept
    {
        this->incidentWave = x;
        incidentVector[(std::size_t) UpPort] = x;

        for (auto& b : reflectedVector)
            b = 0;

        // Column by column, so each step is one vector multiply-add over the rows.
        for (std::size_t column = 0; column < (std::size_t) numPorts; ++column)
            for (std::size_t row = 0; row < (std::size_t) numPorts; ++row)
                reflectedVector[row] += scattering[column][row] * incidentVector[column];

        passChildWaves (std::index_sequence_for<Children...>());
    }

    /** Takes over another adaptor's scattering matrix and waves; its children are copied on their own. */
    void copyStateFrom (const RtypeAdaptor& other) noexcept
    {
        this->copyPortState (other);
        scattering = other.scattering;
        incidentVector = other.incidentVector;
        reflectedVector = other.reflectedVector;
    }

private:
    template <std::size_t... I>
    void collectChildWaves (std::index_sequence<I...>) noexcept
    {
        ((incidentVector[(std::size_t) portIndexOfChild ((int) I)] = std::get<I> (children).computeReflectedWave()),
         ...);
    }

    template <std::size_t... I>
    void passChildWaves (std::index_sequence<I...>) noexcept
    {
        (std::get<I> (children).takeIncidentWave (reflectedVector[(std::size_t) portIndexOfChild ((int) I)]), ...);
    }

    std::tuple<Children&...> children;
    alignas (
        16) std::array<std::array<T, (std::size_t) numPorts>, (std::size_t) numPorts> scattering{}; // [column][row]
    alignas (16) std::array<T, (std::size_t) numPorts> incidentVector{};
    alignas (16) std::array<T, (std::size_t) numPorts> reflectedVector{};
};
} // namespace krm::wdft
