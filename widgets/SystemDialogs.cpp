/*
 * Shows warnings, questions and file or folder choosers through JUCE, and opens a folder in the
 * desktop's file browser by starting a separate process. Callers get the implementation from
 * createDefault() and see only the abstract interface. Both choosers meet in launch(), which keeps
 * the current chooser alive in a member while the user decides. The process start shares no state
 * with them: it forks twice and waits only for the first child.
 */
#include "widgets/SystemDialogs.h"

#include <sys/wait.h>
#include <unistd.h>

namespace krm
{
namespace
{
/** Starts a program with one argument, detached, without a shell: a path with quotes, dollars or back-ticks in
    it stays a path. The intermediate child exits at once, so no zombie is left behind. */
void launchDetached (const char* program, const juce::String& argument)
{
    // Both strings are made before the fork. In a program with several threads the child may call
    // only async-signal-safe functions until it runs another program, so allocating there could
    // hang on a lock that another thread held.
    const juce::String programText (program);
    const auto* arg0 = programText.toRawUTF8();
    const auto* arg1 = argument.toRawUTF8();

    const auto child = fork();
    if (child == 0)
    {
        // A session of its own detaches the started program from the host's process group and
        // terminal.
        setsid();
        if (fork() == 0)
        {
            // The list ends with a null pointer, as execvp needs. That call returns only on
            // failure, and the grandchild then falls through to _exit too.
            const char* const argv[] = {arg0, arg1, nullptr};
            execvp (arg0, const_cast<char* const*> (argv));
        }
        // _exit rather than exit: the host's exit handlers and static destructors must not run in
        // a copy of its process.
        _exit (0);
    }

    // The first child ends at once, so this wait is short. A failed fork gives -1: nothing was
    // started and there is nothing to wait for.
    if (child > 0)
        waitpid (child, nullptr, 0);
}

class DesktopDialogs : public SystemDialogs
{
public:
    void showWarning (const juce::String& title, const juce::String& message) override
    {
        juce::NativeMessageBox::showAsync (juce::MessageBoxOptions()
                                               .withIconType (juce::MessageBoxIconType::WarningIcon)
                                               .withTitle (title)
                                               .withMessage (message)
                                               .withButton ("OK"),
                                           nullptr);
    }

    void askOkCancel (const juce::String& title, const juce::String& message,
                      std::function<void (bool)> answer) override
    {
        juce::NativeMessageBox::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message, nullptr,
                                                 juce::ModalCallbackFunction::create (
                                                     [answer = std::move (answer)] (int result)
                                                     {
                                                         // JUCE reports 1 for OK and 0 for Cancel. Calling an
                                                         // empty function would throw, hence the test.
                                                         if (answer)
                                                             answer (result == 1);
                                                     }));
    }

    void chooseFile (const juce::String& title, const juce::File& start, const juce::String& pattern,
                     juce::Component* parent, std::function<void (const juce::File&)> chosen) override
    {
        launch (std::make_shared<juce::FileChooser> (title, start, pattern, false, false, parent),
                juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, std::move (chosen));
    }

    void chooseFolder (const juce::String& title, const juce::File& start,
                       std::function<void (const juce::File&)> chosen) override
    {
        launch (std::make_shared<juce::FileChooser> (title, start, juce::String(), false),
                juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                std::move (chosen));
    }

    void revealFolder (const juce::File& folder) override
    {
        if (folder.isDirectory())
            launchDetached ("xdg-open", folder.getFullPathName());
    }

private:
    void launch (std::shared_ptr<juce::FileChooser> next, int flags, std::function<void (const juce::File&)> chosen)
    {
        // launchAsync returns at once and the chooser must outlive the call, so the member holds
        // it until the next launch or the end of this object.
        chooser = std::move (next);
        chooser->launchAsync (flags,
                              [chosen = std::move (chosen)] (const juce::FileChooser& fc)
                              {
                                  if (chosen)
                                      chosen (fc.getResults().isEmpty() ? juce::File()
                                                                        : fc.getResults().getReference (0));
                              });
    }

    std::shared_ptr<juce::FileChooser> chooser;
};
} // namespace

std::unique_ptr<SystemDialogs> SystemDialogs::createDefault()
{
    return std::make_unique<DesktopDialogs>();
}
} // namespace krm
