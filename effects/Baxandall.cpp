#include "effects/Baxandall.h"

#include "core/FloatCompare.h"

#include <algorithm>
#include <cmath>

namespace pdb
{
namespace
{
constexpr double rampSeconds = 0.05;

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    krm::ParamUtils::ParameterList list;
    list.push_back (makeOnOffParameter (true, 0));
    krm::ParamUtils::addPercentParameter (list, {"bass", 0}, {}, 0.5f);
    krm::ParamUtils::addPercentParameter (list, {"treble", 0}, {}, 0.5f);
    return {list.begin(), list.end()};
}

void setRampTarget (juce::SmoothedValue<float>& ramp, float target) noexcept
{
    if (!krm::approximatelyEqual (target, ramp.getTargetValue()))
        ramp.setTargetValue (target);
}
} // namespace

float baxandallPotPosition (float knobValue) noexcept
{
    return std::clamp (1.0f - std::pow (knobValue, 3.333f), 0.01f, 0.99f);
}

void BaxandallBridge::compute (float r0, float r1, float r2, float r3, float r4) noexcept
{
    // Nodal analysis of the bridge with every port a Thevenin source (incident wave in series with its port
    // resistance). Nodes: I = 0, O = 1, B = 2, ground = 3 (always 0 V). Written out for three nodes, this is a
    // fixed sequence of arithmetic that runs every sample while a knob glides. Double precision keeps the
    // cancellation in the driving-point admittance harmless at every pot position.
    const double g0 = 1.0 / r0, g1 = 1.0 / r1, g2 = 1.0 / r2, g3 = 1.0 / r3, g4 = 1.0 / r4;

    // Resistance between I and ground with O and B floating: Schur complement of the O/B block.
    const double yoo = g0 + g1 + g2;
    const double ybb = g2 + g3 + g4;
    const double detOB = yoo * ybb - g2 * g2;
    const double g5 = g0 + g4 - (g0 * g0 * ybb + g4 * g4 * yoo + 2.0 * g0 * g4 * g2) / detOB;

    // Full nodal admittance matrix with the adapted up-port attached at I, and its inverse by cofactors.
    const double yii = g0 + g4 + g5;
    const double yio = -g0, yib = -g4, yob = -g2;

    const double cII = yoo * ybb - yob * yob;
    const double cIO = -(yio * ybb - yob * yib);
    const double cIB = yio * yob - yoo * yib;
    const double cOO = yii * ybb - yib * yib;
    const double cOB = -(yii * yob - yio * yib);
    const double cBB = yii * yoo - yio * yio;
    const double invDet = 1.0 / (yii * cII + yio * cIO + yib * cIB);

    // Column j of S: a unit incident wave at port j drives the current g_j into its + node and out of its - node.
    // The node voltages are then g_j times the difference of two columns of the inverse; port k reflects
    // 2 v_k - a_k.
    const double zII = cII * invDet, zIO = cIO * invDet, zIB = cIB * invDet;
    const double zOO = cOO * invDet, zOB = cOB * invDet, zBB = cBB * invDet;

    const double g[numPorts] = {g0, g1, g2, g3, g4, g5};
    // Per port j: the node voltages (I, O, B) per unit current through it, + node minus - node.
    const double response[numPorts][3] = {
        {zII - zIO, zIO - zOO, zIB - zOB}, // 0: I to O
        {zIO, zOO, zOB},                   // 1: O to ground
        {zIB - zIO, zOB - zOO, zBB - zOB}, // 2: B to O
        {zIB, zOB, zBB},                   // 3: B to ground
        {zII - zIB, zIO - zOB, zIB - zBB}, // 4: I to B
        {-zII, -zIO, -zIB},                // 5: ground to I
    };

    for (int j = 0; j < numPorts; ++j)
    {
        const auto gain = 2.0 * g[j];
        const auto vI = gain * response[j][0], vO = gain * response[j][1], vB = gain * response[j][2];
        s[0][(size_t) j] = (float) (vI - vO);
        s[1][(size_t) j] = (float) vO;
        s[2][(size_t) j] = (float) (vB - vO);
        s[3][(size_t) j] = (float) vB;
        s[4][(size_t) j] = (float) (vI - vB);
        s[5][(size_t) j] = (float) -vI;
        s[(size_t) j][(size_t) j] -= 1.0f;
    }

    s[upPort][upPort] = 0.0f; // adapted by construction; keep rounding noise out of the delay-free loop
    upPortResistance = (float) (1.0 / g5);
}

//==============================================================================
void BaxandallWDF::prepare (float sampleRate)
{
    inputCapacitor.prepare (sampleRate);
    for (auto* element : {&trebleTop, &trebleBottom})
        element->prepare (sampleRate);
    for (auto* element : {&bassBottomRC, &bassTopRC})
        element->prepare (sampleRate);
    bridge.reset();
}

void BaxandallWDF::setPotPositions (float bassPosition, float treblePosition)
{
    // Every value is stored with the adaptors above it held, then each adaptor and the bridge are recomputed
    // once: while a knob glides this runs every sample.
    for (krm::wdft::BaseWDF<float>* element :
         std::initializer_list<krm::wdft::BaseWDF<float>*>{&outputParallel, &bassTop, &bassBottom, &trebleTop})
        element->setHoldPropagation (true);

    bassTopRC.setResistance (potResistance * bassPosition);
    bassBottomRC.setResistance (potResistance * (1.0f - bassPosition));
    trebleTop.setResistance (parallel (potResistance * treblePosition, trebleTopParallelR));
    trebleBottom.setResistance (parallel (potResistance * (1.0f - treblePosition), trebleBottomParallelR));

    for (krm::wdft::BaseWDF<float>* element :
         std::initializer_list<krm::wdft::BaseWDF<float>*>{&outputParallel, &bassTop, &bassBottom, &trebleTop})
    {
        element->setHoldPropagation (false);
        element->recomputePortResistance();
    }

    bridge.recomputePortResistance();
    inputSeries.notifyPortResistanceChanged();
}

