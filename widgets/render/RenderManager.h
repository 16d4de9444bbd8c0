#pragma once

#include "widgets/render/IRenderer.h"
#include "widgets/render/VectorGraphics.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <functional>
#include <memory>

namespace cmn
{
/** Draws the live displays of one editor on the OpenGL render thread.

    The manager owns an OpenGL context (OpenGL 3.2 core), which the editor attaches to its window. Components
    that implement IRenderer register here; on every frame the manager clears the frame, starts the renderers
    that became visible inside the attached component, stops those that became invisible, and lets each started
    one draw with the vector context, inside a scissor at its bounds and in its own coordinates. JUCE then
    composites the component layer over that, so a display paints its grid and labels the ordinary way and
    leaves its inside transparent.

    Threads: registration, attaching and the listener callbacks run on the message thread; the
    OpenGLRenderer callbacks and every IRenderer operation on the render thread. The render thread never
    touches a component: what it needs of one (its area in the target, its transform, whether it is showing)
    is copied on the message thread under the render lock whenever it may have changed, and checked again on
    a 60 Hz timer for changes no listener reports (a parent moving or hiding). The same timer paces the
    frames, so a display server without vertical sync does not make the render thread spin, and repaints a
    component whose renderer was started or stopped, since its paint may depend on that.

    Lock order: the list lock before the render lock, and both only in the start/stop pass.
*/
class RenderManager : public juce::ComponentListener, public juce::OpenGLRenderer, private juce::Timer
{
public:
    using ContextCreatedCallback = std::function<void (RenderContext&)>;
    /** Makes the vector context for a newly created OpenGL context, on the render thread; null means none. */
    using VectorContextFactory = std::function<std::unique_ptr<VectorGraphics> (juce::OpenGLContext&)>;

    /** The factory defaults to GLVectorGraphics; tests put a recording context in. */
    explicit RenderManager (ContextCreatedCallback contextCreated = {}, VectorContextFactory factory = {});
    ~RenderManager() override;

    /** Adds a component that is also an IRenderer (anything else, null, or a second registration is
        ignored). It counts as visible until a listener callback or attach() says otherwise. */
    void registerNvgRenderer (juce::Component* component);

    /** Removes a component; when it had been started, its stopRendering() has run on the render thread by the
        time this returns. Call it first thing in the component's destructor. */
    void unregisterNvgRenderer (juce::Component* component);

    /** Attaches the OpenGL context to the target (the editor, or in the stand-alone application its window's
        top-level component) and starts following the registered components. */
    void attach (juce::Component& target);

    /** Detaches the OpenGL context (its render thread stops every started renderer first). No-op when
        detached. */
    void detach();

    /** Frames are drawn continuously while attached, 60 a second (the buffer swap may hold them to the
        display's refresh as well). On from construction. */
    void enableContinuousRepainting();

    bool isAttached() const noexcept { return target != nullptr; }
    juce::Component* getTarget() const noexcept { return target; }
    bool isRegistered (const juce::Component* component) const;
    int getNumRenderers() const;
    /** True from the creation of the native context to its closing (render thread's view). */
    bool isContextAlive() const noexcept { return contextAlive.load(); }
    bool hasVectorContext() const noexcept { return vgReady.load(); }
    /** The number of the frame being drawn, counting from 1 (0 before the first): frames begun with a vector
        context since construction. */
    juce::int64 getFrameCount() const noexcept { return frameCount.load(); }

    /** The smallest whole-pixel rectangle that holds an area given in logical units, at a rendering scale:
        left and top rounded down, right and bottom up, saturating at the integer limits. */
    static juce::Rectangle<int> toPixelRect (juce::Rectangle<float> logicalArea, float scale) noexcept;

    //==============================================================================
    void componentVisibilityChanged (juce::Component& component) override;
    void componentParentHierarchyChanged (juce::Component& component) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component& component) override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

private:
    struct Entry
    {
        juce::Component* component = nullptr; // null once the entry is being removed
        IRenderer* renderer = nullptr;
        int started = 0; // written on the render thread, under renderLock
        int visible = 1; // written on the message thread, under renderLock
        // What the render thread needs of the component, copied on the message thread under renderLock.
        juce::Rectangle<float> areaInTarget;
        juce::AffineTransform toTarget;
        bool showing = false;
        int startedSeen = 0; // message thread only: the state the component was last repainted for
    };

    struct DrawItem
    {
        IRenderer* renderer = nullptr;
        juce::Rectangle<float> areaInTarget;
        juce::AffineTransform toTarget;
        bool showing = false;
    };

    int indexOf (const juce::Component* component) const; // caller holds listLock
    void applyVisibilityRule (juce::Component& component);
    void updateSnapshot (Entry& entry);                     // message thread, caller holds listLock
    void refreshAll();                                      // message thread
    bool syncWithRenderThread (bool runPassOnRenderThread); // true when a job ran on the render thread
    void removeEntry (juce::Component& component, bool stopOnRenderThread);
    /** The start/stop pass, then (when drawing) every started renderer into the frame at the scale. */
    void renderAll (bool closing, bool draw, juce::Rectangle<int> frame = {}, float scale = 1.0f);
    void drawItem (const DrawItem& item, float scale, juce::Rectangle<int> viewport);
    void timerCallback() override;

    // Declared in this order so that the context is destroyed (and detached) before what its thread uses.
    std::unique_ptr<VectorGraphics> vg;
    ContextCreatedCallback contextCreatedCallback;
    VectorContextFactory vectorContextFactory;
    juce::CriticalSection renderLock, listLock;
    juce::CriticalSection passLock; // held by the render thread through each start/stop pass and its drawing
    juce::Array<Entry> entries;
    juce::Array<IRenderer*> toStart; // render thread only
    juce::Array<DrawItem> toDraw;    // render thread only
    juce::Colour clearColour{juce::Colours::darkgrey};
    std::atomic<bool> contextAlive{false}, vgReady{false};
    std::atomic<juce::int64> frameCount{0};
    juce::Component* target = nullptr;

public:
    /** The editor shell switches component painting on here (it already is). */
    juce::OpenGLContext openGLContext;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderManager)
};
} // namespace cmn
