#include "editor/PluginEditor.h"

#include "plugin/PluginProcessor.h"
#include "widgets/FullClientDialog.h"

namespace cmn
{
PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p)
    , pluginProcessor (p)
{
    constrainer.setMinimumSize (minimumWidth, minimumHeight);
    setConstrainer (&constrainer);
    setResizable (true, false);
}

PluginEditor::~PluginEditor()
{
    setConstrainer (nullptr);
}

void PluginEditor::updateViewMode()
{
    auto* ui = pluginProcessor.getUIState();
    viewMode = ui != nullptr ? ui->getIntValue ("view_mode", 0) : 0;
    resized();
    repaint();
}

void PluginEditor::showOverlayDialog (const juce::String& title, juce::Component* content, bool showDismissButton,
                                      bool closeOnClickOutside)
{
    FullClientDialog::show (this, title, content, showDismissButton, closeOnClickOutside, 0.25f);
}

void PluginEditor::showMessageBox (const juce::String& message, juce::ModalComponentManager::Callback* callback,
                                   const juce::String& buttonText)
{
    FullClientDialog::showMessage (this, message, callback, buttonText);
}

void PluginEditor::showQuestionBox (const juce::String& question, juce::ModalComponentManager::Callback* callback,
                                    const juce::String& confirmText)
{
    FullClientDialog::askUser (this, question, callback, confirmText);
}

void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1d2024));
}
} // namespace cmn
