/*
 * Load readings flow from a callback through two timers into two ring buffers, and from there to a
 * button text and two graphs. The fast timer pushes a percentage into the recent ring; the slower
 * one copies the newest of these into the long ring and sets the text. Each then calls an update
 * hook, which does nothing until a call-out is created and repaints that call-out's graph from
 * then on. The graphs keep no data of their own: they read the meter's rings through a weak
 * reference whenever they paint.
 */
#include "widgets/CPUMeter.h"

#include "look/Fonts.h"
#include "look/IconGlyphs.h"
#include "plugin/PluginProcessor.h"
#include "theme/ThemeColours.h"

namespace cmn
{
//==============================================================================
CPUMeter::LoadHistory::LoadHistory (uint64_t capacityToUse)
    : capacity (capacityToUse)
    , values ((size_t) capacityToUse, 0.0f)
{
    // Masking equals a modulo only for a power of two: with 256 slots, count 300 & 255 is slot 44.
    jassert (capacity > 0 && (capacity & (capacity - 1)) == 0);
}

void CPUMeter::LoadHistory::push (float value) noexcept
{
    // writeCount is never masked itself, so it remains the total number of values pushed and at()
    // can address them by number.
    values[(size_t) (writeCount & (capacity - 1))] = value;
    ++writeCount;
}

float CPUMeter::LoadHistory::newest() const noexcept
{
    // On an empty ring the unsigned 0 - 1 wraps to the largest count, which masks to the last slot
    // and so reads 0.
    return at (writeCount - 1);
}

float CPUMeter::LoadHistory::at (uint64_t count) const noexcept
{
    return values[(size_t) (count & (capacity - 1))];
}

//==============================================================================
CPUMeter::UpdateTimer::UpdateTimer (std::function<double()> readLoadToUse, CPUMeter& ownerToUse)
    : readLoad (std::move (readLoadToUse))
    , owner (ownerToUse)
{
}

void CPUMeter::UpdateTimer::timerCallback()
{
    // Calling an empty std::function would throw, so a missing reader counts as no load.
    owner.sampleLoad (readLoad != nullptr ? readLoad() : 0.0);
}

//==============================================================================
CPUMeter::CPUMeter (DisplayHost& host)
    : CPUMeter (host.getDisplayRoot(), host.getPluginProcessor())
{
    renderManager = &host.getRenderManager();
    renderManager->addListener (this);
    // The delegated constructor has already started both timers, so the current state is applied
    // at once; otherwise a meter made while rendering is inactive would run until the next change.
    renderingActiveChanged (renderManager->isRenderingActive());
}

// The lambda keeps a reference, so the processor must outlive the meter's sampling.
CPUMeter::CPUMeter (juce::Component& editorToUse, const PluginProcessor& processor)
    : CPUMeter (editorToUse, [&processor] { return processor.getCpuLoad(); })
{
}

CPUMeter::CPUMeter (juce::Component& editorToUse, std::function<double()> readLoad)
    : StatusBarButton (editorToUse, {})
{
    setGlyph (IconGlyphs::cpu);
    setTooltip ("CPU usage");
    updateTimer = std::make_unique<UpdateTimer> (std::move (readLoad), *this);
    updateTimer->startTimer (sampleIntervalMs);
    startTimer (displayIntervalMs);
}

CPUMeter::~CPUMeter()
{
    // The listener goes first because renderingActiveChanged uses updateTimer, which is destroyed
    // next. The pointer is null for meters made without a DisplayHost.
    if (renderManager != nullptr)
        renderManager->removeListener (this);
    updateTimer.reset();
    stopTimer();
}

void CPUMeter::renderingActiveChanged (bool isActive)
{
    // Both timers start and stop together, so checking one is enough. The check also keeps a
    // repeated active call from restarting their countdowns.
    if (!isActive)
    {
        updateTimer->stopTimer();
        stopTimer();
    }
    else if (!isTimerRunning())
    {
        updateTimer->startTimer (sampleIntervalMs);
        startTimer (displayIntervalMs);
    }
}

void CPUMeter::sampleLoad (double proportion)
{
    // NaN (no measurement) counts as no load, like a negative value; an overrun shows as 100 %.
    const auto percent = (float) (juce::jlimit (0.0, 1.0, proportion >= 0.0 ? proportion : 0.0) * 100.0);
    // The lock covers the hook as well as the push; the hook only asks for a repaint, so it is
    // held briefly.
    const juce::ScopedLock sl (historyLock);
    recentHistory.push (percent);
    updateCPUGraph();
}

void CPUMeter::timerCallback()
{
    const juce::ScopedLock sl (historyLock);
    const auto value = recentHistory.newest();
    // Only the newest sample is kept, not an average: 40 followed by 60 between two ticks stores
    // 60.
    longHistory.push (value);
    updateCPUGraphLong();
    // roundToInt rounds halves to even: 12.5 shows 12, 13.5 shows 14.
    setButtonText (juce::String (juce::roundToInt (value)) + "%");
}

std::unique_ptr<juce::Component> CPUMeter::createButtonCallOut()
{
    auto popup = std::make_unique<CPUMeterPopup> (*this);
    popup->setSize (popupWidth, popupHeight);

    // The hooks now lead to this popup's graphs until its onClose puts the empty functions back.
    updateCPUGraph = popup->getUpdateFunc();
    updateCPUGraphLong = popup->getUpdateFuncLongHistory();

    popup->onClose = [meter = juce::WeakReference<CPUMeter> (this)]
    {
        if (auto* m = meter.get())
        {
            m->updateCPUGraph = [] {};
            m->updateCPUGraphLong = [] {};
            m->repaint();
        }
    };
    return popup;
}

//==============================================================================
CPUMeter::CPUMeterPopup::CPUMeterPopup (CPUMeter& meter)
{
    // 200 points at 500 ms cover 100 seconds and 300 points at 1000 ms cover five minutes; both
    // counts fit their rings of 256 and 512.
    recentGraph = std::make_unique<CPUHistoryGraph> (meter, &CPUMeter::recentHistory, 200);
    longGraph = std::make_unique<CPUHistoryGraph> (meter, &CPUMeter::longHistory, 300);
    addAndMakeVisible (*recentGraph);
    addAndMakeVisible (*longGraph);

    auto setUpLabel = [this] (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (Fonts::getFont (Fonts::bold).withHeight (14.0f));
        label.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (label);
    };
    setUpLabel (recentLabel, "CPU usage recent");
    setUpLabel (longLabel, "CPU usage last 5 minutes");
}

CPUMeter::CPUMeterPopup::~CPUMeterPopup()
{
    onClose();
    longGraph.reset();
    recentGraph.reset();
}

void CPUMeter::CPUMeterPopup::resized()
{
    const auto w = getWidth();
    recentLabel.setBounds (0, 6, w, 20);
    recentGraph->setBounds (0, recentLabel.getBottom(), w, 50);
    longLabel.setBounds (0, recentGraph->getBottom(), w, 20);
    longGraph->setBounds (0, longLabel.getBottom(), w, 50);
}

std::function<void()> CPUMeter::CPUMeterPopup::getUpdateFunc()
{
    // The SafePointer turns null when the graph is deleted, so a late call does nothing.
    return [graph = juce::Component::SafePointer<juce::Component> (recentGraph.get())]
    {
        if (graph != nullptr)
            graph->repaint();
    };
}

std::function<void()> CPUMeter::CPUMeterPopup::getUpdateFuncLongHistory()
{
    return [graph = juce::Component::SafePointer<juce::Component> (longGraph.get())]
    {
        if (graph != nullptr)
            graph->repaint();
    };
}

//==============================================================================
CPUMeter::CPUHistoryGraph::CPUHistoryGraph (CPUMeter& meterToShow, LoadHistory CPUMeter::*historyToShow,
                                            int numPointsToDraw)
    : numPoints (numPointsToDraw)
    , meter (&meterToShow)
    , history (historyToShow)
{
    // Asking for more points than there are slots would make the curve repeat the same values.
    jassert ((uint64_t) numPoints <= (meterToShow.*history).capacity);
}

void CPUMeter::CPUHistoryGraph::resized()
{
    // The margin is 6 px on each side, so a 212 x 50 graph plots 200 x 38; the clamp avoids
    // negative sizes in tiny bounds.
    plotArea = {6, 6, juce::jmax (0, getWidth() - 12), juce::jmax (0, getHeight() - 12)};
    outline.clear();
    outline.addRoundedRectangle (plotArea.toFloat(), 3.75f);
}

juce::Path CPUMeter::CPUHistoryGraph::buildCurve() const
{
    juce::Path curve;
    auto* m = meter.get();
    if (m == nullptr)
        return curve;

    const auto& values = m->*history;
    const auto left = (float) plotArea.getX(), bottom = (float) plotArea.getBottom();
    const auto w = (float) plotArea.getWidth(), h = (float) plotArea.getHeight();
    curve.startNewSubPath (left, bottom);

    if (numPoints >= 1)
    {
        const auto step = w / (float) numPoints;
        // With 10 values written and 200 points, the first count wraps to 2^64 - 190, which is
        // slot 66 of 256. The curve reads 190 unwritten zeros and then slots 0 to 9.
        const auto first = values.writeCount - (uint64_t) numPoints; // wraps like the ring: unwritten slots read 0
        for (int j = 0; j < numPoints; ++j)
            curve.lineTo (left + (float) (j + 1) * step, bottom - values.at (first + (uint64_t) j) * 0.01f * h);
    }
    return curve;
}

void CPUMeter::CPUHistoryGraph::paint (juce::Graphics& g)
{
    if (plotArea.isEmpty())
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (outline);
    g.setColour (findColour (ThemeColourId::levelMeterTrack));
    g.fillRect (plotArea);

    const auto curve = buildCurve();
    if (curve.isEmpty())
        return;

    // The fill needs a closed shape down to the baseline; the stroke below uses the open curve, so
    // no line is drawn along the bottom and right edges.
    auto area = curve;
    area.lineTo ((float) plotArea.getRight(), (float) plotArea.getBottom());
    area.lineTo ((float) plotArea.getX(), (float) plotArea.getBottom());
    area.closeSubPath();

    const auto colour = findColour (ThemeColourId::levelMeterActive);
    g.setColour (colour.withAlpha ((juce::uint8) 0x4c));
    g.fillPath (area);
    g.setColour (colour.withAlpha ((juce::uint8) 0xff));
    g.strokePath (curve, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace cmn
