/*
 * Checks the numbers in property rows that can be dragged, typed over and limited, mostly by
 * building a row on a juce::Value and comparing the number's text with that value afterwards.
 * Drags call the mouse handlers directly with made-up events, while the double click goes through
 * a real window, because there the delivery of the second press is what matters. Places are
 * counted from the decimal point: 0 is the whole units, 1 the tenths, and -1 means no place.
 * Queued messages are drained where an editor or a value reports its change later.
 */
#include "dialogs/NumberRows.h"
#include "dialogs/DialogsTestSupport.h"
#include "look/Fonts.h"
#include "look/SecondPress.h"
#include "support/PeerMouse.h"
#include "widgets/WidgetTestSupport.h"

namespace
{
// Builds an event that can be passed straight to a component's handler, with the left button added
// to the given modifiers and a click count of 1. The press position is separate, so a drag can be
// measured from where it began.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos,
                          juce::ModifierKeys mods, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(),
            pos,
            mods.withFlags (juce::ModifierKeys::leftButtonModifier),
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY,
            &c,
            &c,
            now,
            downPos,
            now,
            1,
            dragged};
}

struct NumberRowTest : fmtest::LookFixture
{
    // A row of 600 x 32: its number takes the right half.
    template <typename RowType>
    RowType& place (RowType& row)
    {
        row.setBounds (0, 0, 600, 32);
        return row;
    }

    // The leftmost x (in the number) over the given decimal place.
    static float xOfPlace (cmn::DraggableNumber& number, int place)
    {
        // Scans in half pixels and steps 1 px further in, so that the press doesn't land on the
        // border between two places. If the place isn't found, the test is marked as failed but
        // goes on with x 0.
        for (float x = 0.0f; x < (float) number.getWidth(); x += 0.5f)
            if (number.digitAt (x) == place)
                return x + 1.0f;
        ADD_FAILURE() << "no x over place " << place << " of " << number.getText();
        return 0.0f;
    }

    // Presses at x, moves the pointer `pixelsUp` up in a few steps and releases.
    static void drag (cmn::DraggableNumber& number, float x, float pixelsUp,
                      juce::ModifierKeys mods = juce::ModifierKeys())
    {
        const juce::Point<float> from (x, 16.0f);
        const juce::Point<float> to (x, 16.0f - pixelsUp);
        number.mouseDown (mouseAt (number, from, from, mods, false));
        // The pointer moves in quarters: 10 px up goes through y 13.5, 11, 8.5 and 6. The press
        // point stays the same throughout, as it does in a real drag.
        for (int i = 1; i <= 4; ++i)
            number.mouseDrag (mouseAt (number, from + (to - from) * ((float) i / 4.0f), from, mods, true));
        number.mouseUp (mouseAt (number, to, from, mods, true));
    }

    // Types the text into the number's editor and presses Return (or Escape).
    static void type (cmn::DraggableNumber& number, const juce::String& text, bool escape = false)
    {
        number.showEditor();
        auto* editor = number.getCurrentTextEditor();
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_NE (editor, nullptr);
        editor->setText ({}, false);
        editor->setText (text, false);
        editor->keyPressed (juce::KeyPress (escape ? juce::KeyPress::escapeKey : juce::KeyPress::returnKey));
        fmtest::drainMessages(); // the editor posts its Return and Escape
    }

    juce::Value value{juce::var ("12.5")};
};
} // namespace

