/*
 * Builds the bar along the editor's bottom edge and keeps its controls tied to the processor's
 * parameters. The constructors make the child components, and JUCE parameter attachments then
 * carry values both ways between the parameters and the bypass button, channel combo box and gain
 * sliders. resized() shares out one row from the left with a running position and a remaining
 * width, then packs the small controls from the right. Attachments refer to their widgets, so the
 * destructors drop them while those widgets still exist.
 */
#include "editor/PluginStatusBar.h"

#include "core/Identifiers.h"
#include "core/SettingsFile.h"
#include "editor/PluginEditor.h"
#include "editor/StatusBarCallOuts.h"
#include "look/Fonts.h"
#include "look/IconGlyphs.h"
#include "look/KrLook.h"
#include "plugin/PluginProcessor.h"
#include "theme/ThemeColours.h"
#include "widgets/CPUMeter.h"

namespace cmn
{
//==============================================================================
InputSelector::InputSelector (PluginEditor& editor)
{
    auto& processor = editor.getPluginProcessor();
    // The cast gives null both for a missing parameter and for one that is not a choice. The
    // component then stays empty, which is why resized() tests comboBox before using it.
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (ParamIds::inMode));
    if (choice == nullptr)
        return;

    comboBox = std::make_unique<juce::ComboBox> (choice->getName (256));
    comboBox->getProperties().set ("Style", "InputSelector");
    // JUCE keeps item id 0 for "nothing selected", so the ids start at 1 and choice index 0 gets
    // id 1. The list has to be filled before the attachment is made, because the attachment
    // selects the current value's item by index as soon as it is built.
    comboBox->addItemList (choice->choices, 1);
    comboBox->setTooltip ("Input channels");
    comboBox->setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // Every choice is an undo step of its own.
    attachment =
        std::make_unique<juce::ComboBoxParameterAttachment> (*choice, *comboBox, processor.parameters.undoManager);
    addAndMakeVisible (*comboBox);
}

InputSelector::~InputSelector()
{
    attachment.reset();
}

void InputSelector::resized()
{
    if (comboBox != nullptr)
        comboBox->setBounds (getLocalBounds());
}

//==============================================================================
PluginStatusBar::BypassButton::BypassButton()
{
    setButtonText (IconGlyphs::bypass);
}

// The hover plate and the brightened glyph both depend on isMouseOver(), so entering and leaving
// each ask for a repaint.
void PluginStatusBar::BypassButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::TextButton::mouseEnter (e);
    repaint();
}

void PluginStatusBar::BypassButton::mouseExit (const juce::MouseEvent& e)
{
    juce::TextButton::mouseExit (e);
    repaint();
}

juce::Colour PluginStatusBar::BypassButton::getGlyphColour() const
{
    // Tested first, so a disabled button stays grey even under the pointer.
    if (!isEnabled())
        return juce::Colour (0xff808080);

    const auto bypassed = getToggleState();
    auto colour = findColour (bypassed ? toolbarText : toolbarActiveText);

    if (isMouseOver())
        colour = colour.brighter (bypassed ? 0.8f : 0.4f);

    return colour;
}

void PluginStatusBar::BypassButton::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    if (isMouseOver())
    {
        g.setColour (findColour (toolbarHover));
        // Inset by 3 px at the sides and 4 px above and below: a 30 x 30 button gets a plate of 24
        // x 22. The clamps keep a tiny button from producing a negative size.
        g.fillRoundedRectangle (3.0f, 4.0f, (float) juce::jmax (w - 6, 0), (float) juce::jmax (h - 8, 0), 5.0f);
    }

    const auto colour = getGlyphColour();
    const auto glyph = getButtonText();

    if (getToggleState())
    {
        drawIconGlyph (g, glyph, getLocalBounds(), colour, -1);
    }
    else
    {
        // Processing: the glyph over a soft halo of itself.
        const auto icons = Fonts::fontFor (&Fonts::iconFont);
        // The halo goes down first so that the glyph lands on top of it. It is 10% larger: with h
        // = 30 it is 27.5 px high against 25 px.
        g.setFont (icons.withHeight (1.1f * (float) h / 1.2f));
        g.setColour (colour.darker (0.4f).withAlpha ((juce::uint8) 0x40));
        g.drawText (glyph, getLocalBounds(), juce::Justification::centred, false);

        g.setFont (icons.withHeight ((float) h / 1.2f));
        g.setColour (colour);
        g.drawText (glyph, getLocalBounds(), juce::Justification::centred, false);
    }

    // Return bypasses while the button has the focus: never without showing it.
    drawKeyboardFocusMark (g, *this,
                           juce::Rectangle<int> (3, 4, juce::jmax (w - 6, 0), juce::jmax (h - 8, 0)).toFloat());
}

//==============================================================================
PluginStatusBar::LevelMeter::LevelMeter (PluginEditor& owner, bool isInput)
    : HorzLevelFader (owner)
{
    auto& processor = owner.getPluginProcessor();
    setLevelMeasurer (isInput ? processor.inputLevelMeasurer : processor.outputLevelMeasurer);

    // Every gain gesture is an undo step of its own.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processor.parameters, isInput ? ParamIds::inLevel : ParamIds::outLevel, *volumeSlider);
    volumeSlider->textPrefix = isInput ? "Inp: " : "Out: ";

    // A virtual call in a constructor runs this class's own override, so the meter colour is set
    // from the start and not only at the next look change.
    lookAndFeelChanged();
}

PluginStatusBar::LevelMeter::~LevelMeter()
{
    // The slider belongs to the base class and is still alive here. Its doubleClick is ended while
    // the attachment is connected; only then is the parameter link cut.
    volumeSlider->doubleClick.end();
    attachment.reset();
}

