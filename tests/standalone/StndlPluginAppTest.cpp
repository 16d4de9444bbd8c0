/*
 * Drives the stand-alone application object through its life: construction, initialise, a quit
 * request or signal, shutdown and destruction. The app, the tests and a second start meet in two
 * files on disk, the user settings file and the instance lock file, so most checks read one of
 * these after an app has gone or compete for the lock. The hooks that would end the message loop
 * are replaced by counters, which lets a test go on after a quit and see which path it took. An
 * app that comes up without a window has neither holder nor processor to look at.
 */
#include "standalone/StndlPluginApp.h"
#include "core/SettingsFile.h"
#include "standalone/StndlTestProcessor.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>

namespace
{
using fmtest::StndlTestProcessor;

// Keeps two counters apart: appQuits rises when the application's own hook ends the loop,
// windowQuits when the window's close path does. Both hooks capture the fixture, so an app must
// not outlive its test.
class StndlPluginAppTest : public ::testing::Test
{
protected:
    void SetUp() override { userFile().deleteFile(); }
    // Runs after the test body's local apps are destroyed. That order matters, because an app that
    // still has its settings open writes them on destruction and would create the file again.
    void TearDown() override { userFile().deleteFile(); }

    static juce::File userFile() { return cmn::getAppDataFolder().getChildFile ("Kestrum-FuzzMarlin.settings"); }

    std::unique_ptr<cmn::StndlPluginApp> makeApp()
    {
        auto app = std::make_unique<cmn::StndlPluginApp> ([] { return std::make_unique<StndlTestProcessor>(); });
        app->endMessageLoop = [this] { ++appQuits; };
        return app;
    }

    // After a refused start there is no window, so the window hook and the audio device are left
    // alone and only appQuits can tell what happened.
    void initialise (cmn::StndlPluginApp& app)
    {
        app.initialise ({});
        if (app.mainWindow != nullptr)
        {
            app.mainWindow->endMessageLoop = [this] { ++windowQuits; };
            app.holder->deviceManager.closeAudioDevice();
        }
    }

    // Needs an app that came up, since it goes through the holder. The cast holds because
    // makeApp's factory creates this processor type; another type would throw std::bad_cast.
    static StndlTestProcessor& processorOf (cmn::StndlPluginApp& app)
    {
        return dynamic_cast<StndlTestProcessor&> (*app.holder->processor);
    }

