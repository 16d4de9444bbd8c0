#pragma once

#include "widgets/LevelFader.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
class CPUMeter;
class DryWetControl;
class OsControl;
class PluginEditor;
class SettingsFile;

/** The input-channel choice of the status bar and the compact strip: a transparent combo box over the
    processor's "in_mode" choices. A choice is one undo step. Empty when the processor has no such choice. */
class InputSelector : public juce::Component
{
public:
    explicit InputSelector (PluginEditor& editor);
    ~InputSelector() override;

    void resized() override;

    /** The combo box, or null without an "in_mode" choice parameter. */
    juce::ComboBox* getComboBox() const noexcept { return comboBox.get(); }

private:
    std::unique_ptr<juce::ComboBox> comboBox;
    std::unique_ptr<juce::ComboBoxParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputSelector)
};

/** The strip along the bottom of the editor in the normal view: from the left the bypass (power) button, the
    input selector and the input meter; right-aligned the dry/wet and oversampling controls, the CPU meter and
    the output meter. The three buttons before the output meter drop out, the dry/wet control first, when the
    bar is too narrow for them. Message thread only. */
class PluginStatusBar : public juce::Component
{
public:
    /** The power button on "bypass": a glow around the glyph while processing, a plain glyph while bypassed. */
    class BypassButton : public juce::TextButton
    {
    public:
        BypassButton();

        void paint (juce::Graphics& g) override;
        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;

        /** The glyph's colour: grey while disabled, else the toolbar text (bypassed) or active text
            (processing) colour, brightened under the pointer. */
        juce::Colour getGlyphColour() const;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassButton)
    };

    /** An input or output meter with its volume slider ("in_level", "out_level", each gesture an undo step),
        its value texts after "Inp: " or "Out: ", on bars a shade off the toolbar background. */
    class LevelMeter : public HorzLevelFader
    {
    public:
        LevelMeter (PluginEditor& editor, bool isInput);
        ~LevelMeter() override;

        void lookAndFeelChanged() override;

    private:
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
    };

    explicit PluginStatusBar (PluginEditor& editor);
    ~PluginStatusBar() override;

    void lookAndFeelChanged() override {}
    void paint (juce::Graphics& g) override;
    void resized() override;

    BypassButton& getBypassButton() noexcept { return *bypassButton; }
    InputSelector& getInputSelector() noexcept { return *inputSelector; }
    LevelMeter& getInputMeter() noexcept { return *inputMeter; }
    LevelMeter& getOutputMeter() noexcept { return *outputMeter; }
    CPUMeter& getCpuMeter() noexcept { return *cpuMeter; }
    DryWetControl& getDryWetControl() noexcept { return *dryWetControl; }
    OsControl& getOsControl() noexcept { return *osControl; }

private:
    PluginEditor& editor;
    std::unique_ptr<BypassButton> bypassButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    std::unique_ptr<InputSelector> inputSelector;
    std::unique_ptr<LevelMeter> inputMeter;
    std::unique_ptr<LevelMeter> outputMeter;
    std::unique_ptr<CPUMeter> cpuMeter;
    std::unique_ptr<DryWetControl> dryWetControl;
    std::unique_ptr<OsControl> osControl;
    std::shared_ptr<SettingsFile> settingsFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginStatusBar)
};
} // namespace cmn
