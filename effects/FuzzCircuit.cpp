/*
 * Turns audio into fuzz: a shared frame low-passes and amplifies the signal, clipping stages solve
 * a diode and capacitor circuit for each sample, and the frame then removes the stages' resting
 * offset and sets the level. The drive chains up to maxStages symmetric stages, while the clipper
 * has one stage with separate forward and reverse exponents. prepare() comes first, since it
 * stores the sample rate that later filter designs use; restAt() then puts filters, stages and
 * gains where silence would leave them. process() works in place on at most two channels, by a
 * scalar or an SSE route that share the same stage state.
 */
#include "effects/FuzzCircuit.h"

#include "core/FloatCompare.h"
#include "effects/FuzzStageVector.h"

namespace pdb
{
// Skewed so that the middle of the control's travel lands on 1200 Hz: 0.5^(1/0.20239481) is about
// 0.03256, and 500 + 21500 · 0.03256 = 1200.
const juce::NormalisableRange<float>& FuzzRanges::harmonics()
{
    static const juce::NormalisableRange<float> range (500.0f, 22000.0f, 0.0f, 0.20239481f);
    return range;
}

// The skew puts 1.0 at mid travel: 0.5^(1/0.70669508) is 0.375, and 0.4 + 1.6 · 0.375 = 1.0.
const juce::NormalisableRange<float>& FuzzRanges::sustain()
{
    static const juce::NormalisableRange<float> range (0.4f, 2.0f, 0.0f, 0.70669508f);
    return range;
}

// Mid travel gives −9 dB: 0.5^(1/4.2650251) is 0.85, and −60 + 60 · 0.85 = −9. The bottom end,
// −60, is treated as silence by outputGain().
const juce::NormalisableRange<float>& FuzzRanges::level()
{
    static const juce::NormalisableRange<float> range (-60.0f, 0.0f, 0.0f, 4.2650251f);
    return range;
}

//==============================================================================
namespace FuzzDesign
{
// First-order low-pass 1 / (s/wc + 1), with K prewarped so that the digital corner falls exactly
// on the cutoff.
void inputLowPass (FirstOrderSection& section, float cutoffHz, float sampleRate) noexcept
{
    // The tangent below goes to infinity as the cutoff reaches half the sample rate, so the cutoff
    // stops just short of it. At 44.1 kHz the cap is 22005.9 Hz, above the 22000 Hz end of the
    // harmonics range; at 32 kHz it is 15968 Hz.
    const auto fc = std::min (cutoffHz, 0.499f * sampleRate);
    const auto wc = juce::MathConstants<float>::twoPi * fc;
    const auto K = wc / std::tan (wc / (2.0f * sampleRate));
    section.design (0.0f, 1.0f, 1.0f / wc, 1.0f, K);
}

// High-pass 0.01s / (0.011s + 1): a corner near 14.5 Hz and a passband gain of 0.01/0.011, about
// 0.91. K is the plain bilinear 2·fs, because warping is negligible at so low a corner.
void couplingHighPass (FirstOrderSection& section, float sampleRate) noexcept
{
    section.design (0.01f, 0.0f, 0.011f, 1.0f, 2.0f * sampleRate);
}

// Unity-gain high-pass at 16 Hz, prewarped like the input filter but computed in double precision.
void outputHighPass (FirstOrderSectionT<double>& section, double sampleRate) noexcept
{
    constexpr auto wo = (double) 100.53097f;          // 2π·16 Hz
    constexpr auto inverseWo = (double) 0.009947184f; // 1/wo
    const auto K = wo / std::tan (wo / (2.0 * sampleRate));
    section.design (inverseWo, 0.0, inverseWo, 1.0, K);
}

// The factor 4.4668365 adds 13 dB, so a level of −13 dB comes out at unity and 0 dB at about 4.47.
// Inverting the polarity only changes the sign.
float outputGain (float levelDb, bool invertPolarity) noexcept
{
    // The end of the range means silence; without this case −60 dB would still let through a gain
    // of about 0.0045.
    if (levelDb <= -60.0f)
        return 0.0f;

    const auto g = std::pow (10.0f, levelDb / 20.0f) * 4.4668365f;
    return invertPolarity ? -g : g;
}

// Conductance 2·C·fs of a capacitor under the trapezoidal rule, with C = 470 pF plus 200 pF times
// smoothing. At 48 kHz, smoothing 0 gives 4.512e-5 and smoothing 1 gives 6.432e-5. It depends on
// the sample rate, so it has to be worked out again when the rate changes.
float driveCapacitorConductance (float smoothing, float sampleRate) noexcept
{
    return (smoothing * 2.0e-10f + 4.7e-10f) * 2.0f * sampleRate;
}

// The same 2·C·fs form with C = 470 pF · (1 + smoothing), the 2 being folded into 9.4e-10.
// Smoothing 0 matches the drive's value (4.512e-5 at 48 kHz) and smoothing 1 doubles it.
float clipperCapacitorConductance (float smoothing, float sampleRate) noexcept
{
    return (smoothing + 1.0f) * 9.4e-10f * sampleRate;
}

// Scale from voltage to diode exponent: clip 0 gives 1/Vt, and clip 1 gives 2/Vt, which reaches
// the same exponent at half the voltage and so clips earlier.
float clipperDiodeExponent (float clip) noexcept
{
    return (clip + 1.0f) / ClipStage::Constants::thermalVoltage;
}
} // namespace FuzzDesign

//==============================================================================
void ClipStage::prepare (float newSampleRate) noexcept
{
    // Zeroed state is a defined start but not the stage's resting point, which lies at a bias; the
    // circuits' restAt() moves the stage there.
    sampleRate = newSampleRate;

    for (auto& filter : couplingFilters)
    {
        FuzzDesign::couplingHighPass (filter, sampleRate);
        filter.reset();
    }

    lastOutput = {};
    capState = {};
}

// Hands restingOutput() the diode current Is·sinh(w/Vt) together with its derivative
// Is/Vt·cosh(w/Vt). The two must stay a matching pair if either is changed.
double ClipStage::restingOutputSymmetric() noexcept
{
    return restingOutput (
        [] (double w, double& id, double& slope)
        {
            // The bound keeps sinh and cosh finite however far a trial voltage strays.
            const auto u =
                std::clamp (w / (double) Constants::thermalVoltage, -(double) maxExponent, (double) maxExponent);
            id = (double) Constants::saturationCurrent * std::sinh (u);
            slope = (double) Constants::saturationCurrent / (double) Constants::thermalVoltage * std::cosh (u);
        });
}

// Current Is·(e^(w·ef) − e^(−w·er))/2 with its derivative. With ef = er = 1/Vt this is the sinh of
// the symmetric case; with unequal exponents the two polarities clip at different voltages. At w =
// 0 both halves are 0.5, so the current is zero whatever the exponents are.
double ClipStage::restingOutputAsymmetric (float ef, float er) noexcept
{
    return restingOutput (
        [ef = (double) ef, er = (double) er] (double w, double& id, double& slope)
        {
            const auto limit = (double) maxExponent;
            const auto e1 = 0.5 * std::exp (std::clamp (w * ef, -limit, limit));
            const auto e2 = 0.5 / std::exp (std::clamp (w * er, -limit, limit));
            id = (double) Constants::saturationCurrent * (e1 - e2);
            // The second term is added because e2 falls as w rises, and subtracting a falling term
            // makes the current rise.
            slope = (double) Constants::saturationCurrent * (e1 * ef + e2 * er);
        });
}

//==============================================================================
void FuzzFrame::prepare (float newSampleRate, float cutoffHz)
{
    // Stored before the filters are designed, because designInputFilter() reads it.
    sampleRate = newSampleRate;

    // A cutoff change glides over 20 ms, 960 steps at 48 kHz. Setting current and target together
    // afterwards means the first block starts without a glide.
    cutoffSmoother.reset ((int) std::floor (0.02 * (double) sampleRate));
    cutoffSmoother.setCurrentAndTargetValue (cutoffHz);

    for (size_t c = 0; c < inputFilters.size(); ++c)
    {
        designInputFilter (inputFilters[c], cutoffHz);
        designedCutoff[c] = cutoffHz;
        inputFilters[c].reset();
    }

    // juce::dsp::Gain takes just the sample rate from the spec, so the block length of 1 does not
    // limit the blocks processed later.
    const juce::dsp::ProcessSpec spec{(double) sampleRate, 1, 2};

    for (auto* gain : {&sustainGain, &levelGain})
    {
        gain->setRampDurationSeconds (0.02);
        gain->prepare (spec);
    }

    for (auto& filter : outputFilters)
    {
        FuzzDesign::outputHighPass (filter, sampleRate);
        filter.reset();
    }
}

// Puts the frame where a long silence at these settings would leave it, with no ramp pending.
// Needs prepare() first, for the sample rate and the ramp lengths.
void FuzzFrame::restAt (float cutoffHz, float inputGain, float outputGain,
                        const std::array<float, 2>& lastStageOutput) noexcept
{
    cutoffSmoother.setCurrentAndTargetValue (cutoffHz);

    // The input filter rests at zero since silence enters it. The output filter instead sees the
    // last stage's constant resting voltage, so it is settled on that value; starting it from zero
    // would let the offset through as a decaying thump.
    for (size_t c = 0; c < inputFilters.size(); ++c)
    {
        designInputFilter (inputFilters[c], cutoffHz);
        designedCutoff[c] = cutoffHz;
        inputFilters[c].reset();
        outputFilters[c].restAt ((double) lastStageOutput[c]);
    }

    // The target is set before reset(), which jumps the gain to its current target. In the other
    // order the new gain would still be ramping when the first block arrives.
    sustainGain.setGainLinear (inputGain);
    sustainGain.reset();
    levelGain.setGainLinear (outputGain);
    levelGain.reset();
}

void FuzzFrame::designInputFilter (FirstOrderSection& section, float cutoffHz) noexcept
{
    FuzzDesign::inputLowPass (section, cutoffHz, sampleRate);
}

// Low-pass first, then the sustain gain into the clipping stages. There are two routes: a new
// design for each sample while the cutoff glides, and one fixed design for the whole block
// otherwise.
void FuzzFrame::processInput (juce::AudioBuffer<float>& buffer, float cutoffHz, float inputGain) noexcept
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0)
        return;

    // Compared with the target, not with the gliding value, so a steady control does not restart a
    // ramp that is under way.
    if (!krm::approximatelyEqual (cutoffHz, cutoffSmoother.getTargetValue()))
        cutoffSmoother.setTargetValue (cutoffHz);

    // This branch marks the stored designs as unknown with −1, which no cutoff in Hz equals, so
    // the first steady block designs both filters afresh. If the glide ends inside the block, the
    // remaining samples go on using the target value.
    if (cutoffSmoother.isSmoothing())
    {
        // Both channels share one design per sample: one tangent per sample during the 20 ms ramp.
        designedCutoff = {-1.0f, -1.0f};

        if (numChannels == 1 || numChannels == 2)
        {
            auto* left = buffer.getWritePointer (0);
            auto* right = numChannels == 2 ? buffer.getWritePointer (1) : nullptr;

            for (int i = 0; i < numSamples; ++i)
            {
                designInputFilter (inputFilters[0], cutoffSmoother.getNextValue());
                left[i] = inputFilters[0].processSample (left[i]);

                if (right != nullptr)
                {
                    inputFilters[1].copyCoefficientsFrom (inputFilters[0]);
                    right[i] = inputFilters[1].processSample (right[i]);
                }
            }
        }
        else
        {
            cutoffSmoother.skip (numSamples);
        }
    }
    else
    {
        const auto target = cutoffSmoother.getTargetValue();

        for (int c = 0; c < std::min (numChannels, 2); ++c)
        {
            // Redesigning from an unchanged target would give the same coefficients.
            if (designedCutoff[(size_t) c] != target)
            {
                designInputFilter (inputFilters[(size_t) c], target);
                designedCutoff[(size_t) c] = target;
            }

            inputFilters[(size_t) c].process (buffer.getWritePointer (c), numSamples);
        }
    }

    applyGain (sustainGain, buffer, inputGain);
}

