/*
 * Builds and runs the compact strip: it lays out meters, sliders, the bypass button and a status
 * row over one background picture, and turns presses into window drags or panel presses. Peaks
 * reach the meters through channel slots shared under a spin lock; a 40 ms timer empties the
 * slots, runs the ballistics and repaints the bars that moved. Sliders and the bypass button are
 * tied to processor parameters by attachments. The controls are made in the constructor and placed
 * by resized(), which createControls() calls once the strip is complete. Positions come from
 * fractional rectangles, so they follow the strip's size.
 */
#include "editor/PluginControlPanelCompact.h"

#include "core/AppAdapter.h"
#include "core/EmbeddedResources.h"
#include "core/Identifiers.h"
#include "core/ImageResize.h"
#include "core/NativeWindow.h"
#include "editor/PluginEditor.h"
#include "editor/PluginStatusBar.h"
#include "editor/PluginToolbar.h"
#include "editor/StatusBarCallOuts.h"
#include "look/KrLook.h"
#include "plugin/PluginProcessor.h"
#include "theme/ThemeColours.h"
#include "widgets/CPUMeter.h"

#include <cmath>

namespace cmn
{
namespace
{
juce::Image loadCompactImage (EmbeddedImage image)
{
    return loadEmbeddedImage (image);
}
} // namespace

// Rounds the edges outward, not the width and height, so the result covers the whole fractional
// area. With x = 0.1 and w = 0.2 on a width of 25, the edges 2.5 and 7.5 become 2 and 8: 6 pixels
// wide, where rounding the width alone would give 5.
juce::Rectangle<int> FractionalRect::on (int width, int height) const
{
    const auto W = (double) width, H = (double) height;
    const auto left = (int) std::floor (x * W), top = (int) std::floor (y * H);
    const auto right = (int) std::ceil (x * W + w * W), bottom = (int) std::ceil (y * H + h * H);
    return {left, top, right - left, bottom - top};
}

// The order is x, y, w, h. Both meters share y and h, and so do both sliders, which keeps the left
// and right sides level with each other.
const FractionalRect PluginControlPanelCompact::inputMeterArea{0.0536341, 0.213656, 0.0235589, 0.605727};
const FractionalRect PluginControlPanelCompact::inputSliderArea{0.024812, 0.140496, 0.0214286, 0.755372};
const FractionalRect PluginControlPanelCompact::outputMeterArea{0.922807, 0.213656, 0.0235589, 0.605727};
const FractionalRect PluginControlPanelCompact::outputSliderArea{0.954135, 0.140496, 0.0214286, 0.755372};
const FractionalRect PluginControlPanelCompact::bypassArea{0.0466165, 0.844371, 0.0398496, 0.0927152};
const FractionalRect PluginControlPanelCompact::mainAreaFractions{0.103008, 0.0662252, 0.790977, 0.827815};

//==============================================================================
PluginControlPanelCompact::LevelMeter::LevelBar::LevelBar (LevelMeter& owner)
    : meter (owner)
{
    // Presses fall through the bar and the meter to the strip, so a window drag can start on top
    // of a meter.
    setInterceptsMouseClicks (false, false);
}

void PluginControlPanelCompact::LevelMeter::LevelBar::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.fillAll (juce::Colour (0xff1c2126));

    // A level above 1 still fills just the full height. At height 100, a level of 0.25 gives a
    // filled area from y = 75 down to 100.
    const auto shown = juce::jmin (level, 1.0f);
    const auto filled = juce::Rectangle<float> (0.0f, (float) h - shown * (float) h, (float) w, shown * (float) h);

    if (!filled.isEmpty() && meter.barImage.isValid())
    {
        // The lower part of the bar picture, up to the level.
        juce::Graphics::ScopedSaveState state (g);
        // Clipping, rather than drawing the picture into the filled area, keeps it at full size: a
        // rising level uncovers more of it instead of stretching it.
        g.reduceClipRegion (filled.getSmallestIntegerContainer());
        g.drawImage (meter.barImage, getLocalBounds().toFloat());
    }

    if (clip > 0.5f)
    {
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, w, juce::jmin (h, 4));
    }
}

PluginControlPanelCompact::LevelMeter::LevelMeter (PluginControlPanelCompact& owner, LevelMeasurer* source,
                                                   FractionalRect fractions)
    : LevelMeasurer::ClientHolder (source)
    , area (fractions)
    , strip (owner)
    , overlay (loadCompactImage (EmbeddedImage::compactMeterOverlay))
    , barImage (loadCompactImage (EmbeddedImage::compactMeterBar))
{
    setInterceptsMouseClicks (false, false);
    // Being opaque obliges paint() to cover the whole area, which its plain fill does.
    setOpaque (true);
    resetLevels();

    auto& renderManager = strip.getEditor().getRenderManager();
    renderManager.addListener (this);
    // Applies the current state at once, so a meter built while rendering is active starts ticking
    // without waiting for the next change.
    renderingActiveChanged (renderManager.isRenderingActive());
}

