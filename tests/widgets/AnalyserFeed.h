#pragma once

#include "chain/FftAnalyser.h"

#include <cmath>

namespace fmtest
{
/** An analyser prepared at 48 kHz (4096-point frames) whose thread is stopped, so a test decides when a frame is
    analysed. */
inline cmn::FftAnalyser<float>::Ptr makeManualAnalyser (double rate = 48000.0)
{
    cmn::FftAnalyser<float>::Ptr analyser (new cmn::FftAnalyser<float>());
    analyser->prepare (1 << 18, rate); // a huge block keeps the silence feed away
    analyser->stopThread (10000);
    return analyser;
}

/** Pushes a sine (or silence, with amplitude 0) for `frames` frames and analyses all of them. */
inline void feedSine (cmn::FftAnalyser<float>& analyser, double frequency, float amplitude, int frames)
{
    const auto rate = (double) analyser.getSampleRate();
    juce::AudioBuffer<float> block (1, 512);
    static int position = 0;

    for (int pushed = 0; pushed < frames * analyser.getFftSize(); pushed += 512)
    {
        for (int i = 0; i < 512; ++i, ++position)
            block.setSample (
                0, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * position / rate));
        analyser.pushSamples (block, 1);
        while (analyser.processNextFrame())
        {
        }
    }
}

/** Prepares an existing analyser as makeManualAnalyser() does, then analyses a 440 Hz tone and the silence after it:
    what the analyser reported last is the spectrum of a device fallen silent. */
inline void analyseToneThenSilence (cmn::FftAnalyser<float>& analyser)
{
    analyser.prepare (1 << 18, 48000.0);
    analyser.stopThread (10000);
    feedSine (analyser, 440.0, 0.5f, 8);
    feedSine (analyser, 440.0, 0.0f, 8);
}
} // namespace fmtest
