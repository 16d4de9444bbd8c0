#include "presets/PresetFolder.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <thread>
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

void dropSaveLeftovers (std::vector<Preset>& presets, juce::RelativeTime staleAfter)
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

                                       if (p.file.getLastModificationTime() < staleBefore)
                                           p.file.deleteFile();
                                       return true;
                                   }),
                   presets.end());
}

std::vector<Preset> readPresetFiles (const std::vector<juce::File>& files,
                                     const std::function<Preset (const juce::File&)>& read)
{
    std::vector<Preset> presets (files.size());

    // A handful of files is not worth a thread; thousands take a few workers at most.
    constexpr size_t filesPerThread = 256;
    const auto hardware = (size_t) juce::jmax (1u, std::thread::hardware_concurrency());
    const auto numThreads = juce::jlimit ((size_t) 1, (size_t) 4, juce::jmin (hardware, files.size() / filesPerThread));

    std::atomic<size_t> next{0};
    const auto work = [&]
    {
        for (auto i = next++; i < files.size(); i = next++)
            presets[i] = read (files[i]);
    };

    std::vector<std::thread> helpers;
    for (size_t t = 1; t < numThreads; ++t)
        helpers.emplace_back (work);
    work();
    for (auto& helper : helpers)
        helper.join();

    return presets;
}
} // namespace krm
