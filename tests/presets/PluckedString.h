#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace fmtest
{
/** A guitar-like test phrase at 48 kHz: plucked strings by the Karplus-Strong rule (a noise burst circulating in
    a damped delay line), first E2 alone, then A2, then an E5 power chord ringing out. Peaks at `peak`.
    Deterministic: the same samples on every call. */
inline std::vector<float> makePluckedPhrase (double sampleRate = 48000.0, float peak = 0.35f)
{
    struct Note
    {
        double startSeconds, frequency;
    };
    const Note notes[] = {{0.0, 82.41}, {1.0, 110.0}, {2.0, 82.41}, {2.0, 123.47}, {2.0, 164.81}};

    const auto length = (size_t) (4.0 * sampleRate);
    std::vector<float> out (length, 0.0f);
    juce::Random random (0x5eed);

    for (const auto& note : notes)
    {
        const auto period = (size_t) std::lround (sampleRate / note.frequency);
        std::vector<float> line (period);
        for (auto& s : line)
            s = random.nextFloat() * 2.0f - 1.0f;

        // A soft pick: smooth the burst once so the attack is not pure white noise.
        for (size_t i = 1; i < period; ++i)
            line[i] = 0.5f * (line[i] + line[i - 1]);

        size_t index = 0;
        float previous = 0.0f;
        for (auto n = (size_t) (note.startSeconds * sampleRate); n < length; ++n)
        {
            const auto current = line[index];
            out[n] += current;
            line[index] = 0.996f * 0.5f * (current + previous);
            previous = current;
            index = (index + 1) % period;
        }
    }

    float maxAbs = 0.0f;
    for (auto s : out)
        maxAbs = std::max (maxAbs, std::abs (s));
    for (auto& s : out)
        s *= peak / maxAbs;
    return out;
}
} // namespace fmtest
