#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace krm
{
/** The desktop's own boxes and choosers as the preset bar uses them: message and question boxes, file and
    folder choosers and the system file browser. Tests stand in for them.

    Every answer arrives later on the message thread (never inside the call); whoever asks must check that it
    still exists when it does.
*/
class SystemDialogs
{
public:
    virtual ~SystemDialogs() = default;

    /** A warning box with one OK button. */
    virtual void showWarning (const juce::String& title, const juce::String& message) = 0;

    /** An OK/Cancel question; the answer is true for OK. */
    virtual void askOkCancel (const juce::String& title, const juce::String& message,
                              std::function<void (bool)> answer) = 0;

    /** One existing file matching the pattern; `chosen` gets an empty file when the user cancels. */
    virtual void chooseFile (const juce::String& title, const juce::File& start, const juce::String& pattern,
                             juce::Component* parent, std::function<void (const juce::File&)> chosen) = 0;

    /** One folder; `chosen` gets an empty file when the user cancels. */
    virtual void chooseFolder (const juce::String& title, const juce::File& start,
                               std::function<void (const juce::File&)> chosen) = 0;

    /** Shows an existing folder in the system file browser. */
    virtual void revealFolder (const juce::File& folder) = 0;

    /** JUCE's own choosers (one open at a time: a new one replaces the last) and alert windows; the folder is
        handed to xdg-open as a single argument, never through a shell. */
    static std::unique_ptr<SystemDialogs> createDefault();
};
} // namespace krm
