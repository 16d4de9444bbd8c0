#include "presets/PresetFolder.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace krm
{
std::vector<juce::File> listPresetFiles (const juce::File& folder, const juce::String& extension)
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
    std::map<Id, size_t> foundFiles;
    std::set<Id> walked;

    // The real folders first, the linked ones after them: a file reached both ways is listed under its path
    // inside the folder. A folder is walked once, however it is reached.
    std::vector<Pending> realFolders{{root, false, 0}}, linkedFolders;

    while (!realFolders.empty() || !linkedFolders.empty())
    {
        auto& from = realFolders.empty() ? linkedFolders : realFolders;
        const auto current = std::move (from.back());
        from.pop_back();

        struct stat info;
        if (::stat (current.path.c_str(), &info) != 0 || !walked.emplace (info.st_dev, info.st_ino).second)
            continue;

        std::vector<fs::directory_entry> entries;
        std::error_code error;
        for (fs::directory_iterator it (current.path, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment (error))
            entries.push_back (*it);
        std::sort (entries.begin(), entries.end(),
                   [] (const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });

        for (const auto& entry : entries)
        {
            const auto path = entry.path().string();
            const auto type = entry.symlink_status (error).type();
            const bool isLink = type == fs::file_type::symlink;
            const bool throughLink = current.throughLink || isLink;

            // What a link leads to, after every link on the way (a dangling link or a loop of links fails here).
            if (::stat (path.c_str(), &info) != 0)
                continue;

            if (S_ISDIR (info.st_mode))
            {
                if (current.depth < maxFolderDepth && ancestors.count ({info.st_dev, info.st_ino}) == 0)
                    (throughLink ? linkedFolders : realFolders).push_back ({path, throughLink, current.depth + 1});
                continue;
            }

            // A named pipe, a device or a socket is no preset file, whatever leads to it.
            if (!S_ISREG (info.st_mode) || path.size() < ending.size() ||
                path.compare (path.size() - ending.size(), ending.size(), ending) != 0)
                continue;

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
    const auto [inOuter, inInner] = std::mismatch (outer.begin(), outer.end(), inner.begin(), inner.end());
    juce::ignoreUnused (inInner);
    return inOuter == outer.end();
}

/** Whether `path`, with every link resolved, lies in (or is) `folder` with every link resolved. */
bool leadsInto (const fs::path& path, const juce::File& folder)
{
    std::error_code pathError, folderError;
    const auto realPath = fs::canonical (path, pathError);
    const auto realFolder = fs::canonical (toPath (folder), folderError);
    if (pathError || folderError || folder.getFullPathName().isEmpty())
        return false;

    return isWithin (realPath, realFolder);
}
} // namespace

bool isOwnFile (const juce::File& file, const juce::File& folder)
{
    const auto path = file.getFullPathName().toStdString();
    struct stat info;
    if (path.empty() || ::lstat (path.c_str(), &info) != 0 || !S_ISREG (info.st_mode))
        return false;

    return leadsInto (toPath (file).parent_path(), folder);
}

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
    while (existing.has_parent_path() && existing != existing.parent_path() &&
           !fs::exists (fs::symlink_status (existing, error)))
        existing = existing.parent_path();

    return leadsInto (existing, folder);
}

juce::File resolveLinks (const juce::File& file)
{
    std::error_code error;
    const auto real = fs::weakly_canonical (toPath (file), error);
    return error || file.getFullPathName().isEmpty() ? file : toFile (real);
}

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

bool isSameFile (const juce::File& a, const juce::File& b)
{
    return a == b || (a != juce::File() && b != juce::File() && resolveLinks (a) == resolveLinks (b));
}

SaveFolderState getSaveFolderState (const OwnFolders& own)
{
    const auto path = own.saveFolder.getFullPathName().toStdString();
    struct stat info;
    if (path.empty() || ::lstat (path.c_str(), &info) != 0)
        return SaveFolderState::plain;
    if (!S_ISLNK (info.st_mode))
        return S_ISDIR (info.st_mode) ? SaveFolderState::plain : SaveFolderState::notAFolder;
    if (::stat (path.c_str(), &info) != 0)
        return SaveFolderState::dangling;
    if (!S_ISDIR (info.st_mode))
        return SaveFolderState::notAFolder;

    // A link to the preset folder itself changes nothing (its files are the preset folder's); one to a folder
    // around it would make everything there the user's own, packs included.
    std::error_code saveError, presetError;
    const auto realSave = fs::canonical (path, saveError);
    const auto realPresets = fs::canonical (toPath (own.presetFolder), presetError);
    if (!saveError && !presetError && realSave != realPresets && isWithin (realPresets, realSave))
        return SaveFolderState::holdsPresetFolder;
    return SaveFolderState::linked;
}

bool isOwnFile (const juce::File& file, const OwnFolders& own)
{
    return isOwnFile (file, own.presetFolder) ||
           (getSaveFolderState (own) == SaveFolderState::linked && isOwnFile (file, own.saveFolder));
}

bool canWriteOwnFile (const juce::File& target, const OwnFolders& own)
{
    const auto state = getSaveFolderState (own);
    if (target.isAChildOf (own.saveFolder) && state != SaveFolderState::plain && state != SaveFolderState::linked)
        return false;

    return canWriteOwnFile (target, own.presetFolder) ||
           (state == SaveFolderState::linked && canWriteOwnFile (target, own.saveFolder));
}

juce::File findPackLink (const juce::File& file, const OwnFolders& own)
{
    if (file.isAChildOf (own.saveFolder) && getSaveFolderState (own) == SaveFolderState::linked)
        return findLinkBelow (file, own.saveFolder);
    return findLinkBelow (file, own.presetFolder);
}

void dropSaveLeftovers (std::vector<Preset>& presets, const OwnFolders& own, juce::RelativeTime staleAfter)
{
    std::map<juce::String, juce::String> uids; // file path -> uid
    for (const auto& p : presets)
        if (p.hasState())
            uids.emplace (p.file.getFullPathName(), p.uid);

    const auto isLeftover = [&uids] (const Preset& p)
    {
        const auto name = p.file.getFileNameWithoutExtension();
        const auto mark = name.lastIndexOf ("_temp");
        const auto suffix = name.substring (mark + 5);
        if (mark <= 0 || suffix.isEmpty() || !suffix.containsOnly ("0123456789abcdef_()"))
            return false;

        const auto target = p.file.getSiblingFile (name.substring (0, mark) + p.file.getFileExtension());
        const auto listed = uids.find (target.getFullPathName());
        return listed != uids.end() && listed->second == p.uid;
    };

    const auto staleBefore = juce::Time::getCurrentTime() - staleAfter;
    presets.erase (std::remove_if (presets.begin(), presets.end(),
                                   [&] (const Preset& p)
                                   {
                                       if (!p.hasState() || !isLeftover (p))
                                           return false;

                                       if (p.file.getLastModificationTime() < staleBefore && isOwnFile (p.file, own))
                                           p.file.deleteFile();
                                       return true;
                                   }),
                   presets.end());
}

std::vector<Preset> readPresetFiles (const std::vector<juce::File>& files,
                                     const std::function<Preset (const juce::File&)>& read,
                                     const std::atomic<bool>* stop)
{
    std::vector<Preset> presets;
    presets.reserve (files.size());
    for (const auto& file : files)
    {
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
        newThread = !std::exchange (running, true);
    }

    // A thread that found nothing more to read has ended, or is about to.
    if (newThread)
    {
        if (worker.joinable())
            worker.join();
        worker = std::thread ([this] { run(); });
    }
}

void BackgroundPresetReader::cancel()
{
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

        auto presets = std::make_shared<std::vector<Preset>> (request->read (*request->stop));

        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopCurrent.reset();
            if (quit || *request->stop)
                continue;
        }

        // A newer request, or a cancel, made since changes the generation: this result is dropped then.
        delivery.enqueue (
            [this, presets, expected = request->generation]
            {
                if (expected != generation)
                    return;
                busy = false;
                if (deliver)
                    deliver (std::move (*presets));
            });
    }
}
} // namespace krm
