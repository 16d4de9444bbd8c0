#pragma once

// Vectorised clipping stages (SSE2). The Newton solve of one stage is a chain of dependent divisions and
// exponentials, so a single chain is latency bound. Independent chains go into the lanes of one register:
// the two channels, and, for the drive, the stages too — stage s runs one sample behind stage s − 1
// (a wavefront), so all of them are in flight at once. The arithmetic is the scalar model's, in the same
// order, except that w/Vt becomes a multiply and exp a polynomial within about one ulp of std::exp, so
// results agree with the scalar path to float rounding.

#include "effects/FuzzCircuit.h"

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#define FM_FUZZ_VECTOR 1
#include <emmintrin.h>
#else
#define FM_FUZZ_VECTOR 0
#endif

#if FM_FUZZ_VECTOR

namespace pdb::fuzzvector
{
inline __m128 select (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
}

/** e^x for |x| ≤ 87 (the callers limit the argument first): x = n·ln 2 + r with n rounded to nearest and
    |r| ≤ ln 2 / 2 (ln 2 split in two parts), e^r by a degree-7 polynomial evaluated in Estrin form, which
    shortens the dependency chain that the Newton loop waits on. Within about one ulp of std::exp. */
inline __m128 exp (__m128 x) noexcept
{
    const auto n = _mm_cvtps_epi32 (_mm_mul_ps (x, _mm_set1_ps (1.44269504088896341f))); // round to nearest
    const auto fn = _mm_cvtepi32_ps (n);

    auto r = _mm_sub_ps (x, _mm_mul_ps (fn, _mm_set1_ps (0.693359375f)));
    r = _mm_sub_ps (r, _mm_mul_ps (fn, _mm_set1_ps (-2.12194440e-4f)));

    // Cephes' coefficients: e^r ≈ 1 + r + r²·(p5 + p4·r + p3·r² + p2·r³ + p1·r⁴ + p0·r⁵)
    const auto r2 = _mm_mul_ps (r, r);
    const auto r4 = _mm_mul_ps (r2, r2);
    const auto a = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (1.9875691500e-4f), r), _mm_set1_ps (1.3981999507e-3f));
    const auto b = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (8.3334519073e-3f), r), _mm_set1_ps (4.1665795894e-2f));
    const auto c = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (1.6666665459e-1f), r), _mm_set1_ps (5.0000001201e-1f));
    const auto p = _mm_add_ps (_mm_mul_ps (a, r4), _mm_add_ps (_mm_mul_ps (b, r2), c));
    const auto y = _mm_add_ps (_mm_add_ps (_mm_mul_ps (p, r2), r), _mm_set1_ps (1.0f));

    const auto scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23));
    return _mm_mul_ps (y, scale);
}

inline __m128 limitExponent (__m128 u) noexcept
{
    return _mm_max_ps (_mm_min_ps (u, _mm_set1_ps (ClipStage::maxExponent)), _mm_set1_ps (-ClipStage::maxExponent));
}

/** ClipStage::iterate on four lanes: up to Iterations steps, stopping once every lane in `kept` cycles with
    period 1 or 2. The other lanes' results are not used by the caller, and may be anything. Lanes that
    settled with period 1 hold the same bits in v and next, so one choice by the parity of the remaining
    steps serves every lane. */
template <int Iterations, typename Step>
inline __m128 iterate (__m128 v, __m128 kept, bool stopWhenSettled, Step&& step) noexcept
{
    const auto notKept = _mm_andnot_si128 (_mm_castps_si128 (kept), _mm_set1_epi32 (-1));
    auto previous = v;

    for (int n = 1; n <= Iterations; ++n)
    {
        const auto next = step (v);

        if (stopWhenSettled)
        {
            const auto nextBits = _mm_castps_si128 (next);
            const auto repeats = _mm_or_si128 (_mm_cmpeq_epi32 (nextBits, _mm_castps_si128 (v)),
                                               _mm_cmpeq_epi32 (nextBits, _mm_castps_si128 (previous)));

            if (_mm_movemask_ps (_mm_castsi128_ps (_mm_or_si128 (repeats, notKept))) == 0xf)
                return ((Iterations - n) & 1) != 0 ? v : next;
        }

        previous = v;
        v = next;
    }

    return v;
}