    fmtest::StndlGlobalsGuard guard;
    int appQuits = 0, windowQuits = 0;
};

TEST_F (StndlPluginAppTest, StartsCentredStoresItsStateOnShutdownAndRestoresItNextTime)
{
    {
        // Cleared first, so that the check after makeApp shows the constructor itself sets the
        // flag.
        cmn::isRunningStandalone = false;
        auto app = makeApp();
        EXPECT_TRUE (cmn::isRunningStandalone);
        EXPECT_EQ (app->getApplicationName(), juce::String ("Kestrum-FuzzMarlin"));
        EXPECT_EQ (app->getApplicationVersion(), juce::String ("1.0.0"));
        EXPECT_FALSE (userFile().exists()); // nothing opened before initialise

        initialise (*app);
        ASSERT_NE (app->mainWindow, nullptr);
        EXPECT_TRUE (app->mainWindow->isVisible());
        EXPECT_EQ (app->holder->settings, app->appProperties.getUserSettings());
        EXPECT_EQ (cmn::IAppAdapter::getInstance()->deviceManager, &app->holder->deviceManager);
        EXPECT_EQ (juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                   juce::Colours::transparentBlack);

        if (const auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        {
            EXPECT_EQ (app->mainWindow->getBounds().getCentre().x, main->userArea.getCentre().x);
        }

        // The 10 bytes are the characters without the terminating null, and the Base64 text
        // expected below encodes the same 10.
        processorOf (*app).state = juce::MemoryBlock ("round trip", 10);
        app->shutdown();
        EXPECT_EQ (app->mainWindow, nullptr);
        EXPECT_EQ (app->holder, nullptr);
        EXPECT_EQ (cmn::IAppAdapter::getInstance()->deviceManager, nullptr);
    }

    ASSERT_TRUE (userFile().existsAsFile());
    juce::PropertiesFile stored (userFile(), {});
    EXPECT_EQ (stored.getValue ("filterState"), juce::Base64::toBase64 ("round trip", 10));
    EXPECT_TRUE (stored.containsKey ("audioSetup"));

    auto app = makeApp();
    initialise (*app);
    EXPECT_EQ (processorOf (*app).state, juce::MemoryBlock ("round trip", 10));
    app->shutdown();
}

TEST_F (StndlPluginAppTest, StoredPositionIsUsed)
{
    userFile().getParentDirectory().createDirectory();
    {
        // The inner scope matters: the properties file writes its changes when it is destroyed, so
        // the values are on disk before the app reads them.
        juce::PropertiesFile seed (userFile(), {});
        seed.setValue ("windowX", 40);
        seed.setValue ("windowY", 50);
    }

    auto app = makeApp();
    initialise (*app);
    ASSERT_NE (app->mainWindow, nullptr);
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (app->mainWindow->getBounds());
    ASSERT_NE (display, nullptr);
    // The stored position is expected to be held inside the display's user area at the top and
    // left. With an area starting at (0, 60), the stored (40, 50) becomes (40, 60); with one
    // starting at (0, 0) it stays as it is.
    EXPECT_EQ (app->mainWindow->getPosition(),
               juce::Point<int> (juce::jmax (40, display->userArea.getX()), juce::jmax (50, display->userArea.getY())));
    app->shutdown();
}

TEST_F (StndlPluginAppTest, DestroyedWithoutShutdownStillStoresThroughTheOpenFile)
{
    {
        auto app = makeApp();
        initialise (*app);
        // No shutdown follows: the end of the scope destroys the app, and that alone has to write
        // the state.
        processorOf (*app).state = juce::MemoryBlock ("late", 4);
    }
    juce::PropertiesFile stored (userFile(), {});
    EXPECT_EQ (stored.getValue ("filterState"), juce::Base64::toBase64 ("late", 4));
}

TEST_F (StndlPluginAppTest, ASecondInstanceOnTheSameConfigurationEndsAtOnce)
{
    // Stands in for the first instance and keeps the lock until the test ends, so the app's
    // initialise finds it taken and not marked as closing.
    cmn::StndlInstanceLock running (cmn::StndlPluginApp::getInstanceLockFile());
    ASSERT_TRUE (running.isHeld());

    auto app = makeApp();
    initialise (*app);
    EXPECT_EQ (appQuits, 1);
    EXPECT_EQ (app->mainWindow, nullptr);
    EXPECT_EQ (app->holder, nullptr);
    app->shutdown();
    EXPECT_FALSE (userFile().exists());
}

// Quit and start again at once: the new start finds the old instance still writing its state and closing its
// device. It waits for it and comes up, where it used to end as if the old one were still running.
TEST_F (StndlPluginAppTest, AStartWhileTheInstanceIsQuittingWaitsForItAndComesUp)
{
    auto quitting = std::make_unique<cmn::StndlInstanceLock> (cmn::StndlPluginApp::getInstanceLockFile());
    ASSERT_TRUE (quitting->isHeld());
    quitting->markClosing();

    std::atomic<bool> released{false};
    // initialise blocks this thread while it waits, so the lock has to be let go from another one.
    // The flag is set before the reset, so an app that got the lock afterwards must see it as
    // true.
    std::thread ending (
        [&]
        {
            juce::Thread::sleep (200);
            released = true;
            quitting.reset();
        });

    auto app = makeApp();
    initialise (*app);
    // Joined before the first ASSERT, which returns from the test on failure: destroying a thread
    // that is still joinable ends the process.
    ending.join();

    EXPECT_TRUE (released);
    EXPECT_EQ (appQuits, 0);
    ASSERT_NE (app->mainWindow, nullptr);
    EXPECT_TRUE (app->mainWindow->isVisible());
    app->shutdown();
}

TEST_F (StndlPluginAppTest, AQuitTellsAStartThatComesMeanwhileToWait)
{
    auto app = makeApp();
    // Called directly and not through the fixture's helper, so the window keeps its own
    // end-of-loop hook. Closing it then counts in appQuits, not windowQuits.
    app->initialise ({});
    ASSERT_NE (app->mainWindow, nullptr);
    app->holder->deviceManager.closeAudioDevice();

    cmn::StndlInstanceLock next (cmn::StndlPluginApp::getInstanceLockFile());
    ASSERT_FALSE (next.isHeld());
    EXPECT_FALSE (next.isHolderClosing()) << "running, not quitting";

    // The window's close button, as the quit request ends with it.
    app->systemRequestedQuit();
    EXPECT_EQ (appQuits, 1);
    EXPECT_TRUE (next.isHolderClosing());
    // The quit request only marks the lock as closing. It stays held until shutdown, so this short
    // wait has to run out.
    EXPECT_FALSE (next.waitForClosingHolder (50)) << "it has not ended yet";

    app->shutdown();
    EXPECT_TRUE (next.waitForClosingHolder (30000));
}

TEST_F (StndlPluginAppTest, QuitDismissesModalComponentsOldestFirstThenClosesTheWindowOnTheRetry)
{
    auto app = makeApp();
    initialise (*app);

    // Two dialogs in windows of their own. Each time one leaves its modal state, the framework brings the ones
    // still modal to the front: which one comes to the front tells which one left first.
    struct Dialog : juce::Component
    {
        Dialog (const char* dialogName, std::vector<juce::String>& frontLog)
            : juce::Component (dialogName)
            , fronts (frontLog)
        {
            setSize (200, 100);
            addToDesktop (0);
        }
        void broughtToFront() override { fronts.push_back (getName()); }
        std::vector<juce::String>& fronts;
    };

    std::vector<juce::String> fronts, finished;
    Dialog older ("older", fronts), newer ("newer", fronts);
    older.enterModalState (
        false, juce::ModalCallbackFunction::create ([&] (int r) { finished.push_back ("older " + juce::String (r)); }));
    newer.enterModalState (
        false, juce::ModalCallbackFunction::create ([&] (int r) { finished.push_back ("newer " + juce::String (r)); }));
    // Entering the modal states may already have brought dialogs to the front; only what happens
    // during the quit is to count.
    fronts.clear();

    app->systemRequestedQuit();
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    // Had the newer dialog left first, the older would have been brought forward and the log would
    // read "older".
    EXPECT_EQ (fronts, std::vector<juce::String> ({"newer"})); // the older left first, the newer was still there
    // The request itself only dismisses the dialogs. The window closes on a later attempt, which
    // needs the messages pumped below.
    EXPECT_EQ (windowQuits, 0);

    ASSERT_TRUE (fmtest::pumpUntil ([&] { return windowQuits > 0; }));
    // Sorted because the order in which the callbacks arrive is not what is checked here, only
    // that each dialog ended with result 0.
    std::sort (finished.begin(), finished.end());
    EXPECT_EQ (finished, std::vector<juce::String> ({"newer 0", "older 0"}));
    EXPECT_EQ (windowQuits, 1);
    EXPECT_EQ (appQuits, 0);
    EXPECT_EQ (app->holder->processor->getActiveEditor(), nullptr);
    app->shutdown();
}

// A desktop session that ends sends SIGTERM, then SIGHUP; `kill` sends SIGTERM; a terminal sends SIGINT. Each
// reaches the message thread as a quit request and goes the window's close path, so the state is written.
TEST_F (StndlPluginAppTest, TerminateHangUpAndInterruptSignalsQuitTheOrderlyWay)
{
    for (const auto signal : cmn::StndlQuitSignals::handledSignals)
    {
        {
            auto app = makeApp();
            initialise (*app);
            ASSERT_NE (app->mainWindow, nullptr);
            // The signal number serves as the state, so each round stores different bytes and a
            // value left from the round before cannot pass.
            processorOf (*app).state = juce::MemoryBlock (&signal, sizeof (signal));

            // The fixture lives through all rounds, so a count from the previous signal would end
            // the wait below at once.
            windowQuits = 0;
            // Raised only once the app is up: without its handler, the default action of these
            // signals would end the test process.
            ASSERT_EQ (::raise (signal), 0);
            ASSERT_TRUE (fmtest::pumpUntil ([&] { return windowQuits > 0; })) << "signal " << signal;
            EXPECT_EQ (app->holder->processor->getActiveEditor(), nullptr);
            app->shutdown();
        }

        juce::PropertiesFile stored (userFile(), {});
        EXPECT_EQ (stored.getValue ("filterState"), juce::Base64::toBase64 (&signal, sizeof (signal)));

        // The lock went with the instance: the next start runs.
        cmn::StndlInstanceLock next (cmn::StndlPluginApp::getInstanceLockFile());
        EXPECT_TRUE (next.isHeld());
    }
}

TEST_F (StndlPluginAppTest, QuitWithoutAWindowEndsTheLoopAtOnce)
{
    // Never initialised, so there is no window to close and the request goes straight to the
    // application's hook.
    auto app = makeApp();
    app->systemRequestedQuit();
    EXPECT_EQ (appQuits, 1);
    app->shutdown();
}
} // namespace
