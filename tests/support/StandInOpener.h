#pragma once

#include "dialogs/UrlLauncher.h"

#include <juce_core/juce_core.h>

#include <set>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fmtest
{
/** The processes this one started that have not been reaped, with whether each still runs. A program started
    through juce::ChildProcess is among them from the moment it was started until the next launch reaps it. */
inline std::vector<std::pair<int, bool>> childProcesses()
{
    std::vector<std::pair<int, bool>> children;
    for (const auto& entry :
         juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto id = entry.getFile().getFileName().getIntValue();
        if (id <= 0)
            continue;
        // "id (name) state parent ...": the name may hold blanks and parentheses, so read on after the last ')'.
        const auto fields = juce::StringArray::fromTokens (
            entry.getFile().getChildFile ("stat").loadFileAsString().fromLastOccurrenceOf (")", false, false).trim(),
            " ", "");
        if (fields.size() > 1 && fields[1].getIntValue() == (int) getpid())
            children.emplace_back (id, fields[0] != "Z" && fields[0] != "X");
    }
    return children;
}

/** Stands in for the desktop's browser opener while it lives: each address it is given is written as a line to a
    record. The openers it started run in their own time; allEnded tells when every one started since it began is
    through, so that the record is complete. */
struct StandInOpener
{
    juce::File work =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("fm-opener", "", false);
    juce::File record = work.getChildFile ("opened.txt");
    std::set<int> earlier;

    StandInOpener()
    {
        for (const auto& child : childProcesses())
            earlier.insert (child.first);
        work.createDirectory();
        const auto program = work.getChildFile ("opener.sh");
        program.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record.getFullPathName() + "'\n", false,
                                 false, "\n");
        program.setExecutePermission (true);
        cmn::setBrowserLauncher (program.getFullPathName());
    }

    ~StandInOpener()
    {
        cmn::setBrowserLauncher ({});
        work.deleteRecursively();
    }

    bool allEnded() const
    {
        for (const auto& child : childProcesses())
            if (child.second && earlier.count (child.first) == 0)
                return false;
        return true;
    }

    /** The addresses recorded so far, one a line. */
    juce::String opened() const { return record.loadFileAsString(); }
};
} // namespace fmtest