TEST_F (NumberRowTest, DraggingPicksTheDecimalPlaceUnderThePress)
{
    struct Case
    {
        int place;
        bool shift;
        juce::String expected;
    };

    // 0.7 units of the pressed place per pixel, cut toward zero; Shift drags a tenth of that place but the text
    // keeps the pressed place's decimals.
    for (const auto& c :
         {Case{0, false, "19."}, Case{1, false, "13.2"}, Case{1, true, "12.6"}, Case{3, false, "12.507"}})
    {
        // Set anew for each case, because the drag before it wrote its result into the same value.
        value = "12.5";
        cmn::PropertiesPanel::EditableComponent<float> row ("Gain", value);
        auto& number = place (row).numberLabel;

        // 10 px give 7 units of the place. At place 0, 12.5 becomes 19.5, cut to "19."; at place 1
        // it gains 0.7 and at place 3 0.007. With Shift at place 1 it gains 0.07, and 12.57 shown
        // with one decimal reads "12.6".
        drag (number, xOfPlace (number, c.place), 10.0f,
              c.shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys());

        EXPECT_EQ (number.getText(), c.expected) << "place " << c.place << (c.shift ? " with Shift" : "");
        // The value receives the text as shown, even the trailing dot of "19.".
        EXPECT_EQ (value.toString(), c.expected);
    }
}

TEST_F (NumberRowTest, PlacesBeyondTheTextShowAsFaintZerosUnderThePointer)
{
    cmn::PropertiesPanel::EditableComponent<float> row ("Gain", value);
    auto& number = place (row).numberLabel;

    const auto x = xOfPlace (number, 3);
    number.mouseMove (mouseAt (number, {x, 16.0f}, {x, 16.0f}, {}, false));
    EXPECT_EQ (number.hoveredDigit, 3);

    // The faint zeros stand right of the text, lighter than it.
    const auto image = number.createComponentSnapshot (number.getLocalBounds());
    // The text's right edge is worked out from its measured width. The search starts 1 px beyond
    // it, so that the edge of the last digit isn't taken for a zero.
    const auto textRight = (int) (number.getTextArea().getX() +
                                  cmn::CachedFontStringWidth::getInstance()->getStringWidth (number.getFont(), "12.5"));
    auto faint = 0;
    for (int px = textRight + 1; px < textRight + 16; ++px)
        for (int py = 8; py < 24; ++py)
            if (image.getPixelAt (px, py).getAlpha() > 0)
                ++faint;
    EXPECT_GT (faint, 0);

    number.mouseExit (mouseAt (number, {x, 16.0f}, {x, 16.0f}, {}, false));
    EXPECT_EQ (number.hoveredDigit, -1);
}

TEST_F (NumberRowTest, APressBeyondTheDigitsDragsNothingAndAClickOpensTheEditor)
{
    cmn::PropertiesPanel::EditableComponent<float> row ("Gain", value);
    auto& number = place (row).numberLabel;

    EXPECT_EQ (number.digitAt ((float) number.getWidth() - 5.0f), -1);
    // Had this press caught the whole units, 30 px would have added 21.
    drag (number, (float) number.getWidth() - 5.0f, 30.0f);
    EXPECT_EQ (number.getText(), "12.5");
    EXPECT_FALSE (number.isBeingEdited());

    // A release counts as inside the number only on a window.
    row.addToDesktop (0);
    fmtest::clickMouse (number, {20.0f, 16.0f});
    EXPECT_TRUE (number.isBeingEdited());
    number.hideEditor (true);
}

// A double click opens the editor as one click does, with the whole number selected to be typed over: the second
// press neither moves the caret nor selects a part of the number. Presses through a window, 150 ms apart.
TEST_F (NumberRowTest, ADoubleClickOpensTheEditorWithTheWholeNumberSelected)
{
    cmn::followMousePresses();
    const fmtest::ScopedDoubleClickTime generous (3000);
    cmn::PropertiesPanel::EditableComponent<float> row ("Gain", value);
    fmtest::DesktopWindow window (600, 32);
    window.addAndMakeVisible (place (row));
    auto& number = row.numberLabel;

    const auto at = window.getLocalPoint (&number, juce::Point<int> ((int) xOfPlace (number, 0), 16));
    const auto now = juce::Time::currentTimeMillis();
    ASSERT_TRUE (fmtest::clickThroughPeer (window, at, now));
    // The second press is 1 px off and 150 ms later, well within the 3000 ms set above. Both land
    // on the "12", so a selection made by the second press alone might miss the ".5".
    ASSERT_TRUE (fmtest::clickThroughPeer (window, at + juce::Point<int> (1, 1), now + 150));

    auto* editor = number.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getHighlightedText(), juce::String ("12.5"));
    number.hideEditor (true);
}

