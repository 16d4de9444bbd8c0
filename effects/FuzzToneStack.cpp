#include "effects/FuzzToneStack.h"

#include <cmath>

namespace pdb
{
namespace
{
constexpr float twoPi = 6.2831855f;
} // namespace

const std::array<ToneStackVariant, numToneStackVariants>& getToneStackVariants() noexcept
{
    // Rows 2 and 10 are the same circuit on purpose: both slots exist in saved states.
    static const std::array<ToneStackVariant, numToneStackVariants> variants { {
        { "", 22000.0f, 10e-9f, 4e-9f, 7700.0f, 28600.0f, 100000.0f },
        { "", 33000.0f, 10e-9f, 4e-9f, 7700.0f, 28600.0f, 100000.0f },
        { "", 39000.0f, 10e-9f, 4e-9f, 7700.0f, 28600.0f, 100000.0f },
        { "", 20000.0f, 10e-9f, 3.9e-9f, 7700.0f, 28600.0f, 100000.0f },
        { "", 39000.0f, 6.8e-9f, 6.8e-9f, 2200.0f, 25000.0f, 100000.0f },
        { "", 39000.0f, 10e-9f, 12e-9f, 3300.0f, 25000.0f, 100000.0f },
        { "", 470000.0f, 1.5e-9f, 15e-9f, 3300.0f, 25000.0f, 250000.0f },
        { "", 20000.0f, 10e-9f, 3.9e-9f, 10000.0f, 25000.0f, 100000.0f },
        { "", 39000.0f, 10e-9f, 10e-9f, 7700.0f, 28600.0f, 100000.0f },
        { "", 39000.0f, 5.6e-9f, 10e-9f, 7700.0f, 28600.0f, 100000.0f },
        { "", 39000.0f, 10e-9f, 4e-9f, 7700.0f, 28600.0f, 100000.0f },
    } };
    return variants;
}

int toneStackVariantIndex (float rawTypeValue) noexcept
{
    constexpr int last = numToneStackVariants - 1;

    if (! (rawTypeValue >= 0.0f)) // also catches NaN
        return 0;
    if (rawTypeValue >= (float) last)
        return last;
    return (int) rawTypeValue;
}

ToneStackCorners getToneStackCorners (const ToneStackVariant& v, float mids) noexcept
{
    const auto rm = getToneStackMidResistance (v, mids);
    const auto f1 = 1.0f / (twoPi * v.r1 * v.c1);
    const auto f2 = 1.0f / (twoPi * rm * v.c2);
    return { f1, f2, std::sqrt (f1 * f2) };
}

BiquadCoefficients designToneStack (const ToneStackVariant& v, float tone, float mids, float sampleRate) noexcept
{
    const auto rm = getToneStackMidResistance (v, mids);
    const auto r1 = v.r1, c1 = v.c1, c2 = v.c2, rpot = v.rpot;

    // Analog prototype H(s) = (B2 s^2 + B1 s + B0) / (A2 s^2 + A1 s + A0)
    const auto beta2 = tone * rpot * r1 * rm * c1 * c2;
    const auto beta1 = rm * c2 * (r1 + rpot);
    const auto beta0 = rm + (1.0f - tone) * rpot;
    const auto alpha2 = rpot * r1 * rm * c1 * c2;
    const auto alpha1 = c1 * r1 * (rm + rpot) + c2 * rm * (r1 + rpot);
    const auto alpha0 = rm + r1 + rpot;

    // Prewarp at the geometric mean of the two branch corners, where the tone control acts.
    const auto corners = getToneStackCorners (v, mids);
    const auto w0 = twoPi * corners.prewarpHz;
    const auto k = w0 / std::tan (w0 / (2.0f * sampleRate));
    const auto kk = k * k;

    const auto a0 = alpha2 * kk + alpha1 * k + alpha0;
    BiquadCoefficients c;
    c.a1 = 2.0f * (alpha0 - alpha2 * kk) / a0;
    c.a2 = (alpha2 * kk - alpha1 * k + alpha0) / a0;
    c.b0 = (beta2 * kk + beta1 * k + beta0) / a0;
    c.b1 = 2.0f * (beta0 - beta2 * kk) / a0;
    c.b2 = (beta2 * kk - beta1 * k + beta0) / a0;
    return c;
}
} // namespace pdb
