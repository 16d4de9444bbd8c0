#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The bounce-scrolling viewport joins the framework's own widgets, so it lives in the framework's namespace.
namespace juce
{
/** Gives a viewport elastic ends: a wheel or trackpad scroll past the top or the bottom pulls the content up to
    50 px beyond the edge (as a translation of the viewport's content holder), and the pull springs back by
    x0.85 every 16 ms once the gesture is over.

    Attach one to any viewport (a juce::BouncingViewport holds its own; a list box holds one on its viewport).
    It listens to the wheel events of everything inside the viewport, after the viewport itself has scrolled,
    and switches the viewport's drag-to-scroll off. The pull is held while smooth (trackpad) events keep coming,
    as the process-wide scroll flag (cmn::ScrollEventObserver) tells, and while fast momentum events arrive.
    Message thread only.
*/
class BouncingViewportAttachment : public MouseListener, private Timer
{
public:
    explicit BouncingViewportAttachment (Viewport& viewport);
    ~BouncingViewportAttachment() override;

    void mouseWheelMove (const MouseEvent& event, const MouseWheelDetails& wheel) override;

    /** The pixel step of a wheel delta: +-1 at least, positive towards the top. */
    static int wheelStepInPixels (float deltaY) noexcept;

    float getOffsetX() const noexcept { return offsetX; }
    float getOffsetY() const noexcept { return offsetY; }
    bool isSpringing() const noexcept { return isTimerRunning(); }

    /** One tick of the spring (what the 60 Hz timer does); public so tests can step it. */
    void timerCallback() override;

    static constexpr float maxOffset = 50.0f;
    static constexpr float decayPerTick = 0.85f;
    static constexpr int fastMomentumStep = 51;

private:
    void applyOffset();

    bool fastMomentum = false;
    Viewport& viewport;
    bool lastSmooth = false;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    int64 lastEventTime = 0;

    JUCE_DECLARE_NON_COPYABLE (BouncingViewportAttachment)
};

/** A viewport with elastic ends (see BouncingViewportAttachment) that never scrolls on a drag. */
class BouncingViewport : public Viewport
{
public:
    BouncingViewport();
    ~BouncingViewport() override;

    BouncingViewportAttachment& getAttachment() noexcept { return attachment; }

private:
    BouncingViewportAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BouncingViewport)
};
} // namespace juce

namespace cmn
{
/** A list box whose rows scroll with the bounce viewport's elastic ends; the product's lists derive from it. */
class BouncingListBox : public juce::ListBox
{
public:
    explicit BouncingListBox (const juce::String& name = {}, juce::ListBoxModel* listModel = nullptr);
    ~BouncingListBox() override;

    juce::BouncingViewportAttachment& getBounce() noexcept { return bounce; }

private:
    juce::BouncingViewportAttachment bounce;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BouncingListBox)
};
} // namespace cmn
