#pragma once

#include <juce_graphics/juce_graphics.h>

namespace cmn
{
/** The drawing operations of the live displays (oscilloscope, spectrum, level bars), and nothing more.

    The model is a small immediate-mode vector renderer: a frame is begun at the viewport's pixel size,
    paths are built command by command and filled or stroked with the current paint, and a stack of states
    keeps the transform, the scissor, the paints and the stroke width. Coordinates given to the path, scissor
    and paint operations pass through the current transform at the moment of the call.

    Two implementations exist: GLVectorGraphics draws on the OpenGL render thread through JUCE's OpenGL
    graphics context, RecordingVectorGraphics logs the commands so that a display's drawing can be checked
    without a GPU. Text is never drawn through this interface: labels are ordinary JUCE painting.
*/
class VectorGraphics
{
public:
    /** The direction a closed sub-path is given before filling: holes are cut out of solid shapes
        (non-zero filling of sub-paths oriented one way for solid and the other way for holes). */
    enum class Winding
    {
        solid,
        hole
    };

    /** How a fill or a stroke is coloured. */
    struct Paint
    {
        enum class Kind
        {
            colour,
            linearGradient,
            imagePattern
        };

        Kind kind = Kind::colour;
        juce::Colour colour;              // colour; the gradient's start colour
        juce::Colour endColour;           // the gradient's end colour
        juce::Point<float> start, end;    // the gradient's two stops
        juce::Rectangle<float> imageArea; // where one copy of the image lies
        float angle = 0.0f, alpha = 1.0f; // image rotation (radians) and opacity
        int image = 0;                    // image handle

        bool operator== (const Paint& other) const noexcept;
    };

    virtual ~VectorGraphics() = default;

    //==============================================================================
    /** Starts a frame of width x height pixels; the ratio of physical pixels to logical units only tunes the
        precision of curves and edges. */
    virtual void beginFrame (float width, float height, float devicePixelRatio) = 0;
    /** Submits everything drawn since beginFrame(). */
    virtual void endFrame() = 0;

    /** Parts of this frame (in its pixels) that something drawn over the vector layer covers with opaque
        paint; set after beginFrame(). What is drawn there is never seen, so a context may leave it out. */
    virtual void setHiddenArea (const juce::RectangleList<int>& area) { juce::ignoreUnused (area); }

    //==============================================================================
    /** Pushes the transform, scissor, paints and stroke width. */
    virtual void save() = 0;
    /** Pops what save() pushed; an unbalanced restore() is ignored. */
    virtual void restore() = 0;

    /** Multiplies the current transform by [a c e; b d f; 0 0 1], applied before what is current. */
    virtual void transform (float a, float b, float c, float d, float e, float f) = 0;
    virtual void scale (float x, float y) = 0;

    /** Limits drawing to the rectangle (in the current coordinates), replacing any scissor. */
    virtual void scissor (float x, float y, float w, float h) = 0;
    /** Limits drawing to the intersection of the current scissor with the rectangle. */
    virtual void intersectScissor (float x, float y, float w, float h) = 0;

    //==============================================================================
    /** Forgets the current path (the state is untouched). */
    virtual void beginPath() = 0;
    virtual void moveTo (float x, float y) = 0;
    virtual void lineTo (float x, float y) = 0;
    virtual void bezierTo (float c1x, float c1y, float c2x, float c2y, float x, float y) = 0;
    virtual void closePath() = 0;
    /** Sets the winding of the last sub-path; new sub-paths are solid. */
    virtual void pathWinding (Winding winding) = 0;
    /** Adds a closed, solid rectangle sub-path. */
    virtual void rect (float x, float y, float w, float h) = 0;

    //==============================================================================
    /** A gradient from the start colour at (sx, sy) to the end colour at (ex, ey); beyond the two points the
        nearer colour continues. */
    static Paint linearGradient (float sx, float sy, float ex, float ey, juce::Colour startColour,
                                 juce::Colour endColour) noexcept;
    /** The image drawn into the rectangle (ox, oy, w, h), turned by the angle, at the given opacity. */
    static Paint imagePattern (float ox, float oy, float w, float h, float angle, int image, float alpha) noexcept;

    /** Makes an image of w x h pixels from non-premultiplied RGBA bytes (4 per pixel, rows top to bottom).
        Returns its handle (> 0), or 0 when it cannot be made. */
    virtual int createImageRGBA (int w, int h, const juce::uint8* rgba) = 0;
    /** Forgets an image made by createImageRGBA(); unknown handles are ignored. */
    virtual void deleteImage (int image) = 0;

    //==============================================================================
    virtual void fillColour (juce::Colour colour) = 0;
    virtual void fillPaint (const Paint& paint) = 0;
    /** Fills the current path with the fill paint; open sub-paths count as closed. */
    virtual void fill() = 0;

    virtual void strokeColour (juce::Colour colour) = 0;
    /** The stroke width in the current coordinates (default 1). */
    virtual void strokeWidth (float width) = 0;
    /** Strokes the current path with the stroke paint: mitred joins, butt ends. */
    virtual void stroke() = 0;
};
} // namespace cmn
