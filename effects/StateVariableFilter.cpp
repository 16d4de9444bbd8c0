#include "effects/StateVariableFilter.h"

#include <algorithm>
#include <cmath>

namespace pdb
{
namespace
{
constexpr float pi = 3.14159274f;
constexpr float halfPi = 1.57079637f;
constexpr float sqrt2 = 1.41421354f;
// tan (pi * 0.49) is about 31.8: the filter stays a well-behaved (nearly open) low-pass or (nearly closed)
// high-pass there instead of crossing the pole of tan() at Nyquist.
constexpr float maxCutoffRatio = 0.49f;
} // namespace

float SvfCoefficients::limitCutoff (float cutoffHz, float sampleRate) noexcept
{
    return std::min (cutoffHz, maxCutoffRatio * sampleRate);
}

void SvfCoefficients::setCutoff (float cutoffHz, float sampleRate) noexcept
{
    g = std::tan (pi * limitCutoff (cutoffHz, sampleRate) / sampleRate);
}

void SvfCoefficients::setQ (float q) noexcept
{
    k = 1.0f / q;
}

void SvfCoefficients::update() noexcept
{
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
    hpFactor = (g + k) * a1;
}

SvfWeights SvfWeights::fromPosition (float p) noexcept
{
    SvfWeights w;
    w.lowPass = std::sin (halfPi * (1.0f - 2.0f * std::min (p, 0.5f)));
    w.bandPass = sqrt2 * std::sin (halfPi * (1.0f - std::abs (2.0f * (p - 0.5f))));
    w.highPass = std::sin (halfPi * (2.0f * std::max (p, 0.5f) - 1.0f));
    return w;
}

float svfModePosition (float rawModeValue) noexcept
{
    // Compare before converting: a NaN or out-of-range value restored from a damaged state must not be cast.
    if (! (rawModeValue >= 0.0f && rawModeValue < 3.0f))
        return 0.0f;

    switch ((int) rawModeValue)
    {
        case 1:
            return 1.0f;
        case 2:
            return 0.5f;
        default:
            return 0.0f;
    }
}
} // namespace pdb
