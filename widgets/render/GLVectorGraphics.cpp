/*
 * Draws paths, gradients and images for an OpenGL view through a JUCE graphics context. Path
 * commands are turned into frame coordinates as they arrive and kept as segments; fill() and
 * stroke() build a juce::Path from them and both end in drawFilled(), which applies the scissor
 * and the hidden area. The context draws either straight into the frame buffer or on a software
 * canvas, whose visible changed part endFrame() uploads as a texture and copies into the frame.
 * Drawing shows only between beginFrame() and endFrame(), and the hidden area must be set after
 * beginFrame(), which clears it.
 */
#include "widgets/render/GLVectorGraphics.h"

#include <cmath>
#include <cstring>

namespace cmn
{
namespace
{
// Depth limit of the state stack. The constructor reserves this much, so save() does not allocate.
constexpr size_t maxStates = 32;

// The mean length of the two unit vectors after the transform: a scale of 2 by 4 gives 3. Rotation
// and translation do not change it.
float averageScale (const juce::AffineTransform& t) noexcept
{
    const auto sx = std::sqrt (t.mat00 * t.mat00 + t.mat10 * t.mat10);
    const auto sy = std::sqrt (t.mat01 * t.mat01 + t.mat11 * t.mat11);
    return (sx + sy) * 0.5f;
}

// The Bernstein form of a cubic Bezier curve. At t = 0.5 the four points weigh 1/8, 3/8, 3/8 and
// 1/8.
juce::Point<float> cubicPoint (juce::Point<float> p0, juce::Point<float> c1, juce::Point<float> c2,
                               juce::Point<float> p1, float t) noexcept
{
    const auto u = 1.0f - t;
    return p0 * (u * u * u) + c1 * (3.0f * u * u * t) + c2 * (3.0f * u * t * t) + p1 * (t * t * t);
}

// Pixel edges of a scissor: fractional edges go to the nearest pixel boundary.
juce::Rectangle<int> toPixels (juce::Rectangle<float> r) noexcept
{
    // Edges are rounded, not the size, so two areas that share an edge still meet: from 0.6 with a
    // width of 2.6 the edges become 1 and 3, a width of 2.
    const auto left = juce::roundToInt (r.getX()), top = juce::roundToInt (r.getY());
    return juce::Rectangle<int>::leftTopRightBottom (left, top, juce::jmax (left, juce::roundToInt (r.getRight())),
                                                     juce::jmax (top, juce::roundToInt (r.getBottom())));
}
} // namespace

// Returns null when the context has no shaders, so the caller must test the result.
std::unique_ptr<GLVectorGraphics> GLVectorGraphics::create (juce::OpenGLContext& context, Target target)
{
    // Both targets end in JUCE's shader-based drawing (the texture copy, or the whole OpenGL context).
    if (!context.areShadersAvailable())
        return {};

    return std::unique_ptr<GLVectorGraphics> (new GLVectorGraphics (context, target));
}

// One state is present from the start, since the drawing methods read states.back() without a
// test.
GLVectorGraphics::GLVectorGraphics (juce::OpenGLContext& context, Target targetToUse)
    : glContext (context)
    , target (targetToUse)
{
    states.reserve (maxStates);
    states.emplace_back();
    segments.reserve (4096);
    subPaths.reserve (64);
}

// Needs the OpenGL context active, as the texture can be freed only then. The renderer goes first
// because it may still draw on the canvas.
GLVectorGraphics::~GLVectorGraphics()
{
    graphics.reset();
    canvasTexture.release();
}

//==============================================================================
void GLVectorGraphics::beginFrame (float width, float height, float devicePixelRatio)
{
    // A renderer left from an unfinished frame must go before the canvas under it is cleared or
    // replaced.
    graphics.reset();
    states.clear();
    states.emplace_back();
    beginPath();
    hidden.clear();
    pixelRatio = devicePixelRatio > 0.0f ? devicePixelRatio : 1.0f;

    // For an empty frame the renderer stays null: drawing then does nothing and endFrame() leaves
    // the OpenGL state alone.
    const auto w = juce::roundToInt (width), h = juce::roundToInt (height);
    if (w <= 0 || h <= 0)
        return;

    if (target == Target::frameBuffer)
    {
        graphics = juce::createOpenGLGraphicsContext (glContext, w, h);
        return;
    }

    if (canvas.getWidth() != w || canvas.getHeight() != h)
    {
        // A new canvas starts out transparent, and the areas copied from the old one mean nothing
        // on it.
        canvas = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        lastCopied.clear();
    }
    else
    {
        for (const auto& r : lastCopied)
            canvas.clear (r); // only what the last frame drew on
    }

    drawnArea = {};
    graphics = std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (canvas);
}

void GLVectorGraphics::endFrame()
{
    if (graphics == nullptr)
        return;

    // This must come before the upload, which reads the finished pixels from the canvas.
    graphics.reset(); // submits (or finishes) the frame's drawing

    if (target == Target::softwareCanvas)
        uploadCanvas();

    restoreGLState();
}

void GLVectorGraphics::setHiddenArea (const juce::RectangleList<int>& area)
{
    hidden = area;
}

void GLVectorGraphics::uploadCanvas()
{
    using namespace juce::gl;

    // What was drawn on and can be seen. Nothing was drawn where the hidden area lies (see drawFilled).
    lastCopied = juce::RectangleList<int> (drawnArea);
    // Kept after the upload as well: the next beginFrame() clears exactly these rectangles.
    lastCopied.subtract (hidden);
    // Joins neighbouring rectangles where it can, for fewer copies below.
    lastCopied.consolidate();
    const auto block = lastCopied.getBounds();
    if (block.isEmpty())
        return;

    // The block holding it, tightly packed, top row first; then each visible part of it into the frame.
    const auto w = block.getWidth(), h = block.getHeight();
    uploadBuffer.resize ((size_t) w * (size_t) h);
    {
        // Rows are copied one by one because a canvas line is as long as the whole canvas, while
        // the buffer's rows are only as wide as the block.
        const juce::Image::BitmapData bitmap (canvas, block.getX(), block.getY(), w, h,
                                              juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            std::memcpy (uploadBuffer.data() + (size_t) y * (size_t) w, bitmap.getLinePointer (y),
                         (size_t) w * sizeof (juce::PixelARGB));
    }

    canvasTexture.loadARGB (uploadBuffer.data(), w, h);
    glActiveTexture (GL_TEXTURE0);
    canvasTexture.bind();
    // Copied pixel for pixel: the nearest texel is the exact one, and a software GPU finds it far more cheaply
    // than it blends four.
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The block places the texture and r only clips it, so texels stay aligned: a part at (30, 20)
    // of a block at (10, 10) shows the texture from column 20, row 10.
    for (const auto& r : lastCopied)
        glContext.copyTexture (r, block, canvas.getWidth(), canvas.getHeight(), true);
    canvasTexture.unbind();
}

// Sets fixed values instead of restoring saved ones. Unit 0 is selected before the texture is
// unbound, since unbinding acts on the active unit.
void GLVectorGraphics::restoreGLState()
{
    using namespace juce::gl;

    glDisable (GL_SCISSOR_TEST);
    glDisable (GL_STENCIL_TEST);
    glDisable (GL_DEPTH_TEST);
    glDisable (GL_CULL_FACE);
    glColorMask (GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glUseProgram (0);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);
    glActiveTexture (GL_TEXTURE0);
    glBindTexture (GL_TEXTURE_2D, 0);
}

//==============================================================================
void GLVectorGraphics::save()
{
    if (states.size() < maxStates)
        states.push_back (states.back());
}

void GLVectorGraphics::restore()
{
    // The bottom state stays, so an extra restore() cannot empty the stack.
    if (states.size() > 1)
        states.pop_back();
}

void GLVectorGraphics::transform (float a, float b, float c, float d, float e, float f)
{
    auto& s = state();
    // The arguments come column by column and JUCE takes rows: x' = ax + cy + e and y' = bx + dy +
    // f. The new transform acts before the existing one: after scale (2, 2), a move by 10 takes x
    // = 1 to 22.
    s.xform = juce::AffineTransform (a, c, e, b, d, f).followedBy (s.xform);
}

void GLVectorGraphics::scale (float x, float y)
{
    auto& s = state();
    s.xform = juce::AffineTransform::scale (x, y).followedBy (s.xform);
}

void GLVectorGraphics::scissor (float x, float y, float w, float h)
{
    auto& s = state();
    s.hasScissor = true;
    // Stored in frame coordinates, so later transforms do not move it. A negative size becomes
    // zero and a rotated area becomes its bounding box.
    s.scissorArea = juce::Rectangle<float> (x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h)).transformedBy (s.xform);
}

void GLVectorGraphics::intersectScissor (float x, float y, float w, float h)
{
    auto& s = state();
    if (!s.hasScissor)
    {
        scissor (x, y, w, h);
        return;
    }

    const auto r = juce::Rectangle<float> (x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h)).transformedBy (s.xform);
    // Areas that do not overlap give an empty scissor, which hides all drawing, unlike having no
    // scissor.
    s.scissorArea = s.scissorArea.getIntersection (r);
}

