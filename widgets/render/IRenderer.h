#pragma once

#include <juce_graphics/juce_graphics.h>

namespace juce
{
class OpenGLContext;
}

namespace cmn
{
class VectorGraphics;

/** What every renderer operation receives: the frame's vector context (null when none could be made) and the
    render manager's OpenGL context. */
struct RenderContext
{
    VectorGraphics* vg = nullptr;
    juce::OpenGLContext* glContext = nullptr;
};

/** Mixed into a component (beside juce::Component) that draws its live content on the OpenGL render thread of a
    RenderManager. All three operations run on that thread; anything they share with the message thread or the
    audio thread the renderer guards itself. A renderer never calls methods of its own component from them.
*/
class IRenderer
{
public:
    virtual ~IRenderer() = default;

    /** Before the first frame that draws the component: make resources, mark the component as live. */
    virtual void startRendering (RenderContext&) {}

    /** Draws one frame in the component's own logical coordinates ((0, 0) at its top-left); the manager has set
        the transform and a scissor at the component's bounds. visibleArea is the part of the component inside
        the frame, in its own coordinates. */
    virtual void render (RenderContext&, const juce::Rectangle<int>& visibleArea) { juce::ignoreUnused (visibleArea); }

    /** When the component stops being drawn or the OpenGL context closes: release what startRendering() made. */
    virtual void stopRendering (RenderContext&) {}

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (IRenderer)
};
} // namespace cmn