//==============================================================================
void BaxandallWDF::copyStateFrom (const BaxandallWDF& other) noexcept
{
    trebleTopParallelR = other.trebleTopParallelR;
    trebleTop.copyStateFrom (other.trebleTop);
    trebleBottomParallelR = other.trebleBottomParallelR;
    trebleBottom.copyStateFrom (other.trebleBottom);
    load.copyStateFrom (other.load);
    outputParallel.copyStateFrom (other.outputParallel);
    bassToOutput.copyStateFrom (other.bassToOutput);
    bassBottomRC.copyStateFrom (other.bassBottomRC);
    bassBottomR.copyStateFrom (other.bassBottomR);
    bassBottom.copyStateFrom (other.bassBottom);
    bassTopRC.copyStateFrom (other.bassTopRC);
    bassTopR.copyStateFrom (other.bassTopR);
    bassTop.copyStateFrom (other.bassTop);
    bridge.copyStateFrom (other.bridge);
    inputCapacitor.copyStateFrom (other.inputCapacitor);
    inputSeries.copyStateFrom (other.inputSeries);
    source.copyStateFrom (other.source);
}

//==============================================================================
BaxandallEQ::BaxandallEQ (juce::UndoManager* undoManager)
    : EffectBase ({}, createLayout(), undoManager)
{
    channelRenderer = std::make_unique<cmn::ChannelRenderer<float>> (*this);
    bass = dynamic_cast<krm::FloatParameter*> (parameters.getParameter ("bass"));
    treble = dynamic_cast<krm::FloatParameter*> (parameters.getParameter ("treble"));
}

BaxandallEQ::~BaxandallEQ() = default;

void BaxandallEQ::prepare (double sampleRate, int)
{
    const auto steps = (int) std::floor (rampSeconds * sampleRate);
    for (size_t ch = 0; ch < circuits.size(); ++ch)
    {
        circuits[ch].prepare ((float) sampleRate);
        bassRamps[ch].reset (steps);
        bassRamps[ch].setCurrentAndTargetValue (baxandallPotPosition (bass->getModulatedValue()));
        trebleRamps[ch].reset (steps);
        trebleRamps[ch].setCurrentAndTargetValue (baxandallPotPosition (treble->getModulatedValue()));
    }
}

void BaxandallEQ::copyFirstChannelToSecond()
{
    circuits[1].copyStateFrom (circuits[0]);
    bassRamps[1] = bassRamps[0];
    trebleRamps[1] = trebleRamps[0];
}

void BaxandallEQ::process (juce::AudioBuffer<float>& buffer)
{
    const auto numChannels = buffer.getNumChannels();
    if (numChannels >= 2)
    {
        channelRenderer->render (buffer);
    }
    else if (numChannels == 1)
    {
        auto* samples = buffer.getWritePointer (0);
        renderChannel (0, samples, samples, buffer.getNumSamples());
    }

    if (numChannels >= 1)
        buffer.applyGain (baxandallMakeupGain);
}

void BaxandallEQ::renderChannel (int channel, const float* input, float* output, int numSamples)
{
    auto& circuit = circuits[(size_t) channel];
    auto& bassRamp = bassRamps[(size_t) channel];
    auto& trebleRamp = trebleRamps[(size_t) channel];

    setRampTarget (bassRamp, baxandallPotPosition (bass->getModulatedValue()));
    setRampTarget (trebleRamp, baxandallPotPosition (treble->getModulatedValue()));

    if (bassRamp.isSmoothing() || trebleRamp.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto bassPosition = bassRamp.getNextValue();
            circuit.setPotPositions (bassPosition, trebleRamp.getNextValue());
            output[i] = circuit.processSample (input[i]);
        }
        return;
    }

    circuit.setPotPositions (bassRamp.getTargetValue(), trebleRamp.getTargetValue());
    for (int i = 0; i < numSamples; ++i)
        output[i] = circuit.processSample (input[i]);
}

void BaxandallEQ::renderChannelsTogether (float* const* channels, int numChannels, int numSamples)
{
    const auto bassTarget = baxandallPotPosition (bass->getModulatedValue());
    const auto trebleTarget = baxandallPotPosition (treble->getModulatedValue());

    for (size_t ch = 0; ch < 2; ++ch)
    {
        setRampTarget (bassRamps[ch], bassTarget);
        setRampTarget (trebleRamps[ch], trebleTarget);
    }

    if (numChannels != 2 || isGliding (0) || isGliding (1))
    {
        cmn::IChannelRenderer<float>::renderChannelsTogether (channels, numChannels, numSamples);
        return;
    }

    auto& left = circuits[0];
    auto& right = circuits[1];
    left.setPotPositions (bassRamps[0].getTargetValue(), trebleRamps[0].getTargetValue());
    right.setPotPositions (bassRamps[1].getTargetValue(), trebleRamps[1].getTargetValue());

    auto* l = channels[0];
    auto* r = channels[1];
    for (int i = 0; i < numSamples; ++i)
    {
        l[i] = left.processSample (l[i]);
        r[i] = right.processSample (r[i]);
    }
}
} // namespace pdb
