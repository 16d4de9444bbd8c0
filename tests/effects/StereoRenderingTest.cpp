#include "effects/Baxandall.h"
#include "effects/DiodeDrive.h"
#include "effects/StateVariableFilter.h"

#include "StageTestHelpers.h"

#include <gtest/gtest.h>

// The stages that render their channels through the render pool. A stereo block goes to the pool's workers, or
// stays on the calling thread, where the stage renders both channels in one pass; either way each channel must
// be exactly what a mono run of the same stage gives, also while a control glides.
namespace
{
constexpr double sampleRate = 96000.0;
constexpr int blockSize = 400;

struct PoolStage
{
    const char* name;
    std::function<std::unique_ptr<pdb::EffectBase>()> make;
    const char* setting; // set before preparing
    float settingValue;
    const char* glide; // moved at block 5, so it glides over the following blocks
    float glideValue;
};

void PrintTo (const PoolStage& s, std::ostream* os)
{
    *os << s.name;
}

class StereoRenderingTest : public ::testing::TestWithParam<PoolStage>
{
};
} // namespace

TEST_P (StereoRenderingTest, StereoMatchesTwoMonoRunsOnAndOffThePool)
{
    using Renderer = cmn::ChannelRenderer<float>;
    const auto& stage = GetParam();
    const auto previous = Renderer::getHandOff();

    for (const auto policy : {Renderer::HandOff::never, Renderer::HandOff::always})
    {
        SCOPED_TRACE (policy == Renderer::HandOff::never ? "on the caller" : "through the pool");
        Renderer::setHandOff (policy);
        auto stereo = stage.make(), left = stage.make(), right = stage.make();

        for (auto* node : {stereo.get(), left.get(), right.get()})
        {
            fmtest::setPlainParameter (*node, stage.setting, stage.settingValue);
            node->prepareNode (blockSize, sampleRate);
        }

        juce::Random random (7);
        for (int block = 0; block < 16; ++block)
        {
            if (block == 5)
                for (auto* node : {stereo.get(), left.get(), right.get()})
                    fmtest::setPlainParameter (*node, stage.glide, stage.glideValue);

            juce::AudioBuffer<float> both (2, blockSize), l (1, blockSize), r (1, blockSize);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    both.setSample (ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
            l.copyFrom (0, 0, both, 0, 0, blockSize);
            r.copyFrom (0, 0, both, 1, 0, blockSize);

            stereo->processNode (both);
            left->processNode (l);
            right->processNode (r);

            for (int i = 0; i < blockSize; ++i)
            {
                ASSERT_EQ (both.getSample (0, i), l.getSample (0, i)) << "block " << block << " sample " << i;
                ASSERT_EQ (both.getSample (1, i), r.getSample (0, i)) << "block " << block << " sample " << i;
            }
        }
    }

    Renderer::setHandOff (previous);
}

INSTANTIATE_TEST_SUITE_P (
    Stages, StereoRenderingTest,
    ::testing::Values (
        PoolStage{"DiodeDrive", [] { return std::make_unique<pdb::DiodeDrive>(); }, "gain", 0.8f, "voice", 0.2f},
        PoolStage{"StateVariableFilter", [] { return std::make_unique<pdb::StateVariableFilter>(); }, "q_value", 2.0f,
                  "freq", 300.0f},
        PoolStage{"BaxandallEQ", [] { return std::make_unique<pdb::BaxandallEQ>(); }, "bass", 0.8f, "treble", 0.1f}),
    [] (const auto& info) { return std::string (info.param.name); });
