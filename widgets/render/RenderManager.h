#pragma once

#include "widgets/render/IRenderer.h"
#include "widgets/render/VectorGraphics.h"
#include "widgets/render/WindowWatcher.h"
#include "widgets/render/X11InputWaker.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <functional>
#include <memory>

namespace cmn
{
/** Draws the live displays of one editor on the OpenGL render thread.

    The manager owns an OpenGL context (OpenGL 3.2 core), which the editor attaches to its window. Components
    that implement IRenderer register here; in every frame the manager clears the frame, starts the renderers
    that became visible inside the attached component, stops those that became invisible, and lets each started
    one draw with the vector context, inside a scissor at its bounds and in its own coordinates. JUCE then
    composites the component layer over that, so a display paints its grid and labels the ordinary way and
    leaves its inside transparent.

    Frames are drawn when something changed, never on a beat: a display calls requestFrame() when its data
    changed (a new spectrum, a new scope window, a meter's level), and JUCE draws one whenever the component
    layer was repainted (a layout, a theme, a knob). Requests are gathered into at most one frame per
    minFrameIntervalMs; with nothing changing, nothing is drawn. While the attached window is not shown (hidden,
    minimised, or embedded in a window that is) requests wait, and a frame follows as soon as it shows again;
    listeners hear of both, so displays can stop their own timers meanwhile.

    Threads: registration, attaching and the listener callbacks run on the message thread; the
    OpenGLRenderer callbacks and every IRenderer operation on the render thread. What the render thread needs of
    a component (its area in the target, its transform, whether it is shown) is copied under the render lock:
    at the start of each frame, while JUCE holds the message manager's lock for the frame's component painting,
    and on the message thread whenever a listener callback or a frame request may have changed it. Nothing of
    this asks the display server anything.

    Lock order: the list lock before the render lock, and both only in the start/stop pass.
*/
class RenderManager : public juce::ComponentListener,
                      public juce::OpenGLRenderer,
                      private juce::Timer,
                      private juce::AsyncUpdater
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

    /** Keeps JUCE's own continuous repainting off (it renders as fast as the buffer swap allows, which without
        vertical sync means a spinning render thread): frames come from requestFrame() and from JUCE's component
        repaints. Set from construction; the editor shell calls it again before attaching. */
    void enableContinuousRepainting();

    /** Asks for a frame because something a renderer draws has changed. Any thread, the audio thread included:
        off the message thread it only sets a flag and, for the first request since the last was taken, wakes
        the manager's relay thread (which posts to the message thread on its behalf). The frame follows at most
        minFrameIntervalMs after the one before; while the window is not shown none is drawn, and the window's
        next showing draws one. */
    void requestFrame() noexcept;

    /** The shortest time between two requested frames: 60 frames a second at most. */
    static constexpr double minFrameIntervalMs = 40.0;

    /** Told on the message thread when the attached window starts or stops being shown. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void renderingActiveChanged (bool isActive) = 0;
    };

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Attached, and the window it is attached to is shown: visible, not minimised, not in a hidden window. */
    bool isRenderingActive() const noexcept { return renderingActive.load(); }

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
    /** Calls of requestFrame() since construction, from any thread. */
    juce::int64 getNumFrameRequests() const noexcept { return frameRequests.load(); }
    /** Frames the manager has asked JUCE for on those requests (JUCE's own repaints not counted). */
    juce::int64 getRequestedFrameCount() const noexcept { return requestedFrames.load(); }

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
        // What the render thread needs of the component, copied under renderLock (see updateSnapshot).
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
    /** Message thread, or the render thread while JUCE holds the message manager's lock; caller holds listLock. */
    void updateSnapshot (Entry& entry);
    void updateAllSnapshots();
    /** Where the component layer covers the target with opaque paint of components that are no renderers
        (target coordinates): the vector layer is not seen there. Caller holds listLock. */
    juce::RectangleList<int> findCoveredArea() const;
    void repaintChangedRenderers(); // message thread: components whose renderer was started or stopped
    void scheduleFrame();           // message thread
    void triggerFrame();            // message thread
    void updateWindowWatcher();
    void updateRenderingActive();
    bool syncWithRenderThread (bool runPassOnRenderThread); // true when a job ran on the render thread
    void removeEntry (juce::Component& component, bool stopOnRenderThread);
    /** The start/stop pass, then (when drawing) every started renderer into the frame at the scale. */
    void renderAll (bool closing, bool draw, juce::Rectangle<int> frame = {}, float scale = 1.0f);
    void drawItem (const DrawItem& item, float scale, juce::Rectangle<int> viewport);
    void timerCallback() override;
    void handleAsyncUpdate() override;
    void wakeMessageThread() noexcept; // any thread

    class Relay;

    // Declared in this order so that the context is destroyed (and detached) before what its thread uses.
    std::unique_ptr<VectorGraphics> vg;
    ContextCreatedCallback contextCreatedCallback;
    VectorContextFactory vectorContextFactory;
    juce::CriticalSection renderLock, listLock;
    juce::CriticalSection passLock; // held by the render thread through each start/stop pass and its drawing
    juce::Array<Entry> entries;
    juce::RectangleList<int> coveredArea; // under renderLock
    juce::Array<IRenderer*> toStart;      // render thread only
    juce::Array<DrawItem> toDraw;         // render thread only
    juce::Colour clearColour{juce::Colours::darkgrey};
    std::atomic<bool> contextAlive{false}, vgReady{false};
    std::atomic<juce::int64> frameCount{0}, frameRequests{0}, requestedFrames{0};
    juce::Component* target = nullptr;

    // What the other threads hand to the message thread: a frame request, a look for components to repaint.
    std::atomic<bool> frameRequestQueued{false}, repaintCheckQueued{false};
    std::unique_ptr<Relay> relay;
    double lastFrameRequestMs = 0.0; // message thread
    std::atomic<bool> renderingActive{false}, targetShown{false};
    std::unique_ptr<WindowWatcher> windowWatcher;
    juce::ListenerList<Listener> listeners;
    // Every frame's buffer swap waits for the X server on the framework's own connection (see X11InputWaker).
    X11InputWaker inputWaker;

public:
    /** The editor shell switches component painting on here (it already is). */
    juce::OpenGLContext openGLContext;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderManager)
};
} // namespace cmn
