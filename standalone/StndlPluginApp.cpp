#include "standalone/StndlPluginApp.h"

#include "core/AppAdapter.h"
#include "core/RunningStandalone.h"
#include "core/SettingsFile.h"
#include "standalone/WindowPlacement.h"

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
    instanceLock.reset();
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
        endMessageLoop();
}
} // namespace cmn