//==============================================================================
juce::Point<float> GLVectorGraphics::toFrame (float x, float y) const noexcept
{
    // Each point takes the transform in force when it is added, so one path may mix several.
    return juce::Point<float> (x, y).transformedBy (states.back().xform);
}

void GLVectorGraphics::beginPath()
{
    // Both lists go together, because sub-paths refer to segments by index.
    segments.clear();
    subPaths.clear();
}

namespace
{
// A point that is not a number (a broken sample reaching a curve) would make JUCE's rasteriser size its tables
// from garbage; such commands are left out.
bool finite (std::initializer_list<float> values) noexcept
{
    for (auto v : values)
        if (!std::isfinite (v))
            return false;
    return true;
}
} // namespace

void GLVectorGraphics::moveTo (float x, float y)
{
    if (!finite ({x, y}))
        return;

    SubPath sub;
    sub.start = toFrame (x, y);
    // An index and not a pointer: the segment list may move in memory as it grows.
    sub.firstSegment = segments.size();
    subPaths.push_back (sub);
}

void GLVectorGraphics::addSegment (const Segment& segment)
{
    // Drawing commands before the first move have nowhere to start from.
    if (subPaths.empty())
        return;

    segments.push_back (segment);
    // Segments join the newest sub-path only, so each sub-path's segments lie side by side and a
    // start and a count describe them.
    ++subPaths.back().numSegments;
}

