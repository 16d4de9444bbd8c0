/*
 * Solves the op-amp network of the diode drive in closed form and keeps the circuit's resistances,
 * bias and ramps in step with its settings. setTargets() aims two ramps, process() in the header
 * turns each ramp value into resistances through applyResistances(), and
 * ImpedanceCalc::calculate() supplies the scattering matrix that goes with the network's port
 * resistances. prepare() comes first, then chargeInputCoupling() if the node is to start settled.
 */
#include "effects/DiodeDriveWDF.h"

#include "core/FloatCompare.h"

#include <cmath>

namespace pdb
{
template <typename T, typename Omega>
DiodeDriveCircuit<T, Omega>::DiodeDriveCircuit()
{
    // With zero steps, a target set before prepare() is reached at once instead of ramping. The
    // gain ramp stays at 0 until setTargets() lifts it to at least 0.001, so that call has to come
    // before the first sample: a gain of 0 would give the feedback branch 0 Ω.
    voiceRamp.reset (0);
    gainRamp.reset (0);
    voiceRamp.setCurrentAndTargetValue (0);
    gainRamp.setCurrentAndTargetValue (0);
}

template <typename T, typename Omega>
typename DiodeDriveCircuit<T, Omega>::ImpedanceCalc::Result
DiodeDriveCircuit<T, Omega>::ImpedanceCalc::calculate (double Ra, double Rb, double Rc) noexcept
{
    constexpr auto Ri = inputResistance;
    constexpr auto A = openLoopGain;
    constexpr auto r = outputResistance;

    // Thevenin resistance at the up port, which adapts it (S[0][0] = 0).
    const auto N0 = Rb * Rc * (Ra + (A + 1.0) * Ri) + r * Rc * (Ra + Rb + Ri) + r * Rb * (Ra + Ri);
    const auto P = (Rc + r) * (Ra + Rb + Ri);
    // Ri is far above Ra and Rb, and Rc far above r, so this comes close to (A + 1)·Rb: about 1.11
    // MΩ for an Rb of 11 kΩ.
    const auto R0 = N0 / P;

    // Common denominator of every entry; equals 2·N0 for the adapted R0.
    const auto D = A * Rb * Rc * Ri + R0 * P + Ra * Rb * Rc + Ra * Rb * r + Ra * Rc * r + Rb * Rc * Ri + Rb * Rc * r +
                   Rb * Ri * r + Rc * Ri * r;
    const auto invD = 1.0 / D;

    Result result{};
    result.R0 = R0;
    auto& S = result.S;

    S[0][0] = 0.0;
    S[0][1] = -2.0 * R0 * (Rb * Rc + Rb * r - A * Rc * Ri) * invD;
    S[0][2] = -2.0 * R0 * (Ra * Rc + Ra * r + (A + 1.0) * Rc * Ri + Ri * r) * invD;
    S[0][3] = 2.0 * R0 * r * (Ra + Rb + Ri) * invD;

    // The row is the reflecting port and the column the incident one; off the diagonal each row
    // carries twice its own port resistance as a factor. Mirrored entries differ by more than that
    // factor, because the controlled source works in one direction: S[2][1] has a term in A that
    // S[1][2] lacks.
    S[1][0] = -2.0 * Ra * Rb * (Rc + r) * invD;
    S[1][1] = (-R0 * Ra * Rc - R0 * Ra * r + R0 * Rb * Rc + R0 * Rb * r + R0 * Rc * Ri + R0 * Ri * r - Ra * Rb * Rc -
               Ra * Rb * r - Ra * Rc * r + (A + 1.0) * Rb * Rc * Ri + Rb * Rc * r + Rb * Ri * r + Rc * Ri * r) *
              invD;
    S[1][2] = 2.0 * Ra * (R0 * Rc + R0 * r + Rc * r) * invD;
    S[1][3] = 2.0 * Ra * Rb * r * invD;

    S[2][0] = -2.0 * Rb * (Ra + Ri) * (Rc + r) * invD;
    S[2][1] = 2.0 * Rb * (R0 * Rc + R0 * r + A * Rc * Ri + Rc * r) * invD;
    S[2][2] = (R0 * Ra * Rc + R0 * Ra * r - R0 * Rb * Rc - R0 * Rb * r + R0 * Rc * Ri + R0 * Ri * r - Ra * Rb * Rc -
               Ra * Rb * r + Ra * Rc * r - (A + 1.0) * Rb * Rc * Ri - Rb * Rc * r - Rb * Ri * r + Rc * Ri * r) *
              invD;
    S[2][3] = 2.0 * Rb * r * (Ra + Ri) * invD;

    S[3][0] = 2.0 * Rc * (Ra * r + A * Rb * Ri + Rb * r + Ri * r) * invD;
    S[3][1] = 2.0 * Rc * (A * R0 * Ri + A * Rb * Ri + Rb * r) * invD;
    S[3][2] = 2.0 * Rc * (-A * R0 * Ri + Ra * r + Ri * r) * invD;
    S[3][3] = (-R0 * Ra * Rc + R0 * Ra * r - R0 * Rb * Rc + R0 * Rb * r - R0 * Rc * Ri + R0 * Ri * r - Ra * Rb * Rc +
               Ra * Rb * r - Ra * Rc * r - (A + 1.0) * Rb * Rc * Ri - Rb * Rc * r + Rb * Ri * r - Rc * Ri * r) *
              invD;

    return result;
}

template <typename T, typename Omega>
void DiodeDriveCircuit<T, Omega>::prepare (T sampleRate)
{
    // 20 ms in whole samples, 960 at 48 kHz.
    const auto steps = (int) std::floor (0.02 * (double) sampleRate);

    for (auto* ramp : {&voiceRamp, &gainRamp})
    {
        ramp->reset (steps);
        ramp->setCurrentAndTargetValue (ramp->getTargetValue());
    }

    biasSource.setVoltage ((T) 4.5);
    groundBranch.setVoltage ((T) 4.5);

    // Each reports upwards; the ground branch comes last, so the op-amp network and the feedback
    // network are recomputed after the input node.
    inputSource.prepare (sampleRate);
    gainBranch.prepare (sampleRate);
    groundBranch.prepare (sampleRate);
    opAmp.reset();
}

template <typename T, typename Omega>
void DiodeDriveCircuit<T, Omega>::chargeInputCoupling() noexcept
{
    constexpr auto bias = 4.5, biasResistance = 470000.0;
    // The bias divides between 470 kΩ and the input resistance as the feedback multiplies it, 101
    // · 1 GΩ. The result lies about 21 µV below 4.5 V.
    const auto restingInput =
        bias / (1.0 + biasResistance / ((ImpedanceCalc::openLoopGain + 1.0) * ImpedanceCalc::inputResistance));
    inputSource.setVoltage (0);
    inputSource.restAt ((T) restingInput);
}

template <typename T, typename Omega>
void DiodeDriveCircuit<T, Omega>::setTargets (T voiceTarget, T gainTaper) noexcept
{
    const auto g = std::max ((T) 0.001, gainTaper);

    // A new target restarts the ramp over its full length, so repeating the same settings leaves a
    // running ramp alone.
    if (!krm::approximatelyEqual (voiceTarget, voiceRamp.getTargetValue()))
        voiceRamp.setTargetValue (voiceTarget);

    if (!krm::approximatelyEqual (g, gainRamp.getTargetValue()))
        gainRamp.setTargetValue (g);
}

template <typename T, typename Omega>
void DiodeDriveCircuit<T, Omega>::applyResistances (T voice, T gain) noexcept
{
    // 1 kΩ at a ramp value of 0, 11 kΩ at 1. The feedback resistance below runs from 500 Ω at the
    // gain floor of 0.001 to 500 kΩ at 1.
    groundBranch.setResistance ((T) 1000 + (T) 10000 * voice);
    gainBranch.setResistance ((T) 500000 * gain);
}

template <typename T, typename Omega>
void DiodeDriveCircuit<T, Omega>::copyStateFrom (const DiodeDriveCircuit& other) noexcept
{
    // The elements are joined by reference at construction, so each takes over its counterpart's
    // state instead of the circuit being assigned whole. An element added to the circuit needs its
    // line here too, or the copy would drift from its source.
    inputSource.copyStateFrom (other.inputSource);
    biasSource.copyStateFrom (other.biasSource);
    inputParallel.copyStateFrom (other.inputParallel);
    groundBranch.copyStateFrom (other.groundBranch);
    loadResistor.copyStateFrom (other.loadResistor);
    opAmp.copyStateFrom (other.opAmp);
    gainBranch.copyStateFrom (other.gainBranch);
    feedbackParallel.copyStateFrom (other.feedbackParallel);
    diodes.copyStateFrom (other.diodes);
    voiceRamp = other.voiceRamp;
    gainRamp = other.gainRamp;
}

// The member definitions above are visible in this source file alone, so another sample type or
// omega needs its own instantiation here to link.
template class DiodeDriveCircuit<double, pdb::OmegaProvider>;
template class DiodeDriveCircuit<double, pdb::ExactOmega>;
} // namespace pdb
