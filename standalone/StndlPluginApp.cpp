#include "standalone/StndlPluginApp.h"

#include "core/AppAdapter.h"
#include "core/RunningStandalone.h"
#include "core/SettingsFile.h"
#include "standalone/WindowPlacement.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace cmn
{
StndlPluginApp::StndlPluginApp (StndlPluginHolder::ProcessorFactory makeProcessor)
    : processorFactory (std::move (makeProcessor))
{
    isRunningStandalone = true;
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;

    auto adapter = IAppAdapter::getInstance();

    // The user file lies beside the global settings ($XDG_CONFIG_HOME/Kestrum).
    auto options = makeAppDataOptions ({}, ".settings");
    options.applicationName = adapter->getProductTitle();
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    appProperties.setStorageParameters (options);
}

StndlPluginApp::~StndlPluginApp()
{
    // After shutdown both are gone already; otherwise the same safe order as shutdown's.
    quitSignals.reset();
    mainWindow.reset();
    holder.reset();
    appProperties.closeFiles();
}

const juce::String StndlPluginApp::getApplicationName()
{
    return IAppAdapter::getInstance()->getProductTitle();
}

const juce::String StndlPluginApp::getApplicationVersion()
{
    return IAppAdapter::getInstance()->getVersionString();
}

bool StndlPluginApp::moreThanOneInstanceAllowed()
{
    // The framework's own single-instance lock is one per machine on Linux, shared by every user and
    // every configuration folder; initialise takes a lock of its own in the configuration folder.
    return true;
}

juce::File StndlPluginApp::getInstanceLockFile()
{
    return getAppDataFolder().getChildFile (legaliseName (IAppAdapter::getInstance()->getProductTitle()) + ".lock");
}

void StndlPluginApp::initialise (const juce::String&)
{
    instanceLock = std::make_unique<StndlInstanceLock> (getInstanceLockFile());

    // An instance that was just quit may still be writing its state and closing its device: this start comes up
    // once it has gone, rather than ending as if it were still running.
    if (!instanceLock->isHeld() && instanceLock->isHolderClosing() &&
        !instanceLock->waitForClosingHolder (closingInstanceWaitMs))
        std::cerr << getApplicationName() << ": the instance that was quitting did not end within "
                  << closingInstanceWaitMs / 1000 << " s; this start ends" << std::endl;

    if (!instanceLock->isHeld())
    {
        // Another instance runs on this configuration: it stays as it is, this launch ends here.
        instanceLock.reset();
        endMessageLoop();
        return;
    }

    // A terminal's interrupt, `kill` and a desktop session that ends quit the orderly way, on the message thread:
    // the state is written and the lock released, as when the window is closed.
    quitSignals = std::make_unique<StndlQuitSignals> ([this] { systemRequestedQuit(); });

    juce::LookAndFeel::getDefaultLookAndFeel().setColour (juce::ResizableWindow::backgroundColourId,
                                                          juce::Colours::transparentBlack);

    auto* userSettings = appProperties.getUserSettings();

    holder = std::make_unique<StndlPluginHolder> (userSettings, processorFactory);
    mainWindow = std::make_unique<StndlPluginFrameWnd> (*holder);
    mainWindow->endMessageLoop = [this] { quitNow(); };

    placeMainWindow();
    mainWindow->setVisible (true);
}

void StndlPluginApp::placeMainWindow()
{
    const auto displays = getDesktopDisplayAreas();
    auto position = computeWindowPosition (holder->settings, displays, mainWindow->getWidth(), mainWindow->getHeight());
    if (!position.has_value())
        return;

    // A size kept from a larger screen is made to fit the work area, as far as the editor's limits allow.
    if (const auto* display = findDisplayForWindow (mainWindow->getBounds().withPosition (*position), displays))
    {
        const auto& area = display->userArea;
        if (mainWindow->getWidth() > area.getWidth() || mainWindow->getHeight() > area.getHeight())
        {
            mainWindow->setBoundsConstrained (
                mainWindow->getBounds().withSize (juce::jmin (mainWindow->getWidth(), area.getWidth()),
                                                  juce::jmin (mainWindow->getHeight(), area.getHeight())));
            position =
                computeWindowPosition (holder->settings, displays, mainWindow->getWidth(), mainWindow->getHeight());
        }
    }

    mainWindow->setBoundsConstrained (mainWindow->getBounds().withPosition (*position));
}

void StndlPluginApp::shutdown()
{
    mainWindow.reset();

    if (holder != nullptr)
    {
        holder->player.setProcessor (nullptr);
        holder.reset();
    }

    appProperties.saveIfNeeded();
    quitSignals.reset();

    if (endsProcessAfterShutdown)
        endProcess();

    instanceLock.reset();
}

void StndlPluginApp::endProcess()
{
    // What is left after this point is the teardown of the libraries: the framework's singletons, the X
    // connection and with it the OpenGL driver, which joins its shader-cache writer. That thread runs at the
    // lowest priority, and on a busy machine the join alone kept the process alive for seconds after its window
    // had gone, holding the instance lock that a new start needs. Nothing of it is needed once the state is
    // written and the device is closed, so the process ends here, after the last writes.
    appProperties.closeFiles();
    if (auto settings = IAppAdapter::getInstance()->settingsFile)
        settings->saveIfPending();

    std::cout.flush();
    std::cerr.flush();
    std::fflush (nullptr);
    std::_Exit (getApplicationReturnValue());
}

void StndlPluginApp::anotherInstanceStarted (const juce::String&) {}

void StndlPluginApp::systemRequestedQuit()
{
    auto* modalManager = juce::ModalComponentManager::getInstance();

    if (modalManager->getNumModalComponents() > 0)
    {
        modalManager->cancelAllModalComponents();
        juce::Timer::callAfterDelay (100,
                                     []
                                     {
                                         if (auto* app = juce::JUCEApplicationBase::getInstance())
                                             app->systemRequestedQuit();
                                     });
        return;
    }

    if (mainWindow != nullptr)
        mainWindow->closeButtonPressed();
    else
        quitNow();
}

void StndlPluginApp::quitNow()
{
    // From here a new start waits for this instance instead of taking it for a running one.
    if (instanceLock != nullptr)
        instanceLock->markClosing();

    endMessageLoop();
}
} // namespace cmn
