/*
 * Turns each drawing call into a Command appended to one log and, when there is a next context,
 * passes the same call on with unchanged arguments. Numeric arguments go into the command's fixed
 * float array, while colours, paints, windings and image handles have fields of their own. The log
 * can be read back as text, either with all values or as bare names. Nothing is checked here:
 * unbalanced save and restore calls or an unfinished path are logged just as they come. No lock
 * guards the log, so reading it while another thread draws is a data race.
 */
#include "widgets/render/RecordingVectorGraphics.h"

namespace cmn
{
namespace
{
// Writes at most six decimals: 94.5 becomes "94.500000" and then "94.5", while a value such as
// 0.0000001 comes out as "0".
juce::String number (float v)
{
    // Shortest text that reads back as the same float, without a trailing ".0".
    auto s = juce::String (v, 6);
    // Zeros go first and the point after them, so 10 passes through "10." and keeps its own zero.
    // Without a point in the text, trimming would turn "100" into "1".
    if (s.containsChar ('.'))
        s = s.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    // Negative zero, and tiny negative values that round to it, print like plain zero, so the sign
    // makes no difference when texts are compared.
    return s == "-0" ? juce::String ("0") : s;
}

juce::String colourText (juce::Colour c)
{
    // Alpha is included, giving eight hex digits with alpha first: an opaque colour starts with
    // "ff".
    return c.toDisplayString (true).toLowerCase();
}
} // namespace

const char* RecordingVectorGraphics::getName (Op op) noexcept
{
    // There is no default case, so a compiler can warn when a new Op has no name here. The names
    // are also the first word of each line from toString(), so renaming one changes the text that
    // describe() returns.
    switch (op)
    {
    case Op::beginFrame:
        return "beginFrame";
    case Op::endFrame:
        return "endFrame";
    case Op::save:
        return "save";
    case Op::restore:
        return "restore";
    case Op::transform:
        return "transform";
    case Op::scale:
        return "scale";
    case Op::scissor:
        return "scissor";
    case Op::intersectScissor:
        return "intersectScissor";
    case Op::beginPath:
        return "beginPath";
    case Op::moveTo:
        return "moveTo";
    case Op::lineTo:
        return "lineTo";
    case Op::bezierTo:
        return "bezierTo";
    case Op::closePath:
        return "closePath";
    case Op::pathWinding:
        return "pathWinding";
    case Op::rect:
        return "rect";
    case Op::createImage:
        return "createImage";
    case Op::deleteImage:
        return "deleteImage";
    case Op::fillColour:
        return "fillColour";
    case Op::fillPaint:
        return "fillPaint";
    case Op::fill:
        return "fill";
    case Op::strokeColour:
        return "strokeColour";
    case Op::strokeWidth:
        return "strokeWidth";
    case Op::stroke:
        return "stroke";
    }
    return "?";
}

juce::String RecordingVectorGraphics::Command::toString() const
{
    juce::String s (getName (op));

    // Only the arguments that add() stored are printed, so a command without any is just its name.
    for (int i = 0; i < numArgs; ++i)
        s << ' ' << number (args[(size_t) i]);

    // Values kept outside the float array follow the numbers; a 64 by 32 image with handle 1 reads
    // "createImage 64 32 #1".
    switch (op)
    {
    case Op::fillColour:
    case Op::strokeColour:
        s << ' ' << colourText (colour);
        break;
    case Op::pathWinding:
        s << (winding == Winding::solid ? " solid" : " hole");
        break;
    case Op::createImage:
    case Op::deleteImage:
        s << " #" << image;
        break;
    case Op::fillPaint:
        // Only the fields that matter for the paint's kind are printed.
        switch (paint.kind)
        {
        case Paint::Kind::colour:
            s << " colour " << colourText (paint.colour);
            break;
        case Paint::Kind::linearGradient:
            s << " linearGradient " << number (paint.start.x) << ' ' << number (paint.start.y) << ' '
              << number (paint.end.x) << ' ' << number (paint.end.y) << ' ' << colourText (paint.colour) << ' '
              << colourText (paint.endColour);
            break;
        case Paint::Kind::imagePattern:
            s << " imagePattern #" << paint.image << ' ' << number (paint.imageArea.getX()) << ' '
              << number (paint.imageArea.getY()) << ' ' << number (paint.imageArea.getWidth()) << ' '
              << number (paint.imageArea.getHeight()) << ' ' << number (paint.angle) << ' ' << number (paint.alpha);
            break;
        }
        break;
    default:
        break;
    }

    return s;
}

RecordingVectorGraphics::RecordingVectorGraphics (VectorGraphics* forwardTo)
    : next (forwardTo)
{
    // Room for a typical log up front, so that early commands cause no reallocation; clear() keeps
    // this storage.
    commands.reserve (1024);
}

RecordingVectorGraphics::RecordingVectorGraphics (std::unique_ptr<VectorGraphics> forwardTo)
    : RecordingVectorGraphics (forwardTo.get())
{
    // The delegated constructor has already stored the raw pointer. Moving the unique_ptr leaves
    // the object where it is, so that pointer stays valid for as long as this recorder lives.
    owned = std::move (forwardTo);
}

juce::StringArray RecordingVectorGraphics::describe() const
{
    juce::StringArray lines;
    for (const auto& c : commands)
        lines.add (c.toString());
    return lines;
}

juce::StringArray RecordingVectorGraphics::ops() const
{
    juce::StringArray names;
    for (const auto& c : commands)
        names.add (getName (c.op));
    return names;
}

// The returned reference lets the caller fill in a colour, paint, winding or image. Use it at
// once: the next add() may reallocate the vector and leave it dangling.
RecordingVectorGraphics::Command& RecordingVectorGraphics::add (Op op, std::initializer_list<float> args)
{
    auto& c = commands.emplace_back();
    c.op = op;
    // Arguments beyond the array's six would be dropped; transform and bezierTo use all six.
    for (auto a : args)
        if (c.numArgs < (int) c.args.size())
            c.args[(size_t) c.numArgs++] = a;
    return c;
}

void RecordingVectorGraphics::beginFrame (float width, float height, float devicePixelRatio)
{
    // Clearing comes before logging, so beginFrame is the first entry of the new log. Commands
    // logged since the last endFrame, such as createImage, are forgotten too.
    if (clearOnBeginFrame)
        clear();
    add (Op::beginFrame, {width, height, devicePixelRatio});
    if (next != nullptr)
        next->beginFrame (width, height, devicePixelRatio);
}

void RecordingVectorGraphics::setHiddenArea (const juce::RectangleList<int>& area)
{
    // Not a drawing command: it only lets the context behind skip work.
    if (next != nullptr)
        next->setHiddenArea (area);
}

void RecordingVectorGraphics::endFrame()
{
    add (Op::endFrame);
    if (next != nullptr)
        next->endFrame();
}

void RecordingVectorGraphics::save()
{
    add (Op::save);
    if (next != nullptr)
        next->save();
}

void RecordingVectorGraphics::restore()
{
    add (Op::restore);
    if (next != nullptr)
        next->restore();
}

void RecordingVectorGraphics::transform (float a, float b, float c, float d, float e, float f)
{
    add (Op::transform, {a, b, c, d, e, f});
    if (next != nullptr)
        next->transform (a, b, c, d, e, f);
}

void RecordingVectorGraphics::scale (float x, float y)
{
    add (Op::scale, {x, y});
    if (next != nullptr)
        next->scale (x, y);
}

void RecordingVectorGraphics::scissor (float x, float y, float w, float h)
{
    add (Op::scissor, {x, y, w, h});
    if (next != nullptr)
        next->scissor (x, y, w, h);
}

void RecordingVectorGraphics::intersectScissor (float x, float y, float w, float h)
{
    add (Op::intersectScissor, {x, y, w, h});
    if (next != nullptr)
        next->intersectScissor (x, y, w, h);
}

void RecordingVectorGraphics::beginPath()
{
    add (Op::beginPath);
    if (next != nullptr)
        next->beginPath();
}

void RecordingVectorGraphics::moveTo (float x, float y)
{
    add (Op::moveTo, {x, y});
    if (next != nullptr)
        next->moveTo (x, y);
}

void RecordingVectorGraphics::lineTo (float x, float y)
{
    add (Op::lineTo, {x, y});
    if (next != nullptr)
        next->lineTo (x, y);
}

void RecordingVectorGraphics::bezierTo (float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    add (Op::bezierTo, {c1x, c1y, c2x, c2y, x, y});
    if (next != nullptr)
        next->bezierTo (c1x, c1y, c2x, c2y, x, y);
}

void RecordingVectorGraphics::closePath()
{
    add (Op::closePath);
    if (next != nullptr)
        next->closePath();
}

void RecordingVectorGraphics::pathWinding (Winding winding)
{
    add (Op::pathWinding).winding = winding;
    if (next != nullptr)
        next->pathWinding (winding);
}

void RecordingVectorGraphics::rect (float x, float y, float w, float h)
{
    add (Op::rect, {x, y, w, h});
    if (next != nullptr)
        next->rect (x, y, w, h);
}

int RecordingVectorGraphics::createImageRGBA (int w, int h, const juce::uint8* rgba)
{
    // Forwarding comes before logging here, because the entry needs the handle that the next
    // context returns. The own counter moves only when nothing is behind, giving 1, 2, 3 and so
    // on.
    const auto handle = next != nullptr ? next->createImageRGBA (w, h, rgba) : nextImage++;
    // Only the size and the handle are logged, not the pixels.
    add (Op::createImage, {(float) w, (float) h}).image = handle;
    return handle;
}

void RecordingVectorGraphics::deleteImage (int image)
{
    // The counter is not wound back, so a deleted handle of its own is not given out again.
    add (Op::deleteImage).image = image;
    if (next != nullptr)
        next->deleteImage (image);
}

void RecordingVectorGraphics::fillColour (juce::Colour colour)
{
    add (Op::fillColour).colour = colour;
    if (next != nullptr)
        next->fillColour (colour);
}

void RecordingVectorGraphics::fillPaint (const Paint& paint)
{
    // The whole paint is copied into the entry, so the caller may change or drop its own
    // afterwards.
    add (Op::fillPaint).paint = paint;
    if (next != nullptr)
        next->fillPaint (paint);
}

void RecordingVectorGraphics::fill()
{
    add (Op::fill);
    if (next != nullptr)
        next->fill();
}

void RecordingVectorGraphics::strokeColour (juce::Colour colour)
{
    add (Op::strokeColour).colour = colour;
    if (next != nullptr)
        next->strokeColour (colour);
}

void RecordingVectorGraphics::strokeWidth (float width)
{
    add (Op::strokeWidth, {width});
    if (next != nullptr)
        next->strokeWidth (width);
}

void RecordingVectorGraphics::stroke()
{
    add (Op::stroke);
    if (next != nullptr)
        next->stroke();
}
} // namespace cmn
