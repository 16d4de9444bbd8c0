#pragma once

namespace pdb
{
/** Coefficients of the topology-preserving (trapezoidal) state-variable filter. */
struct SvfCoefficients
{
    float g = 0.0f, k = 1.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, hpFactor = 0.0f;

    /** Cut-offs at or above half the rate would make tan() blow up or turn negative (an unstable filter), so the
        cut-off used here stops just below Nyquist; the parameter keeps its own value. */
    static float limitCutoff (float cutoffHz, float sampleRate) noexcept;

    void setCutoff (float cutoffHz, float sampleRate) noexcept;
    void setQ (float q) noexcept;
    /** Recomputes a1, a2, a3 and the high-pass factor from g and k. */
    void update() noexcept;
};

/** Output mix of low-, band- and high-pass for a mode position 0 (low) .. 0.5 (band) .. 1 (high). */
struct SvfWeights
{
    float lowPass = 0.0f, bandPass = 0.0f, highPass = 0.0f;

    static SvfWeights fromPosition (float position) noexcept;
};

/** Mode position of the three-way "mode" choice: 0 low-pass, 1 high-pass, 2 band-pass; anything else low-pass. */
float svfModePosition (float rawModeValue) noexcept;

/** One sample through the filter core with integrator states s1 and s2. */
inline float svfProcessSample (float x, float& s1, float& s2, const SvfCoefficients& c, const SvfWeights& w) noexcept
{
    const auto d = x - s2;
    const auto bp = c.a1 * s1 + c.a2 * d;
    const auto lp = s2 + c.a2 * s1 + c.a3 * d;
    const auto hp = c.a1 * d - c.hpFactor * s1;
    s1 = 2.0f * bp - s1;
    s2 = 2.0f * lp - s2;
    return w.lowPass * lp + w.bandPass * bp + w.highPass * hp;
}
} // namespace pdb
