#pragma once

#include "standalone/StndlInstanceLock.h"
#include "standalone/StndlPluginFrameWnd.h"
#include "standalone/StndlPluginHolder.h"
#include "standalone/StndlProperties.h"
#include "standalone/StndlQuitSignals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace cmn
{
/** The stand-alone application: fixes the order of start-up and shut-down.

    Construction marks the process as stand-alone and sets up (without opening) the stand-alone
    properties file "Kestrum-FuzzMarlin.settings" in the global settings' folder. initialise opens it,
    creates the holder (processor, audio device, player), then the main window, places and shows the
    window. shutdown deletes the window, then the holder (which stores the device set-up and the
    processor's state), then saves the properties files.

    One instance per configuration folder: a second launch finds the first one's lock and ends at once, unless
    the first one is quitting; then it waits for it to end and comes up. SIGINT, SIGTERM and SIGHUP ask the
    running instance to quit like its window's close button does. Run as the program itself
    (endsProcessAfterShutdown), the process ends as soon as shutdown has written the state and closed the device.
*/
class StndlPluginApp : public juce::JUCEApplication
{
public:
    /** makeProcessor: builds the processor; empty builds the product's processor. */
    explicit StndlPluginApp (StndlPluginHolder::ProcessorFactory makeProcessor = {});
    ~StndlPluginApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    /** The file that marks a running instance for a configuration folder. */
    static juce::File getInstanceLockFile();

    /** How long a start waits for an instance that is quitting to end. */
    static constexpr int closingInstanceWaitMs = 5000;

    /** Ends the message loop; tests replace it to keep their own loop running. */
    std::function<void()> endMessageLoop = [] { juce::JUCEApplicationBase::quit(); };

    /** Set by the program's entry point: the process ends at the end of shutdown, once the state is written and the
        device closed, without the libraries' teardown. Objects made by tests leave it off. */
    bool endsProcessAfterShutdown = false;

    // Declared so that they go in the safe order: the window reaches the processor through the holder,
    // and the holder writes to the user properties file while it is destroyed.
    StndlProperties appProperties;
    std::unique_ptr<StndlPluginHolder> holder;
    std::unique_ptr<StndlPluginFrameWnd> mainWindow;

private:
    void placeMainWindow();
    void quitNow();
    [[noreturn]] void endProcess();

    StndlPluginHolder::ProcessorFactory processorFactory;
    std::unique_ptr<StndlInstanceLock> instanceLock;
    std::unique_ptr<StndlQuitSignals> quitSignals;

    JUCE_DECLARE_NON_COPYABLE (StndlPluginApp)
};
} // namespace cmn