// The high-pass runs before the level gain, so the stages' resting offset is already gone when the
// gain ramps; otherwise each level change would also move that offset and be heard as a thump.
void FuzzFrame::processOutput (juce::AudioBuffer<float>& buffer, float outputGain) noexcept
{
    const auto numChannels = std::min (buffer.getNumChannels(), 2);

    if (numChannels <= 0 || buffer.getNumSamples() <= 0)
        return;

    for (int c = 0; c < numChannels; ++c)
        outputFilters[(size_t) c].process (buffer.getWritePointer (c), buffer.getNumSamples());

    applyGain (levelGain, buffer, outputGain);
}

// One gain smoother serves both channels, so they ramp together. A polarity flip is a ramp too:
// from 1 to −1 the gain passes through zero halfway, 10 ms in, instead of jumping.
void FuzzFrame::applyGain (juce::dsp::Gain<float>& gain, juce::AudioBuffer<float>& buffer, float newGain) noexcept
{
    // getGainLinear() returns the target, so a ramp in progress is left alone until a different
    // gain is asked for.
    if (!krm::approximatelyEqual (newGain, gain.getGainLinear()))
        gain.setGainLinear (newGain);

    juce::dsp::AudioBlock<float> block (buffer);
    // Channels beyond the second are left out of the gain.
    auto firstTwo = block.getSubsetChannelBlock (0, (size_t) std::min (buffer.getNumChannels(), 2));
    gain.process (juce::dsp::ProcessContextReplacing<float> (firstTwo));
}

