#pragma once

#include <juce_core/juce_core.h>

/** The icons of the embedded icon font, each named by the one character that draws it.

    Drawn in the icon face (cmn::Fonts::iconFont) a constant shows its picture; drawn in a text face the same
    string shows a plain punctuation mark, figure or letter. The constants are inline, so there is one of
    each for the whole process and any file that includes this header can use them during its own static
    initialisation.
*/
namespace cmn::IconGlyphs
{
// Glyphs the interface draws.
inline const juce::String mainMenu = juce::String::charToString (0x21);        // three horizontal bars
inline const juce::String clearText = juce::String::charToString (0x24);       // left-pointing tag with a cross
inline const juce::String save = juce::String::charToString (0x28);            // floppy disk
inline const juce::String saveAs = juce::String::charToString (0x29);          // floppy disk over a tray
inline const juce::String info = juce::String::charToString (0x2e);            // i in a filled circle
inline const juce::String undo = juce::String::charToString (0x36);            // hooked arrow to the left
inline const juce::String redo = juce::String::charToString (0x37);            // hooked arrow to the right
inline const juce::String resetToDefaults = juce::String::charToString (0x39); // circling arrows in a frame
inline const juce::String previous = juce::String::charToString (0x3b);        // chevron left
inline const juce::String next = juce::String::charToString (0x3c);            // chevron right
inline const juce::String showFewer = juce::String::charToString (0x3d);       // chevron up
inline const juce::String showMore = juce::String::charToString (0x3e);        // chevron down
inline const juce::String search = juce::String::charToString (0x41);          // magnifier
inline const juce::String audio = juce::String::charToString (0x43);           // loudspeaker with waves
inline const juce::String warning = juce::String::charToString (0x47);         // ! in a filled triangle
inline const juce::String question = juce::String::charToString (0x48);        // ? in a filled circle
inline const juce::String bypass = juce::String::charToString (0x4b);          // power symbol
inline const juce::String trash = juce::String::charToString (0x4c);           // waste bin
inline const juce::String link = juce::String::charToString (0x4f);            // chain link
inline const juce::String cpu = juce::String::charToString (0x51);             // processor chip
inline const juce::String stateA = juce::String::charToString (0x52);          // letter A
inline const juce::String syncAToB = juce::String::charToString (0x53);        // A and B, arrow from A to B
inline const juce::String stateB = juce::String::charToString (0x54);          // letter B
inline const juce::String syncBToA = juce::String::charToString (0x55);        // B and A, arrow from B to A
inline const juce::String compactView = juce::String::charToString (0x63);     // arrow into a frame's corner
inline const juce::String normalView = juce::String::charToString (0x64);      // arrow out of a frame's corner
inline const juce::String scale = juce::String::charToString (0x65);           // window with four outward arrows
inline const juce::String oversampling = juce::String::charToString (0x66);    // staircase with an arrow
inline const juce::String dryWet = juce::String::charToString (0x69);          // two arrows merging into one
inline const juce::String folder = juce::String::charToString (0x6b);          // closed folder

// The rest of the font's vocabulary: named, not drawn by anything yet.
inline const juce::String moreHorizontal = juce::String::charToString (0x22);
inline const juce::String moreVertical = juce::String::charToString (0x23);
inline const juce::String comment = juce::String::charToString (0x25);
inline const juce::String document = juce::String::charToString (0x26);
inline const juce::String folderOpen = juce::String::charToString (0x27);
inline const juce::String clockLog = juce::String::charToString (0x2a);
inline const juce::String settings = juce::String::charToString (0x2b);
inline const juce::String computerTransfer = juce::String::charToString (0x2c);
inline const juce::String infoOutline = juce::String::charToString (0x2d);
inline const juce::String closeWindow = juce::String::charToString (0x2f);
inline const juce::String moveFrame = juce::String::charToString (0x30);
inline const juce::String paste = juce::String::charToString (0x31);
inline const juce::String duplicate = juce::String::charToString (0x32);
inline const juce::String cut = juce::String::charToString (0x33);
inline const juce::String close = juce::String::charToString (0x34);
inline const juce::String add = juce::String::charToString (0x35);
inline const juce::String doubleBar = juce::String::charToString (0x38);
inline const juce::String revert = juce::String::charToString (0x3a);
inline const juce::String dropDown = juce::String::charToString (0x3f);
inline const juce::String history = juce::String::charToString (0x40);
inline const juce::String tools = juce::String::charToString (0x42);
inline const juce::String midi = juce::String::charToString (0x44);
inline const juce::String theme = juce::String::charToString (0x45);
inline const juce::String keyboard = juce::String::charToString (0x46);
inline const juce::String resize = juce::String::charToString (0x49);
inline const juce::String edit = juce::String::charToString (0x4a);
inline const juce::String colourPicker = juce::String::charToString (0x4d);
inline const juce::String folderOpenOutline = juce::String::charToString (0x4e);
inline const juce::String pin = juce::String::charToString (0x50);
inline const juce::String sliders = juce::String::charToString (0x5a);
inline const juce::String windows = juce::String::charToString (0x5d);
inline const juce::String knob = juce::String::charToString (0x5e);
inline const juce::String plugin = juce::String::charToString (0x60);
inline const juce::String tick = juce::String::charToString (0x61);
inline const juce::String manual = juce::String::charToString (0x62);
inline const juce::String exchange = juce::String::charToString (0x6a);
inline const juce::String documents = juce::String::charToString (0x6c);
inline const juce::String addCircle = juce::String::charToString (0x6d);
inline const juce::String console = juce::String::charToString (0x6e);

// Seven-segment figures: the figure d is at U+00A3 + d.
inline const juce::String segmentColon = juce::String::charToString (0xa1);
inline const juce::String segmentPoint = juce::String::charToString (0xa2);
inline const juce::String segmentDigit0 = juce::String::charToString (0xa3);
inline const juce::String segmentDigit1 = juce::String::charToString (0xa4);
inline const juce::String segmentDigit2 = juce::String::charToString (0xa5);
inline const juce::String segmentDigit3 = juce::String::charToString (0xa6);
inline const juce::String segmentDigit4 = juce::String::charToString (0xa7);
inline const juce::String segmentDigit5 = juce::String::charToString (0xa8);
inline const juce::String segmentDigit6 = juce::String::charToString (0xa9);
inline const juce::String segmentDigit7 = juce::String::charToString (0xaa);
inline const juce::String segmentDigit8 = juce::String::charToString (0xab);
inline const juce::String segmentDigit9 = juce::String::charToString (0xac);
} // namespace cmn::IconGlyphs
