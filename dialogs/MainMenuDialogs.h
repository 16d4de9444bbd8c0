#pragma once

#include "dialogs/UpdateCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
class AboutPanel;
class SettingsDialog;

/** What the editor's main menu opens. The editor calls these from its menu jobs, which already hold it by a
    weak reference; everything here runs on the message thread and shows its dialog as an overlay inside the
    editor (dimmed at 0.5, with a dismiss button, closing on a click outside).
*/

/** "Settings...": the settings dialog for the editor's processor, titled with the product title. The overlay
    owns the dialog; the pointer is for callers that look at it right away. */
SettingsDialog* showSettingsDialog (juce::AudioProcessorEditor& editor);

/** "About...": the about panel, titled "About". The overlay owns the panel. */
AboutPanel* showAboutPanel (juce::Component& editor);

/** "Check for latest update...", for the editor that owns this object: the checker is made on the first check
    (for the product adapter's update host), the connectivity probe runs first (the product adapter's probe
    addresses), and what the check found is shown over the editor: the new-version window, the up-to-date box,
    or the "could not check" box.

    Owned by the editor, so it goes with it: the checker's thread is stopped and a check still running then
    tells nobody. Message thread only.
*/
class EditorUpdateCheck : private PluginLatestVersionChecker::Listener
{
public:
    explicit EditorUpdateCheck (juce::Component& editor);
    ~EditorUpdateCheck() override;

    /** The menu item's action: probe, then start a check unless one is running. */
    UpdateCheckStart checkForLatestUpdate();

    /** The checker, once the first check made it. */
    PluginLatestVersionChecker* getChecker() const noexcept { return checker.get(); }

    /** The probe addresses; the product adapter's at construction. */
    juce::StringArray probeUrls;
    /** The query address of the checker made on the first check; the product's at construction. */
    juce::String queryUrl;

private:
    void latestVersionCheckFinished (PluginLatestVersionChecker& finishedChecker) override;

    juce::Component& editor;
    std::unique_ptr<PluginLatestVersionChecker> checker;

    JUCE_DECLARE_NON_COPYABLE (EditorUpdateCheck)
};
} // namespace cmn
