#include <gtest/gtest.h>

#include "core/OutsideXml.h"

#include <random>

namespace
{
constexpr int limit = krm::maxOutsideXmlDepth;

juce::String repeat (const juce::String& part, int times)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < times; ++i)
        out << part;
    return out.toString();
}

/** Depth of a parsed tree in elements, text elements not counted. */
int treeDepth (const juce::XmlElement& e)
{
    int deepest = 0;
    for (auto* child : e.getChildIterator())
        if (!child->isTextElement())
            deepest = juce::jmax (deepest, treeDepth (*child));
    return deepest + 1;
}

struct HostileCase
{
    const char* label;
    juce::String text;
};

void PrintTo (const HostileCase& c, std::ostream* os)
{
    *os << c.label;
}

// Texts the parser would recurse into a hundred thousand levels deep, some with the levels hidden from a scan
// that does not read quotes, entities and errors exactly as the parser does. None is handed to the parser.
std::vector<HostileCase> hostileCases()
{
    constexpr int n = 100000;
    return {
        {"plain nesting", "<state>" + repeat ("<a>", n)},
        {"closed again, but too deep on the way", repeat ("<a>", n) + repeat ("</a>", n)},
        {"attributes and whitespace", repeat ("< a x='1'\n>", n)},
        {"a quote the parser never opens ('=' without a name)", "<r><a = \"" + repeat ("<b>", n)},
        {"a close tag the parser takes as the missing '='", "<r>" + repeat ("<c><a b</x>", n)},
        {"closing tags swallowed by entities", "<r>" + repeat ("<c>&q</c>;", n)},
        {"'/>' inside a value is no empty tag", "<r>" + repeat ("<a v=\"/>\">", n)},
        {"an element after a comment inside the tag", repeat ("<a <!-- c -->>", n)},
        {"after a processing instruction", "<?xml version=\"1.0\"?><?pi x?>" + repeat ("<a><?p?>", n)},
        {"a document type with entities", "<!DOCTYPE r [<!ENTITY a \"x\">]><r/>"},
        {"an entity the parser reads as markup", "<r>&<a><b>;</r>"},
        {"a character reference cut off at the end", "<r>&#x"},
    };
}

class OutsideXmlHostile : public ::testing::TestWithParam<HostileCase>
{
};
} // namespace

TEST_P (OutsideXmlHostile, IsRefusedWithoutParsing)
{
    EXPECT_GT (krm::getXmlNestingDepth (GetParam().text, limit), limit);
    EXPECT_EQ (krm::parseOutsideXml (GetParam().text), nullptr);
}

INSTANTIATE_TEST_SUITE_P (Texts, OutsideXmlHostile, ::testing::ValuesIn (hostileCases()));

TEST (OutsideXml, MarkupInsideValuesCommentsAndCDataIsNoNesting)
{
    const auto deepInside = repeat ("<a>", 1000);
    const juce::String texts[] = {
        "<?xml version=\"1.0\"?>\n<!-- " + deepInside + " -->\n<r x=\"&lt;a&gt;\"><c/></r>",
        "<r><![CDATA[" + deepInside + "]]><c/></r>",
        "<r v='" + deepInside.replace ("<", "&lt;") + "'><c a=\"1\" b='2'/></r>",
        "<r>text &amp; more " + repeat ("&#60;a&#x3e;", 500) + "<c/></r>",
        "<r><?pi " + deepInside + "?><c/></r>",
    };

    for (const auto& text : texts)
    {
        const auto parsed = juce::parseXML (text);
        ASSERT_NE (parsed, nullptr) << text.substring (0, 60);
        EXPECT_EQ (krm::getXmlNestingDepth (text, limit), treeDepth (*parsed)) << text.substring (0, 60);
        EXPECT_NE (krm::parseOutsideXml (text), nullptr);
    }
}

TEST (OutsideXml, TheLimitItselfIsAcceptedOneMoreLevelIsNot)
{
    const auto nested = [] (int depth) { return repeat ("<a>", depth) + repeat ("</a>", depth); };

    EXPECT_EQ (krm::getXmlNestingDepth (nested (limit), limit), limit);
    ASSERT_NE (krm::parseOutsideXml (nested (limit)), nullptr);
    EXPECT_EQ (treeDepth (*krm::parseOutsideXml (nested (limit))), limit);
    EXPECT_EQ (krm::parseOutsideXml (nested (limit + 1)), nullptr);
    EXPECT_EQ (krm::parseOutsideXml (""), nullptr);
    EXPECT_EQ (krm::parseOutsideXml ("not xml"), nullptr);
}

// Documents made at random from every construct the scan follows: the scan's depth is the parsed tree's.
TEST (OutsideXml, TheScanAgreesWithTheParserOnRandomDocuments)
{
    std::mt19937 random (24);
    const auto pick = [&] (int n) { return (int) (random() % (unsigned) n); };

    std::function<void (juce::MemoryOutputStream&, int)> element = [&] (juce::MemoryOutputStream& out, int depth)
    {
        static const char* const fillers[] = {" ",     "\n  ",  "<!-- <a> -->", "<?pi <b>?>",      "text",
                                              "&amp;", "&#62;", "&#x3C;",       "<![CDATA[<c>]]>", "&lt;d&gt;"};
        out << "<e" << depth;
        for (int a = pick (3); --a >= 0;)
            out << (pick (2) == 0 ? " k" : "\n k") << a << "=" << (pick (2) == 0 ? "\"a/>&amp;<\"" : "'&quot;>'");

        const auto children = depth < 12 ? pick (4) : 0;
        if (children == 0 && pick (2) == 0)
        {
            out << (pick (2) == 0 ? "/>" : " />");
            return;
        }

        out << ">";
        for (int c = 0; c < children; ++c)
        {
            out << fillers[pick (10)];
            element (out, depth + 1);
        }
        out << fillers[pick (10)] << "</e" << depth << (pick (2) == 0 ? ">" : " >");
    };

    for (int round = 0; round < 300; ++round)
    {
        juce::MemoryOutputStream out;
        if (pick (2) == 0)
            out << "<?xml version=\"1.0\"?>\n<!-- head -->";
        element (out, 1);
        const auto text = out.toString();

        const auto parsed = juce::parseXML (text);
        ASSERT_NE (parsed, nullptr) << text;
        EXPECT_EQ (krm::getXmlNestingDepth (text, limit), treeDepth (*parsed)) << text;
    }
}
