#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small markup language of tooltips.

    A line that contains "(" and ")" shows the text between them followed by ":" in Inter SemiBold, then the
    rest of the line (after the first ")") in the regular face; text before the "(" is dropped. A space-
    separated token of "#" and one or two hexadecimal digits is drawn as the character of that code point.
*/
namespace cmn::TooltipMarkup
{
/** Replaces each code token ("#B0" gives U+00B0; "#0" and a lone "#" give nothing) and removes trailing white
    space. Any other token starting with "#" ("#zz", "#-1", "#B0,", "#2022") stays as it is.
*/
juce::String replaceCodeTokens (const juce::String& text);

/** The text's lines as runs, titled lines in the SemiBold face, all at height 14 in the colour. Lines are
    separated by line breaks; a titled line always ends with one.
*/
juce::AttributedString buildRuns (const juce::String& text, juce::Colour colour);

/** Lays the runs out with balanced line lengths to at most 1000 wide. */
juce::TextLayout layOut (const juce::AttributedString& runs);

/** Where a tooltip of the laid-out size opens for a pointer at screenPos (to its right and below, or to its
    left and above in the right and lower halves of the parent area), with a 6-pixel shadow margin, kept
    inside the parent area.
*/
juce::Rectangle<int> boundsForLayout (float layoutWidth, float layoutHeight, juce::Point<int> screenPos,
                                      juce::Rectangle<int> parentArea);
} // namespace cmn::TooltipMarkup
