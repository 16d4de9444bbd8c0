#pragma once

#include "widgets/render/VectorGraphics.h"

#include <juce_opengl/juce_opengl.h>

#include <map>
#include <memory>
#include <vector>

namespace cmn
{
/** VectorGraphics on JUCE's graphics contexts, for the OpenGL render thread of one OpenGL context.

    Paths are kept in frame pixels (transformed as they are added), turned into JUCE paths at fill and stroke
    time and handed to a JUCE graphics context made for the frame; the scissor becomes a clip rectangle. Where
    that context draws is the target:
    - softwareCanvas (the default): JUCE's software renderer draws into an image of the frame's size, and at
      the end of the frame the part that was drawn on is uploaded as one texture and drawn into the frame
      with JUCE's OpenGL texture copy, except where the frame's hidden area lies. A spectrum curve becomes thousands of
   pixel runs; blended in memory they cost little, while as separate quads on the GPU (or a software GPU) they cost many
   times more.
    - frameBuffer: every fill goes straight to the frame through JUCE's OpenGL graphics context.
    endFrame() submits the frame and puts back the OpenGL state that JUCE's own component painting expects
    (no scissor, stencil or depth test, no program, buffers or textures bound), so the component layer drawn
    afterwards is not disturbed.

    Every call must come from the thread on which the OpenGL context is active.
*/
class GLVectorGraphics final : public VectorGraphics
{
public:
    enum class Target
    {
        softwareCanvas,
        frameBuffer
    };

    /** Null when the context cannot run JUCE's shader-based renderer. Call with the context active. */
    static std::unique_ptr<GLVectorGraphics> create (juce::OpenGLContext& context,
                                                     Target target = Target::softwareCanvas);

    ~GLVectorGraphics() override;

    void beginFrame (float width, float height, float devicePixelRatio) override;
    void endFrame() override;
    /** Nothing is drawn, uploaded or copied there for the rest of the frame. */
    void setHiddenArea (const juce::RectangleList<int>& area) override;

    void save() override;
    void restore() override;
    void transform (float a, float b, float c, float d, float e, float f) override;
    void scale (float x, float y) override;
    void scissor (float x, float y, float w, float h) override;
    void intersectScissor (float x, float y, float w, float h) override;

    void beginPath() override;
    void moveTo (float x, float y) override;
    void lineTo (float x, float y) override;
    void bezierTo (float c1x, float c1y, float c2x, float c2y, float x, float y) override;
    void closePath() override;
    void pathWinding (Winding winding) override;
    void rect (float x, float y, float w, float h) override;

    int createImageRGBA (int w, int h, const juce::uint8* rgba) override;
    void deleteImage (int image) override;

    void fillColour (juce::Colour colour) override;
    void fillPaint (const Paint& paint) override;
    void fill() override;
    void strokeColour (juce::Colour colour) override;
    void strokeWidth (float width) override;
    void stroke() override;

private:
    GLVectorGraphics (juce::OpenGLContext& context, Target target);

    struct State
    {
        juce::AffineTransform xform;
        bool hasScissor = false;
        juce::Rectangle<float> scissorArea; // frame pixels
        Paint fill, stroke;
        juce::AffineTransform fillXform, strokeXform;
        float strokeWidth = 1.0f;
    };

    struct Segment
    {
        bool cubic = false;
        juce::Point<float> c1, c2, end;
    };

    struct SubPath
    {
        juce::Point<float> start;
        size_t firstSegment = 0, numSegments = 0;
        bool closed = false;
        Winding winding = Winding::solid;
    };

    State& state() noexcept { return states.back(); }
    juce::Point<float> toFrame (float x, float y) const noexcept;
    void addSegment (const Segment& segment);
    void appendSubPath (juce::Path& dest, const SubPath& sub, bool reversed) const;
    juce::FillType makeFillType (const Paint& paint, const juce::AffineTransform& paintXform) const;
    void drawFilled (const juce::Path& path, const Paint& paint, const juce::AffineTransform& paintXform);
    void uploadCanvas();
    static void restoreGLState();

    juce::OpenGLContext& glContext;
    const Target target;
    std::unique_ptr<juce::LowLevelGraphicsContext> graphics;
    std::vector<State> states;
    std::vector<Segment> segments;
    std::vector<SubPath> subPaths;
    juce::Path fillPath, strokeSource, strokeOutline; // kept to reuse their storage between frames
    std::map<int, juce::Image> images;
    int nextImage = 1;
    float pixelRatio = 1.0f;

    juce::RectangleList<int> hidden; // this frame's

    // The software canvas: the image, the part drawn on this frame, the parts copied into the last, and its
    // texture.
    juce::Image canvas;
    juce::Rectangle<int> drawnArea;
    juce::RectangleList<int> lastCopied;
    std::vector<juce::PixelARGB> uploadBuffer;
    juce::OpenGLTexture canvasTexture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GLVectorGraphics)
};
} // namespace cmn
