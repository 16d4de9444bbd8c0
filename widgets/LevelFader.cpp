/*
 * Combines a volume slider with level bars lying behind it, and a variant with a text label to the
 * left. A timer drives the meter: a tick takes the gathered peaks out of the channel slots under a
 * spin lock, matches the number of bars to the measured channels, lets the levels fall by the time
 * that passed and asks for a frame if something looks different. The timer runs while there is a
 * measurer and, if a render manager is used, while that is rendering. Slider and bars share one
 * scale, on which position 1 is +6 dB.
 */
#include "widgets/LevelFader.h"

#include "core/EmbeddedResources.h"
#include "look/Fonts.h"
#include "look/SecondPress.h"
#include "theme/ThemeColours.h"
#include "widgets/render/RenderManager.h"

#include <cmath>

namespace cmn
{
namespace
{
// Also the floor of the scale: a peak or slider level at or below it counts as position 0.
constexpr float textFloorDb = -100.0f;
constexpr float topDb = 6.0f;
constexpr float fallPerTick = 0.97f;
// Multiplying by 0.97 would never reach zero, so a falling bar drops to 0 from here, about -86 dB
// on this scale.
constexpr float lowestShownPosition = 0.01f;
// About +5.6 dB, just under the top of the scale.
constexpr float clipPosition = 0.98f;
} // namespace

//==============================================================================
MeterClock::MeterClock()
    : clock ([] { return juce::Time::getMillisecondCounterHiRes(); })
    , lastReadingMs (clock())
{
}

// Reading also moves the mark, so a stretch of time is counted once. A second call within one tick
// would take time away from the fall.
double MeterClock::sinceLastReading()
{
    const auto now = clock();
    const auto elapsed = now - lastReadingMs;
    lastReadingMs = now;
    return elapsed;
}

void MeterClock::restart()
{
    lastReadingMs = clock();
}

// Readings of two clocks can't be subtracted from each other, hence the restart. It calls the new
// clock at once, so an empty function is not allowed.
void MeterClock::setClock (std::function<double()> newClock)
{
    clock = std::move (newClock);
    restart();
}

//==============================================================================
float LevelFader::levelOfPosition (float position) noexcept
{
    return krm::ParamUtils::volumeFaderToDecibels (position, textFloorDb, topDb);
}

// Natural exponential, not the usual power of ten: +6 dB gives 1, 0 dB gives exp(-0.3) = 0.741 and
// -100 dB still gives 0.005. As the result never gets to 0, callers handle the floor themselves.
float LevelFader::positionOfLevel (float decibels) noexcept
{
    return std::exp ((decibels - topDb) * 0.05f);
}

// Rises at once and falls gradually: from 0.8 with no peak, 40 ms lead to 0.776 and 80 ms to
// 0.753. A clock that went backwards counts as no time, since a negative one would make the bar
// grow.
LevelFader::BarState LevelFader::applyBallistics (BarState current, float peakDb, double elapsedMs) noexcept
{
    const auto peak = peakDb > textFloorDb ? positionOfLevel (peakDb) : 0.0f;
    // x0.97 per 40 ms of the time that passed; exactly x0.97 for one tick.
    const auto fall = std::pow (fallPerTick, (float) (juce::jmax (0.0, elapsedMs) / tickIntervalMs));

    BarState next;
    if (peak > current.level)
        next.level = peak;
    else if (current.level > lowestShownPosition)
        next.level = current.level * fall;
    else
        next.level = 0.0f;

    // Used as a fading timer: a peak over the limit sets it to 1, and the bar shows its mark while
    // it is above 0.5.
    next.clip = peak > clipPosition ? 1.0f : current.clip * fall;
    return next;
}

//==============================================================================
LevelFader::VolumeSlider::VolumeSlider (bool horizontal)
    : juce::Slider (horizontal ? LinearHorizontal : LinearVertical, NoTextBox)
    , thumbImage (
          loadEmbeddedImage (horizontal ? EmbeddedImage::faderThumbHorizontal : EmbeddedImage::faderThumbVertical))
{
    setOpaque (false);
    setPopupDisplayEnabled (true, true, nullptr, 2000);
    setTextValueSuffix (" dB");
    setNumDecimalPlacesToDisplay (0);
    setScrollWheelEnabled (true);
    setNormalisableRange (getNormalisableRange<double>());
    // Sets the starting position without telling listeners, as the user has changed nothing.
    setValue (unityPosition, juce::dontSendNotification);
}

juce::String LevelFader::VolumeSlider::getTextFromValue (double value)
{
    // The slider's own suffix and decimals, and any text function an attachment installs, take no part.
    const auto dB = levelOfPosition ((float) value);
    if (std::abs (dB) < 0.1f)
        return textPrefix + "0 dB";

    // At or below the floor this yields "-inf", which gets no unit.
    auto text = juce::Decibels::toString (dB, 1, textFloorDb, false, "-inf");
    if (text != "-inf")
        text << " dB";
    return textPrefix + text;
}

// Puts the position on a grid of 0.1 dB. For example 0.5 is -7.86 dB, becomes -7.9 dB and returns
// as 0.499. Positions of 0 or less skip the logarithm, which has no value there.
double LevelFader::VolumeSlider::snapValue (double attemptedValue, DragMode)
{
    const auto v = (float) attemptedValue;
    const auto dB = v > 0.0f ? (float) juce::roundToInt ((20.0f * std::log (v) + topDb) * 10.0f) / 10.0f : textFloorDb;

    // A catch around 0 dB: -0.1, 0 and +0.1 dB all land exactly on unity.
    if (dB >= -0.15f && dB <= 0.15f)
        return (double) positionOfLevel (0.0f);

    const auto onGrid = (float) juce::roundToInt (dB * 10.0f) / 10.0f;
    // What rounds to -100 dB becomes exactly 0, so the low end is full silence: 0.005 is -99.97 dB
    // and ends up there.
    return onGrid > textFloorDb ? (double) positionOfLevel (onGrid) : 0.0;
}

void LevelFader::VolumeSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (!isOwnDoubleClick (e))
        return;