/** ClipStage::solveSymmetric on four lanes; `kept` masks the lanes whose results are used. */
template <int Iterations>
inline __m128 solveSymmetric (__m128 y1, __m128 v, __m128 s, __m128 Gc, __m128 kept, bool stopWhenSettled) noexcept
{
    const auto bias = _mm_set1_ps (ClipStage::Constants::bias);
    const auto inverseVt = _mm_set1_ps (1.0f / ClipStage::Constants::thermalVoltage);
    const auto half = _mm_set1_ps (0.5f);
    const auto feedbackR = _mm_set1_ps (ClipStage::Constants::feedbackR);
    const auto g470k = _mm_set1_ps (ClipStage::Constants::g470k);
    const auto is = _mm_set1_ps (ClipStage::Constants::saturationCurrent);
    const auto isOverVt = _mm_set1_ps (ClipStage::Constants::isOverVt);
    const auto gain = _mm_set1_ps (ClipStage::Constants::gain);
    const auto one = _mm_set1_ps (1.0f);

    return iterate<Iterations> (v, kept, stopWhenSettled,
                                [&] (__m128 x) noexcept
                                {
                                    const auto w = _mm_sub_ps (x, bias);
                                    const auto e = exp (limitExponent (_mm_mul_ps (w, inverseVt)));
                                    const auto halfE = _mm_mul_ps (half, e);
                                    const auto halfInverseE = _mm_div_ps (half, e);
                                    const auto sh = _mm_sub_ps (halfE, halfInverseE);
                                    const auto ch = _mm_add_ps (halfE, halfInverseE);

                                    auto F = _mm_sub_ps (_mm_mul_ps (Gc, w), s);
                                    F = _mm_add_ps (F, _mm_mul_ps (w, g470k));
                                    F = _mm_add_ps (F, _mm_mul_ps (is, sh));
                                    F = _mm_add_ps (y1, _mm_mul_ps (feedbackR, F));

                                    auto J = _mm_add_ps (_mm_mul_ps (isOverVt, ch), g470k);
                                    J = _mm_mul_ps (feedbackR, _mm_add_ps (J, Gc));

                                    const auto numerator = _mm_sub_ps (_mm_mul_ps (gain, F), x);
                                    const auto denominator = _mm_sub_ps (_mm_mul_ps (gain, J), one);
                                    return _mm_sub_ps (x, _mm_div_ps (numerator, denominator));
                                });
}

/** ClipStage::solveAsymmetric for two channels in lanes 0 and 1. efer holds (ef0, ef1, er0, er1): both
    exponentials of both channels come out of one vector exp, the reverse one as e^(−w·er) rather than
    as a division by e^(w·er). */
template <int Iterations>
inline __m128 solveAsymmetric (__m128 y1, __m128 v, __m128 s, __m128 Gc, __m128 efer, __m128 kept,
                               bool stopWhenSettled) noexcept
{
    const auto bias = _mm_set1_ps (ClipStage::Constants::bias);
    const auto half = _mm_set1_ps (0.5f);
    const auto feedbackR = _mm_set1_ps (ClipStage::Constants::feedbackR);
    const auto g470k = _mm_set1_ps (ClipStage::Constants::g470k);
    const auto is = _mm_set1_ps (ClipStage::Constants::saturationCurrent);
    const auto gain = _mm_set1_ps (ClipStage::Constants::gain);
    const auto one = _mm_set1_ps (1.0f);
    const auto ef = efer;                       // lanes 0, 1
    const auto er = _mm_movehl_ps (efer, efer); // lanes 2, 3 moved down
    // The limit is symmetric, so limiting −w·er equals negating the limited w·er.
    const auto signedEfer = _mm_mul_ps (efer, _mm_setr_ps (1.0f, 1.0f, -1.0f, -1.0f));

    return iterate<Iterations> (v, kept, stopWhenSettled,
                                [&] (__m128 x) noexcept
                                {
                                    const auto w = _mm_sub_ps (x, bias);
                                    const auto u = limitExponent (_mm_mul_ps (_mm_movelh_ps (w, w), signedEfer));
                                    const auto halfEx = _mm_mul_ps (half, exp (u));
                                    const auto E1 = halfEx;
                                    const auto E2 = _mm_movehl_ps (halfEx, halfEx);

                                    auto F = _mm_sub_ps (_mm_mul_ps (Gc, w), s);
                                    F = _mm_add_ps (F, _mm_mul_ps (w, g470k));
                                    F = _mm_add_ps (F, _mm_mul_ps (is, _mm_sub_ps (E1, E2)));
                                    F = _mm_add_ps (y1, _mm_mul_ps (feedbackR, F));

                                    auto J = _mm_mul_ps (is, _mm_add_ps (_mm_mul_ps (E1, ef), _mm_mul_ps (E2, er)));
                                    J = _mm_mul_ps (feedbackR, _mm_add_ps (_mm_add_ps (J, g470k), Gc));

                                    const auto numerator = _mm_sub_ps (_mm_mul_ps (gain, F), x);
                                    const auto denominator = _mm_sub_ps (_mm_mul_ps (gain, J), one);
                                    return _mm_sub_ps (x, _mm_div_ps (numerator, denominator));
                                });
}
} // namespace pdb::fuzzvector

#endif