void PluginStatusBar::LevelMeter::lookAndFeelChanged()
{
    HorzLevelFader::lookAndFeelChanged();
    setMeterColour (findColour (toolbarBackground).contrasting (0.1f));
}

//==============================================================================
PluginStatusBar::PluginStatusBar (PluginEditor& owner)
    : editor (owner)
    , settingsFile (SettingsFile::getInstance())
{
    // A click on the bar, or on a control of it that takes no keys, takes the keys from the control that had
    // them (the framework would leave them with a control inside the bar); the bar passes every key on.
    setWantsKeyboardFocus (true);

    // Made even without a bypass parameter, because resized() and getBypassButton() dereference
    // it. In that case it is not added as a child and stays unseen.
    bypassButton = std::make_unique<BypassButton>();

    auto& processor = editor.getPluginProcessor();
    if (dynamic_cast<juce::RangedAudioParameter*> (processor.parameters.getParameter (ParamIds::bypass)) != nullptr)
    {
        bypassButton = std::make_unique<BypassButton>();
        bypassButton->setTooltip ("Enable/disable processing");
        // The click has to flip the toggle state, since that state is what the attachment passes
        // to the parameter: on is bypassed, off is processing.
        bypassButton->setClickingTogglesState (true);
        // Every click is an undo step of its own.
        bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
            processor.parameters, ParamIds::bypass, *bypassButton);
        addAndMakeVisible (*bypassButton);
    }

    inputSelector = std::make_unique<InputSelector> (editor);
    addAndMakeVisible (*inputSelector);
    inputMeter = std::make_unique<LevelMeter> (editor, true);
    addAndMakeVisible (*inputMeter);
    cpuMeter = std::make_unique<CPUMeter> (editor);
    addAndMakeVisible (*cpuMeter);
    dryWetControl = std::make_unique<DryWetControl> (editor);
    addAndMakeVisible (*dryWetControl);
    osControl = std::make_unique<OsControl> (editor);
    addAndMakeVisible (*osControl);
    outputMeter = std::make_unique<LevelMeter> (editor, false);
    addAndMakeVisible (*outputMeter);

    lookAndFeelChanged();
}

PluginStatusBar::~PluginStatusBar()
{
    bypassAttachment.reset();
    outputMeter.reset();
    osControl.reset();
    dryWetControl.reset();
    cpuMeter.reset();
    inputMeter.reset();
}

void PluginStatusBar::paint (juce::Graphics& g)
{
    g.fillAll (findColour (toolbarBackground));
    g.setColour (findColour (outline));
    g.fillRect (0, 0, getWidth(), juce::jmin (getHeight(), 1));
}

void PluginStatusBar::resized()
{
    const auto w = getWidth(), h = getHeight();
    // From a width of 22 up, x + available stays at w - 11, the right margin, until the input
    // meter is placed. With w = 900 and h = 30 it starts as 11 + 878; the bypass slot and its two
    // gaps leave x = 63 and available = 826.
    auto available = juce::jmax (w - 22, 0);
    auto x = 11;
    const auto innerHeight = juce::jmax (h, 4) - 4;

    // The bypass button's slot stays reserved even without the parameter.
    {
        const auto bw = juce::jmin (available, h);
        bypassButton->setBounds (11, 0, bw, juce::jmax (h, 0));
        available -= bw;
        x = 11 + bw;
        for (int i = 0; i < 2; ++i)
        {
            const auto gap = juce::jmin (available, 11);
            available -= gap;
            x += gap;
        }
    }

    {
        const auto sw = juce::jmin (available, 100);
        inputSelector->setBounds (x, 2, juce::jmax (sw, 0), innerHeight);
        x += sw;
        available -= sw;
        // Gaps are capped by what is left, so a narrow bar loses them before available can fall
        // below zero. The 900 px bar goes on with x = 168 and available = 721.
        const auto gap = juce::jmin (available, 5);
        available -= gap;
        x += gap;
    }

    // The input meter, then the middle region up to the output meter at the right end.
    const auto meterWidth = juce::jmin (available, 120);
    inputMeter->setBounds (x, 2, juce::jmax (meterWidth, 0), innerHeight);
    const auto middleX = x + meterWidth + juce::jmin (available - meterWidth, 11);
    auto middleWidth = available - meterWidth - juce::jmin (available - meterWidth, 11);

    const auto outputWidth = juce::jmin (middleWidth, 120);
    // Anchored to the right margin, not to the input meter: 168 + 721 - 120 = 769, so the meter
    // ends at 889, 11 px short of 900. Its width and one gap leave 459 px for the buttons.
    outputMeter->setBounds (x + available - outputWidth, 2, juce::jmax (outputWidth, 0), innerHeight);
    middleWidth -= outputWidth;
    middleWidth -= juce::jmin (middleWidth, 11);

    // Packed against the output meter from the right; each drops out once fewer than 57 px are left for it.
    for (auto* button : std::initializer_list<juce::Component*>{cpuMeter.get(), osControl.get(), dryWetControl.get()})
    {
        // List order is priority. At h = 30 middleWidth starts as w - 441 and a placed button uses
        // 67 px with its gap, so the CPU meter needs a bar of 498 px, oversampling 565 and dry/wet
        // 632.
        button->setVisible (middleWidth >= 57);
        const auto bw = juce::jmin (middleWidth, 56);
        button->setBounds (middleX + middleWidth - bw, 0, bw, h);
        middleWidth -= bw;
        middleWidth -= juce::jmin (middleWidth, 11);
    }
}
} // namespace cmn
