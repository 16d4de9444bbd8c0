#include "core/OutsideXml.h"

#include <limits>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace krm
{
namespace
{
/** Walks the text the way juce::XmlDocument (JUCE 7) reads it, step for step, but keeps a level counter where
    the parser recurses and builds nothing. Every branch below mirrors one of the parser's: where the parser
    consumes a character, so does the scan, so both always stand at the same place. The only liberty taken is to
    stop early: once the parser has run out of data it opens no further element.

    Where the parser makes an element or an attribute, the scan can also count: the attributes of each element
    and the distinct element and attribute names (the parser keeps every name in the framework's process-wide
    string pool, and looks an attribute up by walking the element's list of them), and what building the
    attribute values costs it (see maxOutsideXmlValueCopyBytes). */
class NestingScan
{
public:
    using Pointer = juce::String::CharPointerType;

    NestingScan (Pointer text, int maxDepth, int maxAttributes = std::numeric_limits<int>::max(),
                 int maxNames = std::numeric_limits<int>::max(),
                 size_t maxValueCopyBytes = std::numeric_limits<size_t>::max())
        : input (text)
        , limit (maxDepth)
        , attributeLimit (maxAttributes)
        , nameLimit (maxNames)
        , valueCopyLimit (maxValueCopyBytes)
    {
    }

    int run()
    {
        if (input.isEmpty())
            return 0;

        if (!skipHeader())
            return 0;

        // The parser reads a document type declaration only here, and expands what it declares.
        if (input.compareUpTo (juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
            return tooDeep();

        auto head = readElementHead();
        if (refused)
            return tooDeep();
        if (head != Head::withChildren)
            return depth;

        // Each level is one readChildElements() of the parser: it ends at a closing tag, at the end of the
        // data, or when the element it tries to read turns out not to be one.
        int level = 1;
        for (;;)
        {
            const auto next = readChildren();
            if (refused)
                return tooDeep();

            if (next == Children::finished)
            {
                if (--level == 0)
                    return depth;
                continue;
            }

            head = readElementHead (level);
            if (refused || depth > limit)
                return tooDeep();

            if (head == Head::none)
            {
                if (--level == 0)
                    return depth;
            }
            else if (head == Head::withChildren)
            {
                ++level;
            }
        }
    }

    /** Whether the first element's start tag, with all its attributes, ends within the text. */
    bool readsRootStartTag()
    {
        if (input.isEmpty() || !skipHeader())
            return false;

        if (input.compareUpTo (juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
            return false;

        const auto head = readElementHead();
        return head != Head::none && !outOfData && !refused;
    }

private:
    enum class Head
    {
        none,        // no element here: the parser returns nothing
        withoutBody, // an empty tag, or one the parser gave up on before its '>'
        withChildren // a start tag: the parser reads the children next
    };

    enum class Children
    {
        finished,   // the element's children end here
        needElement // a '<' that the parser reads as the next child element
    };

    int tooDeep() const noexcept { return limit + 1; }

    void countName (Pointer start, Pointer end)
    {
        if (nameLimit == std::numeric_limits<int>::max())
            return;

        names.emplace (start.getAddress(), (size_t) (end.getAddress() - start.getAddress()));
        if ((int) names.size() > nameLimit)
            refused = true;
    }

    /** The parser appends each piece of an attribute value (a run of text, or what one entity stands for) to the
        value as it reads it, and the value's storage grows only by what the piece needs: nearly every piece moves
        what the value holds so far. Counted here in bytes, over the whole document. */
    void countValuePiece (size_t& valueBytes, size_t pieceBytes)
    {
        valueCopyBytes += valueBytes;
        valueBytes += pieceBytes;
        if (valueCopyBytes > valueCopyLimit)
            refused = true;
    }

    juce::juce_wchar readNextChar() noexcept
    {
        const auto c = input.getAndAdvance();

        if (c == 0)
        {
            outOfData = true;
            --input;
        }

        return c;
    }

    static bool isIdentifierChar (juce::juce_wchar c) noexcept
    {
        if (c < 160)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                   c == ':' || c == '.';

        return juce::CharacterFunctions::isLetterOrDigit (c);
    }

    static Pointer findEndOfToken (Pointer p) noexcept
    {
        while (isIdentifierChar (*p))
            ++p;

        return p;
    }

    bool skipHeader()
    {
        skipNextWhiteSpace();

        if (input.compareUpTo (juce::CharPointer_ASCII ("<?xml"), 5) == 0)
        {
            const auto headerEnd = juce::CharacterFunctions::find (input, juce::CharPointer_ASCII ("?>"));

            if (headerEnd.isEmpty())
                return false; // the parser stops with "malformed header"

            input = headerEnd + 2;
            skipNextWhiteSpace();
        }

        return true;
    }

    void skipNextWhiteSpace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
            {
                outOfData = true;
                break;
            }

            if (*input == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    input += 4;
                    const auto closeComment = input.indexOf (juce::CharPointer_ASCII ("-->"));

                    if (closeComment < 0)
                    {
                        outOfData = true;
                        break;
                    }

                    input += closeComment + 3;
                    continue;
                }

                if (input[1] == '?')
                {
                    input += 2;
                    const auto closeBracket = input.indexOf (juce::CharPointer_ASCII ("?>"));

                    if (closeBracket < 0)
                    {
                        outOfData = true;
                        break;
                    }

                    input += closeBracket + 2;
                    continue;
                }
            }

            break;
        }
    }

    /** Reads one entity as the parser does; returns how many bytes the parser appends for it. */
    size_t readEntity (bool inCharacterData)
    {
        ++input; // the ampersand

        if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("amp;"), 4) == 0)
        {
            input += 4;
        }
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("quot;"), 5) == 0 ||
                 input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("apos;"), 5) == 0)
        {
            input += 5;
        }
        else if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("lt;"), 3) == 0 ||
                 input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("gt;"), 3) == 0)
        {
            input += 3;
        }
        else if (*input == '#')
        {
            ++input;
            int64_t charCode = 0;

            if (*input == 'x' || *input == 'X')
            {
                ++input;
                int numChars = 0;

                while (input[0] != ';')
                {
                    const auto hexValue = juce::CharacterFunctions::getHexDigitValue (input[0]);

                    if (hexValue < 0 || ++numChars > 8)
                        break;

                    charCode = (charCode << 4) | hexValue;
                    ++input;
                }

                // The parser steps over the character it stopped at; at the end of the text that is past it.
                if (input.isEmpty())
                {
                    refused = true;
                    return 0;
                }

                ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                int numChars = 0;

                for (;;)
                {
                    const auto firstChar = input[0];

                    if (firstChar == 0)
                        return 0;

                    if (firstChar == ';' || ++numChars > 12)
                        break;

                    charCode = charCode * 10 + ((int) firstChar - '0');
                    ++input;
                }

                ++input;
            }
            else
            {
                return 1; // the parser keeps the ampersand
            }

            return juce::CharPointer_UTF8::getBytesRequiredFor ((juce::juce_wchar) charCode);
        }
        else
        {
            const auto closingSemiColon = input.indexOf ((juce::juce_wchar) ';');

            if (closingSemiColon < 0)
            {
                outOfData = true;
                return 1;
            }

            // Without a document type the parser keeps an unknown entity's name as its text, and in character
            // data it parses a text starting with '<' as elements. Nothing we write does that.
            if (inCharacterData && *input == '<' && closingSemiColon > 1)
            {
                refused = true;
                return 0;
            }

            const auto nameStart = input;
            input += closingSemiColon;
            const auto nameBytes = (size_t) (input.getAddress() - nameStart.getAddress());
            ++input;
            return nameBytes;
        }

        return 1;
    }

    void readQuotedString()
    {
        const auto quote = readNextChar();
        size_t valueBytes = 0;

        while (!outOfData)
        {
            const auto c = readNextChar();

            if (c == quote)
                break;

            --input;

            if (c == '&')
            {
                countValuePiece (valueBytes, readEntity (false));

                if (refused)
                    return;
            }
            else
            {
                const auto start = input;

                for (;;)
                {
                    const auto character = *input;

                    if (character == quote || character == '&')
                    {
                        countValuePiece (valueBytes, (size_t) (input.getAddress() - start.getAddress()));

                        if (character == quote)
                            ++input;

                        if (character == quote || refused)
                            return;

                        break;
                    }

                    if (character == 0)
                    {
                        outOfData = true;
                        break;
                    }

                    ++input;
                }
            }
        }
    }

    Head readElementHead (int level = 0)
    {
        skipNextWhiteSpace();

        if (outOfData || *input != '<')
            return Head::none;

        ++input;
        auto endOfToken = findEndOfToken (input);

        if (endOfToken == input)
        {
            skipNextWhiteSpace();
            endOfToken = findEndOfToken (input);

            if (endOfToken == input)
                return Head::none;
        }

        depth = juce::jmax (depth, level + 1);
        countName (input, endOfToken);
        input = endOfToken;
        int attributes = 0;

        if (refused)
            return Head::withoutBody;

        for (;;)
        {
            skipNextWhiteSpace();
            const auto c = *input;

            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return Head::withoutBody;
            }

            if (c == '>')
            {
                ++input;
                return Head::withChildren;
            }

            if (isIdentifierChar (c))
            {
                const auto nameStart = input;
                input = findEndOfToken (input);
                const auto nameEnd = input;
                skipNextWhiteSpace();

                if (readNextChar() != '=')
                    return Head::withoutBody;

                skipNextWhiteSpace();
                const auto nextChar = *input;

                if (nextChar == '"' || nextChar == '\'')
                {
                    readQuotedString();

                    if (refused)
                        return Head::withoutBody;

                    // The parser has made the attribute now.
                    countName (nameStart, nameEnd);
                    if (++attributes > attributeLimit)
                        refused = true;

                    if (refused)
                        return Head::withoutBody;

                    continue;
                }
            }

            return Head::withoutBody;
        }
    }

    Children readChildren()
    {
        for (;;)
        {
            const auto preWhitespaceInput = input;
            skipNextWhiteSpace();

            if (outOfData)
                return Children::finished;

            if (*input == '<')
            {
                const auto c1 = input[1];

                if (c1 == '/')
                {
                    const auto closeTag = input.indexOf ((juce::juce_wchar) '>');

                    if (closeTag >= 0)
                        input += closeTag + 1;

                    return Children::finished;
                }

                if (c1 == '!' && (input + 2).compareUpTo (juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
                {
                    input += 9;

                    for (;;)
                    {
                        const auto c0 = *input;

                        if (c0 == 0)
                        {
                            outOfData = true;
                            break;
                        }

                        if (c0 == ']' && input[1] == ']' && input[2] == '>')
                        {
                            input += 3;
                            break;
                        }

                        ++input;
                    }

                    continue;
                }

                return Children::needElement;
            }

            // Character data, up to the next markup.
            input = preWhitespaceInput;

            for (;;)
            {
                const auto c = *input;

                if (c == '<')
                {
                    if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                    {
                        input += 4;
                        const auto closeComment = input.indexOf (juce::CharPointer_ASCII ("-->"));

                        if (closeComment < 0)
                        {
                            outOfData = true;
                            return Children::finished;
                        }

                        input += closeComment + 3;
                        continue;
                    }

                    break;
                }

                if (c == 0)
                {
                    outOfData = true;
                    return Children::finished;
                }

                if (c == '&')
                {
                    readEntity (true);

                    if (refused)
                        return Children::finished;
                }
                else
                {
                    while (*input != '<' && *input != '&' && *input != 0)
                        ++input;
                }
            }
        }
    }

    Pointer input;
    const int limit, attributeLimit, nameLimit;
    const size_t valueCopyLimit;
    size_t valueCopyBytes = 0;
    std::unordered_set<std::string_view> names;
    int depth = 0;
    bool outOfData = false;
    bool refused = false;
};
} // namespace

