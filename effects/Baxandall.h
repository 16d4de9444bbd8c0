#pragma once

#include "core/Parameters.h"
#include "effects/ChannelRenderer.h"
#include "effects/EffectBase.h"
#include "effects/EffectUids.h"
#include "effects/wdf/WDF.h"

#include <array>
#include <memory>

namespace pdb
{
/** The bridge of the Baxandall network seen as a six-port R-type junction.

    Ports (from + node to - node): 0 treble top I-O, 1 output parallel O-ground, 2 bass-to-output resistor B-O,
    3 bass bottom B-ground, 4 bass top I-B, 5 (up) ground-I towards the input.
*/
struct BaxandallBridge
{
    static constexpr int numPorts = 6;
    static constexpr int upPort = 5;

    /** s[row][column]: reflected wave of port row for a unit incident wave at port column. */
    std::array<std::array<float, numPorts>, numPorts> s{};
    /** Resistance seen at the up-port, which the scattering matrix is adapted to. */
    float upPortResistance = 1.0e-9f;

    /** Solves the junction for the port resistances of ports 0 to 4 (closed form, no matrix solve). */
    void compute (float r0, float r1, float r2, float r3, float r4) noexcept;
};

/** Bass or treble knob value (0..1) to the potentiometer position the circuit uses. */
float baxandallPotPosition (float knobValue) noexcept;

/** The fixed make-up gain after the passive network (+21 dB). */
inline constexpr float baxandallMakeupGain = 11.2201862f;

/** The passive Baxandall bass and treble network as a wave digital filter, for one channel.

    The treble pot's halves sit in the two treble capacitor branches (each paralleled by a fixed resistor), the
    bass pot's halves in the two bass RC branches; the five branches meet in a bridge that series and parallel
    adaptors cannot express, so an R-type junction joins them. The input drives the bridge through a 1 uF
    coupling capacitor; the output is the voltage across a 1 MOhm load.

    Cache-line aligned: the two channels' circuits are written every sample by different threads. */
class alignas (64) BaxandallWDF
{
public:
    static constexpr float potResistance = 100000.0f;

    /** Fills the bridge junction's scattering matrix and port resistance from its children. */
    struct ImpedanceCalc
    {
        template <typename Adaptor>
        static void calcImpedance (Adaptor& adaptor)
        {
            BaxandallBridge bridge;
            bridge.compute (adaptor.template getChildPortResistance<0>(), adaptor.template getChildPortResistance<1>(),
                            adaptor.template getChildPortResistance<2>(), adaptor.template getChildPortResistance<3>(),
                            adaptor.template getChildPortResistance<4>());

            for (int row = 0; row < BaxandallBridge::numPorts; ++row)
                for (int column = 0; column < BaxandallBridge::numPorts; ++column)
                    adaptor.setS (row, column, bridge.s[(size_t) row][(size_t) column]);

            adaptor.setPortResistance (bridge.upPortResistance);
        }
    };

    BaxandallWDF() = default;

    /** New sample rate; clears every capacitor state. */
    void prepare (float sampleRate);

    /** Pot positions 0..1 (the circuit positions, see baxandallPotPosition). */
    void setPotPositions (float bassPosition, float treblePosition);

    /** Takes over another circuit's values, waves and capacitor states, element by element: this one then carries
        on exactly as the other would. No allocation. */
    void copyStateFrom (const BaxandallWDF& other) noexcept;

    float processSample (float x) noexcept
    {
        source.setVoltage (x);
        source.takeIncidentWave (inputSeries.computeReflectedWave());
        inputSeries.takeIncidentWave (source.computeReflectedWave());
        return load.getVoltage();
    }

    float getBridgeResistance() const noexcept { return bridge.getPortResistance(); }
    float getBridgeScattering (int row, int column) const noexcept { return bridge.getS (row, column); }

private:
    using Resistor = krm::wdft::ResistorT<float>;
    using RCSeries = krm::wdft::ResistorCapacitorSeriesT<float>;
    using RCParallel = krm::wdft::ResistorCapacitorParallelT<float>;
    using OutputParallel = krm::wdft::WDFParallelT<float, Resistor, RCSeries>;
    using BassBranch = krm::wdft::WDFSeriesT<float, Resistor, RCParallel>;
    using Bridge =
        krm::wdft::RtypeAdaptor<float, 5, ImpedanceCalc, RCSeries, OutputParallel, Resistor, BassBranch, BassBranch>;
    using InputSeries = krm::wdft::WDFSeriesT<float, Bridge, krm::wdft::CapacitorT<float>>;

    static float parallel (float a, float b) noexcept { return a * b / (a + b); }

    static constexpr float halfPot = 0.5f * potResistance;

    float trebleTopParallelR = 10000.0f;
    RCSeries trebleTop{parallel (halfPot, 10000.0f), 6.4e-9f};
    float trebleBottomParallelR = 1000.0f;
    RCSeries trebleBottom{parallel (halfPot, 1000.0f), 6.4e-8f};
    Resistor load{1.0e6f};
    OutputParallel outputParallel{load, trebleBottom};
    Resistor bassToOutput{10000.0f};
    RCParallel bassBottomRC{halfPot, 2.2e-7f};
    Resistor bassBottomR{1000.0f};
    BassBranch bassBottom{bassBottomR, bassBottomRC};
    RCParallel bassTopRC{halfPot, 2.2e-8f};
    Resistor bassTopR{10000.0f};
    BassBranch bassTop{bassTopR, bassTopRC};
    Bridge bridge{trebleTop, outputParallel, bassToOutput, bassBottom, bassTop};
    krm::wdft::CapacitorT<float> inputCapacitor{1.0e-6f};
    InputSeries inputSeries{bridge, inputCapacitor};
    krm::wdft::IdealVoltageSourceT<float, InputSeries> source{inputSeries};
};

/** Baxandall bass and treble stage with a fixed +21 dB make-up; each channel runs its own circuit, the two in
    parallel on the render pool. */
class BaxandallEQ : public EffectBase, public cmn::IChannelRenderer<float>
{
public:
    static constexpr const char* typeUid = EffectUids::baxandallEQ;

    explicit BaxandallEQ (juce::UndoManager* undoManager = nullptr);
    ~BaxandallEQ() override;

    const juce::String getName() const override { return {}; }
    int getCategory() const override { return 2; }
    juce::String getTypeUid() const override { return typeUid; }

    void prepare (double sampleRate, int maximumBlockLength) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void copyFirstChannelToSecond() override;

    int getNumChannels() const override { return 2; }
    void renderChannel (int channel, const float* input, float* output, int numSamples) override;

    /** Both channels in one pass while neither glides, their circuits' per-sample chains interleaved; the same
        samples as renderChannel. */
    void renderChannelsTogether (float* const* channels, int numChannels, int numSamples) override;

    const BaxandallWDF& getCircuit (int channel) const noexcept { return circuits[(size_t) channel]; }
    bool isGliding (int channel) const noexcept
    {
        return bassRamps[(size_t) channel].isSmoothing() || trebleRamps[(size_t) channel].isSmoothing();
    }

private:
    std::unique_ptr<cmn::ChannelRenderer<float>> channelRenderer;
    krm::FloatParameter* bass = nullptr;
    krm::FloatParameter* treble = nullptr;
    std::array<juce::SmoothedValue<float>, 2> bassRamps, trebleRamps;
    std::array<BaxandallWDF, 2> circuits;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaxandallEQ)
};
} // namespace pdb