//==============================================================================
void FuzzDriveCircuit::prepare (float sampleRate, float cutoffHz)
{
    frame.prepare (sampleRate, cutoffHz);

    // Stages beyond the current count are prepared as well, so raising the count later needs no
    // preparation.
    for (auto& stage : stages)
        stage.prepare (sampleRate);
}

// Settles the stages in order, each one's resting output being the input of the next. The solver
// gets 0 as its filtered input, because a coupling high-pass passes none of a constant voltage. It
// runs the same number of iterations as process().
void FuzzDriveCircuit::restAt (const Controls& controls) noexcept
{
    const auto Gc = controls.capacitance[0];
    const auto iterations = controls.highQ ? 8 : 4;
    const auto numStages = juce::jlimit (1, maxStages, controls.numStages);
    const auto resting = ClipStage::restingOutputSymmetric();
    const auto solve = [&] (float v, float s)
    { return ClipStage::solveSymmetric (0.0f, v, s, Gc, iterations, stopWhenSettled); };

    std::array<float, 2> input{}, lastActive{};

    // Goes through stages that are not in use too, so one switched in later starts from rest. The
    // output filter needs the last stage in use: with numStages = 2 the value is taken at st = 1,
    // while stages 2 and 3 are still settled after it.
    for (int st = 0; st < maxStages; ++st)
    {
        for (int c = 0; c < 2; ++c)
            input[(size_t) c] = stages[(size_t) st].restAt (c, input[(size_t) c], resting, Gc, solve);

        if (st == numStages - 1)
            lastActive = input;
    }

    frame.restAt (controls.cutoffHz, controls.inputGain, controls.outputGain, lastActive);
}