int getXmlNestingDepth (const juce::String& text, int limit)
{
    return NestingScan (text.getCharPointer(), limit).run();
}

bool isAcceptableOutsideXml (const juce::String& text)
{
    return text.isNotEmpty() && NestingScan (text.getCharPointer(), maxOutsideXmlDepth, maxOutsideXmlAttributes,
                                             maxOutsideXmlNames, maxOutsideXmlValueCopyBytes)
                                        .run() <= maxOutsideXmlDepth;
}

bool hasWholeRootStartTag (const juce::String& text)
{
    return NestingScan (text.getCharPointer(), maxOutsideXmlDepth).readsRootStartTag();
}

std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text)
{
    if (!isAcceptableOutsideXml (text))
        return nullptr;

    return juce::parseXML (text);
}

namespace
{
/** The text's length in characters, counted no further than one past `limit`. */
size_t lengthUpTo (const juce::String& text, size_t limit)
{
    size_t n = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty() && n <= limit; ++p)
        ++n;
    return n;
}
} // namespace

bool isXmlWithinSize (const juce::XmlElement& element, size_t limit)
{
    // Counted without recursion: a parsed tree may be as deep as maxOutsideXmlDepth.
    size_t size = 0;
    std::vector<const juce::XmlElement*> pending{&element};

    while (!pending.empty())
    {
        const auto* e = pending.back();
        pending.pop_back();

        if (e->isTextElement())
        {
            size += lengthUpTo (e->getText(), limit) + 1;
        }
        else
        {
            size += lengthUpTo (e->getTagName(), limit) + 1;
            for (int i = 0; i < e->getNumAttributes() && size <= limit; ++i)
                size += lengthUpTo (e->getAttributeName (i), limit) + lengthUpTo (e->getAttributeValue (i), limit) + 1;
        }

        if (size > limit)
            return false;

        for (auto* child : e->getChildIterator())
            pending.push_back (child);
    }

    return true;
}
} // namespace krm