void GLVectorGraphics::lineTo (float x, float y)
{
    if (!finite ({x, y}))
        return;

    Segment s;
    s.end = toFrame (x, y);
    addSegment (s);
}

void GLVectorGraphics::bezierTo (float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    if (!finite ({c1x, c1y, c2x, c2y, x, y}))
        return;

    Segment s;
    s.cubic = true;
    s.c1 = toFrame (c1x, c1y);
    s.c2 = toFrame (c2x, c2y);
    s.end = toFrame (x, y);
    addSegment (s);
}

void GLVectorGraphics::closePath()
{
    // Only a flag: appendSubPath() adds the closing line after the last segment.
    if (!subPaths.empty())
        subPaths.back().closed = true;
}

void GLVectorGraphics::pathWinding (Winding winding)
{
    // Applies to the newest sub-path, so it has to follow that outline's moveTo() or rect().
    if (!subPaths.empty())
        subPaths.back().winding = winding;
}

void GLVectorGraphics::rect (float x, float y, float w, float h)
{
    if (!finite ({x, y, w, h}))
        return;

    moveTo (x, y);
    lineTo (x, y + h);
    lineTo (x + w, y + h);
    lineTo (x + w, y);
    closePath();
}

//==============================================================================
int GLVectorGraphics::createImageRGBA (int w, int h, const juce::uint8* rgba)
{
    // 0 stands for no image.
    if (w <= 0 || h <= 0 || rgba == nullptr)
        return 0;

    juce::Image image (juce::Image::ARGB, w, h, false);
    {
        juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // Four bytes a pixel, rows without padding: with w = 10, pixel (3, 2) starts at
                // byte 4 * 23 = 92.
                const auto* p = rgba + 4 * ((size_t) y * (size_t) w + (size_t) x);
                juce::PixelARGB pixel (p[3], p[0], p[1], p[2]);
                // JUCE keeps ARGB pixels premultiplied: a red of 200 at alpha 128 becomes about
                // 100.
                pixel.premultiply();
                *reinterpret_cast<juce::PixelARGB*> (bitmap.getPixelPointer (x, y)) = pixel;
            }
    }

    // Handles count up and a deleted one is not given out again, so an old handle finds no image
    // rather than a wrong one.
    const auto handle = nextImage++;
    images[handle] = image;
    return handle;
}

