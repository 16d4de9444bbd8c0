#pragma once

#include "dialogs/PropertiesPanel.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace cmn
{
/** A row with a combo box of texts in its value part that hands a chosen text to a function. Only a choice that
    differs from the text the row was built with is handed on, so a rebuilt row never re-applies what it shows.
    A row built with no text chooses nothing; it may show a dimmed text in its place
    (comboBox.setTextWhenNothingSelected), and choosing that item then hands it on.
*/
class CallbackComboProperty : public PropertiesPanelProperty
{
public:
    CallbackComboProperty (const juce::String& name, const juce::StringArray& items, const juce::String& currentText,
                           const std::function<void (juce::String)>& onChange);
    ~CallbackComboProperty() override;

    PropertiesPanelProperty* clone() const override;
    void resized() override;

    /** A combo box that can ask for its items again just before its list opens. */
    class ComboBox : public juce::ComboBox
    {
    public:
        void showPopup() override;
        std::function<void()> onPopup;
    };

    /** When set, asked for the items each time the list is opened (a list of devices that come and go). */
    std::function<juce::StringArray()> refreshItems;

    std::function<void (juce::String)> onChange;
    juce::StringArray items;
    /** The text the row was built with; never updated. */
    const juce::String currentText;
    ComboBox comboBox;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CallbackComboProperty)
};

/** The output device row: a combo row with a "Test" button that plays the device manager's test sound.
    Its copy is a plain combo row. */
class CallbackComboPropertyWithTestButton : public CallbackComboProperty
{
public:
    CallbackComboPropertyWithTestButton (const juce::String& name, const juce::StringArray& items,
                                         const juce::String& currentText,
                                         const std::function<void (juce::String)>& onChange,
                                         juce::AudioDeviceManager& deviceManager);
    ~CallbackComboPropertyWithTestButton() override;

    void resized() override;

    /** The row's "Test" button. Tab brings the keys to it, and then it shows the focus mark, as the page's lists do,
        before Return plays the sound; a click plays it without taking the keys. */
    class TestButton : public juce::TextButton
    {
    public:
        TestButton();
        ~TestButton() override;

        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestButton)
    };

    TestButton testButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CallbackComboPropertyWithTestButton)
};

/** A two-state row bound to a juce::Value: a click on its value part flips the value; the value part shows
    labels[1] when on, labels[0] when off. Copies share the value. */
class PropertiesPanel::BoolComponent : public PropertiesPanelProperty, public juce::Value::Listener
{
public:
    BoolComponent (const juce::String& name, bool initialState, const juce::StringArray& labels);
    BoolComponent (const juce::String& name, const juce::Value& valueToShare, const juce::StringArray& labels);
    ~BoolComponent() override;

    PropertiesPanelProperty* clone() const override;

    bool hitTest (int x, int y) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void valueChanged (juce::Value& v) override;

    bool getState() const { return (bool) value.getValue(); }

    juce::StringArray labels;
    juce::Value value;

protected:
    /** Steps 2 to 4 of the painting: the value part's fill, its text and the label. */
    void paintValueAndLabel (juce::Graphics& g, juce::Colour textColour);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoolComponent)
};

/** One channel of an audio device, "Enabled" or "Disabled". Every change of its value, from this row or from a
    copy in the search results, goes to onToggle. */
class ChannelToggleProperty : public PropertiesPanel::BoolComponent
{
public:
    ChannelToggleProperty (const juce::String& name, bool initialState, std::function<void (bool)> onToggle);
    ~ChannelToggleProperty() override;

    void paint (juce::Graphics& g) override;
    void valueChanged (juce::Value& v) override;

    std::function<void (bool)> onToggle;

    static constexpr int rowHeight = 28;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelToggleProperty)
};

/** A full-width row that only tells something: a warning glyph and the row's name, on up to two lines (a device's
    error text). */
class NoticeProperty : public PropertiesPanelProperty
{
public:
    explicit NoticeProperty (const juce::String& text);
    ~NoticeProperty() override;

    PropertiesPanelProperty* clone() const override;
    void paint (juce::Graphics& g) override;

    static constexpr int height = 48;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoticeProperty)
};

/** A full-width clickable row: an icon glyph and the row's name ("Show more input channels"). */
class PropertiesPanel::ActionComponent : public PropertiesPanelProperty
{
public:
    ActionComponent (std::function<void()> onClick, juce::String glyph, juce::String name, bool roundTopCorners,
                     bool roundBottomCorners);
    ~ActionComponent() override;

    PropertiesPanelProperty* clone() const override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

    bool isHovered = false;
    bool roundTopCorners;
    bool roundBottomCorners;
    std::function<void()> onClick;
    juce::String glyph;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActionComponent)
};

} // namespace cmn
