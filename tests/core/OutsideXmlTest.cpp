#include <gtest/gtest.h>

#include "core/OutsideXml.h"

#include <functional>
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

namespace
{
/** One element with `n` attributes named by `name (i)`. */
juce::String elementWithAttributes (int n, const std::function<juce::String (int)>& name)
{
    juce::MemoryOutputStream out;
    out << "<state>";
    out << "<e";
    for (int i = 0; i < n; ++i)
        out << " " << name (i) << "=\"1\"";
    out << "/></state>";
    return out.toString();
}

/** `elements` elements with `perElement` attributes each, every attribute name distinct across the document. */
juce::String distinctNames (int elements, int perElement)
{
    juce::MemoryOutputStream out;
    out << "<state>";
    for (int e = 0; e < elements; ++e)
    {
        out << "<e";
        for (int a = 0; a < perElement; ++a)
            out << " n" << e << "_" << a << "='1'";
        out << "/>";
    }
    out << "</state>";
    return out.toString();
}
} // namespace

// Attributes cost the parser a walk over the element's earlier ones each (and a copy of the whole list at every
// later change of a tree made from it), and every new name stays in the process-wide string pool: a text that is
// cheap to send can be dear to parse. More than anything we write is refused by the scan that reads it anyway.
TEST (OutsideXml, ElementsWithMoreAttributesOrDocumentsWithMoreNamesThanWeWriteAreRefusedBeforeParsing)
{
    const auto numbered = [] (int i) { return "a" + juce::String (i); };
    const auto sameName = [] (int) { return juce::String ("a"); };

    const HostileCase refused[] = {
        {"200,000 distinct attributes on one element", elementWithAttributes (200000, numbered)},
        {"200,000 attributes of one name on one element", elementWithAttributes (200000, sameName)},
        {"200,000 distinct names over 1,000 elements", distinctNames (1000, 200)},
        {"one attribute more than the limit", elementWithAttributes (krm::maxOutsideXmlAttributes + 1, numbered)},
        {"one name more than the limit (a tag)",
         distinctNames (krm::maxOutsideXmlNames / 2 - 1, 2).replace ("</state>", "<x/></state>")},
    };

    for (const auto& c : refused)
    {
        EXPECT_FALSE (krm::isAcceptableOutsideXml (c.text)) << c.label;
        EXPECT_EQ (krm::parseOutsideXml (c.text), nullptr) << c.label;
    }

    // Up to the limits, and any number of elements that reuse their names, is parsed.
    const HostileCase accepted[] = {
        {"as many attributes as the limit", elementWithAttributes (krm::maxOutsideXmlAttributes, numbered)},
        {"as many names as the limit (the two tags included)", distinctNames (krm::maxOutsideXmlNames / 2 - 1, 2)},
        {"100,000 elements of two attributes with the same names",
         "<state>" + repeat ("<PARAM id=\"gain\" value=\"0.5\"/>", 100000) + "</state>"},
    };

    for (const auto& c : accepted)
    {
        EXPECT_TRUE (krm::isAcceptableOutsideXml (c.text)) << c.label;
        EXPECT_NE (krm::parseOutsideXml (c.text), nullptr) << c.label;
    }
}

// The parser builds an attribute value piece by piece (each entity, each run of text between two), growing it by
// just that piece: a value of n references moves about n²/2 bytes. Character data goes through a growing buffer
// and is no such case. The budget is counted over the whole document.
TEST (OutsideXml, ValuesOfMoreEntitiesThanTheParserBuildsCheaplyAreRefusedBeforeParsing)
{
    const auto valueOf = [] (const juce::String& piece, int times)
    { return "<Preset name=\"" + repeat (piece, times) + "\"/>"; };

    const HostileCase refused[] = {
        {"a million character references in one name", valueOf ("&#65;", 1000000)},
        {"a million named entities", valueOf ("&amp;", 1000000)},
        {"half a million references between letters", valueOf ("a&#x42;", 500000)},
        {"references of four-byte characters", valueOf ("&#x1F3B8;", 100000)},
        {"unknown entities, which the parser keeps by name", valueOf ("&x;", 200000)},
        {"ampersands the parser keeps as they are", valueOf ("&#;", 200000)},
        {"over the budget only once all values are counted",
         "<state>" + repeat ("<e v='" + repeat ("&lt;", 2000) + "'/>", 20) + "</state>"},
    };

    for (const auto& c : refused)
    {
        EXPECT_FALSE (krm::isAcceptableOutsideXml (c.text)) << c.label;
        EXPECT_EQ (krm::parseOutsideXml (c.text), nullptr) << c.label;
    }

    // Texts and long values without entities cost the parser no more than their length, and names as long as
    // anything we write may consist of references only.
    const juce::String longName = repeat ("&#x1F3B8;&amp;&quot;&#233;", 64);
    const HostileCase accepted[] = {
        {"a million references in character data", "<Preset><text>" + repeat ("&#65;", 1000000) + "</text></Preset>"},
        {"four megabytes of a value without entities", valueOf ("QUJD", 1 << 20)},
        {"a long value with a few entities", valueOf ("x", 1 << 20).replace ("xx\"", "&lt;&gt;\"")},
        {"a name of 256 characters, every one a reference", valueOf (longName, 1)},
        {"a state's name, vendor and category, and those of its A and B slots, all such names",
         "<state>" +
             repeat ("<Preset name=\"" + longName + "\" vendor=\"" + longName + "\" category=\"" + longName + "\"/>",
                     3) +
             "</state>"},
    };

    for (const auto& c : accepted)
    {
        EXPECT_TRUE (krm::isAcceptableOutsideXml (c.text)) << c.label;
        EXPECT_NE (krm::parseOutsideXml (c.text), nullptr) << c.label;
    }

    const auto parsed = krm::parseOutsideXml (valueOf (longName, 1));
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getStringAttribute ("name"),
               repeat (juce::String::fromUTF8 ("\xf0\x9f\x8e\xb8&\"\xc3\xa9"), 64));
}

TEST (OutsideXml, TheRootStartTagIsWholeOnlyWhenItsClosingBracketIsThere)
{
    const std::pair<const char*, bool> cases[] = {
        {"<Preset name=\"a\" vendor=\"b\">", true},
        {"<?xml version=\"1.0\"?>\r\n\r\n<!-- c --><Preset name=\"a\"/>", true},
        {"<Preset name=\"a>b\"", false},
        {"<Preset name=\"a\" vendor=\"b", false},
        {"<Preset name='a' ", false},
        {"<?xml version=\"1.0\"?><!-- a comment that never ends <Preset>", false},
        {"<!DOCTYPE r [<!ENTITY a \"x\">]><Preset name=\"&a;\">", false},
        {"", false},
    };

    for (const auto& [text, whole] : cases)
        EXPECT_EQ (krm::hasWholeRootStartTag (text), whole) << text;
}

TEST (OutsideXml, SizeCountsNamesValuesAndTextsAndStopsPastTheLimit)
{
    juce::XmlElement e ("ab");                              // 2 + 1
    e.setAttribute ("k", "vvv");                            // 1 + 3 + 1
    e.createNewChildElement ("c")->addTextElement ("text"); // (1 + 1) + (4 + 1)
    constexpr size_t size = 3 + 5 + 2 + 5;

    EXPECT_TRUE (krm::isXmlWithinSize (e, size));
    EXPECT_FALSE (krm::isXmlWithinSize (e, size - 1));

    juce::XmlElement huge ("extra_info");
    huge.setAttribute ("notes", juce::String::repeatedString ("x", 1 << 20));
    EXPECT_FALSE (krm::isXmlWithinSize (huge, 8192));
}