void FuzzDriveCircuit::process (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept
{
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0)
        return;

    frame.processInput (buffer, controls.cutoffHz, controls.inputGain);

    // Clamped because the count indexes the stage array: 0 would leave no last stage, and more
    // than maxStages would run past the end.
    const auto numStages = juce::jlimit (1, maxStages, controls.numStages);

    // When FM_FUZZ_VECTOR is 0 the condition is false and the scalar route runs, whatever the
    // member says.
    if (vectorised && FM_FUZZ_VECTOR)
        processStagesVector (buffer, controls, numStages);
    else
        processStagesScalar (buffer, controls, numStages);

    frame.processOutput (buffer, controls.outputGain);
}

void FuzzDriveCircuit::processStagesScalar (juce::AudioBuffer<float>& buffer, const Controls& controls,
                                            int numStages) noexcept
{
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();
    const auto iterations = controls.highQ ? 8 : 4;

    // A stage finishes the whole block before the next begins, so the buffer always holds the next
    // stage's input.
    for (int st = 0; st < numStages; ++st)
    {
        auto& stage = stages[(size_t) st];

        for (int c = 0; c < numChannels; ++c)
        {
            auto* samples = buffer.getWritePointer (c);

            for (int i = 0; i < numSamples; ++i)
            {
                // Without a ramp just element 0 is read, so the pointer may lead to a single
                // value; with one it must cover the whole block.
                const auto Gc = controls.capacitanceRamping ? controls.capacitance[i] : controls.capacitance[0];
                samples[i] = stage.processSymmetric (c, samples[i], Gc, iterations, stopWhenSettled);
            }
        }
    }
}

