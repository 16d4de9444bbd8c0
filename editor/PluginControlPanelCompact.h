#pragma once

#include "chain/LevelMeasurer.h"
#include "editor/PluginControlPanel.h"
#include "widgets/LevelFader.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
class CPUMeter;
class DryWetControl;
class InputSelector;
class OsControl;
class PluginEditor;

/** A fractional rectangle (x, y, w, h as fractions of a panel's width and height). */
struct FractionalRect
{
    double x, y, w, h;

    /** The smallest pixel rectangle holding it on a width x height panel. */
    juce::Rectangle<int> on (int width, int height) const;
};

/** The compact view's strip: one background picture with the input meter and volume slider at the left, the
    output meter and slider at the right, the bypass button in the lower left corner, the input selector,
    dry/wet, oversampling and CPU controls in a row along the bottom, and in the middle the main area where a
    product puts a reduced copy of its knob panel. In the stand-alone application with the application's own
    title bar, dragging the strip moves the window. A panel on a picture like the knob panel: the picture's size
    times 0.5, painted resampled to its size (once per size), with the seasonal picture in its top right corner
    on the days that have one. Message thread only.
*/
class PluginControlPanelCompact : public PluginControlPanel
{
public:
    /** An upright meter: up to two bars (one per channel) behind a glass picture; the bars jump up to a peak
        and fall back by 3 % each 40 ms, with a red clip mark at the top after a peak near full scale (the
        level fader's ballistics, on the time that passed). It ticks only while the editor's window is shown. */
    class LevelMeter : public juce::Component,
                       public LevelMeasurer::ClientHolder,
                       private juce::Timer,
                       private RenderManager::Listener
    {
    public:
        class LevelBar : public juce::Component
        {
        public:
            explicit LevelBar (LevelMeter& owner);
            void paint (juce::Graphics& g) override;

            LevelMeter& meter;
            float level = 0.0f;
            float clip = 0.0f;
        };

        LevelMeter (PluginControlPanelCompact& owner, LevelMeasurer* source, FractionalRect area);
        ~LevelMeter() override;

        void paint (juce::Graphics& g) override;
        void paintOverChildren (juce::Graphics& g) override;
        void resized() override;

        /** One tick of the meter: follows the channel count, then the levels. */
        void update();

        int getNumBars() const noexcept { return bars.size(); }
        LevelBar* getBar (int index) const noexcept { return bars[index]; }

        const FractionalRect area;
        static constexpr int maxBars = 2, tickMs = 40;
        /** Where the ballistics take the time from; tests put their own clock in. */
        MeterClock meterClock;

    private:
        void timerCallback() override { update(); }
        void renderingActiveChanged (bool isActive) override;

        PluginControlPanelCompact& strip;
        juce::Image overlay, scaledOverlay, barImage;
        juce::OwnedArray<LevelBar> bars;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
    };

    /** An upright volume slider on the fader scale (-inf to +6 dB, 0 dB at 0.740818), drawn as its thumb
        picture alone; double click returns to 0 dB. */
    class VolumeSlider : public LevelFader::VolumeSlider
    {
    public:
        VolumeSlider (PluginControlPanelCompact& owner, bool isInput, FractionalRect area);
        ~VolumeSlider() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

        const FractionalRect area;
        float thumbScale = 1.0f;

    private:
        PluginControlPanelCompact& strip;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeSlider)
    };

    /** The bypass button: the upper half of its two-frame picture while processing, the lower while bypassed. */
    class BypassButton : public juce::Button
    {
    public:
        BypassButton (PluginControlPanelCompact& owner, FractionalRect area);
        ~BypassButton() override;

        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

        const FractionalRect area;

    private:
        PluginControlPanelCompact& strip;
        juce::Image image, scaledImage;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassButton)
    };

    explicit PluginControlPanelCompact (PluginEditor& editor);
    ~PluginControlPanelCompact() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Called by the editor once after building the strip: lays it out and repaints it. */
    void createControls() override;
    /** The strip has no context action. */
    void showContextMenu() override {}

    /** The middle area for the product's panel, as of the last layout. */
    juce::Rectangle<int> getMainArea() const noexcept { return mainArea; }

    LevelMeter& getInputMeter() noexcept { return *inputMeter; }
    LevelMeter& getOutputMeter() noexcept { return *outputMeter; }
    VolumeSlider& getInputSlider() noexcept { return *inputSlider; }
    VolumeSlider& getOutputSlider() noexcept { return *outputSlider; }
    BypassButton& getBypassButton() noexcept { return *bypassButton; }
    InputSelector& getInputSelector() noexcept { return *inputSelector; }
    CPUMeter& getCpuMeter() noexcept { return *cpuMeter; }
    DryWetControl& getDryWetControl() noexcept { return *dryWetControl; }
    OsControl& getOsControl() noexcept { return *osControl; }
    juce::Component* getEmbeddedPanel() const noexcept { return embeddedPanel.get(); }
    bool isDraggingWindow() const noexcept { return dragging; }

    static const FractionalRect inputMeterArea, inputSliderArea, outputMeterArea, outputSliderArea, bypassArea,
        mainAreaFractions;

    /** Each side of the picture times the scale, rounded to the nearest integer with ties to even. */
    static int scaledLength (int length, float scale);
    static constexpr float imageScale = 0.5f;

protected:
    std::unique_ptr<VolumeSlider> inputSlider;
    std::unique_ptr<LevelMeter> inputMeter;
    std::unique_ptr<VolumeSlider> outputSlider;
    std::unique_ptr<LevelMeter> outputMeter;
    std::unique_ptr<BypassButton> bypassButton;
    std::unique_ptr<InputSelector> inputSelector;
    std::unique_ptr<CPUMeter> cpuMeter;
    std::unique_ptr<DryWetControl> dryWetControl;
    std::unique_ptr<OsControl> osControl;
    /** A product's reduced knob panel, placed in the main area. */
    std::unique_ptr<juce::Component> embeddedPanel;

private:
    juce::Rectangle<int> mainArea;
    juce::Point<int> grabPoint;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginControlPanelCompact)
};

/** The compact view's (empty) main panel behind the strip, on the toolbar background. */
class CompactViewMainPanel : public juce::Component
{
public:
    CompactViewMainPanel();

    void paint (juce::Graphics& g) override;
    void resized() override;
};
} // namespace cmn