    // Always 0 dB, whatever return value the slider or a parameter attachment set up.
    doubleClick.setValue (unityPosition);
}

// Draws the thumb alone, with no track, so the bars behind stay visible.
void LevelFader::VolumeSlider::paint (juce::Graphics& g)
{
    if (!thumbImage.isValid())
        return;

    const auto pos = getPositionOfValue (getValue());
    const auto imageW = (float) thumbImage.getWidth(), imageH = (float) thumbImage.getHeight();

    if (isHorizontal())
    {
        const auto h = (float) getHeight();
        // The thumb fills the slider's height and keeps its proportions: a 20 x 40 picture in a
        // slider 30 high is 15 wide. getThumbLength uses the same formula.
        const auto w = imageW * h / imageH;
        g.drawImage (thumbImage, {pos - w * 0.5f, 0.0f, w, h}, juce::RectanglePlacement::stretchToFit);
    }
    else
    {
        const auto w = (float) getWidth();
        const auto h = imageH * w / imageW;
        g.drawImage (thumbImage, {0.0f, pos - h * 0.5f, w, h}, juce::RectanglePlacement::stretchToFit);
    }
}

//==============================================================================
LevelFader::UpdateTimer::UpdateTimer (LevelFader& ownerToUse)
    : owner (ownerToUse)
{
}

void LevelFader::UpdateTimer::timerCallback()
{
    owner.tick();
}

//==============================================================================
LevelFader::LevelFader (RenderManager* renderManagerToUse, bool isHorizontal)
    : renderManager (renderManagerToUse)
    , horizontal (isHorizontal)
{
    updateTimer = std::make_unique<UpdateTimer> (*this);
    if (renderManager != nullptr)
        renderManager->addListener (this);
    setOpaque (false);
    // Clicks are for the children alone, and as the bars refuse them too, they reach the slider.
    setInterceptsMouseClicks (false, true);

    volumeSlider = std::make_unique<VolumeSlider> (horizontal);
    addAndMakeVisible (*volumeSlider);
}

LevelFader::~LevelFader()
{
    // The order matters: once off the listener list, renderingActiveChanged can't reach the timer
    // deleted next, and with the timer gone no tick touches the bars. The bars go while the fader
    // is whole, because their destructors ask it for the render manager.
    if (renderManager != nullptr)
        renderManager->removeListener (this);
    updateTimer.reset();
    if (levelMeasurer != nullptr)
        levelMeasurer->removeClient (this);
    deleteAllBars();
    volumeSlider.reset();
    levelMeasurer = nullptr;
}

void LevelFader::deleteAllBars()
{
    // Last to first; each bar leaves the render manager as it goes.
    for (int i = levelBars.size(); --i >= 0;)
        levelBars.remove (i);
    levelBars.clearQuick (true);
}

void LevelFader::setLevelMeasurer (LevelMeasurer::Ptr measurer)
{
    // Stopped first so that updateTimerState finds it idle and starts it afresh for the new
    // measurer.
    updateTimer->stopTimer();

    if (levelMeasurer != nullptr)
        levelMeasurer->removeClient (this);

    // Done after leaving the old measurer, so its last peaks don't show up as levels of the new
    // one.
    resetClientRecord();
    levelMeasurer = measurer;

    if (levelMeasurer == nullptr)
    {
        deleteAllBars();
        resized();
        return;
    }

    if (levelMeasurer->getMode() != LevelMeasurer::peakMode)
        levelMeasurer->setMode (LevelMeasurer::peakMode);
    levelMeasurer->addClient (this);
    // The time before the new measurer came must not count towards the first fall.
    meterClock.restart();
    updateTimerState();
    resized();
}