#if FM_FUZZ_VECTOR
namespace
{
// Lane l = 2·stage + channel; lanes 0-3 hold stages 0 and 1, lanes 4-7 stages 2 and 3. At step t, stage s
// works on sample t − s, taking stage s − 1's output of the previous step, so every stage of both channels
// is solved in the same pass. Lanes outside their stage's sample range keep their state.
template <int Iterations>
void runDriveWavefront (std::array<ClipStage, FuzzDriveCircuit::maxStages>& stages, float* left, float* right,
                        int numSamples, int numStages, const float* capacitance, bool ramping,
                        bool stopWhenSettled) noexcept
{
    using namespace fuzzvector;

    alignas (16) float b0[8], b1[8], a1[8], z[8], last[8], cap[8], active[8];

    // Eight lanes are filled whatever numStages is, so the array must hold at least four stages. A
    // lane is active when its stage is in use and its channel exists.
    for (int lane = 0; lane < 8; ++lane)
    {
        const auto& stage = stages[(size_t) (lane / 2)];
        const auto& filter = stage.couplingFilters[(size_t) (lane % 2)];
        b0[lane] = filter.b0;
        b1[lane] = filter.b1;
        a1[lane] = filter.a1;
        z[lane] = filter.z;
        last[lane] = stage.lastOutput[(size_t) (lane % 2)];
        cap[lane] = stage.capState[(size_t) (lane % 2)];
        const auto isActive = lane / 2 < numStages && (lane % 2 == 0 || right != nullptr);
        active[lane] = isActive ? 1.0f : 0.0f;
    }

    struct Lanes
    {
        // The last field is each lane's stage number, which is also its delay in samples behind
        // step t.
        __m128 b0, b1, a1, z, last, cap, active, stage;
    };

    auto load = [&] (int offset, int firstStage)
    {
        return Lanes{
            _mm_load_ps (b0 + offset),
            _mm_load_ps (b1 + offset),
            _mm_load_ps (a1 + offset),
            _mm_load_ps (z + offset),
            _mm_load_ps (last + offset),
            _mm_load_ps (cap + offset),
            _mm_cmpgt_ps (_mm_load_ps (active + offset), _mm_setzero_ps()),
            _mm_setr_ps ((float) firstStage, (float) firstStage, (float) firstStage + 1, (float) firstStage + 1)};
    };

    auto lanesA = load (0, 0);
    auto lanesB = load (4, 2);
    const auto useB = numStages > 2;
    const auto sampleCount = _mm_set1_ps ((float) numSamples);
    const auto minusOne = _mm_set1_ps (-1.0f);
    const auto twoV = _mm_set1_ps (2.0f);
    const auto bias = _mm_set1_ps (ClipStage::Constants::bias);

    // Each lane's stage is at its own sample, so during a ramp each lane reads its own value.
    auto capacitanceFor = [&] (int t, int firstStage)
    {
        if (!ramping)
            return _mm_set1_ps (capacitance[0]);

        // During the first and last steps some lanes point outside the block. The index is clamped
        // to keep the read inside the array, and the value does not matter because step() masks
        // those lanes out. At t = 0, stage 1 asks for n = −1 and reads element 0.
        auto at = [&] (int n) { return capacitance[juce::jlimit (0, numSamples - 1, n)]; };
        const auto g0 = at (t - firstStage);
        const auto g1 = at (t - firstStage - 1);
        return _mm_setr_ps (g0, g0, g1, g1);
    };

    auto step = [&] (Lanes& lanes, __m128 x, __m128 Gc, float t)
    {
        // The lane's sample n = t − stage must lie in [0, numSamples).
        const auto n = _mm_sub_ps (_mm_set1_ps (t), lanes.stage);
        // n is a whole number, so n > −1 means n ≥ 0. With 64 samples, stage 2 is valid from t = 2
        // to t = 65.
        const auto valid =
            _mm_and_ps (lanes.active, _mm_and_ps (_mm_cmpgt_ps (n, minusOne), _mm_cmplt_ps (n, sampleCount)));

        // The coupling filter in transposed form: the output uses the old z, and the new z needs
        // that output.
        const auto y1 = _mm_add_ps (_mm_mul_ps (lanes.b0, x), lanes.z);
        const auto newZ = _mm_sub_ps (_mm_mul_ps (lanes.b1, x), _mm_mul_ps (lanes.a1, y1));
        const auto v = solveSymmetric<Iterations> (y1, lanes.last, lanes.cap, Gc, valid, stopWhenSettled);
        // Trapezoidal update of the capacitor state, 2·Gc·(v − bias) − cap, from the voltage just
        // solved; the old state must go into the solver before it is replaced.
        const auto newCap = _mm_sub_ps (_mm_mul_ps (_mm_mul_ps (twoV, Gc), _mm_sub_ps (v, bias)), lanes.cap);

        lanes.z = select (valid, newZ, lanes.z);
        lanes.last = select (valid, v, lanes.last);
        lanes.cap = select (valid, newCap, lanes.cap);
        // Returned unmasked: a lane's output for sample n is read one step later by the next stage
        // for that same n, so an output from outside the block reaches a lane that is itself
        // masked.
        return v;
    };

    auto outA = _mm_setzero_ps();
    auto outB = _mm_setzero_ps();
    const auto lastStage = numStages - 1;
    alignas (16) float result[4];

    // The extra steps let the last samples travel through the later stages: 64 samples and 4
    // stages take 67 steps.
    for (int t = 0; t < numSamples + lastStage; ++t)
    {
        const auto inLeft = t < numSamples ? left[t] : 0.0f;
        const auto inRight = t < numSamples && right != nullptr ? right[t] : 0.0f;
        const auto input = _mm_setr_ps (inLeft, inRight, 0.0f, 0.0f);

        // Lanes become {left, right, stage 0 left, stage 0 right}, the last two being from the
        // previous step.
        const auto xA = _mm_shuffle_ps (input, outA, _MM_SHUFFLE (1, 0, 1, 0));
        // Stage 2 takes stage 1's outputs and stage 3 takes stage 2's. Both inputs must be built
        // before outA is overwritten below, or stage 2 would receive a sample one step too early.
        const auto xB = _mm_shuffle_ps (outA, outB, _MM_SHUFFLE (1, 0, 3, 2));

        outA = step (lanesA, xA, capacitanceFor (t, 0), (float) t);

        if (useB)
            outB = step (lanesB, xB, capacitanceFor (t, 2), (float) t);

        // The sample that leaves the last stage at this step. It is never ahead of t, so writing
        // it in place cannot overwrite input still to be read.
        const auto n = t - lastStage;

        if (n >= 0)
        {
            _mm_store_ps (result, lastStage < 2 ? outA : outB);
            // Even-numbered last stages sit in lanes 0 and 1, odd ones in lanes 2 and 3. With
            // three stages, lastStage is 2 and the result is in outB, lanes 0 and 1.
            const auto lane = (lastStage % 2) * 2;
            left[n] = result[lane];

            if (right != nullptr)
                right[n] = result[lane + 1];
        }
    }

    _mm_store_ps (z, lanesA.z);
    _mm_store_ps (z + 4, lanesB.z);
    _mm_store_ps (last, lanesA.last);
    _mm_store_ps (last + 4, lanesB.last);
    _mm_store_ps (cap, lanesA.cap);
    _mm_store_ps (cap + 4, lanesB.cap);

    // Carries the state to the next block, or to the scalar route, which reads the same members.
    // Unused stages and a missing right channel keep what they had.
    for (int lane = 0; lane < 8; ++lane)
    {
        if (active[lane] == 0.0f)
            continue;

        auto& stage = stages[(size_t) (lane / 2)];
        stage.couplingFilters[(size_t) (lane % 2)].z = z[lane];
        stage.lastOutput[(size_t) (lane % 2)] = last[lane];
        stage.capState[(size_t) (lane % 2)] = cap[lane];
    }
}
} // namespace
#endif

