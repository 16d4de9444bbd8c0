#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <initializer_list>
#include <utility>

namespace fmbench
{
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

/** Runs one effect node on blocks of `input` (its channel count and 512 samples at 48 kHz) and reports
    "ns_per_stereo_sample", the time per sample frame. `settings` are plain values applied before preparing;
    with a gliding parameter the node sees that control move between `glideLow` and `glideHigh` every block,
    so its per-sample ramp paths run all the time. */
template <typename Node>
void runNode (benchmark::State& state, const juce::AudioBuffer<float>& input,
              std::initializer_list<std::pair<const char*, float>> settings = {},
              const char* glidingParameter = nullptr, float glideLow = 0.3f, float glideHigh = 0.7f)
{
    juce::ScopedNoDenormals noDenormals; // as on the audio thread
    Node node;

    for (const auto& [id, value] : settings)
    {
        auto* parameter = node.getParameters().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    node.prepareNode (blockSize, sampleRate);

    juce::AudioBuffer<float> buffer (input.getNumChannels(), input.getNumSamples());
    auto* parameter = glidingParameter != nullptr ? node.getParameters().getParameter (glidingParameter) : nullptr;
    bool flip = false;

    for (auto _ : state)
    {
        if (parameter != nullptr)
        {
            parameter->setValueNotifyingHost (flip ? glideLow : glideHigh);
            flip = !flip;
        }

        buffer.makeCopyOf (input, true);
        node.processNode (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["ns_per_stereo_sample"] = benchmark::Counter (
        (double) state.iterations() * input.getNumSamples(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace fmbench