void GLVectorGraphics::deleteImage (int image)
{
    images.erase (image);
}

//==============================================================================
void GLVectorGraphics::fillColour (juce::Colour colour)
{
    Paint p;
    p.colour = colour;
    fillPaint (p);
}

void GLVectorGraphics::fillPaint (const Paint& paint)
{
    auto& s = state();
    s.fill = paint;
    // The paint keeps the transform of this moment: a gradient or image stays in place when the
    // transform changes before fill().
    s.fillXform = s.xform;
}

void GLVectorGraphics::strokeColour (juce::Colour colour)
{
    auto& s = state();
    s.stroke = Paint();
    s.stroke.colour = colour;
    s.strokeXform = s.xform;
}

void GLVectorGraphics::strokeWidth (float width)
{
    // Stored unscaled. Unlike the paint, the width follows the transform in force at stroke().
    state().strokeWidth = width;
}

juce::FillType GLVectorGraphics::makeFillType (const Paint& paint, const juce::AffineTransform& paintXform) const
{
    if (paint.kind == Paint::Kind::linearGradient)
    {
        // The path is already in frame coordinates, so the gradient's ends must be brought there
        // too.
        auto start = paint.start.transformedBy (paintXform);
        auto end = paint.end.transformedBy (paintXform);
        if (start.getDistanceFrom (end) < 1.0e-4f)
            end = start + juce::Point<float> (0.0f, 1.0e-4f); // one colour all over, as far as anyone can see
        return juce::FillType (juce::ColourGradient (paint.colour, start, paint.endColour, end, false));
    }

    return juce::FillType (paint.colour);
}

// The path must be in frame coordinates; paintXform places only the paint. Without a renderer,
// outside a frame or in an empty one, nothing happens.
void GLVectorGraphics::drawFilled (const juce::Path& path, const Paint& paint, const juce::AffineTransform& paintXform)
{
    if (graphics == nullptr || path.isEmpty())
        return;

    const auto& s = states.back();
    // The clips below only ever shrink the area, so this saved state is what gives the next
    // drawing its full area back.
    graphics->saveState();

    auto visible = !s.hasScissor || graphics->clipToRectangle (toPixels (s.scissorArea));
    if (visible && !hidden.isEmpty())
    {
        // Only hidden rectangles that touch the current clip are cut out; the others could not
        // change it.
        const auto clip = graphics->getClipBounds();
        for (const auto& r : hidden)
            if (r.intersects (clip))
                graphics->excludeClipRectangle (r);
        visible = !graphics->isClipEmpty();
    }

    if (visible)
    {
        if (paint.kind == Paint::Kind::imagePattern)
        {
            // One copy of the image, drawn through the outline. (JUCE's tiled image fills lose the picture
            // when a small image is enlarged with smoothing, so the image is drawn rather than tiled.)
            const auto found = images.find (paint.image);
            if (found != images.end() && found->second.isValid())
            {
                const auto& image = found->second;
                const auto& area = paint.imageArea;
                // The image is stretched to the area's size, turned about its own top-left corner
                // and then moved into place. A 50 by 50 image in an area of 100 by 25 is scaled by
                // 2 and 0.5.
                const auto placement = juce::AffineTransform::scale (area.getWidth() / (float) image.getWidth(),
                                                                     area.getHeight() / (float) image.getHeight())
                                           .rotated (paint.angle)
                                           .translated (area.getX(), area.getY())
                                           .followedBy (paintXform);
                graphics->clipToPath (path, {});
                // Drawing an image uses only the fill's opacity, so the fill is set afresh and
                // then given the paint's alpha.
                graphics->setFill (juce::Colours::black);
                graphics->setOpacity (juce::jlimit (0.0f, 1.0f, paint.alpha));
                graphics->drawImage (image, placement);
            }
        }
        else
        {
            graphics->setFill (makeFillType (paint, paintXform));
            graphics->fillPath (path, {});
        }

        if (target == Target::softwareCanvas)
        {
            // Edge pixels may reach one pixel beyond the outline's bounds.
            auto area =
                path.getBounds().getSmallestIntegerContainer().expanded (1).getIntersection (canvas.getBounds());
            if (s.hasScissor)
                area = area.getIntersection (toPixels (s.scissorArea));
            // One bounding box for the frame: drawings at (0, 0) and (90, 90), each 10 by 10, make
            // it 100 by 100. uploadCanvas() starts from this box, so a change missing from it
            // would not reach the screen.
            drawnArea = drawnArea.isEmpty() ? area : drawnArea.getUnion (area);
        }
    }

    graphics->restoreState();
}