// Picks the iteration count as a template argument, so the solver's count is fixed at compile
// time. Without vector support it falls back to the scalar loop.
void FuzzDriveCircuit::processStagesVector (juce::AudioBuffer<float>& buffer, const Controls& controls,
                                            int numStages) noexcept
{
#if FM_FUZZ_VECTOR
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    if (controls.highQ)
        runDriveWavefront<8> (stages, left, right, buffer.getNumSamples(), numStages, controls.capacitance,
                              controls.capacitanceRamping, stopWhenSettled);
    else
        runDriveWavefront<4> (stages, left, right, buffer.getNumSamples(), numStages, controls.capacitance,
                              controls.capacitanceRamping, stopWhenSettled);
#else
    processStagesScalar (buffer, controls, numStages);
#endif
}

//==============================================================================
void FuzzClipperCircuit::prepare (float sampleRate, float cutoffHz)
{
    frame.prepare (sampleRate, cutoffHz);
    stage.prepare (sampleRate);
}

// As in the drive, but with one stage, whose resting voltage depends on the two exponents. The
// first elements of the control arrays stand for the steady settings.
void FuzzClipperCircuit::restAt (const Controls& controls) noexcept
{
    const auto Gc = controls.capacitance[0];
    const auto ef = controls.forwardExponent[0];
    const auto er = controls.reverseExponent[0];
    const auto iterations = controls.highQ ? 8 : 4;
    const auto resting = ClipStage::restingOutputAsymmetric (ef, er);
    const auto solve = [&] (float v, float s)
    { return ClipStage::solveAsymmetric (0.0f, v, s, Gc, ef, er, iterations, stopWhenSettled); };

    std::array<float, 2> output{};
    for (int c = 0; c < 2; ++c)
        output[(size_t) c] = stage.restAt (c, 0.0f, resting, Gc, solve);

    frame.restAt (controls.cutoffHz, controls.inputGain, controls.outputGain, output);
}

