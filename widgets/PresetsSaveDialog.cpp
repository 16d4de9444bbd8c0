/*
 * Runs the naming form from filling it in to handing over the result. prepareToShow sets the
 * fields, the title and the file that OK will work with; an edit of either field refreshes the
 * location line; confirm checks the name, packs the fields into a PresetSaveInfo, calls onSave and
 * hides the parent. onSave runs before the hide and may ask for getPreviousFile, so that file has
 * to be settled first. Colours are set on the child components themselves and are therefore
 * applied again when the look changes.
 */
#include "widgets/PresetsSaveDialog.h"

#include "theme/ThemeColours.h"
#include "widgets/FullClientDialog.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace pdb
{
namespace
{
juce::Component* overlayParent (juce::Component& c)
{
    // A message covers the whole plugin editor when the form sits in one, else the direct parent,
    // which is null for a form without a parent.
    if (auto* editor = c.findParentComponentOfClass<juce::AudioProcessorEditor>())
        return editor;
    return c.getParentComponent();
}
} // namespace

PresetsSaveDialog::PresetsSaveDialog()
{
    setName ("Save preset");

    for (auto* child : std::initializer_list<juce::Component*>{&nameLabel, &nameEditor, &categoryLabel, &categoryEditor,
                                                               &locationLabel, &publicToggle, &okButton, &cancelButton})
        addAndMakeVisible (child);

    locationLabel.setJustificationType (juce::Justification::centredLeft);
    locationLabel.setMinimumHorizontalScale (0.8f);
    locationLabel.setFont (juce::Font (12.0f));
    nameEditor.onTextChange = categoryEditor.onTextChange = [this] { updateLocation(); };

    cancelButton.onClick = [this] { hideWindow(); };
    okButton.onClick = [this] { confirm ({}); };

    // In either field Return presses OK and Escape is Cancel.
    for (auto* editor : {&nameEditor, &categoryEditor})
    {
        // triggerClick posts the click instead of running it here, so the handler runs after the
        // key event has finished.
        editor->onReturnKey = [this] { okButton.triggerClick(); };
        editor->onEscapeKey = [this] { cancelButton.triggerClick(); };
    }

    // Called by hand so that the captions and colours are there before any look change arrives.
    lookAndFeelChanged();
    setSize (400, 200);
}

// `preset` is read during this call only: its name and category are copied into the fields, so the
// form does not depend on the preset staying alive while it is open.
void PresetsSaveDialog::prepareToShow (const krm::Preset* preset, const juce::File& file)
{
    isNew = preset == nullptr;

    const juce::String title (isNew ? "Preset Saving" : "Preset Editing");
    setName (title);
    if (auto* parent = getParentComponent())
    {
        parent->setName (title);
        parent->repaint();
    }

    // `false` stops the editors from reporting a change, so the location line is worked out once,
    // by updateLocation below, when both fields and previousFile are already set.
    nameEditor.setText (isNew ? juce::String ("MyPreset") : preset->name, false);
    categoryEditor.setText (isNew ? juce::String() : preset->category, false);
    publicToggle.setToggleState (false, juce::dontSendNotification);
    reserved = {};
    previousFile = file;
    updateLocation();

    // Replaces the handler of the last showing. The file is captured by value, so OK works with
    // the file given to this call.
    okButton.onClick = [this, file] { confirm (file); };
}

void PresetsSaveDialog::updateLocation()
{
    locationLabel.setText (describeTarget ? describeTarget (nameEditor.getText(), categoryEditor.getText())
                                          : juce::String(),
                           juce::dontSendNotification);
}

void PresetsSaveDialog::confirm (const juce::File& file)
{
    // An empty name ends here, before onSave, and the form stays open for another try.
    const auto name = nameEditor.getText();
    if (name.isEmpty())
    {
        cmn::FullClientDialog::showMessage (overlayParent (*this), "Preset name must not be empty", nullptr, "Okay");
        return;
    }

    // The bar's save reads the file being replaced from here; keep the one this showing was prepared with.
    previousFile = file;

    PresetSaveInfo info;
    info.name = name;
    info.category = categoryEditor.getText();
    info.isPublic = publicToggle.getToggleState();
    info.reserved = reserved;

    if (onSave)
        onSave (info);
    // onSave returns nothing, so the form closes whether or not the save worked; reporting errors
    // is up to the receiver.
    hideWindow();
}

void PresetsSaveDialog::hideWindow()
{
    // Only the parent is hidden. The form stays visible inside it, so showing the parent again
    // brings the form back.
    if (auto* parent = getParentComponent())
        parent->setVisible (false);
}

void PresetsSaveDialog::lookAndFeelChanged()
{
    auto& lf = getLookAndFeel();

    for (auto [label, caption] :
         {std::pair<juce::Label*, const char*>{&nameLabel, "Name:"}, {&categoryLabel, "Category:"}})
    {
        label->setName (caption);
        label->setText (caption, juce::dontSendNotification);
        label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
        label->setEditable (false);
        label->setJustificationType (juce::Justification::bottomLeft);
    }

    locationLabel.setColour (juce::Label::textColourId, lf.findColour (cmn::panelText).withAlpha (0.7f));

    // A temporary editor has no parent and no colours of its own, so this is the default look's
    // highlight.
    const auto defaultHighlight = juce::TextEditor().findColour (juce::TextEditor::highlightColourId);
    for (auto* editor : {&nameEditor, &categoryEditor})
    {
        editor->setJustification (juce::Justification::centred);
        editor->setMultiLine (false);
        editor->setColour (juce::TextEditor::backgroundColourId, lf.findColour (cmn::canvasBackground));
        editor->setColour (juce::TextEditor::textColourId, lf.findColour (cmn::canvasText));
        editor->setColour (juce::TextEditor::highlightColourId, defaultHighlight);
        editor->setColour (juce::TextEditor::outlineColourId,
                           lf.findColour (cmn::popupMenuOutline).withAlpha ((juce::uint8) 0xbf));
        editor->setColour (juce::TextEditor::focusedOutlineColourId, lf.findColour (cmn::textEditorCaret));
        editor->setColour (juce::CaretComponent::caretColourId, lf.findColour (cmn::textEditorCaret));
        // textColourId applies to text added later; what is already in the field has to be
        // recoloured separately.
        editor->applyColourToAllText (lf.findColour (cmn::canvasText));
    }

    repaint();
}

void PresetsSaveDialog::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (cmn::sidebarBackground));
}

void PresetsSaveDialog::resized()
{
    auto area = getLocalBounds();
    area.removeFromBottom (8);
    auto buttons = area.removeFromBottom (28);

    // At 400 by 200, the margin and buttons take 8 and 28 pixels and leave 164. The four rows use
    // 128, and the location line gets the other 36, less 2 above and below. In a lower form the
    // rows shrink down to nothing.
    for (auto* c : std::initializer_list<juce::Component*>{&nameLabel, &nameEditor, &categoryLabel, &categoryEditor})
        c->setBounds (area.removeFromTop (juce::jmin (32, area.getHeight())));

    // What is left above the buttons: two short lines.
    locationLabel.setBounds (area.reduced (0, 2));

    const auto w = buttons.getWidth();
    const auto half = juce::roundToInt (w * 0.5);
    // At a width of 400, half is 200: OK spans 0 to 195 and Cancel 205 to 400, with 10 pixels
    // between them.
    okButton.setBounds (buttons.getX(), buttons.getY(), juce::jmax (half - 5, 0), buttons.getHeight());
    cancelButton.setBounds (buttons.getX() + half + 5, buttons.getY(), juce::jmax (w - half - 5, 0),
                            buttons.getHeight());
}
} // namespace pdb