PluginControlPanelCompact::LevelMeter::~LevelMeter()
{
    // The listener goes first, because a later callback could start the timer again. The strip and
    // its editor must still exist here.
    strip.getEditor().getRenderManager().removeListener (this);
    stopTimer();
    bars.clear();
}

void PluginControlPanelCompact::LevelMeter::renderingActiveChanged (bool isActive)
{
    if (!isActive)
    {
        stopTimer();
        return;
    }

    // The peaks piled up meanwhile are old: the bars go on from what they showed, falling by the time that passed.
    resetLevels();
    startTimer (tickMs);
}

// Runs in three steps: match the number of bars to the channels, move each bar by its channel's
// latest peak, then lay out again if the number changed. The lock is held just for copying and
// clearing values, never while components are created or repainted.
void PluginControlPanelCompact::LevelMeter::update()
{
    int fed = 0;
    {
        const juce::SpinLock::ScopedLockType sl (spin);
        fed = channelCount;
    }

    // Read once per tick, before the loop, so that both bars fall by the same elapsed time.
    const auto elapsedMs = meterClock.sinceLastReading();
    // Channels past maxBars are not shown: a source with 6 channels gets 2 bars, and one with none
    // gets no bars.
    const auto wanted = juce::jlimit (0, maxBars, fed);
    const auto changed = bars.size() != wanted;
    while (bars.size() < wanted)
        addAndMakeVisible (bars.add (new LevelBar (*this)));
    while (bars.size() > wanted)
        bars.removeLast();

    for (int i = 0; i < bars.size(); ++i)
    {
        float decibels = LevelMeasurer::noLevelDb;
        {
            const juce::SpinLock::ScopedLockType sl (spin);
            decibels = channels[i].levelDb;
            // Taking the peak also clears it, under the same lock, so no peak is lost between the
            // read and the reset and the next tick sees only newer ones.
            channels[i].levelDb = LevelMeasurer::noLevelDb;
            channels[i].linear = 0.0f;
        }

        auto& bar = *bars[i];
        const auto old = bar.level;
        const auto next = LevelFader::applyBallistics ({bar.level, bar.clip}, decibels, elapsedMs);
        bar.level = next.level;
        bar.clip = next.clip;

        // Repainted only when the shown level moves by a hundredth.
        if (juce::roundToInt (bar.level * 100.0f) != juce::roundToInt (old * 100.0f))
            bar.repaint();
    }

    // The meter's own bounds have not changed, so JUCE would not call this; without it new bars
    // would keep their empty bounds.
    if (changed)
        resized();
}

void PluginControlPanelCompact::LevelMeter::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff171717));
}

void PluginControlPanelCompact::LevelMeter::paintOverChildren (juce::Graphics& g)
{
    if (!overlay.isValid() || getWidth() <= 0 || getHeight() <= 0)
        return;

    // The scaled copy is kept until the size changes, so the resampling is not repeated at each
    // meter repaint.
    if (scaledOverlay.getWidth() != getWidth() || scaledOverlay.getHeight() != getHeight())
        scaledOverlay = resizeImage (overlay, getWidth(), getHeight());

    if (scaledOverlay.isValid())
        g.drawImageAt (scaledOverlay, 0, 0);
}

void PluginControlPanelCompact::LevelMeter::resized()
{
    const auto n = bars.size();
    if (n == 0)
        return;

    // Whole-pixel slots, each with a 2-pixel margin on either side. Two bars on a width of 25 get
    // slots of 12: bars 8 wide at x = 2 and x = 14, with the odd pixel left over at the right.
    const auto slot = getWidth() / n;
    auto x = 0, left = getWidth();
    for (auto* bar : bars)
    {
        const auto w = juce::jmin (left, slot);
        bar->setBounds (x + 2, 1, juce::jmax (w - 4, 0), juce::jmax (getHeight() - 2, 0));
        x += w;
        left -= w;
    }
}

