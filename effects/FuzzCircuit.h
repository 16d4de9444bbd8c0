#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace pdb
{
/** First-order IIR section in transposed direct form II, y = b0·x + z; z = b1·x − a1·y, with coefficients and
    state of type T; samples come and go as float. */
template <typename T>
struct FirstOrderSectionT
{
    T b0 = 1, b1 = 0, a1 = 0;
    T z = 0;

    /** Coefficients of the analog prototype (β1·s + β0) / (α1·s + α0) by the bilinear transform s = K·(z − 1)/(z + 1).
     */
    void design (T beta1, T beta0, T alpha1, T alpha0, T K) noexcept
    {
        const auto a0 = alpha1 * K + alpha0;
        b0 = (beta1 * K + beta0) / a0;
        b1 = (beta0 - beta1 * K) / a0;
        a1 = (alpha0 - alpha1 * K) / a0;
    }

    void copyCoefficientsFrom (const FirstOrderSectionT& other) noexcept
    {
        b0 = other.b0;
        b1 = other.b1;
        a1 = other.a1;
    }

    void reset() noexcept { z = 0; }

    /** The state for a constant input x with which the section rests: for a high-pass (b1 = −b0), the one whose
        output is exactly 0. */
    void restAt (T x) noexcept { z = -(b0 * x); }

    T processSample (T x) noexcept
    {
        const auto y = b0 * x + z;
        z = b1 * x - a1 * y;
        return y;
    }

    void process (float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = (float) processSample ((T) samples[i]);
    }
};

using FirstOrderSection = FirstOrderSectionT<float>;

/** The value ranges shared by the fuzz stages (and the treble booster). */
struct FuzzRanges
{
    /** "harmonics" to the input low-pass cut-off in Hz: 500 … 22000, 1200 at the middle. */
    static const juce::NormalisableRange<float>& harmonics();

    /** "sustain" to the linear input gain: 0.4 … 2.0, 1.0 at the middle. */
    static const juce::NormalisableRange<float>& sustain();

    /** "level" to the output level in dB: −60 … 0, −9 at the middle. */
    static const juce::NormalisableRange<float>& level();
};

/** Filter designs and value mappings of the fuzz stages. */
namespace FuzzDesign
{
/** First-order low-pass at cutoffHz, prewarped. Cut-offs at or above half the sample rate (possible
    below 44.1 kHz without oversampling) are limited just below it, where the design is still stable. */
void inputLowPass (FirstOrderSection& section, float cutoffHz, float sampleRate) noexcept;

/** The stage coupling high-pass 0.01·s / (0.011·s + 1): 0.909 at high frequencies, corner about 14.5 Hz. */
void couplingHighPass (FirstOrderSection& section, float sampleRate) noexcept;

/** The 16 Hz output high-pass. It runs in double: its input rests on the last stage's bias of about 0.66 V, and
    in float the rounding of the state against a pole this close to 1 left a constant offset at the output
    (−88 dBFS at 48 kHz, −76 dBFS at 192 kHz). */
void outputHighPass (FirstOrderSectionT<double>& section, double sampleRate) noexcept;

/** Output gain for a level in dB: 0 at or below −60 dB, else 10^(dB/20) with +13 dB of make-up,
    negated to undo the polarity of an odd number of inverting stages. */
float outputGain (float levelDb, bool invertPolarity) noexcept;

/** Bilinear conductance 2·C·fs of the drive's feedback capacitor, C = 470 pF + 200 pF·smoothing. */
float driveCapacitorConductance (float smoothing, float sampleRate) noexcept;

/** Bilinear conductance of the clipper's feedback capacitor, C = 470 pF·(1 + smoothing). */
float clipperCapacitorConductance (float smoothing, float sampleRate) noexcept;

/** Exponent factor (per volt) of one of the clipper's diodes for "clip1"/"clip2": (p + 1) / 0.02585. */
float clipperDiodeExponent (float clip) noexcept;
} // namespace FuzzDesign

/** One inverting clipping stage: gain 66.666664 around 0.7 V, with a capacitor, 470 kΩ and an
    antiparallel diode pair in the feedback path. Each sample solves
        v = −66.666664 · (y1 + 100 kΩ · i(v))
    with i(v) = Gc·w − s + w/470 kΩ + Is·(diode exponentials), w = v − 0.7, by a fixed number of
    Newton steps from the previous output (no tolerance decides when the result is good enough). The
    constants are used exactly as they are written here.

    A settled solve stops early without changing its result: a Newton step is a pure function of the
    iterate, so once an iterate has the same bits as the one before (period 1) or the one before that
    (period 2), every further step only repeats that cycle, and the value the full count would end on
    is known. Most samples get there after three or four steps, oversampled ones sooner.
*/
struct ClipStage
{
    /** The stage's circuit values, shared by the scalar solves here and the vector ones. */
    struct Constants
    {
        static constexpr float bias = 0.7f;                  // V, the op-amp's reference
        static constexpr float thermalVoltage = 0.02585f;    // V
        static constexpr float feedbackR = 100000.0f;        // Ω
        static constexpr float g470k = 2.1276596e-6f;        // S, 1 / 470 kΩ
        static constexpr float saturationCurrent = 5.04e-9f; // A
        static constexpr float isOverVt = 1.9497098e-7f;     // A/V, saturation current over Vt
        static constexpr float gain = -66.666664f;           // the inverting stage's gain
    };

    /** Arguments of the exponentials are limited here, far beyond any converged solution (the diode
        current at |w| = 2 V is astronomically large), so that a wild Newton step from a large input
        jump cannot overflow into inf/NaN. exp(±80) and its reciprocal stay normal floats. */
    static constexpr float maxExponent = 80.0f;

    static float limitExponent (float u) noexcept { return std::min (std::max (u, -maxExponent), maxExponent); }

    static std::uint32_t bitsOf (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    /** Up to `iterations` applications of step to v. With stopWhenSettled, returns as soon as the iterates
        cycle with period 1 or 2, choosing the member of the cycle the remaining steps would end on; the
        result is bit for bit that of the full count. */
    template <typename Step>
    static float iterate (float v, int iterations, bool stopWhenSettled, Step&& step) noexcept
    {
        auto previous = v; // the iterate before v; v itself at first, which only repeats the period-1 test

        for (int n = 1; n <= iterations; ++n)
        {
            const auto next = step (v);

            if (stopWhenSettled)
            {
                const auto nextBits = bitsOf (next);

                // Period 1: every further step gives next again. Period 2: they alternate next, v, next, …
                if (nextBits == bitsOf (v) || nextBits == bitsOf (previous))
                    return ((iterations - n) & 1) != 0 ? v : next;
            }

            previous = v;
            v = next;
        }

        return v;
    }

    /** Symmetric diodes (the drive). Returns the new output; s is the capacitor state. */
    static float solveSymmetric (float y1, float v, float s, float Gc, int iterations,
                                 bool stopWhenSettled = true) noexcept
    {
        return iterate (v, iterations, stopWhenSettled,
                        [=] (float x) noexcept
                        {
                            const auto w = x - Constants::bias;
                            const auto u = limitExponent (w / Constants::thermalVoltage);
                            const auto e = std::exp (u);
                            const auto sh = 0.5f * e - 0.5f / e;
                            const auto ch = 0.5f * e + 0.5f / e;
                            const auto F = y1 + Constants::feedbackR * (Gc * w - s + w * Constants::g470k +
                                                                        Constants::saturationCurrent * sh);
                            const auto J = Constants::feedbackR * (Constants::isOverVt * ch + Constants::g470k + Gc);
                            return x - (Constants::gain * F - x) / (Constants::gain * J - 1.0f);
                        });
    }

    /** Separately scaled forward (ef) and reverse (er) diode exponents (the clipper). */
    static float solveAsymmetric (float y1, float v, float s, float Gc, float ef, float er, int iterations,
                                  bool stopWhenSettled = true) noexcept
    {
        return iterate (v, iterations, stopWhenSettled,
                        [=] (float x) noexcept
                        {
                            const auto w = x - Constants::bias;
                            const auto E1 = 0.5f * std::exp (limitExponent (w * ef));
                            const auto E2 = 0.5f / std::exp (limitExponent (w * er));
                            const auto F = y1 + Constants::feedbackR * (Gc * w - s + w * Constants::g470k +
                                                                        Constants::saturationCurrent * (E1 - E2));
                            const auto J = Constants::feedbackR *
                                           (Constants::saturationCurrent * (E1 * ef + E2 * er) + Constants::g470k + Gc);
                            return x - (Constants::gain * F - x) / (Constants::gain * J - 1.0f);
                        });
    }

    void prepare (float newSampleRate) noexcept;

    /** The output at rest, in double: with no input and no capacitor current, the root of
            v = gain · feedbackR · (w / 470 kΩ + Id (w)),   w = v − bias,
        by Newton's method to full precision. diode (w, id, slope) gives the diode current Id and its slope. */
    template <typename Diode>
    static double restingOutput (Diode&& diode) noexcept
    {
        auto v = (double) Constants::bias;

        for (int n = 0; n < 60; ++n)
        {
            const auto w = v - (double) Constants::bias;
            double id = 0.0, slope = 0.0;
            diode (w, id, slope);
            const auto k = (double) Constants::gain * (double) Constants::feedbackR;
            const auto step =
                (v - k * ((double) Constants::g470k * w + id)) / (1.0 - k * ((double) Constants::g470k + slope));
            v -= step;

            if (std::abs (step) <= 1.0e-15)
                break;
        }

        return v;
    }

    /** restingOutput for the symmetric diodes of the drive. */
    static double restingOutputSymmetric() noexcept;

    /** restingOutput for the clipper's diodes with exponent factors ef (forward) and er (reverse). */
    static double restingOutputAsymmetric (float ef, float er) noexcept;

    /** Puts one channel where a long silence leaves it, for a constant input (the output of the stage before at
        rest, or 0): the coupling filter's output 0, no capacitor current, the output at the solve's own fixed
        point next to `resting` (solve (v, s) is the sample's solve with no input from v and capacitor state s).
        Returns that output. */
    template <typename Solve>
    float restAt (int channel, float input, double resting, float Gc, Solve&& solve) noexcept
    {
        couplingFilters[(size_t) channel].restAt (input);

        // The float solve's fixed point lies within rounding of the exact one; a few rounds find it.
        auto v = (float) resting;
        for (int n = 0; n < 8; ++n)
        {
            const auto next = solve (v, Gc * (v - Constants::bias));
            if (next == v)
                break;
            v = next;
        }

        lastOutput[(size_t) channel] = v;
        capState[(size_t) channel] = Gc * (v - Constants::bias); // 2·Gc·w − s gives it back unchanged
        return v;
    }

    void copyFirstChannelToSecond() noexcept
    {
        couplingFilters[1] = couplingFilters[0];
        lastOutput[1] = lastOutput[0];
        capState[1] = capState[0];
    }

    float processSymmetric (int channel, float x, float Gc, int iterations, bool stopWhenSettled = true) noexcept
    {
        const auto y1 = couplingFilters[(size_t) channel].processSample (x);
        const auto s = capState[(size_t) channel];
        const auto v = solveSymmetric (y1, lastOutput[(size_t) channel], s, Gc, iterations, stopWhenSettled);
        capState[(size_t) channel] = 2.0f * Gc * (v - Constants::bias) - s;
        lastOutput[(size_t) channel] = v;
        return v;
    }

    float processAsymmetric (int channel, float x, float Gc, float ef, float er, int iterations,
                             bool stopWhenSettled = true) noexcept
    {
        const auto y1 = couplingFilters[(size_t) channel].processSample (x);
        const auto s = capState[(size_t) channel];
        const auto v = solveAsymmetric (y1, lastOutput[(size_t) channel], s, Gc, ef, er, iterations, stopWhenSettled);
        capState[(size_t) channel] = 2.0f * Gc * (v - Constants::bias) - s;
        lastOutput[(size_t) channel] = v;
        return v;
    }

    std::array<FirstOrderSection, 2> couplingFilters;
    float sampleRate = 48000.0f;
    std::array<float, 2> lastOutput{};
    std::array<float, 2> capState{}; // amperes
};

/** What surrounds the clipping stages of both fuzz effects: the input low-pass with its multiplicative
    cut-off ramp and the ramped input gain, then the 16 Hz output high-pass and the ramped output gain.
    Only the first two channels of a block are processed. */
class FuzzFrame
{
public:
    void prepare (float sampleRate, float cutoffHz);

    /** Input low-pass towards cutoffHz (ramped), then the input gain (ramped). */
    void processInput (juce::AudioBuffer<float>& buffer, float cutoffHz, float inputGain) noexcept;

    /** Output high-pass, then the output gain (ramped). */
    void processOutput (juce::AudioBuffer<float>& buffer, float outputGain) noexcept;

    /** Where a long silence leaves the frame: the cut-off and both gains on their targets, the input low-pass
        empty and each channel's output high-pass resting, with output 0, on the last stage's resting output. */
    void restAt (float cutoffHz, float inputGain, float outputGain,
                 const std::array<float, 2>& lastStageOutput) noexcept;

    /** The second channel's filters take over the first's state (the gains and the cut-off are shared). */
    void copyFirstChannelToSecond() noexcept
    {
        inputFilters[1] = inputFilters[0];
        designedCutoff[1] = designedCutoff[0];
        outputFilters[1] = outputFilters[0];
    }

    float getSampleRate() const noexcept { return sampleRate; }

private:
    void designInputFilter (FirstOrderSection& section, float cutoffHz) noexcept;
    static void applyGain (juce::dsp::Gain<float>& gain, juce::AudioBuffer<float>& buffer, float newGain) noexcept;

    float sampleRate = 48000.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> cutoffSmoother;
    std::array<FirstOrderSection, 2> inputFilters;
    std::array<float, 2> designedCutoff{-1.0f, -1.0f};
    juce::dsp::Gain<float> sustainGain;
    std::array<FirstOrderSectionT<double>, 2> outputFilters;
    juce::dsp::Gain<float> levelGain;
};

/** The fuzz drive's circuit: frame plus one to four symmetric clipping stages. */
class FuzzDriveCircuit
{
public:
    static constexpr int maxStages = 4;

    struct Controls
    {
        float cutoffHz = 3059.0f;
        float inputGain = 1.0f;
        const float* capacitance = nullptr; // per-sample Gc (2·C·fs) for the block
        bool capacitanceRamping = false;    // false: capacitance[0] holds for the whole block
        int numStages = 2;                  // limited to 1 … 4
        bool highQ = false;                 // 8 instead of 4 Newton steps
        float outputGain = 0.0f;
    };

    void prepare (float sampleRate, float cutoffHz);
    void process (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept;

    /** Where a long silence with these controls leaves the circuit, at any rate, at once: every stage (the
        unused ones too, as if they ran) at its bias point, the frame at rest. capacitance[0] is the Gc. */
    void restAt (const Controls& controls) noexcept;

    /** The second channel carries on from a copy of the first's state, every stage's and the frame's. */
    void copyFirstChannelToSecond() noexcept
    {
        for (auto& stage : stages)
            stage.copyFirstChannelToSecond();
        frame.copyFirstChannelToSecond();
    }

    const ClipStage& getStage (int index) const noexcept { return stages[(size_t) index]; }

    /** The stages run on SIMD lanes where the platform has them; off selects the plain scalar model
        (for comparison; both agree to float rounding). */
    void setVectorised (bool shouldVectorise) noexcept { vectorised = shouldVectorise; }

    /** On (the default), a solve stops once it has settled, with the same result as the full count of
        Newton steps; off runs every step (for comparison). */
    void setStopWhenSettled (bool shouldStop) noexcept { stopWhenSettled = shouldStop; }

private:
    void processStagesScalar (juce::AudioBuffer<float>& buffer, const Controls& controls, int numStages) noexcept;
    void processStagesVector (juce::AudioBuffer<float>& buffer, const Controls& controls, int numStages) noexcept;

    FuzzFrame frame;
    std::array<ClipStage, maxStages> stages;
    bool vectorised = true;
    bool stopWhenSettled = true;
};

/** The fuzz clipper's circuit: frame plus one asymmetric clipping stage. */
class FuzzClipperCircuit
{
public:
    struct Controls
    {
        float cutoffHz = 3059.0f;
        float inputGain = 1.0f;
        const float* capacitance = nullptr;     // per-sample Gc
        const float* forwardExponent = nullptr; // per-sample ef
        const float* reverseExponent = nullptr; // per-sample er
        bool ramping = false;                   // false: entry 0 of each holds for the whole block
        bool highQ = false;
        float outputGain = 0.0f;
    };

    void prepare (float sampleRate, float cutoffHz);
    void process (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept;

    /** As FuzzDriveCircuit::restAt; entry 0 of the per-sample values is used. */
    void restAt (const Controls& controls) noexcept;

    /** As FuzzDriveCircuit::copyFirstChannelToSecond. */
    void copyFirstChannelToSecond() noexcept
    {
        stage.copyFirstChannelToSecond();
        frame.copyFirstChannelToSecond();
    }

    const ClipStage& getStage() const noexcept { return stage; }

    /** As FuzzDriveCircuit::setVectorised. */
    void setVectorised (bool shouldVectorise) noexcept { vectorised = shouldVectorise; }

    /** As FuzzDriveCircuit::setStopWhenSettled. */
    void setStopWhenSettled (bool shouldStop) noexcept { stopWhenSettled = shouldStop; }

private:
    void processStageScalar (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept;
    void processStageVector (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept;

    FuzzFrame frame;
    ClipStage stage;
    bool vectorised = true;
    bool stopWhenSettled = true;
};
} // namespace pdb
