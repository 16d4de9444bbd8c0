#include <gtest/gtest.h>

#include "effects/StateVariableFilter.h"
#include "SineResponse.h"

#include <cmath>
#include <limits>

namespace
{
struct SvfProbe
{
    pdb::SvfCoefficients c;
    pdb::SvfWeights w;
    float s1 = 0.0f, s2 = 0.0f;

    SvfProbe (float cutoff, float q, float position, float fs)
    {
        c.setCutoff (cutoff, fs);
        c.setQ (q);
        c.update();
        w = pdb::SvfWeights::fromPosition (position);
    }

    double responseDb (double frequency, double fs)
    {
        return fmtest::sineResponseDb ([this] (float x) { return pdb::svfProcessSample (x, s1, s2, c, w); },
                                       frequency,
                                       fs);
    }
};
} // namespace

TEST (SvfCore, ModeWeights)
{
    struct Case
    {
        float position, lp, bp, hp;
    };
    const float s = std::sin (0.78539816f);
    for (const auto& k : { Case { 0.0f, 1.0f, 0.0f, 0.0f },
                           Case { 0.5f, 0.0f, 1.41421354f, 0.0f },
                           Case { 1.0f, 0.0f, 0.0f, 1.0f },
                           Case { 0.25f, s, 1.0f, 0.0f },
                           Case { 0.75f, 0.0f, 1.0f, s } })
    {
        const auto w = pdb::SvfWeights::fromPosition (k.position);
        EXPECT_NEAR (w.lowPass, k.lp, 1.0e-6f) << k.position;
        EXPECT_NEAR (w.bandPass, k.bp, 1.0e-6f) << k.position;
        EXPECT_NEAR (w.highPass, k.hp, 1.0e-6f) << k.position;
    }
}

TEST (SvfCore, ModeChoicePositionsIncludingDamagedValues)
{
    EXPECT_EQ (pdb::svfModePosition (0.0f), 0.0f);
    EXPECT_EQ (pdb::svfModePosition (1.0f), 1.0f);
    EXPECT_EQ (pdb::svfModePosition (2.0f), 0.5f);
    EXPECT_EQ (pdb::svfModePosition (2.5f), 0.5f);
    EXPECT_EQ (pdb::svfModePosition (3.0f), 0.0f);
    EXPECT_EQ (pdb::svfModePosition (-1.0f), 0.0f);
    EXPECT_EQ (pdb::svfModePosition (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ (pdb::svfModePosition (1.0e30f), 0.0f);
}

TEST (SvfCore, ResponsesOfTheProductSettings)
{
    constexpr float fs = 48000.0f;
    EXPECT_NEAR (SvfProbe (1000.0f, 0.7071f, 0.5f, fs).responseDb (1000.0, fs), 0.0, 0.05); // band-pass peak
    EXPECT_NEAR (SvfProbe (40.0f, 0.7071f, 1.0f, fs).responseDb (1000.0, fs), 0.0, 0.05);   // high-pass
    EXPECT_LT (SvfProbe (40.0f, 0.7071f, 1.0f, fs).responseDb (10.0, fs), -20.0);
    EXPECT_NEAR (SvfProbe (16000.0f, 0.7071f, 0.0f, fs).responseDb (1000.0, fs), 0.0, 0.05); // low-pass
    EXPECT_NEAR (SvfProbe (1000.0f, 0.7071f, 0.0f, fs).responseDb (1000.0, fs), -3.01, 0.05);
}

TEST (SvfCore, CutoffsAtOrAboveNyquistStayStable)
{
    for (float fs : { 22050.0f, 32000.0f })
        for (float cutoff : { 14000.0f, 0.5f * fs, 20000.0f })
            for (float position : { 0.0f, 0.5f, 1.0f })
            {
                SvfProbe probe (cutoff, 5.0f, position, fs);
                EXPECT_GT (probe.c.g, 0.0f);
                EXPECT_TRUE (std::isfinite (probe.c.g));
                float peak = 0.0f;
                for (int i = 0; i < 20000; ++i)
                    peak = std::max (peak, std::abs (pdb::svfProcessSample ((i & 1) ? 1.0f : -1.0f, probe.s1, probe.s2, probe.c, probe.w)));
                EXPECT_TRUE (std::isfinite (peak));
                EXPECT_LT (peak, 10.0f) << fs << " " << cutoff << " " << position;
            }

    EXPECT_EQ (pdb::SvfCoefficients::limitCutoff (8000.0f, 22050.0f), 8000.0f);
    EXPECT_LT (pdb::SvfCoefficients::limitCutoff (14000.0f, 22050.0f), 11025.0f);
}
