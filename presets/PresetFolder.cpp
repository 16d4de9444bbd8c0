/*
 * Finds preset files on disk, decides which of them may be changed as the user's own, and reads
 * them on a worker thread. The listing identifies folders and preset files by device and inode
 * number, so that one reached by several paths counts once, and it sets leftover save files apart
 * for removeSaveLeftovers to judge. The ownership checks compare link-resolved paths with the
 * preset folder and, when getSaveFolderState calls it linked, with the save folder too.
 * BackgroundPresetReader keeps one waiting request at a time: its mutex guards the handover to the
 * worker, and a generation number drops results that a later start or cancel has overtaken.
 */
#include "presets/PresetFolder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace krm
{
namespace
{
bool isControlCharacter (juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

/** isSaveTempName on the UTF-8 bytes of a name: "." + name + "." + eight hex digits + saveTempEnding. */
bool isSaveTempName (const std::string& name)
{
    const std::string ending (saveTempEnding);
    constexpr auto digits = (size_t) saveTempDigits;
    // Wraps round when the name is too short; the length test comes first in the condition below,
    // so a wrapped value is never used as an index.
    const auto mark = name.size() - ending.size() - digits - 1; // the dot before the digits, when long enough
    // The 3 stands for the leading dot, at least one character of name and the dot before the
    // digits.
    if (name.size() < ending.size() + digits + 3 || name.front() != '.' ||
        name.compare (name.size() - ending.size(), ending.size(), ending) != 0 || name[mark] != '.')
        return false;

    return std::all_of (name.begin() + (std::ptrdiff_t) mark + 1, name.begin() + (std::ptrdiff_t) (mark + 1 + digits),
                        [] (char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}
} // namespace

// Cuts at a whole character, never inside a UTF-8 sequence: with maxBytes 4, "aéb€" counts 1, 3,
// 4, then 7 bytes, and gives "aéb". A limit of zero or less gives an empty text.
juce::String fitFileName (const juce::String& text, int maxBytes)
{
    juce::String fitted;
    fitted.preallocateBytes ((size_t) juce::jmax (0, maxBytes) + 1);

    int bytes = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        // Replaced before it is counted, since the controls from 0x80 up take two bytes in UTF-8
        // and the space takes one.
        if (isControlCharacter (c))
            c = ' ';

        bytes += (int) juce::CharPointer_UTF8::getBytesRequiredFor (c);
        if (bytes > maxBytes)
            break;
        fitted += juce::String::charToString (c);
    }
    return fitted;
}

// Picks a hidden sibling of the target, so that the rename in Preset::saveToFile stays within one
// folder. The name is only looked up here, not reserved; the O_EXCL open there fails if another
// process takes it in between.
juce::File makeSaveTempFile (const juce::File& target)
{
    auto& random = juce::Random::getSystemRandom();
    for (;;)
    {
        // The padding keeps the digit count fixed, as isSaveTempName demands: 0x1f becomes
        // "0000001f".
        const auto digits =
            juce::String::toHexString ((juce::uint32) random.nextInt()).paddedLeft ('0', saveTempDigits);
        const auto temp = target.getSiblingFile ("." + target.getFileName() + "." + digits + saveTempEnding);

        // A name that is taken, even by a link that leads nowhere, is not ours to write through.
        struct stat info;
        if (::lstat (temp.getFullPathName().toRawUTF8(), &info) != 0)
            return temp;
    }
}

bool isSaveTempName (const juce::String& fileName)
{
    return isSaveTempName (fileName.toStdString());
}

// Walks without recursion, using two stacks of folders still to visit. A root that is missing or
// is no folder gives an empty list, and folders that cannot be read are passed over. With
// saveTemps null, leftover save files are skipped without being reported.
std::vector<juce::File> listPresetFiles (const juce::File& folder, const juce::String& extension,
                                         std::vector<juce::File>* saveTemps)
{
    namespace fs = std::filesystem;
    using Id = std::pair<dev_t, ino_t>;

    const auto root = folder.getFullPathName().toStdString();
    const auto ending = extension.toStdString();

    struct stat rootInfo;
    if (::stat (root.c_str(), &rootInfo) != 0 || !S_ISDIR (rootInfo.st_mode))
        return {};

    // The folders that hold the root: a link to one of them would walk everything around it.
    std::set<Id> ancestors;
    {
        std::error_code error;
        const auto real = fs::canonical (root, error);
        // Starts above the root and ends at "/", which is its own parent: for /a/b this records /a
        // and /. The root itself is caught by `walked` instead.
        for (auto p = real; !error && p.has_parent_path() && p != p.parent_path();)
        {
            p = p.parent_path();
            struct stat info;
            if (::stat (p.c_str(), &info) == 0)
                ancestors.emplace (info.st_dev, info.st_ino);
        }
    }

    struct Found
    {
        std::string path;
        bool throughLink;
    };

    struct Pending
    {
        std::string path;
        bool throughLink;
        int depth;
    };

    std::vector<Found> found;
    // Maps a file's identity to its index in `found`, so that a better path can later replace the
    // first one in place. Hard links to one file share an identity and are listed once.
    std::map<Id, size_t> foundFiles;
    std::set<Id> walked;

    // The real folders first, the linked ones after them: a file reached both ways is listed under its path
    // inside the folder. A folder is walked once, however it is reached.
    std::vector<Pending> realFolders{{root, false, 0}}, linkedFolders;

    while (!realFolders.empty() || !linkedFolders.empty())
    {
        auto& from = realFolders.empty() ? linkedFolders : realFolders;
        // Moved out before the pop, because the loop below pushes onto these same vectors and
        // could move their elements in memory.
        const auto current = std::move (from.back());
        from.pop_back();

        struct stat info;
        // The insertion fails for a folder already walked, which is also what ends a cycle of
        // links between folders.
        if (::stat (current.path.c_str(), &info) != 0 || !walked.emplace (info.st_dev, info.st_ino).second)
            continue;

        std::vector<fs::directory_entry> entries;
        std::error_code error;
        for (fs::directory_iterator it (current.path, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment (error))
            entries.push_back (*it);
        // Directory order is up to the file system; sorting makes the listing, and the choice
        // among several paths to one file, repeatable.
        std::sort (entries.begin(), entries.end(),
                   [] (const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });

        for (const auto& entry : entries)
        {
            const auto path = entry.path().string();
            const auto type = entry.symlink_status (error).type();
            const bool isLink = type == fs::file_type::symlink;
            // Inherited downwards: a plain file inside a linked folder still counts as reached
            // through a link.
            const bool throughLink = current.throughLink || isLink;

            // What a link leads to, after every link on the way (a dangling link or a loop of links fails here).
            if (::stat (path.c_str(), &info) != 0)
                continue;

            if (S_ISDIR (info.st_mode))
            {
                // The root has depth 0, so folders at maxFolderDepth are still read but nothing
                // below them is.
                if (current.depth < maxFolderDepth && ancestors.count ({info.st_dev, info.st_ino}) == 0)
                    (throughLink ? linkedFolders : realFolders).push_back ({path, throughLink, current.depth + 1});
                continue;
            }

            // A named pipe, a device or a socket is no preset file, whatever leads to it.
            if (!S_ISREG (info.st_mode))
                continue;

            // Tested before the extension, so a half-written save is never listed as a preset,
            // whatever extension was asked for.
            if (isSaveTempName (entry.path().filename().string()))
            {
                if (saveTemps != nullptr)
                    saveTemps->emplace_back (juce::String (juce::CharPointer_UTF8 (path.c_str())));
                continue;
            }

            if (path.size() < ending.size() || path.compare (path.size() - ending.size(), ending.size(), ending) != 0)
                continue;

            // A link beside its target can sort first: if "a" links to "b" in the same folder, "a"
            // is recorded through a link, and "b" then takes over its slot. Between two paths of
            // the same kind the first one stays.
            const auto [known, isNew] = foundFiles.emplace (Id{info.st_dev, info.st_ino}, found.size());
            if (isNew)
                found.push_back ({path, throughLink});
            else if (found[known->second].throughLink && !throughLink)
                found[known->second] = {path, throughLink};
        }
    }

    std::vector<juce::File> files;
    files.reserve (found.size());
    for (const auto& f : found)
        files.emplace_back (juce::String (juce::CharPointer_UTF8 (f.path.c_str())));
    return files;
}

namespace
{
namespace fs = std::filesystem;

fs::path toPath (const juce::File& file)
{
    return fs::path (file.getFullPathName().toStdString());
}

juce::File toFile (const fs::path& path)
{
    return juce::File (juce::String (juce::CharPointer_UTF8 (path.c_str())));
}

/** Whether `inner` lies in (or is) `outer`, element by element. */
bool isWithin (const fs::path& inner, const fs::path& outer)
{
    // Whole elements are compared, so /a/bc is not within /a/b, as a plain text prefix test would
    // have it.
    const auto [inOuter, inInner] = std::mismatch (outer.begin(), outer.end(), inner.begin(), inner.end());
    juce::ignoreUnused (inInner);
    return inOuter == outer.end();
}

/** Whether `path`, with every link resolved, lies in (or is) `folder` with every link resolved. */
bool leadsInto (const fs::path& path, const juce::File& folder)
{
    // Both paths must exist for canonical to succeed; a failure on either side counts as outside.
    std::error_code pathError, folderError;
    const auto realPath = fs::canonical (path, pathError);
    const auto realFolder = fs::canonical (toPath (folder), folderError);
    if (pathError || folderError || folder.getFullPathName().isEmpty())
        return false;

    return isWithin (realPath, realFolder);
}
} // namespace

// A link is not an own file even when it leads to one, because lstat looks at the last element
// itself. Links in the folders above it are followed, and must end up inside `folder`.
bool isOwnFile (const juce::File& file, const juce::File& folder)
{
    const auto path = file.getFullPathName().toStdString();
    struct stat info;
    if (path.empty() || ::lstat (path.c_str(), &info) != 0 || !S_ISREG (info.st_mode))
        return false;

    return leadsInto (toPath (file).parent_path(), folder);
}

// An existing target must pass isOwnFile. For a new one the nearest existing folder decides: with
// only /p present, /p/new/sub/x is judged by /p.
bool canWriteOwnFile (const juce::File& target, const juce::File& folder)
{
    const auto path = target.getFullPathName().toStdString();
    struct stat info;
    if (path.empty())
        return false;
    if (::lstat (path.c_str(), &info) == 0)
        return isOwnFile (target, folder);

    // The folders that do not exist yet are made inside the nearest one that does; a dangling link counts as one
    // that does (it is in the way, and leads nowhere inside).
    auto existing = toPath (target).parent_path();
    std::error_code error;
    // symlink_status does not follow the link, so the climb stops at a dangling one; leadsInto
    // then cannot resolve it and the answer is no.
    while (existing.has_parent_path() && existing != existing.parent_path() &&
           !fs::exists (fs::symlink_status (existing, error)))
        existing = existing.parent_path();

    return leadsInto (existing, folder);
}

// Works for a path whose last parts do not exist yet: the existing front is resolved and the rest
// is only normalised. On an error the file comes back unchanged.
juce::File resolveLinks (const juce::File& file)
{
    std::error_code error;
    const auto real = fs::weakly_canonical (toPath (file), error);
    return error || file.getFullPathName().isEmpty() ? file : toFile (real);
}

// Returns the link nearest to `folder` on the way down to the file, the file itself included, or
// an empty File when there is none. `folder` itself is not examined.
juce::File findLinkBelow (const juce::File& file, const juce::File& folder)
{
    if (!file.isAChildOf (folder))
        return {};

    auto step = folder;
    for (const auto& part : juce::StringArray::fromTokens (file.getRelativePathFrom (folder), "/", {}))
    {
        if (part.isEmpty())
            continue;
        step = step.getChildFile (part);
        struct stat info;
        if (::lstat (step.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode))
            return step;
    }
    return {};
}

// errno is read straight after the failed stat, before another call can overwrite it.
bool leadsRoundInALoop (const juce::File& file)
{
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) != 0 && errno == ELOOP;
}

// Returns the paths in the order they are met, with the repeated one at the end: a to b to a gives
// a, b, a. Only the last element of each path is read as a link, so the result is empty if the
// chain ends, or runs past maxFolderDepth without repeating.
std::vector<juce::File> findLinkLoop (const juce::File& link)
{
    std::vector<fs::path> met;
    auto path = toPath (link).lexically_normal();
    for (int hop = 0; hop <= maxFolderDepth; ++hop)
    {
        met.push_back (path);

        std::error_code error;
        const auto target = fs::read_symlink (path, error);
        if (error)
            return {};

        // A relative target counts from the folder that holds the link. Normalising lets the same
        // place, written differently, compare equal.
        path = (target.is_absolute() ? target : path.parent_path() / target).lexically_normal();
        if (std::find (met.begin(), met.end(), path) != met.end())
        {
            met.push_back (path);
            std::vector<juce::File> loop;
            for (const auto& p : met)
                loop.push_back (toFile (p));
            return loop;
        }
    }
    return {};
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    return a == b || (a != juce::File() && b != juce::File() && resolveLinks (a) == resolveLinks (b));
}

// Looks at the folder itself first and only then at what it leads to. A save folder that does not
// exist yet counts as plain, since a save can still create it.
SaveFolderState getSaveFolderState (const OwnFolders& own)
{
    const auto path = own.saveFolder.getFullPathName().toStdString();
    struct stat info;
    if (path.empty() || ::lstat (path.c_str(), &info) != 0)
        return SaveFolderState::plain;
    if (!S_ISLNK (info.st_mode))
        return S_ISDIR (info.st_mode) ? SaveFolderState::plain : SaveFolderState::notAFolder;
    if (::stat (path.c_str(), &info) != 0)
        return leadsRoundInALoop (own.saveFolder) ? SaveFolderState::loops : SaveFolderState::dangling;
    if (!S_ISDIR (info.st_mode))
        return SaveFolderState::notAFolder;

    // A link to the preset folder itself changes nothing (its files are the preset folder's); one to a folder
    // around it would make everything there the user's own, packs included.
    std::error_code saveError, presetError;
    const auto realSave = fs::canonical (path, saveError);
    const auto realPresets = fs::canonical (toPath (own.presetFolder), presetError);
    // For example, with presets in /u/p, a save folder that links to /u gives holdsPresetFolder.
    // If either path cannot be resolved, the answer stays linked.
    if (!saveError && !presetError && realSave != realPresets && isWithin (realPresets, realSave))
        return SaveFolderState::holdsPresetFolder;
    return SaveFolderState::linked;
}

// A plain save folder adds no rights of its own: its files count only when they resolve into the
// preset folder.
bool isOwnFile (const juce::File& file, const OwnFolders& own)
{
    return isOwnFile (file, own.presetFolder) ||
           (getSaveFolderState (own) == SaveFolderState::linked && isOwnFile (file, own.saveFolder));
}

bool canWriteOwnFile (const juce::File& target, const OwnFolders& own)
{
    const auto state = getSaveFolderState (own);
    // Refused by the path as written, since a route through a rejected link could still resolve
    // back into the preset folder and pass the checks below.
    if (target.isAChildOf (own.saveFolder) && state != SaveFolderState::plain && state != SaveFolderState::linked)
        return false;

    return canWriteOwnFile (target, own.presetFolder) ||
           (state == SaveFolderState::linked && canWriteOwnFile (target, own.saveFolder));
}

juce::File findPackLink (const juce::File& file, const OwnFolders& own)
{
    // Searching from below a linked save folder keeps that link itself from being reported as the
    // link to a pack.
    if (file.isAChildOf (own.saveFolder) && getSaveFolderState (own) == SaveFolderState::linked)
        return findLinkBelow (file, own.saveFolder);
    return findLinkBelow (file, own.presetFolder);
}

// The age limit spares a save that may still be in progress. Name and ownership are tested again
// for each path, because the listing also reports leftovers found through links, which may lie
// outside the user's folders.
void removeSaveLeftovers (const std::vector<juce::File>& saveTemps, const OwnFolders& own,
                          juce::RelativeTime staleAfter)
{
    const auto staleBefore = juce::Time::getCurrentTime() - staleAfter;
    for (const auto& temp : saveTemps)
        if (isSaveTempName (temp.getFileName()) && temp.getLastModificationTime() < staleBefore &&
            isOwnFile (temp, own))
            temp.deleteFile();
}

std::vector<Preset> readPresetFiles (const std::vector<juce::File>& files,
                                     const std::function<Preset (const juce::File&)>& read,
                                     const std::atomic<bool>* stop)
{
    std::vector<Preset> presets;
    presets.reserve (files.size());
    for (const auto& file : files)
    {
        // Checked between files, so a stop waits for the current read to end and the list comes
        // back partial; BackgroundPresetReader::run drops the result once its flag is set.
        if (stop != nullptr && stop->load())
            break;
        presets.push_back (read (file));
    }
    return presets;
}

//==============================================================================
BackgroundPresetReader::BackgroundPresetReader() = default;

BackgroundPresetReader::~BackgroundPresetReader()
{
    shutdown();
}

void BackgroundPresetReader::shutdown()
{
    // The lock is released before the join below, because the worker needs the same mutex to see
    // `quit` and end.
    delivery.stop();
    {
        const std::lock_guard<std::mutex> lock (mutex);
        quit = true;
        if (stopCurrent != nullptr)
            *stopCurrent = true;
        pending.reset();
    }
    if (worker.joinable())
        worker.join();
}

// Replaces whatever is waiting and asks the current read to stop, so of several quick calls only
// the last delivers. `deliver` is set outside the mutex, so this must not run at the same time as
// a delivery.
void BackgroundPresetReader::start (Read read, Deliver deliverTo)
{
    deliver = std::move (deliverTo);
    busy = true;

    auto request = std::make_unique<Request>();
    request->read = std::move (read);
    request->stop = std::make_shared<std::atomic<bool>> (false);
    request->generation = ++generation;

    bool newThread = false;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (quit)
            return;
        if (stopCurrent != nullptr)
            *stopCurrent = true;
        pending = std::move (request);
        // Decided under the same lock in which run() clears `running`: either the live worker will
        // see the new request or a new thread is started, and no request is stranded.
        newThread = !std::exchange (running, true);
    }

    // A thread that found nothing more to read has ended, or is about to.
    if (newThread)
    {
        // An ended thread stays joinable, and assigning over a joinable std::thread terminates the
        // program. The wait is short, as that worker has already cleared `running`.
        if (worker.joinable())
            worker.join();
        worker = std::thread ([this] { run(); });
    }
}

void BackgroundPresetReader::cancel()
{
    // Overtakes a result that is already queued for delivery, which the stop flag can no longer
    // reach.
    ++generation;
    busy = false;
    const std::lock_guard<std::mutex> lock (mutex);
    if (stopCurrent != nullptr)
        *stopCurrent = true;
    pending.reset();
}

void BackgroundPresetReader::run()
{
    for (;;)
    {
        std::unique_ptr<Request> request;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (quit || pending == nullptr)
            {
                running = false;
                return;
            }
            request = std::move (pending);
            stopCurrent = request->stop;
        }

        // Read without the lock, so start, cancel and shutdown can get in and set the stop flag
        // meanwhile.
        auto presets = std::make_shared<std::vector<Preset>> (request->read (*request->stop));

        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopCurrent.reset();
            // Back to the top, where a waiting request is taken up or the thread ends.
            if (quit || *request->stop)
                continue;
        }

        // A newer request, or a cancel, made since changes the generation: this result is dropped then.
        delivery.enqueue (
            [this, presets, expected = request->generation]
            {
                // If request 3 finished and start has since made the generation 4, result 3 ends
                // here and `busy` stays set for request 4.
                if (expected != generation)
                    return;
                // Cleared before the call, so that the receiver already finds the reader idle.
                busy = false;
                if (deliver)
                    deliver (std::move (*presets));
            });
    }
}
} // namespace krm
