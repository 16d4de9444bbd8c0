/*
 * Lets a label's number be changed by dragging or typing, and remembers text widths for painting.
 * A press measures the label's glyphs to choose a decimal place and notes the start value; each
 * drag step works out a new value from that start and passes it to setValue, which limits, formats
 * and shows it. Typing goes through the label's own editor and joins the same path when the editor
 * closes, but silently. digitIndex carries the chosen place from the press to the formatting, so
 * it has to be set before setValue runs.
 */
#include "dialogs/NumberRows.h"

#include "look/Fonts.h"
#include "look/SecondPress.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace cmn
{
namespace
{
juce::Font numberFont()
{
    // Inter Tabular: every digit has the same width, so a number does not wobble while it is dragged.
    return Fonts::fontFor (&Fonts::interTabular).withHeight (14.0f);
}

// Cuts v toward zero to the given number of decimals.
double cutToDecimals (double v, int decimals)
{
    if (decimals <= 0)
        return std::trunc (v);

    const auto scale = std::pow (10.0, (double) decimals);
    // The sign comes off before floor, which would otherwise push negative numbers away from zero:
    // -1.27 with one decimal becomes floor (12.7) = 12 and then -1.2.
    const auto sign = v < 0.0 ? -1.0 : 1.0;
    return sign * std::floor (std::abs (v) * scale) / scale;
}

// The tolerance is the larger magnitude times 2^-52, so it grows with the numbers compared. For
// two zeros it is 0, and the <= still makes them equal.
bool nearlyEqual (double a, double b)
{
    return std::abs (a - b) <= std::ldexp (juce::jmax (std::abs (a), std::abs (b)), -52);
}
} // namespace

//==============================================================================
DraggableNumber::DraggableNumber (bool wholeNumbers)
    : integerMode (wholeNumbers)
{
    addListener (this);
    // Single and double clicks both open the editor; the last argument keeps typed text when the
    // focus is lost instead of discarding it.
    setEditable (true, true, false);
    setWantsKeyboardFocus (true);
    setFont (numberFont());
    takeColours();
}

DraggableNumber::~DraggableNumber()
{
    removeListener (this);
}

// paint uses these stored copies, so both change callbacks below have to fetch them again or the
// number would keep its old colours.
void DraggableNumber::takeColours()
{
    highlightColour = findColour (juce::ComboBox::outlineColourId);
    textColour = findColour (juce::Label::textColourId);
}

void DraggableNumber::lookAndFeelChanged()
{
    juce::Label::lookAndFeelChanged();
    takeColours();
}

void DraggableNumber::colourChanged()
{
    juce::Label::colourChanged();
    takeColours();
}

juce::Rectangle<int> DraggableNumber::getTextArea() const
{
    return getBorderSize().subtractedFrom (getLocalBounds());
}

//==============================================================================
juce::String DraggableNumber::formatValue (double value) const
{
    // A press that met no place leaves digitIndex at -1, which selects eight decimals here: 0.5
    // becomes 0.50000000.
    const int places = digitIndex < 0 ? 8 : digitIndex;

    // A whole number shown in the stream's short form (1.23457e+06) would read back as another number.
    if (integerMode && places == 0)
        return juce::String ((juce::int64) std::trunc (value));

    std::ostringstream stream;
    // The classic locale always writes a dot as the decimal point, which the searches for '.' in
    // this class and getDoubleValue rely on.
    stream.imbue (std::locale::classic());
    if (places > 0)
        stream << std::fixed << std::setprecision (places);
    stream << value;

    juce::String text (stream.str());
    // With no fixed decimals 3 comes out of the stream as "3" and is shown as "3.", while 0.25
    // already has its point.
    if (!integerMode && !text.containsChar ('.'))
        text << ".";
    return text;
}

void DraggableNumber::setValue (double value, bool notify)
{
    // A limit applies whenever its flag is set, a limit of exactly 0 included.
    if (hasMinimum && value < minimum)
        value = minimum;
    // Tested after the minimum, so the maximum wins if the two limits cross.
    if (hasMaximum && value > maximum)
        value = maximum;

    // The label stores the new text in its text value with either notification, so a bound setting
    // changes even when notify is false.
    setText (formatValue (value), notify ? juce::sendNotification : juce::dontSendNotification);

    // Cutting makes neighbouring drag steps give the same value, so only a change from the last
    // reported one goes out. Silent calls leave lastValue as it was.
    if (notify && !nearlyEqual (value, lastValue))
    {
        onValueChange ((float) value);
        lastValue = value;
    }
}

//==============================================================================
int DraggableNumber::digitAt (float x, juce::Rectangle<float>* bounds) const
{
    const auto text = getText();
    const auto face = getFont();
    const auto left = (float) getBorderSize().getLeft();
    const auto height = (float) getHeight();
    const auto pointIndex = text.indexOfChar ('.');

    if (integerMode)
    {
        const auto whole = pointIndex < 0 ? text : text.substring (0, pointIndex);
        juce::GlyphArrangement glyphs;
        // The huge width keeps the text from being squeezed or shortened, so the glyphs lie where
        // unscaled text starting at the left border would put them.
        glyphs.addFittedText (face, whole, left, 0.0f, 99999.0f, height, juce::Justification::centredLeft, 1, 1.0f);
        const auto box = glyphs.getBoundingBox (0, -1, true);

        // Only the right edge is tested, so a pointer in the border left of the number counts as
        // on it. An empty text has no glyphs and gives -1.
        if (glyphs.getNumGlyphs() > 0 && x < box.getRight() && x < (float) getWidth())
        {
            if (bounds != nullptr)
                *bounds = box;
            return 0;
        }
        return -1;
    }

    // Six decimal places are always measurable, so the pointer can pick a place the text does not show yet. A
    // text without a point (a value not yet formatted) is measured as if it ended with one.
    const auto point = pointIndex < 0 ? text.length() : pointIndex;
    const auto padded = (pointIndex < 0 ? text + "." : text) + "000000";
    // "1.25" has its point at index 1 and is measured as "1.250000"; longer fractions are cut to
    // six places too.
    const auto measured = padded.substring (0, point + 1 + 6);

    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (face, measured, left, 0.0f, 99999.0f, height, juce::Justification::centredLeft, 1, 1.0f);

    if (x >= (float) getWidth())
        return -1;

    // The first glyph whose right edge reaches x decides. In "1.25" the glyphs 0 and 1 (the digit
    // and the point) both give 0, glyph 2 gives 1 and glyph 3 gives 2.
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto glyphBounds = glyphs.getGlyph (i).getBounds();
        if (glyphBounds.getRight() < x)
            continue;

        if (i > point)
        {
            if (bounds != nullptr)
                *bounds = glyphBounds;
            return i - point;
        }

        // The highlight covers the digits before the point but not the point itself, unless the
        // text starts with the point and there is nothing else to mark.
        if (bounds != nullptr)
            *bounds = point > 0 ? glyphs.getBoundingBox (0, point, true) : glyphBounds;
        return 0;
    }

    return -1;
}