void LevelFader::setMeterColour (juce::Colour colour) noexcept
{
    // The exchange stores the colour and yields the old one in a single step, so setting the same
    // colour again costs no frame.
    if (meterColour.exchange (colour.getARGB()) != colour.getARGB() && renderManager != nullptr)
        renderManager->requestFrame();
}

void LevelFader::updateTimerState()
{
    const auto wanted = levelMeasurer != nullptr && (renderManager == nullptr || renderManager->isRenderingActive());
    // A timer already in the wanted state is left alone: restarting it would delay the tick and
    // throw away fresh peaks.
    if (wanted == updateTimer->isTimerRunning())
        return;

    if (!wanted)
    {
        updateTimer->stopTimer();
        return;
    }

    // What the audio thread piled up meanwhile is old: the bars go on from what they showed, falling by the
    // time that passed.
    resetClientRecord();
    // The clock is not restarted here, unlike in setLevelMeasurer: after a pause of 2 s the first
    // tick multiplies by 0.97 to the power of 50, about 0.22.
    updateTimer->startTimer (tickIntervalMs);
}

// The argument is ignored, because the manager's state has to be weighed together with the
// measurer.
void LevelFader::renderingActiveChanged (bool)
{
    updateTimerState();
}

// Returns true when bars came or went, which tells tick to lay them out again.
bool LevelFader::updateNumBars (int wanted)
{
    const auto have = levelBars.size();

    if (wanted > have)
    {
        for (int i = have; i < wanted; ++i)
        {
            auto* bar = new LevelBar (*this);
            if (renderManager != nullptr)
                renderManager->registerNvgRenderer (bar);
            levelBars.add (bar);
            addAndMakeVisible (bar);
            bar->toBack(); // the slider stays in front of every bar
        }
        return true;
    }

    if (wanted <= 0 && have > 0)
    {
        deleteAllBars();
        return true;
    }

    if (wanted < have)
    {
        // Surplus bars go from the end, so the remaining ones keep their channel: from 6 to 2
        // removes 5, 4, 3 and 2.
        for (int i = have; --i >= wanted;)
            levelBars.remove (i);
        return true;
    }
    return false;
}

void LevelFader::tick()
{
    const auto elapsedMs = meterClock.sinceLastReading();

    int measuredChannels = 0;
    {
        const juce::SpinLock::ScopedLockType sl (spin);
        measuredChannels = channelCount;
    }

    const auto changed = updateNumBars (juce::jmin (maxChannels, measuredChannels));
    bool looksDifferent = false;

    for (int j = 0; j < levelBars.size(); ++j)
    {
        auto* bar = levelBars.getUnchecked (j);
        float peakDb = LevelMeasurer::noLevelDb;
        {
            // Reading and clearing happen under one lock, so a peak arriving in between can't be
            // lost. The lock is released before the calculation to keep the other side's wait
            // short.
            const juce::SpinLock::ScopedLockType sl (spin);
            auto& slot = channels[j];
            peakDb = slot.levelDb;
            slot.levelDb = LevelMeasurer::noLevelDb;
            slot.linear = 0.0f;
        }

        const auto next = applyBallistics ({bar->level.load(), bar->clip.load()}, peakDb, elapsedMs);
        if (bar->setState (next))
            looksDifferent = true;
    }

    // A new bar had no size yet when setState compared its lit area. The layout gives it one, and
    // LevelBar::resized then asks for the frame.
    if (changed)
        resized();
    if (looksDifferent && renderManager != nullptr)
        renderManager->requestFrame();
}

float LevelFader::getThumbLength() const
{
    if (volumeSlider == nullptr)
        return 0.0f;

    if (horizontal)
    {
        const auto& thumb = volumeSlider->thumbImage;
        return thumb.isValid()
                   ? (float) volumeSlider->getHeight() * (float) thumb.getWidth() / (float) thumb.getHeight()
                   : 0.0f;
    }
    return (float) volumeSlider->getWidth();
}

juce::Rectangle<float> LevelFader::getFaderArea() const
{
    return getLocalBounds().toFloat();
}

