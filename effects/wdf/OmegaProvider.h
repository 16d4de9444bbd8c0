#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#define FM_OMEGA_VECTOR 1
#include <emmintrin.h>
#else
#define FM_OMEGA_VECTOR 0
#endif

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

#if FM_OMEGA_VECTOR
    /** omega on four lanes, branch-free, with the same operations in the same order as the scalar form,
        so the results are bit-identical to it. */
    static __m128 omega (__m128 x) noexcept
    {
        // First estimates for all three regions, then pick per lane.
        const auto x2 = _mm_mul_ps (x, x);
        const auto cubic = _mm_add_ps (
            _mm_mul_ps (x2, _mm_add_ps (_mm_mul_ps (_mm_set1_ps (-0.0013142931f), x), _mm_set1_ps (0.047759313f))),
            _mm_add_ps (_mm_mul_ps (_mm_set1_ps (0.36319527f), x), _mm_set1_ps (0.63131833f)));

        const auto bits = _mm_castps_si128 (x);
        const auto e = _mm_cvtepi32_ps (
            _mm_sub_epi32 (_mm_and_si128 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (0xff)), _mm_set1_epi32 (127)));
        const auto q = _mm_castsi128_ps (
            _mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f800000)));
        const auto qPoly = _mm_mul_ps (
            _mm_mul_ps (q, q), _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (0.16404256f), q), _mm_set1_ps (1.0988653f)));
        const auto logX =
            _mm_mul_ps (_mm_set1_ps (0.6931472f),
                        _mm_add_ps (_mm_add_ps (e, qPoly),
                                    _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (3.148298f), q), _mm_set1_ps (2.2134752f))));
        const auto large = _mm_sub_ps (x, logX);

        const auto isLarge = _mm_cmpge_ps (x, _mm_set1_ps (8.0f));
        const auto isSmall = _mm_cmplt_ps (x, _mm_set1_ps (-3.3414595f));
        auto y = _mm_or_ps (_mm_and_ps (isLarge, large), _mm_andnot_ps (isLarge, cubic));
        y = _mm_andnot_ps (isSmall, y);

        // expApprox (x − y)
        const auto p = _mm_max_ps (_mm_mul_ps (_mm_sub_ps (x, y), _mm_set1_ps (1.442695f)), _mm_set1_ps (-126.0f));
        auto i = _mm_cvttps_epi32 (p);
        i = _mm_add_epi32 (i, _mm_castps_si128 (_mm_cmplt_ps (p, _mm_setzero_ps()))); // minus 1 below zero
        const auto f = _mm_sub_ps (p, _mm_cvtepi32_ps (i));
        const auto scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (i, _mm_set1_epi32 (127)), 23));
        const auto poly =
            _mm_add_ps (_mm_mul_ps (_mm_mul_ps (f, f),
                                    _mm_add_ps (_mm_mul_ps (_mm_set1_ps (0.07944154f), f), _mm_set1_ps (0.22741129f))),
                        _mm_add_ps (_mm_mul_ps (_mm_set1_ps (0.6931472f), f), _mm_set1_ps (1.0f)));
        const auto ex = _mm_mul_ps (poly, scale);

        return _mm_sub_ps (y, _mm_div_ps (_mm_sub_ps (y, ex), _mm_add_ps (_mm_set1_ps (1.0f), y)));
    }
#endif

    /** Both arguments of the diode pair at once. */
    static void omega2 (float x1, float x2, float& y1, float& y2) noexcept
    {
#if FM_OMEGA_VECTOR
        alignas (16) float result[4];
        _mm_store_ps (result, omega (_mm_setr_ps (x1, x2, 0.0f, 0.0f)));
        y1 = result[0];
        y2 = result[1];
#else
        y1 = omega (x1);
        y2 = omega (x2);
#endif
    }

    /** The same approximation for a circuit that runs in double: its arguments are rounded to float, which
        costs far less than the approximation's own error (its constants are single-precision fits). */
    static void omega2 (double x1, double x2, double& y1, double& y2) noexcept
    {
#if FM_OMEGA_VECTOR
        alignas (16) float result[4];
        _mm_store_ps (result, omega (_mm_cvtpd_ps (_mm_setr_pd (x1, x2)))); // the upper lanes are 0
        y1 = (double) result[0];
        y2 = (double) result[1];
#else
        y1 = (double) omega ((float) x1);
        y2 = (double) omega ((float) x2);
#endif
    }
};

/** The Wright omega function to full double accuracy (Newton's method on y + ln y = x), for reference models of
    the diode circuits in tests: slow, and not the product's approximation. */
struct ExactOmega
{
    static double omega (double x) noexcept
    {
        auto y = x < 1.0 ? std::exp (x) : x - std::log (x) + 0.5;

        if (!(y > 0.0)) // e^x underflowed, and so does ω
            return 0.0;

        for (int i = 0; i < 60; ++i)
        {
            const auto step = (y + std::log (y) - x) / (1.0 + 1.0 / y);
            y = std::max (y - step, 0.5 * y); // never through zero from a poor start

            if (std::abs (step) <= 1.0e-15 * y)
                break;
        }

        return y;
    }

    static void omega2 (double x1, double x2, double& y1, double& y2) noexcept
    {
        y1 = omega (x1);
        y2 = omega (x2);
    }
};
} // namespace pdb
