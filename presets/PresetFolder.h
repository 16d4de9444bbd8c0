#pragma once

#include "core/DeferredAction.h"
#include "core/RegularFile.h"
#include "presets/Preset.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace krm
{
/** How deep below the folder the walk goes, in folders (real or linked). */
inline constexpr int maxFolderDepth = 64;

//==============================================================================
// File names. A preset's file is named after what a player typed, so the name is made to fit: the file systems
// here take names of up to 255 bytes (not characters: a Cyrillic letter is two, a CJK character three, an emoji
// four), and a control character in a file name breaks every listing that shows it.

/** The longest file name, in UTF-8 bytes, that a file system here takes. */
inline constexpr int maxFileNameBytes = 255;

/** `text` with each control character (U+0000 to U+001F, U+007F to U+009F) turned into a space, then cut to at most
    `maxBytes` bytes of UTF-8 on a character boundary. */
juce::String fitFileName (const juce::String& text, int maxBytes);

//==============================================================================
// A preset file is written under a temporary name beside its target and renamed over it once it is whole. That name
// is one no preset file has and no listing takes: "." + the target's name + "." + eight hex digits + ".saving".
// What an interrupted save left behind is known by its name alone; a file a player made (a copy named "Lead_temp2",
// say) is never taken for one.

inline constexpr const char* saveTempEnding = ".saving";
inline constexpr int saveTempDigits = 8;

/** How many bytes a save's temporary name adds to its target's name: a target name may be this much shorter than
    maxFileNameBytes at most. */
inline constexpr int saveTempExtraBytes =
    1 + 1 + saveTempDigits + (int) std::char_traits<char>::length (saveTempEnding);

/** A temporary name for a save to `target` that nothing has yet. */
juce::File makeSaveTempFile (const juce::File& target);

/** Whether `fileName` (a name, no folder) is a save's temporary name. */
bool isSaveTempName (const juce::String& fileName);

/** Every regular file below `folder` (recursively) whose name ends in `extension` (all files when empty), each
    file once. Symbolic links to files and folders are followed (a preset pack is often linked into the folder),
    with guards: a folder is walked once however many ways lead to it, a link to a folder that holds `folder`
    itself is not followed, and the walk stops maxFolderDepth folders down, so it cannot loop; named pipes,
    devices and sockets are no files here, whatever leads to them; a file reached by two links or hard links
    counts once, under a path without a link when it has one. Unreadable sub-folders are left out.

    A save's temporary file (isSaveTempName) is never listed, whatever the extension; when `saveTemps` is given, the
    ones found on the walk are put there instead (each as found, links included). */
std::vector<juce::File> listPresetFiles (const juce::File& folder, const juce::String& extension,
                                         std::vector<juce::File>* saveTemps = nullptr);

//==============================================================================
// What is the user's own. A preset folder may hold links to folders and files elsewhere (a preset pack shared
// between machines or products). What such a link leads to belongs to whoever made it: it is listed and loaded,
// but never written, renamed or deleted on the user's behalf. These decide by the real paths, every link resolved.

/** Whether `file` is the user's own file inside `folder`: a regular file that is no link, in a folder that lies
    inside `folder` once every link on the way is resolved. */
bool isOwnFile (const juce::File& file, const juce::File& folder);

/** Whether a file may be written at `target` for the user: nothing is there, or an own file is; and the nearest
    existing folder on its path lies inside `folder` once links are resolved, so that neither the file nor a
    folder made for it ends up in a linked pack. */
bool canWriteOwnFile (const juce::File& target, const juce::File& folder);

/** Where a path leads once every link on it is resolved. Of a path that leads nowhere (yet), the part that exists is
    resolved and the rest kept as named; the path itself when even that fails. */
juce::File resolveLinks (const juce::File& file);

/** The outermost link on the way from `folder` down to `file` by name (a linked folder, or the file itself when it
    is a link), or an empty file when there is none. */
juce::File findLinkBelow (const juce::File& file, const juce::File& folder);

/** Whether following the links on `file`'s path goes round in a loop (the system gives up on it). */
bool leadsRoundInALoop (const juce::File& file);

/** The links met when `link` is followed one link at a time, when they go round in a loop: `link`, what it names, what
    that names, and so on, ending with the first path met a second time (`link` itself for a link to itself). Empty
    when following it ends somewhere (in a file, a folder or nothing), or when the loop lies in a folder on the way
    rather than in the links themselves. */
std::vector<juce::File> findLinkLoop (const juce::File& link);

/** Whether two paths lead to one place once every link on them is resolved, whether or not a file is there yet
    (a folder linked to another of the same folder makes two names for one file: writing one and deleting the other
    would lose it). */
bool isSameFile (const juce::File& a, const juce::File& b);

//==============================================================================
/** Where the user's own files lie: a preset folder, and in it the folder the user's presets are saved to. The save
    folder is the user's own wherever it leads (a player may link it to a folder that is synced between machines);
    every other link, in either folder (a linked category folder, a linked file), leads to a pack as above. */
struct OwnFolders
{
    juce::File presetFolder;
    /** A child of presetFolder by name, or empty when saves go wherever their path says. */
    juce::File saveFolder;
};

/** What the save folder is on disk. Only a folder can take presets; the other states refuse every save below it. */
enum class SaveFolderState
{
    plain,            // a folder that is no link, or nothing yet (the first save makes it)
    linked,           // a link to a folder: the user's own wherever that is, as a plain folder is
    dangling,         // a link that leads nowhere
    loops,            // a link that leads round in a loop of links (to itself, or through others back to one)
    notAFolder,       // a file, or a link to something that is no folder
    holdsPresetFolder // a link to a folder that holds the preset folder: what is saved there is outside the preset
                      // folder, where no read of it looks (a read never climbs back up)
};

SaveFolderState getSaveFolderState (const OwnFolders& own);

/** isOwnFile for the preset folder, or for the save folder while it is a link to a folder (SaveFolderState::linked). */
bool isOwnFile (const juce::File& file, const OwnFolders& own);

/** canWriteOwnFile for the preset folder, or for the save folder when that is a link to a folder; never below a save
    folder that cannot take presets (dangling, no folder, or holding the preset folder). */
bool canWriteOwnFile (const juce::File& target, const OwnFolders& own);

/** The outermost link on the way from the preset folder down to `file` that leads to a pack: findLinkBelow, where
    the save folder's own link does not count while it leads to a folder (SaveFolderState::linked). */
juce::File findPackLink (const juce::File& file, const OwnFolders& own);

//==============================================================================
/** Deletes the temporary files that saves left behind (as listPresetFiles gives them): each one whose last change is
    older than `staleAfter` (a younger one may be another instance's save under way) and that is an own file
    (isOwnFile with `own`: one in a linked pack is not ours to delete). Any thread. */
void removeSaveLeftovers (const std::vector<juce::File>& saveTemps, const OwnFolders& own,
                          juce::RelativeTime staleAfter = juce::RelativeTime::minutes (10));

/** Runs `read` for every file, one after the other, and returns the presets it gives, in the files' order; when
    `stop` turns true it returns early with what it has (the caller drops it).

    One thread reads: the framework's XML parser takes every attribute name from one pool under one lock, so
    parsers on several threads spend their time waiting for each other (a 10,000-preset folder took four times
    as long on four threads of a busy machine as on one). */
std::vector<Preset> readPresetFiles (const std::vector<juce::File>& files,
                                     const std::function<Preset (const juce::File&)>& read,
                                     const std::atomic<bool>* stop = nullptr);

//==============================================================================
/** Reads preset folders on a thread of its own and hands each result to the message thread.

    A read is a function that touches nothing but what it holds (it may outlive whatever asked for it until the
    next request or shutdown() stops it). One read runs at a time: a new request stops the one under way and
    drops its result, and so does cancel(). The result of the last request is delivered on the message thread,
    through a DeferredAction of this object. The thread lives only while there is something to read.
*/
class BackgroundPresetReader
{
public:
    using Read = std::function<std::vector<Preset> (const std::atomic<bool>& stop)>;
    using Deliver = std::function<void (std::vector<Preset>)>;

    BackgroundPresetReader();
    ~BackgroundPresetReader();

    /** Message thread: reads with `read` on the worker and gives the presets to `deliver` on the message thread. */
    void start (Read read, Deliver deliver);

    /** Message thread: stops the read under way; nothing is delivered for it. */
    void cancel();

    /** Message thread: whether a request has not been delivered yet. */
    bool isBusy() const noexcept { return busy; }

    /** From here on nothing is read or delivered: stops the read under way and waits for the thread (as long as the
        file being read takes). Owners whose deliveries refer to them call it first in their destructor. */
    void shutdown();

    BackgroundPresetReader (const BackgroundPresetReader&) = delete;
    BackgroundPresetReader& operator= (const BackgroundPresetReader&) = delete;

private:
    void run();

    struct Request
    {
        Read read;
        std::shared_ptr<std::atomic<bool>> stop;
        int generation = 0;
    };

    std::mutex mutex;
    std::unique_ptr<Request> pending;               // under the mutex: the next read for the worker
    std::shared_ptr<std::atomic<bool>> stopCurrent; // under the mutex: the read under way
    bool quit = false, running = false;             // under the mutex

    // Message thread only.
    Deliver deliver;
    int generation = 0;
    bool busy = false;

    DeferredAction delivery{8};
    std::thread worker; // last: made once the rest is whole, joined by shutdown()
};
} // namespace krm
