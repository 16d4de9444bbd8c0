/*
 * Builds the dialogs behind the editor's main menu and lays them over it with one shared set of
 * options. The update check keeps a single checker, whose result comes back through the listener
 * method and is shown over the same editor.
 */
#include "dialogs/MainMenuDialogs.h"

#include "core/AppAdapter.h"
#include "dialogs/AboutPanel.h"
#include "dialogs/SettingsDialog.h"
#include "widgets/FullClientDialog.h"

namespace cmn
{
namespace
{
// How the main menu's dialogs sit over the editor.
const FullClientDialog::Options menuDialogOptions{0.5f, true, true};
} // namespace

SettingsDialog* showSettingsDialog (juce::AudioProcessorEditor& editor)
{
    auto* dialog = new SettingsDialog (editor.processor);
    FullClientDialog::show (&editor, IAppAdapter::getInstance()->getProductTitle(), dialog, menuDialogOptions);
    return dialog;
}

AboutPanel* showAboutPanel (juce::Component& editor)
{
    auto* panel = new AboutPanel();
    FullClientDialog::show (&editor, "About", panel, menuDialogOptions);
    return panel;
}

//==============================================================================
EditorUpdateCheck::EditorUpdateCheck (juce::Component& e)
    : probeUrls (IAppAdapter::getInstance()->getConnectivityProbeUrls())
    , editor (e)
{
    auto adapter = IAppAdapter::getInstance();
    queryUrl = PluginLatestVersionChecker::makeQueryUrl (adapter->getUpdateHost(), adapter->getProductTitle());
}

EditorUpdateCheck::~EditorUpdateCheck()
{
    // Stops the worker and the evaluation timer before this listener goes.
    checker.reset();
}

UpdateCheckStart EditorUpdateCheck::checkForLatestUpdate()
{
    // Later checks reuse this object, so changing queryUrl after the first check has no effect.
    if (checker == nullptr)
        checker = std::make_unique<PluginLatestVersionChecker> (queryUrl);

    // The cmn:: is needed: the member of the same name hides the free function here. Passing *this
    // as the listener works only inside the class, because that base is private.
    return cmn::checkForLatestUpdate (*checker, *this, editor, probeUrls);
}

void EditorUpdateCheck::latestVersionCheckFinished (PluginLatestVersionChecker& finishedChecker)
{
    showLatestVersionCheckResult (finishedChecker, editor);
}
} // namespace cmn
