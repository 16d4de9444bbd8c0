#include "editor/PluginEditor.h"

#include "look/Fonts.h"
#include "look/KrLook.h"
#include "plugin/PluginProcessor.h"
#include "theme/ThemeColours.h"
#include "widgets/FullClientDialog.h"

namespace cmn
{
namespace
{
const juce::Identifier themeNameSetting ("theme_name");

juce::String firstActiveTheme()
{
    return themeNames.isEmpty() ? juce::String() : themeNames[0];
}
} // namespace

PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p)
    , sharedLook (KrLook::createSharedInstance())
    , pluginProcessor (p)
    , settingsFile (SettingsFile::getInstance())
{
    juce::LookAndFeel::setDefaultLookAndFeel (sharedLook.get());

    // The look draws the tooltip with a transparent margin for its shadow.
    if (dynamic_cast<KrLook*> (&tooltipWindow.getLookAndFeel()) != nullptr)
        tooltipWindow.setOpaque (false);

    constrainer.setMinimumSize (minimumWidth, minimumHeight);
    setConstrainer (&constrainer);
    setResizable (true, false);

    applyStoredTheme();
    settingsFile->addListener (this);

    renderManager->openGLContext.setComponentPaintingEnabled (true);
    renderManager->enableContinuousRepainting();
}

PluginEditor::~PluginEditor()
{
    // A host may close the editor while a message, question or settings overlay is open.
    FullClientDialog::closeAll (*this);
    renderManager->detach();
    settingsFile->removeListener (this);
    setConstrainer (nullptr);
}

void PluginEditor::applyStoredTheme()
{
    auto name = settingsFile->getValue (themeNameSetting).toString();

    if (!settingsFile->getThemeColoursTree (name).isValid())
    {
        name = firstActiveTheme();
        settingsFile->setValue (themeNameSetting, name);
        settingsFile->save();
    }

    setTheme (name, true);
}

void PluginEditor::setTheme (juce::String& themeName, bool force)
{
    const auto current = settingsFile->getThemeColoursTree (currentThemeName);
    auto requested = settingsFile->getThemeColoursTree (themeName);

    if (!requested.isValid())
    {
        themeName = firstActiveTheme();
        requested = settingsFile->getThemeColoursTree (themeName);
    }

    if (!force && current.isValid() && (current == requested || current.isEquivalentTo (requested)))
        return;

    sharedLook->applyTheme (requested);
    Fonts::setDefaultFont (settingsFile->getValue ("default_font").toString());
    sendLookAndFeelChange();
}

void PluginEditor::settingChanged (const juce::Identifier& name, const juce::var& value)
{
    if (name == themeNameSetting)
    {
        auto themeName = value.toString();
        setTheme (themeName, false);
    }
}

void PluginEditor::parentHierarchyChanged()
{
    updateRenderManagerAttachment();
}

void PluginEditor::updateRenderManagerAttachment()
{
    // A window that is on the desktop but not shown yet counts: the context then waits for it to show. (The
    // stand-alone window gets its editor before it is made visible, and showing tells the editor nothing.)
    if (!isShowing() && getPeer() == nullptr)
    {
        renderManager->detach();
        return;
    }

    auto* target = static_cast<juce::Component*> (this);
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        target = getTopLevelComponent();

    if (renderManager->isAttached() && renderManager->getTarget() != target)
        renderManager->detach();

    if (!renderManager->isAttached())
        renderManager->attach (*target);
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
