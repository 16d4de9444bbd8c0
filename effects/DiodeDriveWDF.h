#pragma once

#include "effects/wdf/WDF.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace pdb
{
/** One channel of the diode drive: a non-inverting op-amp gain stage with an antiparallel diode pair in
    its feedback path, as a wave digital filter. The input is coupled through 470 nF onto a 4.5 V bias
    (470 kΩ); the feedback divider's ground branch is 1 kΩ + 10 kΩ·(1 − voice) with 100 nF to the 4.5 V
    reference; the feedback resistance is 500 kΩ·gainTaper with 100 pF across it. The output is the
    voltage across the 1 MΩ load, around the 4.5 V bias.

    The product runs it in double (DiodeDriveWDF), with the diode pair's fast omega approximation. In float the
    op-amp network's scattering (entries near ±100 on waves near 9 V, cancelling to a few millivolts) left
    rounding noise of some millivolts on the output, which the high-gain stages after it turned into an audible
    burst while the bias settled, and the capacitors' small changes per sample were lost at high sample rates.
    Tests run the same circuit with the exact omega function (pdb::ExactOmega) as a reference. The ground
    branch's capacitor state is kept in double whatever T is (see krm::wdft::ResistiveCapacitiveVoltageSourceT).
*/
template <typename T, typename Omega = pdb::OmegaProvider>
class DiodeDriveCircuit
{
public:
    DiodeDriveCircuit();

    /** Clears the capacitor states, re-derives every port resistance for the new rate, applies the bias
        and ends any ramp on its target. */
    void prepare (T sampleRate);

    /** Charges the input coupling capacitor to where a long silence leaves it: the non-inverting input at the
        4.5 V bias, less the drop across 470 kΩ of the current through the op-amp's 1 GΩ between its inputs (at
        rest the output, and with it the inverting input, follows at 100/101 of the non-inverting input, so
        1/101 of it lies across the 1 GΩ). On its own it takes 0.22 s to charge; everything else in the circuit
        settles within a few milliseconds. For silence only: the source is set to 0 V. */
    void chargeInputCoupling() noexcept;

    /** Ramp targets: v = 1 − voice, g = gain taper (at least 0.001); 20 ms linear ramps. */
    void setTargets (T voiceTarget, T gainTaper) noexcept;

    bool isRamping() const noexcept { return voiceRamp.isSmoothing() || gainRamp.isSmoothing(); }

    /** In place: each output voltage goes through then (a function of T to T) before it is written back, so
        that what follows the circuit can take it at full precision. */
    template <typename Sample, typename Then>
    void process (Sample* samples, int numSamples, Then&& then) noexcept
    {
        if (isRamping())
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto v = voiceRamp.getNextValue();
                const auto g = gainRamp.getNextValue();
                applyResistances (v, g);
                samples[i] = (Sample) then (processSample ((T) samples[i]));
            }

            return;
        }

        applyResistances (voiceRamp.getCurrentValue(), gainRamp.getCurrentValue());

        for (int i = 0; i < numSamples; ++i)
            samples[i] = (Sample) then (processSample ((T) samples[i]));
    }

    /** In place, the output voltage as it is. */
    template <typename Sample>
    void process (Sample* samples, int numSamples) noexcept
    {
        process (samples, numSamples, [] (T y) noexcept { return y; });
    }

    /** Two circuits (two channels) in place, in one pass when neither ramps: their per-sample chains are
        independent, so the processor overlaps them. Gives exactly what a.process and b.process give. */
    template <typename ThenA, typename ThenB>
    static void processPair (DiodeDriveCircuit& a, float* samplesA, ThenA&& thenA, DiodeDriveCircuit& b,
                             float* samplesB, ThenB&& thenB, int numSamples) noexcept
    {
        if (a.isRamping() || b.isRamping())
        {
            a.process (samplesA, numSamples, thenA);
            b.process (samplesB, numSamples, thenB);
            return;
        }

        a.applyResistances (a.voiceRamp.getCurrentValue(), a.gainRamp.getCurrentValue());
        b.applyResistances (b.voiceRamp.getCurrentValue(), b.gainRamp.getCurrentValue());

        for (int i = 0; i < numSamples; ++i)
        {
            samplesA[i] = (float) thenA (a.processSample ((T) samplesA[i]));
            samplesB[i] = (float) thenB (b.processSample ((T) samplesB[i]));
        }
    }

    /** Takes over another circuit's values, waves, capacitor states and ramps, element by element: this circuit
        then carries on exactly as the other would. No allocation, any thread. */
    void copyStateFrom (const DiodeDriveCircuit& other) noexcept;

    /** One sample with the resistances as they are: process() sets them from the ramps first. */
    T processSample (T x) noexcept
    {
        inputSource.setVoltage (x);
        diodes.takeIncidentWave (feedbackParallel.computeReflectedWave());
        feedbackParallel.takeIncidentWave (diodes.computeReflectedWave());
        return loadResistor.getVoltage();
    }

    /** The op-amp network (R-type adaptor, up port 0 = the feedback network between output and inverting
        input; ports 1, 2, 3 = non-inverting input to ground, inverting input to ground, output to ground).
        Inside: 1 GΩ between the inputs, a gain-100 voltage-controlled source and −0.1 Ω in series with
        the output. The scattering matrix is evaluated in closed form, in double precision. */
    struct ImpedanceCalc
    {
        static constexpr double inputResistance = 1.0e9;
        static constexpr double openLoopGain = 100.0;
        static constexpr double outputResistance = -0.1;

        struct Result
        {
            double R0;
            double S[4][4];
        };

        static Result calculate (double Ra, double Rb, double Rc) noexcept;

        template <typename Adaptor>
        static void calcImpedance (Adaptor& adaptor)
        {
            const auto result =
                calculate (adaptor.template getChildPortResistance<0>(), adaptor.template getChildPortResistance<1>(),
                           adaptor.template getChildPortResistance<2>());

            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    adaptor.setS (row, column, (T) result.S[row][column]);

            adaptor.setPortResistance ((T) result.R0);
        }
    };

    using InputSource = krm::wdft::CapacitiveVoltageSourceT<T>;
    using BiasSource = krm::wdft::ResistiveVoltageSourceT<T>;
    using InputParallel = krm::wdft::WDFParallelT<T, InputSource, BiasSource>;
    using GroundBranch = krm::wdft::ResistiveCapacitiveVoltageSourceT<T, double>;
    using LoadResistor = krm::wdft::ResistorT<T>;
    using OpAmp = krm::wdft::RtypeAdaptor<T, 0, ImpedanceCalc, InputParallel, GroundBranch, LoadResistor>;
    using GainBranch = krm::wdft::ResistorCapacitorParallelT<T>;
    using FeedbackParallel = krm::wdft::WDFParallelT<T, GainBranch, OpAmp>;
    using Diodes = krm::wdft::DiodePairT<T, InputParallel, krm::wdft::DiodeQuality::Best, Omega>;

    // Read access for tests and meters.
    const InputParallel& getInputParallel() const noexcept { return inputParallel; }
    const GroundBranch& getGroundBranch() const noexcept { return groundBranch; }
    const GainBranch& getGainBranch() const noexcept { return gainBranch; }
    const OpAmp& getOpAmp() const noexcept { return opAmp; }
    const Diodes& getDiodes() const noexcept { return diodes; }

private:
    void applyResistances (T voice, T gain) noexcept;

    InputSource inputSource{(T) 470.0e-9};
    BiasSource biasSource{(T) 470000};
    InputParallel inputParallel{inputSource, biasSource};
    GroundBranch groundBranch{(T) 11000, (T) 100.0e-9};
    LoadResistor loadResistor{(T) 1.0e6};
    OpAmp opAmp{inputParallel, groundBranch, loadResistor};
    GainBranch gainBranch{(T) 500000, (T) 100.0e-12};
    FeedbackParallel feedbackParallel{gainBranch, opAmp};

    // Built last, so it becomes inputParallel's parent: its log term follows the input node's port
    // resistance (about 22 Ω at 48 kHz), while it terminates the feedback network.
    Diodes diodes{inputParallel, (T) 5.241436e-10, (T) 0.07877217};

    juce::SmoothedValue<T, juce::ValueSmoothingTypes::Linear> voiceRamp, gainRamp;
};

extern template class DiodeDriveCircuit<double, pdb::OmegaProvider>;
extern template class DiodeDriveCircuit<double, pdb::ExactOmega>;

/** The diode drive's circuit as the product runs it. */
using DiodeDriveWDF = DiodeDriveCircuit<double>;
} // namespace pdb
