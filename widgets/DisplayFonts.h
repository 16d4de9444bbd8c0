#pragma once

#include <juce_graphics/juce_graphics.h>

namespace cmn
{
/** The faces the displays label with. */
enum class DisplayFace
{
    defaultFace,  // grid labels
    interRegular, // the oscilloscope's frequency labels
    bold          // captions
};

/** A font on one of the embedded Inter faces at the given height; JUCE's default sans-serif font when the face
    cannot be loaded. Message thread. */
juce::Font getDisplayFont (DisplayFace face, float height);
} // namespace cmn