void FuzzClipperCircuit::process (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept
{
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0)
        return;

    frame.processInput (buffer, controls.cutoffHz, controls.inputGain);

    if (vectorised && FM_FUZZ_VECTOR)
        processStageVector (buffer, controls);
    else
        processStageScalar (buffer, controls);

    frame.processOutput (buffer, controls.outputGain);
}

void FuzzClipperCircuit::processStageScalar (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept
{
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();
    const auto iterations = controls.highQ ? 8 : 4;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            // One flag covers the three control arrays: while it is set they must each hold a
            // value per sample, otherwise just element 0 is read.
            const auto k = controls.ramping ? i : 0;
            samples[i] = stage.processAsymmetric (c, samples[i], controls.capacitance[k], controls.forwardExponent[k],
                                                  controls.reverseExponent[k], iterations, stopWhenSettled);
        }
    }
}

#if FM_FUZZ_VECTOR
namespace
{
// Both channels in lanes 0 and 1.
template <int Iterations>
void runClipper (ClipStage& stage, float* left, float* right, int numSamples,
                 const FuzzClipperCircuit::Controls& controls, bool stopWhenSettled) noexcept
{
    using namespace fuzzvector;

    // References to the stage's own filters: their coefficients stay fixed during the block, and z
    // is written back at the end.
    const auto& f0 = stage.couplingFilters[0];
    const auto& f1 = stage.couplingFilters[1];
    const auto b0 = _mm_setr_ps (f0.b0, f1.b0, 0.0f, 0.0f);
    const auto b1 = _mm_setr_ps (f0.b1, f1.b1, 0.0f, 0.0f);
    const auto a1 = _mm_setr_ps (f0.a1, f1.a1, 0.0f, 0.0f);
    auto z = _mm_setr_ps (f0.z, f1.z, 0.0f, 0.0f);
    auto last = _mm_setr_ps (stage.lastOutput[0], stage.lastOutput[1], 0.0f, 0.0f);
    auto cap = _mm_setr_ps (stage.capState[0], stage.capState[1], 0.0f, 0.0f);
    const auto twoV = _mm_set1_ps (2.0f);
    const auto bias = _mm_set1_ps (ClipStage::Constants::bias);
    // Lanes 2 and 3 carry nothing; lane 1 only with a second channel.
    const auto kept = _mm_castsi128_ps (_mm_setr_epi32 (-1, right != nullptr ? -1 : 0, 0, 0));

    auto Gc = _mm_set1_ps (controls.capacitance[0]);
    // Forward exponents in lanes 0 and 1 and reverse ones in lanes 2 and 3, which suits a solver
    // with just two channels to handle.
    auto efer = _mm_setr_ps (controls.forwardExponent[0], controls.forwardExponent[0], controls.reverseExponent[0],
                             controls.reverseExponent[0]);

    for (int i = 0; i < numSamples; ++i)
    {
        if (controls.ramping)
        {
            Gc = _mm_set1_ps (controls.capacitance[i]);
            efer = _mm_setr_ps (controls.forwardExponent[i], controls.forwardExponent[i], controls.reverseExponent[i],
                                controls.reverseExponent[i]);
        }

        const auto x = _mm_setr_ps (left[i], right != nullptr ? right[i] : 0.0f, 0.0f, 0.0f);
        const auto y1 = _mm_add_ps (_mm_mul_ps (b0, x), z);
        // Uses the same sample's x and y1. State is updated here without a mask; the write-back
        // after the loop decides what is kept.
        z = _mm_sub_ps (_mm_mul_ps (b1, x), _mm_mul_ps (a1, y1));
        const auto v = solveAsymmetric<Iterations> (y1, last, cap, Gc, efer, kept, stopWhenSettled);
        cap = _mm_sub_ps (_mm_mul_ps (_mm_mul_ps (twoV, Gc), _mm_sub_ps (v, bias)), cap);
        last = v;

        alignas (16) float out[4];
        _mm_store_ps (out, v);
        left[i] = out[0];

        if (right != nullptr)
            right[i] = out[1];
    }

    alignas (16) float zs[4], lasts[4], caps[4];
    _mm_store_ps (zs, z);
    _mm_store_ps (lasts, last);
    _mm_store_ps (caps, cap);

    // With a mono buffer, lane 1 ran on a made-up zero input, so its result must not replace the
    // second channel's stored state.
    for (size_t c = 0; c < (right != nullptr ? 2u : 1u); ++c)
    {
        stage.couplingFilters[c].z = zs[c];
        stage.lastOutput[c] = lasts[c];
        stage.capState[c] = caps[c];
    }
}
} // namespace
#endif

// Same choice of fixed iteration count and same scalar fallback as the drive; a null right pointer
// marks a mono buffer.
void FuzzClipperCircuit::processStageVector (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept
{
#if FM_FUZZ_VECTOR
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    if (controls.highQ)
        runClipper<8> (stage, left, right, buffer.getNumSamples(), controls, stopWhenSettled);
    else
        runClipper<4> (stage, left, right, buffer.getNumSamples(), controls, stopWhenSettled);
#else
    processStageScalar (buffer, controls);
#endif
}
} // namespace pdb