void DraggableNumber::setHover (int digit, juce::Rectangle<float> bounds)
{
    // Mouse moves arrive far more often than the place changes, so an unchanged highlight asks for
    // no repaint.
    if (digit != hoveredDigit || bounds != hoverBounds)
    {
        hoveredDigit = (juce::int16) digit;
        hoverBounds = bounds;
        repaint();
    }
}

void DraggableNumber::mouseMove (const juce::MouseEvent& e)
{
    juce::Rectangle<float> bounds;
    const auto digit = digitAt (e.position.x, &bounds);
    setHover (digit, digit >= 0 ? bounds : juce::Rectangle<float>());
}

void DraggableNumber::mouseEnter (const juce::MouseEvent& e)
{
    if (!e.mouseWasDraggedSinceMouseDown())
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void DraggableNumber::mouseExit (const juce::MouseEvent& e)
{
    if (!e.mouseWasDraggedSinceMouseDown())
        setMouseCursor (juce::MouseCursor::NormalCursor);
    // paint looks at hoveredDigit first, so the old bounds can stay behind without being drawn.
    hoveredDigit = -1;
    repaint();
}

void DraggableNumber::mouseDown (const juce::MouseEvent& e)
{
    if (isBeingEdited())
        return;

    onInteraction (true);
    dragStartValue = getText().getDoubleValue();

    if (integerMode)
    {
        // Whole numbers have one place, so a drag works from anywhere in the label, even where
        // digitAt would give -1.
        digitIndex = 0;
    }
    else
    {
        digitIndex = (juce::int16) digitAt ((float) juce::roundToInt (e.position.x));
        dragStart();
    }
}

void DraggableNumber::mouseDrag (const juce::MouseEvent& e)
{
    if (isBeingEdited() || digitIndex < 0)
        return;

    // The place being dragged stays highlighted wherever the pointer goes.
    juce::Rectangle<float> bounds;
    const auto pressed = digitAt (e.mouseDownPosition.x, &bounds);
    setHover (pressed, pressed >= 0 ? bounds : juce::Rectangle<float>());

    setMouseCursor (juce::MouseCursor::NoCursor);
    auto source = e.source;
    // Lets the drag continue past the edge of the screen; mouseUp has to switch it off again.
    source.enableUnboundedMouseMovement (true);

    // Shift drags the next finer place; whole numbers have none.
    auto place = (int) digitIndex;
    if (e.mods.isShiftDown() && !integerMode)
        ++place;

    // Screen y grows downwards, so the subtraction makes upward movement positive. From 2.5 on the
    // tenths, 11 pixels up give 7.7 steps of 0.1, so 3.27, cut to 3.2. Counting from the start
    // value keeps the parts lost to cutting from adding up.
    const auto pixels = (float) (e.mouseDownPosition.y - e.position.y) * 0.7f;
    const auto value = cutToDecimals (dragStartValue + (double) pixels * std::pow (10.0, (double) -place), place);
    setValue (value, true);
}

void DraggableNumber::mouseUp (const juce::MouseEvent& e)
{
    if (isBeingEdited())
        return;

    onInteraction (hasKeyboardFocus (false));
    repaint();

    setMouseCursor (juce::MouseCursor::NormalCursor);
    auto source = e.source;
    // The cursor was hidden and carried away during the drag, so it returns to where the press
    // began. A plain click leaves it alone.
    if (e.mouseWasDraggedSinceMouseDown())
        source.setScreenPosition (localPointToGlobal (e.mouseDownPosition));
    source.enableUnboundedMouseMovement (false);
    // Comes before the label's mouseUp, which may open the editor and so begin a new dragStart and
    // dragEnd pair.
    dragEnd();

    // A click without movement opens the text editor (the label's own rule), its text all selected for typing
    // over: the second press of a double click lands on nothing, and leaves it so.
    juce::Label::mouseUp (e);
    if (isBeingEdited())
        catchSecondPress (*this);
}

void DraggableNumber::focusGained (FocusChangeType cause)
{
    juce::Label::focusGained (cause);
    onInteraction (true);
}

void DraggableNumber::focusLost (FocusChangeType cause)
{
    juce::Label::focusLost (cause);
    onInteraction (false);
}

//==============================================================================
void DraggableNumber::editorShown (juce::TextEditor* textEditor)
{
    juce::Label::editorShown (textEditor);
    onInteraction (true);
    dragStart();

    textEditor->setJustification (juce::Justification::centredLeft);
    textEditor->setBorder ({2, 1, 4, 1});
    // A length of 0 means no limit. The filter checks characters and not their order, so
    // getDoubleValue still has to make sense of the text.
    textEditor->setInputRestrictions (0, integerMode ? "0123456789-" : "0123456789.-");
}

void DraggableNumber::editorAboutToBeHidden (juce::TextEditor* textEditor)
{
    juce::Label::editorAboutToBeHidden (textEditor);
    onInteraction (hasKeyboardFocus (false));

    // Text without a number reads as 0, which the limits may then move.
    const auto typed = textEditor->getText().getDoubleValue();
    // The place from the press still sets the decimals here, so digitIndex is reset only
    // afterwards: 2.5 typed after a press on the hundredths shows as 2.50.
    setValue (typed, false);
    digitIndex = 0;
    dragEnd();
}

//==============================================================================
void DraggableNumber::paint (juce::Graphics& g)
{
    if (hoveredDigit >= 0)
    {
        // The cast picks the 0 to 255 form of withAlpha: about half opaque while a button is down,
        // about 30 percent otherwise.
        g.setColour (highlightColour.withAlpha ((juce::uint8) (isMouseButtonDown() ? 0x80 : 0x4c)));
        g.fillRoundedRectangle (hoverBounds, 2.5f);
    }

    if (isBeingEdited())
        return;

    const auto text = getText();
    const auto face = getFont();
    const auto area = getTextArea();
    const auto pointIndex = text.indexOfChar ('.');
    const auto decimalsShown = pointIndex < 0 ? 0 : text.length() - pointIndex - 1;
    const auto textWidth = CachedFontStringWidth::getInstance()->getStringWidth (face, text);

    g.setFont (face);
    g.setColour (textColour);
    g.drawText (text, area, juce::Justification::centredLeft, true);

    // Faint zeros show the places under the pointer that the text does not show yet.
    if (!integerMode && hoveredDigit > decimalsShown)
    {
        // With "1.5" shown and the fourth place under the pointer, 4 - 1 = 3 zeros follow the
        // text.
        const auto zeros = juce::jmin ((int) hoveredDigit - decimalsShown, 7 - decimalsShown);
        if (zeros > 0)
        {
            const auto zerosArea = juce::Rectangle<float> ((float) area.getX() + textWidth, (float) area.getY(),
                                                           juce::jmax (0.0f, (float) area.getWidth() - textWidth),
                                                           (float) area.getHeight());
            g.setColour (textColour.withAlpha ((juce::uint8) 0x66));
            g.drawText (juce::String::repeatedString ("0", zeros), zerosArea, juce::Justification::centredLeft, false);
        }
    }
}

//==============================================================================
JUCE_IMPLEMENT_SINGLETON (CachedFontStringWidth)

CachedFontStringWidth::~CachedFontStringWidth()
{
    // The singleton macro keeps a static pointer to this object, which must not outlive it.
    clearSingletonInstance();
}

juce::uint32 CachedFontStringWidth::hashText (const juce::String& text) noexcept
{
    juce::uint32 hash = 2166136261u;
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        // char may be signed; without the cast a byte from 0x80 up would be sign-extended and
        // change the upper bits of the hash as well.
        hash ^= (juce::uint8) *p;
        hash *= 16777619u;
    }
    return hash;
}

// The font picks an entry by comparison, then the hash of the text picks the width. Fonts of
// different heights compare unequal, so each size gets its own entry, and a stored width needs no
// refreshing.
float CachedFontStringWidth::getStringWidth (const juce::Font& font, const juce::String& text)
{
    const auto hash = hashText (text);

    for (auto& entry : entries)
    {
        if (entry.font == font)
        {
            if (const auto found = entry.widths.find (hash); found != entry.widths.end())
                return found->second;

            const auto width = font.getStringWidthFloat (text);
            entry.widths.emplace (hash, width);
            return width;
        }
    }

    const auto width = font.getStringWidthFloat (text);
    entries.push_back ({font, {{hash, width}}});
    return width;
}
} // namespace cmn
