#include "editor/PluginStatusBar.h"

#include "core/Identifiers.h"
#include "core/SettingsFile.h"
#include "editor/PluginEditor.h"
#include "look/Fonts.h"
#include "look/IconGlyphs.h"
#include "plugin/PluginProcessor.h"
#include "theme/ThemeColours.h"

namespace cmn
{
//==============================================================================
InputSelector::InputSelector (PluginEditor& editor)
{
    auto& processor = editor.getPluginProcessor();
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (ParamIds::inMode));
    if (choice == nullptr)
        return;

    comboBox = std::make_unique<juce::ComboBox> (choice->getName (256));
    comboBox->getProperties().set ("Style", "InputSelector");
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
        g.fillRoundedRectangle (3.0f, 4.0f, (float) juce::jmax (w - 6, 0), (float) juce::jmax (h - 8, 0), 5.0f);
    }

    const auto colour = getGlyphColour();
    const auto glyph = getButtonText();

    if (getToggleState())
    {
        drawIconGlyph (g, glyph, getLocalBounds(), colour, -1);
        return;
    }

    // Processing: the glyph over a soft halo of itself.
    const auto icons = Fonts::fontFor (&Fonts::iconFont);
    g.setFont (icons.withHeight (1.1f * (float) h / 1.2f));
    g.setColour (colour.darker (0.4f).withAlpha ((juce::uint8) 0x40));
    g.drawText (glyph, getLocalBounds(), juce::Justification::centred, false);

    g.setFont (icons.withHeight ((float) h / 1.2f));
    g.setColour (colour);
    g.drawText (glyph, getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
PluginStatusBar::PluginStatusBar (PluginEditor& owner)
    : editor (owner)
    , settingsFile (SettingsFile::getInstance())
{
    bypassButton = std::make_unique<BypassButton>();

    auto& processor = editor.getPluginProcessor();
    if (dynamic_cast<juce::RangedAudioParameter*> (processor.parameters.getParameter (ParamIds::bypass)) != nullptr)
    {
        bypassButton = std::make_unique<BypassButton>();
        bypassButton->setTooltip ("Enable/disable processing");
        bypassButton->setClickingTogglesState (true);
        // Every click is an undo step of its own.
        bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
            processor.parameters, ParamIds::bypass, *bypassButton);
        addAndMakeVisible (*bypassButton);
    }

    inputSelector = std::make_unique<InputSelector> (editor);
    addAndMakeVisible (*inputSelector);

    lookAndFeelChanged();
}

PluginStatusBar::~PluginStatusBar()
{
    bypassAttachment.reset();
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
    auto available = juce::jmax (w - 22, 0);
    auto x = 11;
    const auto innerHeight = juce::jmax (h, 4) - 4;

    // The bypass button's slot stays reserved even without the parameter.
    {
        const auto bw = juce::jmin (available, h);
        bypassButton->setBounds (11, 0, bw, juce::jmax (h, 0));
        available -= bw;
        for (int i = 0; i < 2; ++i)
            available -= juce::jmin (available, 11);
        x = 11 + bw + 22;
    }

    {
        const auto sw = juce::jmin (available, 100);
        inputSelector->setBounds (x, 2, juce::jmax (sw, 0), innerHeight);
        x += sw;
        available -= sw;
        available -= juce::jmin (available, 5);
    }

    // The input meter, then the middle region up to the output meter.
    const auto meterWidth = juce::jmin (available, 120);
    const auto middleX = x + meterWidth + juce::jmin (available - meterWidth, 11);
    auto middleWidth = available - meterWidth - juce::jmin (available - meterWidth, 11);

    const auto outputWidth = juce::jmin (middleWidth, 120);
    middleWidth -= outputWidth;
    middleWidth -= juce::jmin (middleWidth, 11);
    juce::ignoreUnused (middleX);
}
} // namespace cmn
