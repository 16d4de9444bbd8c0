/*
 * A wheel scroll past the top or bottom of a viewport turns into a vertical offset, drawn by
 * translating the viewport's first child. Wheel events add to the offset and start a 60 Hz timer;
 * each tick either holds the offset or shrinks it, and both paths end in applyOffset. The list box
 * and the viewport here merely own an attachment, which must go before the viewport it listens to.
 */
#include "widgets/BouncingViewport.h"

#include "look/ScrollEventObserver.h"

namespace juce
{
BouncingViewportAttachment::BouncingViewportAttachment (Viewport& v)
    : viewport (v)
{
    // X11 has no scroll phases: the observer's wheel flag stands in for "the fingers are still on the pad".
    if (auto* mm = MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
        cmn::ScrollEventObserver::ensureObserving();

    viewport.setScrollOnDragMode (Viewport::ScrollOnDragMode::never);
    viewport.addMouseListener (this, true);
}

BouncingViewportAttachment::~BouncingViewportAttachment()
{
    stopTimer();
    viewport.removeMouseListener (this);
}

int BouncingViewportAttachment::wheelStepInPixels (float deltaY) noexcept
{
    // Zero must stay zero, because the clamp below lifts even the smallest movement to a full
    // pixel: 0.001 gives 0.224 and then 1, while 0.1 gives 22.4 and then 22.
    if (deltaY == 0.0f)
        return 0;

    auto d = deltaY * 224.0f;
    d = d < 0.0f ? jmin (d, -1.0f) : jmax (d, 1.0f);
    return roundToInt (d);
}

void BouncingViewportAttachment::mouseWheelMove (const MouseEvent& event, const MouseWheelDetails& wheel)
{
    // The viewport hears an event once for itself and once per nested component it passed through.
    const auto time = event.eventTime.toMilliseconds();
    if (time == lastEventTime)
        return;
    lastEventTime = time;

    const auto step = wheelStepInPixels (wheel.deltaY);
    const bool fastStep = std::abs (step) >= fastMomentumStep;
    lastSmooth = wheel.isSmooth;
    fastMomentum = wheel.isInertial && fastStep;

    // Slow momentum events add no pull and start no timer; having cleared fastMomentum above, they
    // let a running spring go.
    if (viewport.isVerticalScrollBarShown() && !(wheel.isInertial && !fastStep))
    {
        if (auto* viewed = viewport.getViewedComponent())
        {
            const auto factor = wheel.isInertial ? 0.02f : 0.1f;
            const auto y = viewport.getViewPositionY();
            const auto h = viewport.getViewHeight();

            // At the top (y = 0) a step of 22 adds 2.2 px; a momentum step of 60 adds only 1.2 px.
            if (y - step < viewed->getY())
                offsetY += (float) (step - y) * factor;
            else if (y + h - step > viewed->getHeight())
                offsetY += (float) (step - (y + h - viewed->getHeight())) * factor;

            offsetY = jlimit (-maxOffset, maxOffset, offsetY);
        }

        startTimerHz (60);
    }

    applyOffset();
}

void BouncingViewportAttachment::timerCallback()
{
    // Needs lastSmooth as well as the process-wide flag, so a notched wheel springs back at once.
    const bool held = (lastSmooth && cmn::ScrollEventObserver::isScrolling()) || fastMomentum;

    if (!held)
    {
        offsetX *= decayPerTick;
        offsetY *= decayPerTick;

        // Decay alone never reaches zero, so below one pixel it snaps; from 50 px that takes 25
        // ticks.
        if (std::abs (offsetX) < 1.0f && std::abs (offsetY) < 1.0f)
        {
            offsetX = offsetY = 0.0f;
            stopTimer();
        }
    }

    applyOffset();
}

void BouncingViewportAttachment::applyOffset()
{
    if (viewport.getNumChildComponents() == 0)
        return;

    // The first child is the viewport's content holder, which clips and carries the viewed component.
    auto* holder = viewport.getChildComponent (0);
    auto t = holder->getTransform();
    // The offsets replace the translation rather than adding to it, so repeated calls don't
    // accumulate.
    t.mat02 = offsetX;
    t.mat12 = offsetY;
    holder->setTransform (t);
}

//==============================================================================
BouncingViewport::BouncingViewport()
    : Viewport (String())
    , attachment (*this)
{
}

BouncingViewport::~BouncingViewport() = default;
} // namespace juce

namespace cmn
{
// The base constructor must have made the viewport before it is dereferenced here.
BouncingListBox::BouncingListBox (const juce::String& name, juce::ListBoxModel* listModel)
    : juce::ListBox (name, listModel)
    , bounce (*getViewport())
{
}

BouncingListBox::~BouncingListBox() = default;
} // namespace cmn