//==============================================================================
PluginControlPanelCompact::VolumeSlider::VolumeSlider (PluginControlPanelCompact& owner, bool isInput,
                                                       FractionalRect fractions)
    : LevelFader::VolumeSlider (false)
    , area (fractions)
    , strip (owner)
{
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setOpaque (false);
    setPopupDisplayEnabled (true, true, nullptr, 2000);
    setRange (0.0, 1.0);
    setValue (LevelFader::unityPosition, juce::dontSendNotification);
    thumbImage = loadCompactImage (EmbeddedImage::compactFaderThumb);

    auto& processor = strip.getEditor().getPluginProcessor();
    // Made last, because the attachment takes over the slider's range and value from the
    // parameter, replacing the starting position set above.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processor.parameters, isInput ? ParamIds::inLevel : ParamIds::outLevel, *this);
}

PluginControlPanelCompact::VolumeSlider::~VolumeSlider()
{
    // Ended while the attachment still exists; the attachment then goes before the slider it
    // listens to.
    doubleClick.end();
    attachment.reset();
}

void PluginControlPanelCompact::VolumeSlider::resized()
{
    // JUCE's slider works out its drag region here, so the base call has to stay. The thumb is
    // then scaled to the slider's width, its height following in proportion.
    juce::Slider::resized();
    if (thumbImage.isValid())
        thumbScale = (float) getWidth() / (float) thumbImage.getWidth();
}

void PluginControlPanelCompact::VolumeSlider::paint (juce::Graphics& g)
{
    if (!thumbImage.isValid())
        return;

    // No track: the strip's picture shows through.
    const auto half = (float) thumbImage.getHeight() * thumbScale / 2.0f;
    // The thumb's top edge moves over the height less one thumb. At height 100 with a thumb 20
    // high the travel is 80, so 0.75 puts the top at 20, 1 at 0 and 0 at 80.
    const auto travel = juce::jmax ((float) getHeight() - 2.0f * half, 0.0f);
    const auto p = (float) getValue();
    g.drawImageTransformed (thumbImage,
                            juce::AffineTransform::scale (thumbScale).translated (0.0f, travel * (1.0f - p)));
}

//==============================================================================
PluginControlPanelCompact::BypassButton::BypassButton (PluginControlPanelCompact& owner, FractionalRect fractions)
    : juce::Button ("bypass_btn")
    , area (fractions)
    , strip (owner)
    , image (loadCompactImage (EmbeddedImage::compactBypass))
{
    setClickingTogglesState (true);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        strip.getEditor().getPluginProcessor().parameters, ParamIds::bypass, *this);
}

PluginControlPanelCompact::BypassButton::~BypassButton()
{
    attachment.reset();
}

void PluginControlPanelCompact::BypassButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = getWidth(), h = getHeight();

    // Both frames are scaled together to twice the button's height, so each is exactly h high. On
    // a 20 x 14 button the copy is 20 x 28, and the bypassed frame starts at row 14.
    if (image.isValid() && w > 0 && h > 0 && (scaledImage.getWidth() != w || scaledImage.getHeight() != 2 * h))
        scaledImage = resizeImage (image, w, 2 * h);

    if (scaledImage.isValid())
        g.drawImage (scaledImage, 0, 0, w, h, 0, getToggleState() ? h : 0, w, h);
    else
        g.fillAll (getToggleState() ? juce::Colours::red : juce::Colours::blue);

    // Return bypasses while the button has the focus: never without showing it.
    drawKeyboardFocusMark (g, *this, getLocalBounds().toFloat());
}

//==============================================================================
int PluginControlPanelCompact::scaledLength (int length, float scale)
{
    // Ties go to even under the default rounding mode: at 0.5, a length of 5 gives 2 and a length
    // of 7 gives 4.
    return (int) std::nearbyint ((double) length * (double) scale);
}

PluginControlPanelCompact::PluginControlPanelCompact (PluginEditor& e)
    : PluginControlPanel (e, loadCompactImage (EmbeddedImage::compactBackground), imageScale)
{
    setOpaque (true);

    auto& processor = editor.getPluginProcessor();

    // Every control from here down must exist before resized() runs on this class, since it uses
    // them without a null check.
    inputMeter = std::make_unique<LevelMeter> (*this, processor.inputLevelMeasurer.get(), inputMeterArea);
    addAndMakeVisible (*inputMeter);
    inputSlider = std::make_unique<VolumeSlider> (*this, true, inputSliderArea);
    addAndMakeVisible (*inputSlider);
    outputMeter = std::make_unique<LevelMeter> (*this, processor.outputLevelMeasurer.get(), outputMeterArea);
    addAndMakeVisible (*outputMeter);
    outputSlider = std::make_unique<VolumeSlider> (*this, false, outputSliderArea);
    addAndMakeVisible (*outputSlider);
    bypassButton = std::make_unique<BypassButton> (*this, bypassArea);
    addAndMakeVisible (*bypassButton);

    inputSelector = std::make_unique<InputSelector> (editor);
    addAndMakeVisible (*inputSelector);
    cpuMeter = std::make_unique<CPUMeter> (editor);
    addAndMakeVisible (*cpuMeter);
    dryWetControl = std::make_unique<DryWetControl> (editor);
    addAndMakeVisible (*dryWetControl);
    osControl = std::make_unique<OsControl> (editor);
    addAndMakeVisible (*osControl);
}

