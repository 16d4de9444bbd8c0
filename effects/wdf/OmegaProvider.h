#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pdb
{
/** Fast single-precision Wright omega function ω(x), the solution y of y + ln y = x, for the
    wave-digital diode model: a cheap first estimate refined by one Newton step. The constants are
    the fitted ones of the published approximation (its fourth variant) and must stay exactly so,
    since the diode stages are tuned against them. */
struct OmegaProvider
{
    static float bitsToFloat (std::uint32_t bits) noexcept
    {
        float f;
        std::memcpy (&f, &bits, sizeof (f));
        return f;
    }

    static std::uint32_t floatToBits (float f) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &f, sizeof (bits));
        return bits;
    }

    /** ln x for positive normal x: exponent plus a cubic in the mantissa q ∈ [1, 2). */
    static float logApprox (float x) noexcept
    {
        const auto bits = floatToBits (x);
        const auto e = (float) ((int) ((bits >> 23) & 0xffu) - 127);
        const auto q = bitsToFloat ((bits & 0x007fffffu) | 0x3f800000u);
        return 0.6931472f * (e + q * q * (0.16404256f * q - 1.0988653f) + (3.148298f * q - 2.2134752f));
    }

    /** e^t: 2^p with p = t·log2(e) split into integer and fraction; the integer goes into the exponent
        field directly. Below 2^-126 the result is 0. */
    static float expApprox (float t) noexcept
    {
        const auto p = std::max (t * 1.442695f, -126.0f);
        auto i = (int) p;

        if (p < 0.0f)
            --i;

        const auto f = p - (float) i;
        const auto scale = bitsToFloat ((std::uint32_t) (i + 127) << 23);
        return (f * f * (0.07944154f * f + 0.22741129f) + (0.6931472f * f + 1.0f)) * scale;
    }

    static float omega (float x) noexcept
    {
        float y;

        if (x < -3.3414595f)
            y = 0.0f;
        else if (x < 8.0f)
            y = x * x * (-0.0013142931f * x + 0.047759313f) + (0.36319527f * x + 0.63131833f);
        else
            y = x - logApprox (x);

        return y - (y - expApprox (x - y)) / (1.0f + y);
    }

    /** Both arguments of the diode pair at once. */
    static void omega2 (float x1, float x2, float& y1, float& y2) noexcept
    {
        y1 = omega (x1);
        y2 = omega (x2);
    }
};
} // namespace pdb
