/*
 * Turns marked-up tooltip text into styled runs, a text layout and the rectangle the tooltip opens
 * in. The functions keep no state and don't call one another, so the caller chains them. Code
 * tokens have to be replaced before the runs are built, because buildRuns copies them through
 * unchanged. The size of the finished layout is then what boundsForLayout needs.
 */
#include "look/TooltipMarkup.h"

#include "look/Fonts.h"

namespace cmn::TooltipMarkup
{
namespace
{
constexpr float textHeight = 14.0f;
constexpr float maximumLayoutWidth = 1000.0f;

// "#" and one or two hex digits is a character; "#" alone reads as 0, which is no character at all.
// Anything else is left alone, so no token ever becomes an invalid or unintended code point.
juce::String convertToken (const juce::String& token)
{
    if (!token.startsWithChar ('#'))
        return token;

    const auto digits = token.substring (1);
    // An empty string passes containsOnly, which is how a lone "#" gets through to the code point
    // 0 case. "#B0" leaves "B0", read as 176.
    if (digits.length() > 2 || !digits.containsOnly ("0123456789abcdefABCDEF"))
        return token;

    const auto codePoint = (juce::juce_wchar) digits.getHexValue32();
    return codePoint == 0 ? juce::String() : juce::String::charToString (codePoint);
}
} // namespace

juce::String replaceCodeTokens (const juce::String& text)
{
    juce::StringArray tokens;
    // Only spaces split, and two in a row give an empty token, so the join below restores the
    // original spacing.
    tokens.addTokens (text, " ", "");

    for (auto& token : tokens)
        token = convertToken (token);

    return tokens.joinIntoString (" ").trimEnd();
}

juce::AttributedString buildRuns (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString runs;
    runs.setJustification (juce::Justification::centredLeft);
    runs.setWordWrap (juce::AttributedString::byWord);
    runs.setLineSpacing (0.0f);

    const auto titleFont = Fonts::fontFor (&Fonts::interSemiBold).withHeight (textHeight);
    const juce::Font plainFont (textHeight);

    juce::StringArray lines;
    lines.addLines (text);

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        const auto open = line.indexOfChar ('(');

        if (open >= 0 && line.containsChar (')'))
        {
            const auto close = line.indexOfChar (open + 1, ')');
            const auto title = close >= 0 ? line.substring (open + 1, close) : line.substring (open + 1);
            // The rest starts after the line's first ")": "Gain (Drive) more" gives the title
            // "Drive:" and then " more".
            const auto rest = line.substring (line.indexOfChar (')') + 1);

            runs.append (title + ":", titleFont, colour);
            runs.append (rest + "\n", plainFont, colour);
        }
        else
        {
            // A plain line gets its own break too, so "one" and "two" never run together as "onetwo".
            const auto isLast = i == lines.size() - 1;
            runs.append (isLast ? line : line + "\n", plainFont, colour);
        }
    }

    return runs;
}

juce::TextLayout layOut (const juce::AttributedString& runs)
{
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (runs, maximumLayoutWidth);
    return layout;
}

juce::Rectangle<int> boundsForLayout (float layoutWidth, float layoutHeight, juce::Point<int> screenPos,
                                      juce::Rectangle<int> parentArea)
{
    const auto w = (int) (layoutWidth + 17.0f);
    const auto h = (int) (layoutHeight + 10.0f);

    // With w = 100 and the pointer at 800 in the right half, x is 688 and the right edge 788, or
    // 794 once expanded.
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24;
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6;

    // Expanding comes first so that the margin, too, is kept inside the parent area.
    return juce::Rectangle<int> (x, y, w, h).expanded (6).constrainedWithin (parentArea);
}
} // namespace cmn::TooltipMarkup
