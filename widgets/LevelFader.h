#pragma once

#include "chain/LevelMeasurer.h"
#include "core/Parameters.h"
#include "widgets/DisplayHost.h"
#include "widgets/SliderGesture.h"
#include "widgets/render/IRenderer.h"
#include "widgets/render/RenderManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace cmn
{
/** The time between a meter's readings, for ballistics that follow the clock rather than the number of ticks.
    The clock counts milliseconds (the high-resolution counter unless a test puts its own in). */
class MeterClock
{
public:
    MeterClock();

    /** Milliseconds since the previous reading (or since the start), and this reading becomes the previous. */
    double sinceLastReading();
    /** Starts counting anew from now. */
    void restart();
    void setClock (std::function<double()> newClock);

private:
    std::function<double()> clock;
    double lastReadingMs = 0.0;
};

/** A level meter and a volume fader in one strip.

    Up to two bars (one per audio channel, channel 0 first) show the peak level a LevelMeasurer reports; a
    volume slider lies over them and shows its value in decibels. Bars and slider share one scale: position p
    in 0..1 stands for 20 ln(p) + 6 dB (the volume fader law of the parameter toolbox), so a peak of x dB
    fills as much of a bar as the slider position that reads x dB.

    A 40 ms timer on the message thread applies the meter ballistics (see applyBallistics) and hands each
    bar's position and clip light to the OpenGL render thread as atomics; the bars are drawn there through
    the render manager, revealing a fixed gradient picture up to their level. The ballistics run on the time
    that really passed since the last reading, so a late tick (a busy machine) makes the movement coarser,
    never slower. A tick that changes what a bar shows asks the render manager for a frame; the timer runs
    only while the manager's window is shown.

    The fader itself is the LevelMeasurer::Client record into which the audio thread writes the levels. It is
    an IRenderer with nothing to draw and is never registered; only its bars are.
*/
class LevelFader : public juce::Component,
                   public LevelMeasurer::Client,
                   public IRenderer,
                   private RenderManager::Listener
{
public:
    /** The slider over the bars: a thumb picture and nothing else, texts in decibels, snapping on a 0.1 dB
        grid with a catch at 0 dB, and a double click that always returns to 0 dB. */
    class VolumeSlider : public juce::Slider
    {
    public:
        explicit VolumeSlider (bool horizontal);

        juce::String getTextFromValue (double value) override;
        double snapValue (double attemptedValue, DragMode dragMode) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void paint (juce::Graphics& g) override;

        juce::Image thumbImage;
        /** Put in front of every value text ("Inp: ", "Out: "). */
        juce::String textPrefix;

        /** The double click's return to 0 dB, one gesture of its own. The owner of the slider's attachment ends
            it before letting the attachment go. */
        SliderGesture doubleClick{*this};

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeSlider)
    };

    /** The meter tick: every 40 ms while a measurer is connected. */
    class UpdateTimer : public juce::Timer
    {
    public:
        explicit UpdateTimer (LevelFader& owner);
        void timerCallback() override;

    private:
        LevelFader& owner;
    };

    class LevelBar;

    /** What a bar shows: its position on the fader scale (0..1, above 1 drawn as 1) and the clip light. */
    struct BarState
    {
        float level = 0.0f;
        float clip = 0.0f;
    };

    /** The ballistics for a peak reading in dB (-100 = nothing since the last reading) taken elapsedMs after
        the one before: the bar jumps up to a higher peak at once and otherwise falls by x0.97 per 40 ms (to 0
        once at or below 0.01); a peak above position 0.98 (about +5.6 dB) lights the clip light at 1, which
        otherwise fades by x0.97 per 40 ms. So the bar falls about 15.2 dB a second and the clip light, drawn
        above 0.5, goes dark about 910 ms after its last peak, however the readings are spaced. */
    static BarState applyBallistics (BarState current, float peakDb, double elapsedMs = tickIntervalMs) noexcept;

    //==============================================================================
    static constexpr int tickIntervalMs = 40;
    /** Exactly 0 dB on the fader scale: e^-0.3 in single precision (0.740818202495575). */
    static constexpr double unityPosition = (double) krm::ParamUtils::volumeFaderUnityPosition;

    /** Level of a fader position, 20 ln(p) + 6 dB; -100 dB (the text floor) for p <= 0. */
    static float levelOfPosition (float position) noexcept;
    /** Position of a level, exp((dB - 6) / 20). */
    static float positionOfLevel (float decibels) noexcept;

    /** A 0..1 range whose conversions only clamp: the slider position is the fader position. */
    template <typename ValueType>
    static juce::NormalisableRange<ValueType> getNormalisableRange()
    {
        auto clampInto = [] (ValueType start, ValueType end, ValueType v) { return juce::jlimit (start, end, v); };
        return {ValueType (0), ValueType (1), clampInto, clampInto, clampInto};
    }

    //==============================================================================
    /** The render manager is where every bar registers (not owned; null registers nothing). */
    LevelFader (RenderManager* renderManager, bool horizontal);
    ~LevelFader() override;

    /** Connects a level source (may be null): resets the record, switches the measurer to per-channel peaks,
        registers the record and starts the tick. Null deletes every bar and stops the tick. */
    void setLevelMeasurer (LevelMeasurer::Ptr measurer);

    /** The area that holds the slider and the bars. */
    virtual juce::Rectangle<float> getFaderArea() const;

    void resized() override;

    /** The bars' background and bevel colour; written on the message thread, read by the render thread. */
    void setMeterColour (juce::Colour colour) noexcept;
    juce::Colour getMeterColour() const noexcept { return juce::Colour (meterColour.load()); }

    bool isHorizontal() const noexcept { return horizontal; }
    RenderManager* getRenderManager() const noexcept { return renderManager; }
    int getNumBars() const noexcept { return levelBars.size(); }
    LevelBar* getBar (int index) const noexcept { return levelBars[index]; }

    /** The thumb's length along the slider in the layout (0 without a thumb picture). */
    float getThumbLength() const;

    /** Where the ballistics take the time from; tests put their own clock in. */
    MeterClock meterClock;

    RenderManager* const renderManager;
    LevelMeasurer::Ptr levelMeasurer;
    const bool horizontal;
    int maxChannels = 2;
    std::unique_ptr<VolumeSlider> volumeSlider;
    std::unique_ptr<UpdateTimer> updateTimer;

protected:
    /** Puts every slot back to "nothing measured", keeping the channel count; under the record's lock. */
    void resetClientRecord() noexcept { resetLevels(); }

private:
    friend class UpdateTimer;
    void tick();
    void renderingActiveChanged (bool isActive) override;
    /** Runs the tick while a measurer is connected and the bars can be seen. */
    void updateTimerState();
    /** Makes the number of bars follow the measured channels; true when it changed. */
    bool updateNumBars (int wanted);
    void deleteAllBars();

    std::atomic<juce::uint32> meterColour{0xff000000};
    juce::OwnedArray<LevelBar> levelBars;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelFader)
};