TEST_F (NumberRowTest, WholeNumbersDragWholeUnitsEvenWithShift)
{
    value = 1024;
    cmn::PropertiesPanel::EditableComponent<int> row ("Latency", value);
    auto& number = place (row).numberLabel;

    // 10 px make 7 units, so 1024 becomes 1031. If Shift took a tenth here, the 0.7 would be cut
    // to nothing.
    drag (number, xOfPlace (number, 0), 10.0f, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (number.getText(), "1031");
    EXPECT_EQ ((int) value.getValue(), 1031);
}

TEST_F (NumberRowTest, TypedValuesAreLimitedAndFormattedLikeDraggedOnes)
{
    value = 256;
    cmn::PropertiesPanel::EditableComponent<int> row ("Latency", value);
    auto& number = place (row).numberLabel;
    number.minimum = 64;
    number.hasMinimum = true;

    type (number, "10");
    EXPECT_EQ (number.getText(), "64");
    EXPECT_EQ ((int) value.getValue(), 64);

    type (number, "300");
    EXPECT_EQ ((int) value.getValue(), 300);

    // 500 px down would take 300 to -50, so the limit has to hold while dragging as well as after
    // typing.
    drag (number, xOfPlace (number, 0), -500.0f);
    EXPECT_EQ (number.getText(), "64");

    // Escape puts the previous value back.
    type (number, "999", true);
    EXPECT_EQ (number.getText(), "64");
    EXPECT_FALSE (number.isBeingEdited());
}

TEST_F (NumberRowTest, ALimitOfZeroSetWithItsFlagHolds)
{
    value = 5;
    cmn::PropertiesPanel::EditableComponent<int> unlimited ("Free", value);
    type (place (unlimited).numberLabel, "-5");
    EXPECT_EQ ((int) value.getValue(), -5);

    juce::Value other (juce::var (5));
    cmn::PropertiesPanel::EditableComponent<int> limited ("Limited", other);
    auto& number = place (limited).numberLabel;
    // The flag decides whether there is a limit, not the number, so a minimum of 0 works. The row
    // above has no flag and keeps its -5.
    number.minimum = 0.0;
    number.hasMinimum = true;
    type (number, "-5");
    EXPECT_EQ ((int) other.getValue(), 0);
}

TEST_F (NumberRowTest, OnlyNumberCharactersCanBeTyped)
{
    value = 1;
    cmn::PropertiesPanel::EditableComponent<int> whole ("Whole", value);
    auto& number = place (whole).numberLabel;
    number.showEditor();
    number.getCurrentTextEditor()->setText ({}, false);
    // Inserting at the caret goes through the editor's input filter, which setText() does not. The
    // whole number loses the letters and the dot but keeps a minus even at the end, so the filter
    // goes by character, not by position.
    number.getCurrentTextEditor()->insertTextAtCaret ("ab1.5x-");
    EXPECT_EQ (number.getCurrentTextEditor()->getText(), "15-");
    // Passing true throws the typed text away, so the unfinished "15-" isn't taken over.
    number.hideEditor (true);

    juce::Value fraction (juce::var (1.0));
    cmn::PropertiesPanel::EditableComponent<float> fractional ("Fraction", fraction);
    auto& fractionalNumber = place (fractional).numberLabel;
    fractionalNumber.showEditor();
    fractionalNumber.getCurrentTextEditor()->setText ({}, false);
    fractionalNumber.getCurrentTextEditor()->insertTextAtCaret ("ab1.5x-");
    EXPECT_EQ (fractionalNumber.getCurrentTextEditor()->getText(), "1.5-");
    fractionalNumber.hideEditor (true);
}

TEST_F (NumberRowTest, FormatsWithTheDraggedPlacesDecimals)
{
    cmn::DraggableNumber fractional (false), whole (true);

    struct Case
    {
        cmn::DraggableNumber& number;
        int place;
        double value;
        const char* expected;
    };
    // Place 0 leaves a dot after a whole 2 but doesn't cut the half off 2.5, while place 2 fills
    // up to two decimals. With no place chosen there are eight decimals. Whole numbers get neither
    // a dot nor grouping.
    for (const auto& c : {Case{fractional, 0, 2.0, "2."}, Case{fractional, 0, 2.5, "2.5"},
                          Case{fractional, 2, 2.5, "2.50"}, Case{fractional, -1, 0.125, "0.12500000"},
                          Case{whole, 0, 1024.0, "1024"}, Case{whole, 0, 1234567.0, "1234567"}})
    {
        c.number.digitIndex = (juce::int16) c.place;
        EXPECT_EQ (c.number.formatValue (c.value), c.expected) << c.value << " at place " << c.place;
    }
}

TEST_F (NumberRowTest, TellsOfNewValuesOnlyWhenTheyChange)
{
    cmn::DraggableNumber number (false);
    juce::Array<float> told;
    number.onValueChange = [&] (float v) { told.add (v); };

    number.setValue (1.5, true);
    number.setValue (1.5, true);
    // A silent change doesn't use up the telling: the next call with the same 2.0 still reports
    // it, whereas the repeated 1.5 above was already told and stays quiet.
    number.setValue (2.0, false);
    number.setValue (2.0, true);
    EXPECT_EQ (told, (juce::Array<float>{1.5f, 2.0f}));
}

TEST_F (NumberRowTest, NumbersUseTheTabularFaceAt14)
{
    cmn::PropertiesPanel::EditableComponent<float> row ("Gain", value);
    const auto font = row.numberLabel.getFont();
    EXPECT_EQ (font.getTypefaceName(), cmn::Fonts::fontFor (&cmn::Fonts::interTabular).getTypefaceName());
    EXPECT_TRUE (cmn::Fonts::instance->interTabular != nullptr);
    EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
}

TEST_F (NumberRowTest, ACopyWritesTheSameValueWithoutTheLimits)
{
    value = 256;
    cmn::PropertiesPanel::EditableComponent<int> row ("Latency", value, 64.0, 0.0);
    EXPECT_TRUE (row.numberLabel.hasMinimum);

    std::unique_ptr<cmn::PropertiesPanelProperty> copy (row.clone());
    auto* copiedRow = dynamic_cast<cmn::PropertiesPanel::EditableComponent<int>*> (copy.get());
    ASSERT_NE (copiedRow, nullptr);
    EXPECT_EQ (copiedRow->getName(), "Latency");
    EXPECT_FALSE (copiedRow->numberLabel.hasMinimum);

    type (place (*copiedRow).numberLabel, "10");
    EXPECT_EQ ((int) value.getValue(), 10);
    // A juce::Value tells its listeners later, so the first row shows the new text after the
    // messages are drained. It shows 10 despite its own minimum of 64, so a limit doesn't apply to
    // what arrives through the shared value.
    fmtest::drainMessages();
    EXPECT_EQ (row.numberLabel.getText(), "10");
}

TEST_F (NumberRowTest, CachesTextWidthsPerFont)
{
    auto& cache = *cmn::CachedFontStringWidth::getInstance();
    const juce::Font font (20.0f);

    EXPECT_EQ (cmn::CachedFontStringWidth::hashText ({}), 2166136261u);
    EXPECT_FLOAT_EQ (cache.getStringWidth (font, "12.5"), font.getStringWidthFloat ("12.5"));
    // The same text in a font twice as high must not get the width stored for the first one, and
    // the last check makes sure that the first entry survived.
    EXPECT_FLOAT_EQ (cache.getStringWidth (font.withHeight (40.0f), "12.5"),
                     font.withHeight (40.0f).getStringWidthFloat ("12.5"));
    EXPECT_FLOAT_EQ (cache.getStringWidth (font, "12.5"), font.getStringWidthFloat ("12.5"));
}
