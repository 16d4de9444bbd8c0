#pragma once

#include <juce_graphics/juce_graphics.h>

namespace fmtest
{
/** With FM_SNAPSHOT_DIR set, keeps the picture there as <name>.png, for a person to look at what a test saw. */
inline void keepSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto dir = juce::SystemStats::getEnvironmentVariable ("FM_SNAPSHOT_DIR", {});
    if (dir.isEmpty())
        return;
    const auto file = juce::File (dir).getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace fmtest