void GLVectorGraphics::appendSubPath (juce::Path& dest, const SubPath& sub, bool reversed) const
{
    const auto* first = segments.data() + sub.firstSegment;
    const auto n = sub.numSegments;

    if (!reversed)
    {
        dest.startNewSubPath (sub.start);
        for (size_t i = 0; i < n; ++i)
        {
            const auto& seg = first[i];
            if (seg.cubic)
                dest.cubicTo (seg.c1, seg.c2, seg.end);
            else
                dest.lineTo (seg.end);
        }
    }
    else
    {
        // Walk back from the last point; a cubic runs backwards with its control points swapped.
        dest.startNewSubPath (n > 0 ? first[n - 1].end : sub.start);
        // Tests before it decrements, so the unsigned index does not wrap: for n = 3 it visits 2,
        // 1 and 0.
        for (size_t i = n; i-- > 0;)
        {
            const auto& seg = first[i];
            const auto previousEnd = i > 0 ? first[i - 1].end : sub.start;
            if (seg.cubic)
                dest.cubicTo (seg.c2, seg.c1, previousEnd);
            else
                dest.lineTo (previousEnd);
        }
    }

    // Closing works the same in both directions, as it joins the last point to whichever end came
    // first.
    if (sub.closed)
        dest.closeSubPath();
}

void GLVectorGraphics::fill()
{
    fillPath.clear();
    fillPath.setUsingNonZeroWinding (true);

    for (const auto& sub : subPaths)
    {
        // A move without segments has no area to fill.
        if (sub.numSegments == 0)
            continue;

        // Twice the signed area of the outline (curves sampled at quarters) says which way it runs; solid
        // outlines are made to run one way and holes the other, so non-zero filling cuts the holes out.
        float area = 0.0f;
        auto p = sub.start;
        const auto addEdge = [&area, &p] (juce::Point<float> q)
        {
            area += p.x * q.y - q.x * p.y;
            p = q;
        };

        for (size_t i = 0; i < sub.numSegments; ++i)
        {
            const auto& seg = segments[sub.firstSegment + i];
            if (seg.cubic)
            {
                // A copy, because addEdge moves p on and all three samples need the curve's own
                // start.
                const auto from = p;
                for (auto t : {0.25f, 0.5f, 0.75f})
                    addEdge (cubicPoint (from, seg.c1, seg.c2, seg.end, t));
            }
            addEdge (seg.end);
        }
        // The outline is closed for the sum even when the path is open, as filling closes it too.
        addEdge (sub.start);

        // rect() on a unit square gives -2 here, as it runs down first: it is reversed when solid
        // and kept as it is for a hole. An outline with zero area has no direction and is kept
        // too.
        const bool wantsPositive = sub.winding == Winding::solid;
        appendSubPath (fillPath, sub, (area > 0.0f) != wantsPositive && area != 0.0f);
    }

    const auto& s = states.back();
    drawFilled (fillPath, s.fill, s.fillXform);
}

void GLVectorGraphics::stroke()
{
    const auto& s = states.back();
    // The path is already scaled, so the width must be as well. It is one width in all directions:
    // 1.5 under a scale of 2 by 4 gives 4.5 pixels.
    const auto width = s.strokeWidth * averageScale (s.xform);
    if (width <= 0.0f)
        return;

    strokeSource.clear();
    for (const auto& sub : subPaths)
        if (sub.numSegments > 0)
            appendSubPath (strokeSource, sub, false);

    strokeOutline.clear();
    juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createStrokedPath (strokeOutline, strokeSource);
    // With even-odd filling, places where the stroke crosses itself would turn into holes.
    strokeOutline.setUsingNonZeroWinding (true);
    drawFilled (strokeOutline, s.stroke, s.strokeXform);
}
} // namespace cmn