//==============================================================================
/** One channel's bar: the gradient picture revealed from the low end up to `level` on the OpenGL render
    thread, a red clip strip at the high end while `clip` > 0.5, and a one-pixel sunken bevel painted on the
    component layer above it. Created, registered, laid out and deleted by its fader.

    Threads: the fader's tick writes `level` and `clip`, resized() the size, the look-and-feel the fader's meter
    colour, all as atomics that render() reads once a frame; startRendering(), render() and stopRendering() alone
    touch the picture record while the bar is registered, and the destructor only after unregistering.
*/
class LevelFader::LevelBar : public juce::Component, public IRenderer
{
public:
    /** What the render thread keeps of the meter picture. */
    struct MeterImage
    {
        juce::Image source;        // the picture of the fader's orientation
        juce::Rectangle<int> area; // (0, 0) and the bar size `scaled` was made for
        juce::Image scaled;        // the picture resampled to that size
        int imageHandle = 0;       // the vector image made from `scaled`; 0 = none
    };

    explicit LevelBar (LevelFader& owner);
    /** Leaves the render manager (its thread stops the bar first), then drops the picture. */
    ~LevelBar() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void startRendering (RenderContext& context) override;
    void render (RenderContext& context, const juce::Rectangle<int>& visibleArea) override;
    void stopRendering (RenderContext& context) override;

    LevelFader& owner;
    std::atomic<float> level{0.0f};
    std::atomic<float> clip{0.0f};

    /** The part of a bar W x H that a level lights: from the low end, one pixel short of the high end of a
        horizontal bar. */
    static juce::Rectangle<float> litArea (float level, float W, float H, bool horizontal) noexcept;

    /** Takes a new state; true when the bar looks different with it (its lit part or its clip light). */
    bool setState (BarState state) noexcept;

    /** True while the render thread draws the bar; the component paint then leaves its inside alone. */
    bool isRendering() const noexcept { return rendering.load(); }
    /** Render thread (or a test standing in for it). */
    const MeterImage* getMeterImage() const noexcept { return meterImage.get(); }

private:
    std::unique_ptr<MeterImage> meterImage;
    std::atomic<bool> rendering{false};
    std::atomic<juce::uint64> size{0}; // width in the high, height in the low 32 bits

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelBar)
};

//==============================================================================
/** The status bar's fader: horizontal, opaque, on the toolbar background, with the editor as the parent of
    the slider's value pop-up and an optional label at the left (nothing in the product sets one). */
class HorzLevelFader : public LevelFader
{
public:
    /** The editor's render manager and root component (the editor itself). */
    explicit HorzLevelFader (DisplayHost& host);
    HorzLevelFader (juce::Component* editor, RenderManager* renderManager);
    ~HorzLevelFader() override;

    void paint (juce::Graphics& g) override;
    juce::Rectangle<float> getFaderArea() const override;

    juce::Component* editor;
    juce::String label;
    juce::Colour labelColour{juce::Colours::transparentBlack};

private:
    int getLabelWidth() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HorzLevelFader)
};
} // namespace cmn
