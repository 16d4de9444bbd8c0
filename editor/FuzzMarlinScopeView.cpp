/*
 * Shows the processor's output waveform as a glowing line. The processor fills the registered
 * client's buffer, a 30 Hz timer copies it into a private vector under the client's lock, and
 * paint draws from that vector alone, so drawing never holds up the audio thread. A repaint
 * follows only when the samples have changed.
 */
#include "editor/FuzzMarlinScopeView.h"

#include <algorithm>
#include <cmath>

FuzzMarlinScopeView::FuzzMarlinScopeView (FuzzMarlinProcessor& p)
    : processor (p)
{
    setInterceptsMouseClicks (false, false);
    processor.addOscilloscopeClient (client);
    startTimerHz (30);
}

FuzzMarlinScopeView::~FuzzMarlinScopeView()
{
    // Timer and registration end before the client member is destroyed, so neither can reach it
    // afterwards.
    stopTimer();
    processor.removeOscilloscopeClient (client);
}

bool FuzzMarlinScopeView::fetch()
{
    // Hold the lock only for the copy: the audio thread writes under it.
    const juce::ScopedLock sl (client.lock);
    // A buffer without channels counts as empty, since there is no channel 0 to read.
    const auto n = client.buffer.getNumChannels() > 0 ? client.buffer.getNumSamples() : 0;
    const auto* data = n > 0 ? client.buffer.getReadPointer (0) : nullptr;

    if ((int) shown.size() == n && std::equal (shown.begin(), shown.end(), data))
        return false;

    shown.assign (data, data + n);
    return true;
}

void FuzzMarlinScopeView::timerCallback()
{
    if (fetch())
        repaint();
}

void FuzzMarlinScopeView::paint (juce::Graphics& g)
{
    // Keep inside the bezel of the screen artwork.
    const auto area = getLocalBounds().toFloat().reduced (getWidth() * 0.05f, getHeight() * 0.1f);
    const auto midY = area.getCentreY();
    const auto halfHeight = area.getHeight() * 0.5f;

    juce::Path trace;
    // The step below divides by the sample count minus one, so fewer than two samples give a flat
    // line instead.
    if (shown.size() < 2)
    {
        trace.startNewSubPath (area.getX(), midY);
        trace.lineTo (area.getRight(), midY);
    }
    else
    {
        const auto step = area.getWidth() / (float) (shown.size() - 1);
        for (size_t i = 0; i < shown.size(); ++i)
        {
            // Non-finite samples are drawn as silence. Screen y grows downwards, hence the minus:
            // with midY 50 and halfHeight 40, a sample of 0.5 lands at y 30.
            const auto v = juce::jlimit (-1.0f, 1.0f, std::isfinite (shown[i]) ? shown[i] : 0.0f);
            const juce::Point<float> pt (area.getX() + step * (float) i, midY - v * halfHeight);
            if (i == 0)
                trace.startNewSubPath (pt);
            else
                trace.lineTo (pt);
        }
    }

    const juce::Colour glow (0xffe2574c);
    g.setColour (glow.withAlpha (0.25f));
    g.strokePath (trace, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (glow.brighter (0.4f));
    g.strokePath (trace, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
