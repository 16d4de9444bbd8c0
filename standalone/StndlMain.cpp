// The stand-alone application's entry point: the framework's main creates the application object and
// runs the message loop until it quits.
#include "standalone/StndlPluginApp.h"

namespace
{
/** The application as the program runs it: the process ends as soon as shutdown has written the state. */
class FuzzMarlinApplication : public cmn::StndlPluginApp
{
public:
    FuzzMarlinApplication() { endsProcessAfterShutdown = true; }
};
} // namespace

START_JUCE_APPLICATION (FuzzMarlinApplication)
