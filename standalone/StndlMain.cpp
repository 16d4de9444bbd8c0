// The stand-alone application's entry point: the framework's main creates the application object and
// runs the message loop until it quits.
#include "standalone/StndlPluginApp.h"

START_JUCE_APPLICATION (cmn::StndlPluginApp)
