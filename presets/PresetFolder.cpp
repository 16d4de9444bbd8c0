#include "presets/PresetFolder.h"

#include <atomic>
#include <filesystem>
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

    std::vector<juce::File> files;
    std::set<std::pair<dev_t, ino_t>> seen;
    const auto ending = extension.toStdString();

    std::error_code error;
    fs::recursive_directory_iterator it (folder.getFullPathName().toStdString(),
                                         fs::directory_options::skip_permission_denied, error);

    // The iterator descends into real folders only (it follows no link to a folder).
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment (error))
    {
        const auto path = it->path().string();
        if (path.size() < ending.size() || path.compare (path.size() - ending.size(), ending.size(), ending) != 0)
            continue;

        struct stat info;
        if (::lstat (path.c_str(), &info) != 0 || !S_ISREG (info.st_mode))
            continue; // a link, a pipe, a device, a socket or a folder

        if (seen.emplace (info.st_dev, info.st_ino).second)
            files.emplace_back (juce::String (juce::CharPointer_UTF8 (path.c_str())));
    }

    return files;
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
