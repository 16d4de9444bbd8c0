/*
 * Keeps the icon constants and the embedded icon font in step. One table pairs each constant with
 * the code point its picture has, and both tests walk that table. The first compares the strings
 * with the code points and rejects repeats; the second opens the font with FreeType and looks for
 * a drawable outline at each code point. A constant added to the program needs a row here as well,
 * or neither test covers it.
 */
#include "look/IconGlyphs.h"
#include "core/EmbeddedResources.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <set>

namespace
{
namespace glyphs = cmn::IconGlyphs;

struct NamedGlyph
{
    // A reference, so the row holds no string of its own and the test reads the constant itself.
    const juce::String& glyph;
    // Written out separately from the string, so that a changed constant is noticed instead of
    // being compared with itself.
    juce::juce_wchar codePoint;
    // Printed in failure messages, where the bare character would say little.
    const char* name;
};

// Every constant with the code point of its picture in the icon font.
const NamedGlyph allGlyphs[] = {
    {glyphs::mainMenu, 0x21, "mainMenu"},
    {glyphs::clearText, 0x24, "clearText"},
    {glyphs::save, 0x28, "save"},
    {glyphs::saveAs, 0x29, "saveAs"},
    {glyphs::info, 0x2e, "info"},
    {glyphs::undo, 0x36, "undo"},
    {glyphs::redo, 0x37, "redo"},
    {glyphs::resetToDefaults, 0x39, "resetToDefaults"},
    {glyphs::previous, 0x3b, "previous"},
    {glyphs::next, 0x3c, "next"},
    {glyphs::showFewer, 0x3d, "showFewer"},
    {glyphs::showMore, 0x3e, "showMore"},
    {glyphs::search, 0x41, "search"},
    {glyphs::audio, 0x43, "audio"},
    {glyphs::warning, 0x47, "warning"},
    {glyphs::question, 0x48, "question"},
    {glyphs::bypass, 0x4b, "bypass"},
    {glyphs::trash, 0x4c, "trash"},
    {glyphs::link, 0x4f, "link"},
    {glyphs::cpu, 0x51, "cpu"},
    {glyphs::stateA, 0x52, "stateA"},
    {glyphs::syncAToB, 0x53, "syncAToB"},
    {glyphs::stateB, 0x54, "stateB"},
    {glyphs::syncBToA, 0x55, "syncBToA"},
    {glyphs::compactView, 0x63, "compactView"},
    {glyphs::normalView, 0x64, "normalView"},
    {glyphs::scale, 0x65, "scale"},
    {glyphs::oversampling, 0x66, "oversampling"},
    {glyphs::dryWet, 0x69, "dryWet"},
    {glyphs::folder, 0x6b, "folder"},
    {glyphs::moreHorizontal, 0x22, "moreHorizontal"},
    {glyphs::moreVertical, 0x23, "moreVertical"},
    {glyphs::comment, 0x25, "comment"},
    {glyphs::document, 0x26, "document"},
    {glyphs::folderOpen, 0x27, "folderOpen"},
    {glyphs::clockLog, 0x2a, "clockLog"},
    {glyphs::settings, 0x2b, "settings"},
    {glyphs::computerTransfer, 0x2c, "computerTransfer"},
    {glyphs::infoOutline, 0x2d, "infoOutline"},
    {glyphs::closeWindow, 0x2f, "closeWindow"},
    {glyphs::moveFrame, 0x30, "moveFrame"},
    {glyphs::paste, 0x31, "paste"},
    {glyphs::duplicate, 0x32, "duplicate"},
    {glyphs::cut, 0x33, "cut"},
    {glyphs::close, 0x34, "close"},
    {glyphs::add, 0x35, "add"},
    {glyphs::doubleBar, 0x38, "doubleBar"},
    {glyphs::revert, 0x3a, "revert"},
    {glyphs::dropDown, 0x3f, "dropDown"},
    {glyphs::history, 0x40, "history"},
    {glyphs::tools, 0x42, "tools"},
    {glyphs::midi, 0x44, "midi"},
    {glyphs::theme, 0x45, "theme"},
    {glyphs::keyboard, 0x46, "keyboard"},
    {glyphs::resize, 0x49, "resize"},
    {glyphs::edit, 0x4a, "edit"},
    {glyphs::colourPicker, 0x4d, "colourPicker"},
    {glyphs::folderOpenOutline, 0x4e, "folderOpenOutline"},
    {glyphs::pin, 0x50, "pin"},
    {glyphs::sliders, 0x5a, "sliders"},
    {glyphs::windows, 0x5d, "windows"},
    {glyphs::knob, 0x5e, "knob"},
    {glyphs::plugin, 0x60, "plugin"},
    {glyphs::tick, 0x61, "tick"},
    {glyphs::manual, 0x62, "manual"},
    {glyphs::exchange, 0x6a, "exchange"},
    {glyphs::documents, 0x6c, "documents"},
    {glyphs::addCircle, 0x6d, "addCircle"},
    {glyphs::console, 0x6e, "console"},
    {glyphs::segmentColon, 0xa1, "segmentColon"},
    {glyphs::segmentPoint, 0xa2, "segmentPoint"},
    {glyphs::segmentDigit0, 0xa3, "segmentDigit0"},
    {glyphs::segmentDigit1, 0xa4, "segmentDigit1"},
    {glyphs::segmentDigit2, 0xa5, "segmentDigit2"},
    {glyphs::segmentDigit3, 0xa6, "segmentDigit3"},
    {glyphs::segmentDigit4, 0xa7, "segmentDigit4"},
    {glyphs::segmentDigit5, 0xa8, "segmentDigit5"},
    {glyphs::segmentDigit6, 0xa9, "segmentDigit6"},
    {glyphs::segmentDigit7, 0xaa, "segmentDigit7"},
    {glyphs::segmentDigit8, 0xab, "segmentDigit8"},
    {glyphs::segmentDigit9, 0xac, "segmentDigit9"},
};

TEST (IconGlyphs, EveryConstantIsOneCharacterAtItsOwnCodePoint)
{
    // Pins the table size; adding or removing a row means changing this number too.
    EXPECT_EQ (std::size (allGlyphs), 81u);
    std::set<juce::juce_wchar> seen;

    for (const auto& g : allGlyphs)
    {
        // The length is checked because comparing the first character alone would accept a longer
        // string.
        EXPECT_EQ (g.glyph.length(), 1) << g.name;
        EXPECT_EQ (g.glyph[0], g.codePoint) << g.name;
        // insert reports false in its second member when the value is already present, so two
        // constants sharing a picture are caught.
        EXPECT_TRUE (seen.insert (g.codePoint).second) << g.name << " repeats a code point";
    }

    const juce::String* digits[] = {&glyphs::segmentDigit0, &glyphs::segmentDigit1, &glyphs::segmentDigit2,
                                    &glyphs::segmentDigit3, &glyphs::segmentDigit4, &glyphs::segmentDigit5,
                                    &glyphs::segmentDigit6, &glyphs::segmentDigit7, &glyphs::segmentDigit8,
                                    &glyphs::segmentDigit9};
    // The segment digits must stay consecutive and in order, so that digit d is at 0xa3 + d: 0 is
    // 0xa3, 7 is 0xaa and 9 is 0xac.
    for (int d = 0; d < 10; ++d)
        EXPECT_EQ ((*digits[d])[0], (juce::juce_wchar) (0xa3 + d));

    // In a text face a glyph is just its character: the undo glyph is the figure 6.
    EXPECT_EQ (glyphs::undo, juce::String ("6"));
}

TEST (IconGlyphs, TheEmbeddedIconFontHasAnOutlineForEveryConstant)
{
    // FreeType reads from this memory without copying it, so the block has to outlive the face.
    juce::MemoryBlock font;
    ASSERT_TRUE (cmn::loadEmbeddedResource (cmn::ResourceIds::iconFont, font));

    FT_Library library = nullptr;
    ASSERT_EQ (FT_Init_FreeType (&library), 0);
    FT_Face face = nullptr;
    // Loads the first face of the file. A nonzero result is an error and ends the test, as the
    // face could not be used afterwards.
    ASSERT_EQ (
        FT_New_Memory_Face (library, static_cast<const FT_Byte*> (font.getData()), (FT_Long) font.getSize(), 0, &face),
        0);

    // Guards the design grid of the font: 2048 units to the em.
    EXPECT_EQ (face->units_per_EM, 2048);

    for (const auto& g : allGlyphs)
    {
        // Index 0 means that the font's character map has no entry for the code point.
        const auto index = FT_Get_Char_Index (face, (FT_ULong) g.codePoint);
        EXPECT_NE (index, 0u) << g.name << " is not in the icon font";
        // A missing character is not examined further, since index 0 would load the font's
        // substitute picture. FT_LOAD_NO_SCALE reads the outline in font units, so no pixel size
        // has to be set first.
        if (index != 0 && FT_Load_Glyph (face, index, FT_LOAD_NO_SCALE) == 0)
        {
            // A mapped glyph can still be blank, like a space, so the outline must have points.
            EXPECT_GT (face->glyph->outline.n_points, 0) << g.name << " has an empty outline";
        }
    }

    // The face belongs to the library and is released before it.
    FT_Done_Face (face);
    FT_Done_FreeType (library);
}
} // namespace
