#include <gtest/gtest.h>

#include "support/JuceTestEnvironment.h"

int main (int argc, char** argv)
{
    // JUCE sets up the X11 side as for an application only when an application factory is known: Xlib's
    // thread support (the OpenGL render thread needs it) and its own X error handlers. Without them a
    // window on a fresh Xvfb ends the process: the server lacks atoms that JUCE sets on new windows, and
    // Xlib's default handler exits on the error. The factory itself is never called.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new fmtest::JuceTestEnvironment());
    return RUN_ALL_TESTS();
}