PluginControlPanelCompact::~PluginControlPanelCompact()
{
    // The reverse of the order of construction. The meters' destructors reach the editor through
    // the strip, so they have to run while it is still there.
    embeddedPanel.reset();
    osControl.reset();
    dryWetControl.reset();
    cpuMeter.reset();
    inputSelector.reset();
    bypassButton.reset();
    outputSlider.reset();
    outputMeter.reset();
    inputSlider.reset();
    inputMeter.reset();
}

void PluginControlPanelCompact::createControls()
{
    repaint();
    // A size set in the base constructor cannot reach this class's resized(), as virtual calls
    // made there stop at the base, so the first layout is asked for here.
    resized();
}

void PluginControlPanelCompact::paint (juce::Graphics& g)
{
    PluginControlPanel::paint (g);
    drawSeasonalImage (g);
}

void PluginControlPanelCompact::resized()
{
    PluginControlPanel::resized();

    const auto w = getWidth(), h = getHeight();
    inputMeter->setBounds (inputMeterArea.on (w, h));
    inputSlider->setBounds (inputSliderArea.on (w, h));
    outputMeter->setBounds (outputMeterArea.on (w, h));
    outputSlider->setBounds (outputSliderArea.on (w, h));
    bypassButton->setBounds (bypassArea.on (w, h));

    mainArea = mainAreaFractions.on (w, h);
    // Only moved, never resized: the embedded panel keeps the size it came with.
    if (embeddedPanel != nullptr)
        embeddedPanel->setTopLeftPosition (mainArea.getPosition());

    // The status row along the bottom, centred on the strip less its side margins.
    const auto rowHeight = juce::jmin (h, 30);
    const auto top = h - rowHeight + juce::jmin (rowHeight, 2);
    const auto rowInner = rowHeight - juce::jmin (rowHeight, 2);
    // The row is 428 pixels wide whatever the strip's size. A width of 668 gives left = 100, so
    // the selector starts at 120 and the CPU meter ends at 508; below 468 left turns negative.
    const auto left = (juce::jmax (w - 40, 0) - 428) / 2;

    inputSelector->setBounds (left + 20, top + 2, 100, juce::jmax (rowInner, 4) - 4);
    dryWetControl->setBounds (left + 160, top, 56, rowInner);
    osControl->setBounds (left + 256, top, 56, rowInner);
    cpuMeter->setBounds (left + 352, top, 56, rowInner);
}

//==============================================================================
void PluginControlPanelCompact::mouseDown (const juce::MouseEvent& e)
{
    auto* window = editor.findStandaloneWindow();

    if (window != nullptr && e.mods.isLeftButtonDown() && !e.mods.isCtrlDown() && !e.mods.isAltDown() &&
        !isNativeWindow())
    {
        dragging = false;
        // Kept in window coordinates, the same ones mouseDrag() passes on, because the strip may
        // sit at an offset inside the window.
        grabPoint = e.getEventRelativeTo (window).position.roundToInt();
        dragging = true;
        return;
    }

    PluginControlPanel::mouseDown (e);
}

void PluginControlPanelCompact::mouseDrag (const juce::MouseEvent& e)
{
    auto* window = editor.findStandaloneWindow();

    if (dragging && window != nullptr && !isNativeWindow() && !window->isFullScreen())
    {
        dragWindowByMouse (grabPoint, window, e.getEventRelativeTo (window));
        return;
    }

    PluginControlPanel::mouseDrag (e);
}

void PluginControlPanelCompact::mouseUp (const juce::MouseEvent& e)
{
    // Cleared on each release, whichever way the press was handled, so a later drag cannot go on
    // with an old grab point.
    dragging = false;
    PluginControlPanel::mouseUp (e);
}

//==============================================================================
CompactViewMainPanel::CompactViewMainPanel()
{
    setOpaque (true);
    setSize (250, 250);
}

void CompactViewMainPanel::paint (juce::Graphics& g)
{
    g.fillAll (findColour (toolbarBackground));
}

void CompactViewMainPanel::resized()
{
    // Children get their bounds only here, so one added later keeps its own until the next resize.
    for (auto* child : getChildren())
        child->setBounds (getLocalBounds());
}
} // namespace cmn
