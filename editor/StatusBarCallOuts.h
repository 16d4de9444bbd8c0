#pragma once

#include "look/KrLook.h"
#include "widgets/StatusBarButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace cmn
{
class PluginEditor;

/** A row of radio text buttons, one per choice of a choice parameter, or one toggle button for a boolean
    parameter: a click sets the parameter (no undo step). Parameter changes may arrive on any thread; the
    buttons follow on the message thread, and then the change hook runs. Empty without such a parameter. */
class StatusBarButton::ParameterChoiceSelector : public juce::Component, private juce::AudioProcessorParameter::Listener
{
public:
    /** The buttons' text in Inter SemiBold at 60 % of their height (at most 14). */
    class ButtonsLnF : public LookWithCurrentTheme
    {
    public:
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    };

    ParameterChoiceSelector (PluginEditor& editor, const juce::String& parameterID);
    ~ParameterChoiceSelector() override;

    /** Takes the button for choice `index` into the row. */
    void addTextButton (juce::TextButton* button, int index);

    void resized() override;

    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }
    const juce::OwnedArray<juce::TextButton>& getButtons() const noexcept { return buttons; }

    /** Called on the message thread after each change of the parameter. */
    std::function<void()> onChange;

    static constexpr int radioGroupId = 872080380;

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void showParameterValue();
    bool isBoolean() const;

    std::unique_ptr<ButtonsLnF> buttonsLook;
    PluginEditor& editor;
    juce::OwnedArray<juce::TextButton> buttons;
    juce::RangedAudioParameter* parameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterChoiceSelector)
};

/** A horizontal slider for a float parameter drawn as a grooved track and a thumb: a drag moves the value
    relative to where it was, by the whole range over the track's length; a double click (or Alt-click)
    returns to the default. Every drag is an undo step. */
class StatusBarButton::ParameterFloatSelector : public juce::Slider
{
public:
    /** Puts the value bubble beside the track: above it, where the framework puts it first, the bubble would
        cover the call-out's title. */
    class BubbleBesideLook : public LookWithCurrentTheme
    {
    public:
        int getSliderPopupPlacement (juce::Slider&) override;
    };

    ParameterFloatSelector (PluginEditor& editor, const juce::String& parameterID, int margin);
    ~ParameterFloatSelector() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    /** The default only for a double click whose presses were both the slider's. */
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The thumb's rectangle at the present value. */
    juce::Rectangle<float> getThumbArea();

    const int margin;

private:
    PluginEditor& editor;
    BubbleBesideLook bubbleLook;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterFloatSelector)
};

/** The content of a status-bar button's call-out: a column of editors, each under its name as a title
    (an editor without a name has none), separated by thin lines. Its on-close hook runs when it goes (the
    call-out box deletes it when it closes). */
class CallOutPopup : public juce::Component
{
public:
    CallOutPopup (PluginEditor& editor, int width);
    ~CallOutPopup() override;

    /** Appends an editor (owned) to the column. */
    void addItem (std::unique_ptr<juce::Component> item);
    /** 2 x spacing plus, for every item, its title, the spacing and its height. */
    int getFullHeight() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    const std::vector<std::unique_ptr<juce::Component>>& getItems() const noexcept { return items; }

    std::function<void()> onClose = [] {};

    static constexpr int titleHeight = 24, spacing = 4;

protected:
    /** The layout's y after item `index`, recorded by the last layout (0 until then). */
    int getYAfterItem (size_t index) const { return index < itemEnds.size() ? itemEnds[index] : 0; }

    PluginEditor& editor;
    std::vector<std::unique_ptr<juce::Component>> items;
    std::vector<int> itemEnds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CallOutPopup)
};

/** The status bar's oversampling button: shows the factor ("Off", "2x" ...) and opens a call-out with the
    factor, the mode, "Same settings for rendering" and, while that is off, the rendering factor and mode. */
class OsControl : public StatusBarButton, private juce::AudioProcessorParameter::Listener
{
public:
    class ButtonPopup : public CallOutPopup
    {
    public:
        explicit ButtonPopup (PluginEditor& editor);

        /** The height with only the factor, the mode and the toggle, as recorded by the last layout. */
        int getCollapsedHeight() const { return getYAfterItem (2); }
        /** Collapsed while the rendering settings are the normal ones (or the toggle is missing). */
        bool isCollapsed() const;
        /** Takes the full or the collapsed height by the rendering rule, keeping its place and width. */
        void updateHeight();

        ParameterChoiceSelector& getSelector (size_t index) const;
    };

    explicit OsControl (PluginEditor& editor);
    ~OsControl() override;

    std::unique_ptr<juce::Component> createButtonCallOut() override;

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    PluginEditor& pluginEditor;
    juce::AudioParameterChoice* factor = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OsControl)
};

/** The status bar's dry/wet button: shows the mix ("100%") and opens a call-out with its slider. */
class DryWetControl : public StatusBarButton, private juce::AudioProcessorParameter::Listener
{
public:
    class ButtonPopup : public CallOutPopup
    {
    public:
        explicit ButtonPopup (PluginEditor& editor);

        ParameterFloatSelector& getSlider() const;
    };

    explicit DryWetControl (PluginEditor& editor);
    ~DryWetControl() override;

    std::unique_ptr<juce::Component> createButtonCallOut() override;

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    PluginEditor& pluginEditor;
    juce::RangedAudioParameter* dryWet = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DryWetControl)
};
} // namespace cmn
