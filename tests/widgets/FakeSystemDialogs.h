/*
 * Lets tests drive code that opens dialogs without a desktop. Callbacks run before the call
 * returns, so answers and choices must be queued beforehand. File and folder choosers share one
 * queue and one record, in call order.
 */
#pragma once

#include "widgets/SystemDialogs.h"

#include <deque>

namespace fmtest
{
/** Stands in for the desktop's boxes and choosers: records what was shown and answers from queues (OK and
    "cancel" by default), at once, as the real ones would later. */
class FakeSystemDialogs : public krm::SystemDialogs
{
public:
    struct Shown
    {
        juce::String title, message;
    };

    void showWarning (const juce::String& title, const juce::String& message) override
    {
        warnings.push_back ({title, message});
    }

    void askOkCancel (const juce::String& title, const juce::String& message,
                      std::function<void (bool)> answer) override
    {
        questions.push_back ({title, message});
        const auto ok = answers.empty() || answers.front();
        // The answer is removed before the callback runs, so a callback that asks again gets the
        // next one.
        if (!answers.empty())
            answers.pop_front();
        answer (ok);
    }

    void chooseFile (const juce::String& title, const juce::File&, const juce::String& pattern, juce::Component*,
                     std::function<void (const juce::File&)> chosen) override
    {
        // For file choosers the message field holds the pattern; for folders it stays empty.
        choosers.push_back ({title, pattern});
        chosen (takeChoice());
    }

    void chooseFolder (const juce::String& title, const juce::File&,
                       std::function<void (const juce::File&)> chosen) override
    {
        choosers.push_back ({title, {}});
        chosen (takeChoice());
    }

    void revealFolder (const juce::File& folder) override { revealed.push_back (folder); }

    std::vector<Shown> warnings, questions, choosers;
    std::vector<juce::File> revealed;
    std::deque<bool> answers;
    std::deque<juce::File> choices;

private:
    juce::File takeChoice()
    {
        // Calling front() on an empty deque is undefined, so an empty queue returns a default
        // File, meaning cancelled.
        if (choices.empty())
            return {};
        auto f = choices.front();
        choices.pop_front();
        return f;
    }
};
} // namespace fmtest