void LevelFader::resized()
{
    const auto a = getFaderArea();
    if (volumeSlider != nullptr)
        volumeSlider->setBounds (juce::roundToInt (a.getX()), juce::roundToInt (a.getY()),
                                 juce::roundToInt (a.getWidth()), juce::roundToInt (a.getHeight()));

    const auto n = levelBars.size();
    if (n == 0)
        return;

    auto b = a;
    if (volumeSlider != nullptr)
    {
        // Depends on the slider's current size, so the slider must have its bounds by now.
        const auto t = getThumbLength();
        // Half a thumb is left free at both ends, so the bars span the way of the thumb's centre.
        // A vertical fader of 40 x 200 gets bars from y = 20, 160 high, within a width of 34.
        b = horizontal ? juce::Rectangle<float> (a.getX() + t / 2, a.getY() + 3, juce::jmax (0.0f, a.getWidth() - t),
                                                 juce::jmax (0.0f, a.getHeight() - 6))
                       : juce::Rectangle<float> (a.getX() + 3, a.getY() + t / 2, juce::jmax (0.0f, a.getWidth() - 6),
                                                 juce::jmax (0.0f, a.getHeight() - t));
    }

    // A quarter of a bar's thickness before every bar and after the last.
    const auto depth = horizontal ? b.getHeight() : b.getWidth();
    // With 2 bars in a depth of 34, the divisor is 2 + 3/4 = 2.75: bars of 12.36 and gaps of 3.09
    // fill it exactly.
    const auto thickness = depth / ((float) n + (float) (n + 1) / 4.0f);
    const auto gap = thickness / 4.0f;

    for (auto* bar : levelBars)
    {
        juce::Rectangle<float> r;
        if (horizontal)
        {
            b.removeFromTop (juce::jmin (gap, b.getHeight()));
            r = b.removeFromTop (juce::jmin (thickness, b.getHeight()));
        }
        else
        {
            b.removeFromLeft (juce::jmin (gap, b.getWidth()));
            r = b.removeFromLeft (juce::jmin (thickness, b.getWidth()));
        }
        // Rounded here at the end, while b keeps its fractions, so rounding errors don't add up
        // from bar to bar.
        bar->setBounds (juce::roundToInt (r.getX()), juce::roundToInt (r.getY()), juce::roundToInt (r.getWidth()),
                        juce::roundToInt (r.getHeight()));
    }
}

//==============================================================================
HorzLevelFader::HorzLevelFader (DisplayHost& host)
    : HorzLevelFader (&host.getDisplayRoot(), &host.getRenderManager())
{
}

HorzLevelFader::HorzLevelFader (juce::Component* editorToUse, RenderManager* renderManagerToUse)
    : LevelFader (renderManagerToUse, true)
    , editor (editorToUse)
{
    setOpaque (true);
    // Given the editor as parent, the value popup is a child inside it; with null it would be a
    // desktop window of its own.
    volumeSlider->setPopupDisplayEnabled (true, true, editor, 2000);
}

HorzLevelFader::~HorzLevelFader()
{
    label = {};
}

// A quarter more than the text, but no wider than the fader: a text of 40.3 becomes 41, then 51.
// An empty label takes no room. The font must stay the same as in paint.
int HorzLevelFader::getLabelWidth() const
{
    const auto textWidth =
        label.isEmpty() ? 0.0f : Fonts::getFont (Fonts::bold).withHeight (14.0f).getStringWidthFloat (label);
    return juce::jmin (getWidth(), juce::roundToInt (std::ceil (textWidth) * 1.25f));
}

juce::Rectangle<float> HorzLevelFader::getFaderArea() const
{
    const auto l = getLabelWidth();
    return {(float) l, 0.0f, (float) (getWidth() - l), (float) getHeight()};
}

void HorzLevelFader::paint (juce::Graphics& g)
{
    // Covers the whole area, as an opaque component has to.
    g.fillAll (findColour (ThemeColourId::toolbarBackground));

    // The label colour acts as a switch: fully transparent hides the text, though its room stays
    // reserved. The visible colour comes from the theme.
    if (label.isNotEmpty() && labelColour.getAlpha() != 0)
    {
        g.setFont (Fonts::getFont (Fonts::bold).withHeight (14.0f));
        g.setColour (findColour (ThemeColourId::toolbarText));
        // Leaves 2 pixels free on both sides; a label width under 4 gives 0 instead of a negative
        // width.
        g.drawText (label, 2, 0, juce::jmax (0, juce::jmin (getWidth(), getLabelWidth()) - 4), getHeight(),
                    juce::Justification::centredRight, true);
    }

    // A fader whose measurer went away without setLevelMeasurer (nullptr) stops ticking here.
    if (levelMeasurer == nullptr && updateTimer->isTimerRunning())
    {
        resetClientRecord();
        updateTimer->stopTimer();
    }
}
} // namespace cmn
