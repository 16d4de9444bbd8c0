#include "widgets/render/RenderManager.h"

#include "widgets/render/GLVectorGraphics.h"

#include <cmath>
#include <limits>

namespace cmn
{
namespace
{
constexpr int unregisterSettleMs = 20;

int saturatingFloor (double v) noexcept
{
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(),
                               std::floor (v));
}

int saturatingCeil (double v) noexcept
{
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(),
                               std::ceil (v));
}

bool isProperAncestor (const juce::Component* ancestor, const juce::Component& component) noexcept
{
    for (auto* p = component.getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (p == ancestor)
            return true;
    return false;
}

// The component and every parent below `top` (all of them for null) have their visible flag on. What
// juce::Component::isShowing() asks of the window itself (a round trip to the X server) is known apart.
bool isVisibleBelow (const juce::Component& component, const juce::Component* top) noexcept
{
    for (auto* c = &component; c != nullptr && c != top; c = c->getParentComponent())
        if (!c->isVisible())
            return false;
    return true;
}
} // namespace

/** The one thread that posts to the message queue for requests made on other threads, the audio thread among them:
    a requesting thread only sets a flag and signals an event (the event's lock is held for a moment by this
    waiting thread only), so it never takes the message queue's lock or makes its system call. */
class RenderManager::Relay : public juce::Thread
{
public:
    explicit Relay (RenderManager& ownerToUse)
        : juce::Thread ("RenderRequests")
        , owner (ownerToUse)
    {
        startThread (juce::Thread::Priority::normal);
    }

    ~Relay() override
    {
        signalThreadShouldExit();
        event.signal();
        stopThread (5000);
    }

    void wake() noexcept { event.signal(); }

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            event.wait (-1);
            if (!threadShouldExit())
                owner.triggerAsyncUpdate();
        }
    }

    RenderManager& owner;
    juce::WaitableEvent event; // automatic reset
};

RenderManager::RenderManager (ContextCreatedCallback contextCreated, VectorContextFactory factory)
    : contextCreatedCallback (std::move (contextCreated))
    , vectorContextFactory (std::move (factory))
    , relay (std::make_unique<Relay> (*this))
{
    if (!vectorContextFactory)
        vectorContextFactory = [] (juce::OpenGLContext& c) -> std::unique_ptr<VectorGraphics>
        { return GLVectorGraphics::create (c); };

    juce::OpenGLPixelFormat format (8, 8, 16, 8);
    format.multisamplingLevel = 0;
    openGLContext.setPixelFormat (format);
    openGLContext.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
    openGLContext.setComponentPaintingEnabled (true);
    enableContinuousRepainting();
}

RenderManager::~RenderManager()
{
    relay.reset(); // nothing is posted from here on
    cancelPendingUpdate();
    detach();

    const juce::ScopedLock sl (listLock);
    entries.clear();
}

void RenderManager::enableContinuousRepainting()
{
    // JUCE's own continuous mode renders as fast as the buffer swap allows, which without vertical sync (a
    // virtual X server, some drivers) means a spinning render thread; and a picture that did not change needs
    // no frame at all. Frames are asked for instead (requestFrame).
    openGLContext.setContinuousRepainting (false);
}

//==============================================================================
void RenderManager::requestFrame() noexcept
{
    ++frameRequests;

    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
    {
        scheduleFrame();
        return;
    }

    // One request on its way is enough: the frame it brings draws whatever changed until then.
    if (!frameRequestQueued.exchange (true))
        wakeMessageThread();
}

void RenderManager::wakeMessageThread() noexcept
{
    if (relay != nullptr)
        relay->wake();
}

void RenderManager::handleAsyncUpdate()
{
    if (frameRequestQueued.exchange (false))
        scheduleFrame();
    if (repaintCheckQueued.exchange (false))
        repaintChangedRenderers();
}

void RenderManager::scheduleFrame()
{
    if (!renderingActive.load())
        return; // the window's next showing draws a frame anyway

    const auto wait = lastFrameRequestMs + minFrameIntervalMs - juce::Time::getMillisecondCounterHiRes();
    if (wait <= 0.0)
        triggerFrame();
    else if (!isTimerRunning())
        startTimer (juce::jmax (1, (int) std::ceil (wait)));
}

void RenderManager::timerCallback()
{
    triggerFrame();
}

void RenderManager::triggerFrame()
{
    stopTimer();
    if (!renderingActive.load())
        return;

    lastFrameRequestMs = juce::Time::getMillisecondCounterHiRes();
    ++requestedFrames;
    updateAllSnapshots();
    openGLContext.triggerRepaint();
}

//==============================================================================
int RenderManager::indexOf (const juce::Component* component) const
{
    for (int i = 0; i < entries.size(); ++i)
        if (entries.getReference (i).component == component)
            return i;
    return -1;
}

bool RenderManager::isRegistered (const juce::Component* component) const
{
    const juce::ScopedLock sl (listLock);
    return component != nullptr && indexOf (component) >= 0;
}

int RenderManager::getNumRenderers() const
{
    const juce::ScopedLock sl (listLock);
    return entries.size();
}

juce::Rectangle<int> RenderManager::toPixelRect (juce::Rectangle<float> logicalArea, float scale) noexcept
{
    const auto left = saturatingFloor ((double) logicalArea.getX() * scale);
    const auto top = saturatingFloor ((double) logicalArea.getY() * scale);
    const auto right = saturatingCeil ((double) logicalArea.getRight() * scale);
    const auto bottom = saturatingCeil ((double) logicalArea.getBottom() * scale);
    // Width and height as 64-bit first: a rectangle spanning the whole integer range would overflow.
    const auto w = (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(), (juce::int64) right - left);
    const auto h = (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(), (juce::int64) bottom - top);
    return {left, top, juce::jmax (0, w), juce::jmax (0, h)};
}

void RenderManager::updateSnapshot (Entry& entry)
{
    juce::Rectangle<float> area;
    juce::AffineTransform toTarget;
    bool showing = false;

    if (auto* c = entry.component; c != nullptr && target != nullptr && isProperAncestor (target, *c))
    {
        area = target->getLocalArea (c, c->getLocalBounds().toFloat());
        const auto origin = target->getLocalPoint (c, juce::Point<float>());
        const auto xAxis = target->getLocalPoint (c, juce::Point<float> (1.0f, 0.0f)) - origin;
        const auto yAxis = target->getLocalPoint (c, juce::Point<float> (0.0f, 1.0f)) - origin;
        toTarget = juce::AffineTransform (xAxis.x, yAxis.x, origin.x, xAxis.y, yAxis.y, origin.y);
        showing = targetShown.load() && isVisibleBelow (*c, target);
    }

    const juce::ScopedLock rl (renderLock);
    entry.areaInTarget = area;
    entry.toTarget = toTarget;
    entry.showing = showing;
}

void RenderManager::updateAllSnapshots()
{
    const juce::ScopedLock sl (listLock);
    for (auto& e : entries)
        if (e.component != nullptr)
            updateSnapshot (e);

    auto covered = findCoveredArea();
    const juce::ScopedLock rl (renderLock);
    coveredArea.swapWith (covered);
}

juce::RectangleList<int> RenderManager::findCoveredArea() const
{
    juce::RectangleList<int> covered;
    if (target == nullptr || entries.isEmpty())
        return covered;

    // The component layer is painted back to front, a parent before its children, and an opaque component
    // hides everything painted before it: in the end a pixel is covered when the last opaque component over
    // it is not a renderer (those leave their inside to the vector layer). A part turned or scaled by a
    // transform, or drawn with some transparency, is left to the vector layer as a whole.
    std::function<void (const juce::Component&, juce::Point<int>)> visit;
    visit = [&] (const juce::Component& c, juce::Point<int> origin)
    {
        if (!c.isVisible())
            return;

        const auto area = c.getLocalBounds() + origin;
        if (c.isTransformed() || c.getAlpha() < 1.0f)
        {
            covered.subtract (c.isTransformed() ? target->getLocalArea (&c, c.getLocalBounds()) : area);
            return;
        }

        if (c.isOpaque())
        {
            if (indexOf (&c) >= 0)
                covered.subtract (area);
            else
                covered.add (area);
        }

        for (auto* child : c.getChildren())
            visit (*child, origin + child->getPosition());
    };

    visit (*target, {});
    covered.clipTo (target->getLocalBounds());
    return covered;
}

void RenderManager::repaintChangedRenderers()
{
    juce::Array<juce::Component*> toRepaint;
    {
        const juce::ScopedLock sl (listLock);
        for (auto& e : entries)
        {
            if (e.component == nullptr)
                continue;

            int started = 0;
            {
                const juce::ScopedLock rl (renderLock);
                started = e.started;
            }
            if (started != e.startedSeen)
            {
                e.startedSeen = started;
                toRepaint.add (e.component);
            }
        }
    }

    for (auto* c : toRepaint)
        c->repaint();
}

//==============================================================================
void RenderManager::registerNvgRenderer (juce::Component* component)
{
    auto* renderer = dynamic_cast<IRenderer*> (component);
    if (renderer == nullptr)
        return;

    {
        const juce::ScopedLock sl (listLock);
        if (indexOf (component) >= 0)
            return;

        Entry e;
        e.component = component;
        e.renderer = renderer;
        entries.add (e);
        updateSnapshot (entries.getReference (entries.size() - 1));
    }

    if (isAttached())
    {
        component->addComponentListener (this);
        requestFrame();
    }
}

void RenderManager::unregisterNvgRenderer (juce::Component* component)
{
    if (component == nullptr || !isRegistered (component))
        return;

    removeEntry (*component, true);
}

void RenderManager::componentBeingDeleted (juce::Component& component)
{
    if (&component == target)
    {
        detach();
        return;
    }

    // JUCE calls this from the component's base destructor: the rest of the object, its renderer part
    // included, is gone already, so nothing of it may be called any more, not even stopRendering(). The entry
    // is only taken out of the render thread's sight and dropped. (Displays unregister in their destructors.)
    if (!isRegistered (&component))
        return;

    removeEntry (component, false);
}

void RenderManager::removeEntry (juce::Component& component, bool stopOnRenderThread)
{
    IRenderer* renderer = nullptr;
    {
        const juce::ScopedLock sl (listLock);
        const auto index = indexOf (&component);
        if (index < 0)
            return;

        const juce::ScopedLock rl (renderLock);
        auto& e = entries.getReference (index);
        e.visible = 0;
        renderer = e.renderer;
        if (!stopOnRenderThread)
            e.component = nullptr; // no pass starts, stops or draws it from here on
    }

    component.removeComponentListener (this);
    if (syncWithRenderThread (stopOnRenderThread))
        juce::Thread::sleep (unregisterSettleMs);

    const juce::ScopedLock sl (listLock);
    for (int i = 0; i < entries.size(); ++i)
        if (entries.getReference (i).renderer == renderer)
        {
            entries.getReference (i).component = nullptr;
            entries.remove (i);
            break;
        }
}

bool RenderManager::syncWithRenderThread (bool runPassOnRenderThread)
{
    // A blocking job only when a context is alive: with a context attached that never came up (no OpenGL on
    // this display), JUCE would queue the job for a thread that never runs it and the message thread would
    // wait for ever.
    const auto ranJob = runPassOnRenderThread && contextAlive.load();
    if (ranJob)
        openGLContext.executeOnGLThread ([this] (juce::OpenGLContext&) { renderAll (false, false); }, true);

    // Whatever happened above, a pass that may still hold a pointer collected before is over once this lock is
    // free; later passes see the entry as not visible.
    const juce::ScopedLock pl (passLock);
    return ranJob;
}

//==============================================================================
void RenderManager::attach (juce::Component& newTarget)
{
    target = &newTarget;
    inputWaker.setWindowOwner (target);
    openGLContext.setRenderer (this);
    openGLContext.attachTo (newTarget);
    target->addComponentListener (this);

    {
        const juce::ScopedLock sl (listLock);
        for (auto& e : entries)
        {
            if (e.component == nullptr)
                continue;

            {
                const juce::ScopedLock rl (renderLock);
                e.visible = isProperAncestor (target, *e.component) ? 1 : 0;
            }
            e.component->addComponentListener (this);
        }
    }

    updateWindowWatcher();
    updateAllSnapshots();
}

void RenderManager::detach()
{
    if (!isAttached())
        return;

    stopTimer();
    target->removeComponentListener (this);

    juce::Array<juce::Component*> components;
    {
        const juce::ScopedLock sl (listLock);
        for (auto& e : entries)
            if (e.component != nullptr)
            {
                {
                    const juce::ScopedLock rl (renderLock);
                    e.visible = 0;
                }
                components.add (e.component);
            }
    }

    for (auto* c : components)
        c->removeComponentListener (this);

    openGLContext.detach();
    openGLContext.setRenderer (nullptr);
    inputWaker.setWindowOwner (nullptr);
    target = nullptr;
    windowWatcher.reset();
    updateRenderingActive();

    // The components' paint may depend on being started (all are stopped now).
    updateAllSnapshots();
    repaintChangedRenderers();
}

//==============================================================================
void RenderManager::updateWindowWatcher()
{
    auto* peer = target != nullptr ? target->getPeer() : nullptr;
    const auto* handle = peer != nullptr ? peer->getNativeHandle() : nullptr;

    if (windowWatcher == nullptr || windowWatcher->getWindowHandle() != handle)
    {
        windowWatcher.reset();
        if (peer != nullptr)
            windowWatcher = std::make_unique<WindowWatcher> (*peer, [this] (bool) { updateRenderingActive(); });
    }

    updateRenderingActive();
}

void RenderManager::updateRenderingActive()
{
    const auto shown = target != nullptr && isVisibleBelow (*target, nullptr) && target->getPeer() != nullptr &&
                       (windowWatcher == nullptr || windowWatcher->isViewable());

    targetShown = shown;
    if (shown == renderingActive.load())
        return;

    renderingActive = shown;
    updateAllSnapshots();

    if (shown)
        triggerFrame(); // whatever changed while it was not shown
    else
        stopTimer();

    listeners.call ([shown] (Listener& l) { l.renderingActiveChanged (shown); });
}

//==============================================================================
void RenderManager::applyVisibilityRule (juce::Component& component)
{
    const juce::ScopedLock sl (listLock);
    const auto index = indexOf (&component);
    if (index < 0)
        return;

    auto& e = entries.getReference (index);
    {
        const juce::ScopedLock rl (renderLock);
        e.visible = (isAttached() && isProperAncestor (target, component) && component.isVisible()) ? 1 : 0;
    }
    updateSnapshot (e);
}

void RenderManager::componentVisibilityChanged (juce::Component& component)
{
    if (&component == target)
    {
        updateRenderingActive();
        return;
    }

    applyVisibilityRule (component);
    requestFrame();
}

void RenderManager::componentParentHierarchyChanged (juce::Component& component)
{
    if (&component == target)
    {
        updateWindowWatcher(); // the window may be a new one
        return;
    }

    applyVisibilityRule (component);
    requestFrame();
}

void RenderManager::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (&component == target)
        return; // JUCE draws the resized frame; the displays keep their places in it

    {
        const juce::ScopedLock sl (listLock);
        const auto index = indexOf (&component);
        if (index < 0)
            return;
        updateSnapshot (entries.getReference (index));
    }
    requestFrame();
}

//==============================================================================
void RenderManager::newOpenGLContextCreated()
{
    // The framework leaves the new context current to the render thread until a frame ends. A first frame that
    // gives way to a closing window ends earlier, and the close then makes the context current to the message
    // thread as well: Mesa's software renderer kept that window's buffers for good, and crashed at the render
    // thread's next frame of another window. Whatever needs the context later makes it current itself.
    const juce::ScopeGuard releaseContext{[] { juce::OpenGLContext::deactivateCurrentContext(); }};
    contextAlive = true;

    auto created = vectorContextFactory (openGLContext);
    if (created == nullptr)
        return;

    vg = std::move (created);
    vgReady = true;

    if (contextCreatedCallback)
    {
        RenderContext rc{vg.get(), &openGLContext};
        contextCreatedCallback (rc);
    }

    renderAll (false, false);
}

void RenderManager::renderOpenGL()
{
    using namespace juce::gl;

    // The swap that ends this frame may leave input unread in the connection's queue.
    inputWaker.lookForAWhile();

    if (vg == nullptr)
        return;

    // JUCE paints the component layer of this frame under the message manager's lock, taken before this call:
    // the components hold still, so what the frame needs of them is read now, moves of their parents included.
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
        updateAllSnapshots();

    // JUCE has just set the viewport to the frame's size in physical pixels.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv (GL_VIEWPORT, viewport);
    const juce::Rectangle<int> frame (viewport[0], viewport[1], viewport[2], viewport[3]);
    const auto scale = (float) openGLContext.getRenderingScale();

    ++frameCount;
    vg->beginFrame ((float) frame.getWidth(), (float) frame.getHeight(), scale);

    // The covered parts in whole pixels of this frame, rounded inwards.
    {
        juce::RectangleList<int> hidden;
        {
            const juce::ScopedLock rl (renderLock);
            for (const auto& r : coveredArea)
            {
                const auto left = (int) std::ceil ((float) r.getX() * scale);
                const auto top = (int) std::ceil ((float) r.getY() * scale);
                const auto right = (int) std::floor ((float) r.getRight() * scale);
                const auto bottom = (int) std::floor ((float) r.getBottom() * scale);
                if (right > left && bottom > top)
                    hidden.addWithoutMerging ({left, top, right - left, bottom - top});
            }
        }
        vg->setHiddenArea (hidden);
    }

    glViewport (frame.getX(), frame.getY(), frame.getWidth(), frame.getHeight());
    glDisable (GL_SCISSOR_TEST);
    glClearColor (clearColour.getFloatRed(), clearColour.getFloatGreen(), clearColour.getFloatBlue(),
                  clearColour.getFloatAlpha());
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    renderAll (false, true, frame.withZeroOrigin(), scale);

    vg->endFrame();
}

void RenderManager::openGLContextClosing()
{
    renderAll (true, false);
    vgReady = false;
    vg.reset();
    contextAlive = false;
}

void RenderManager::renderAll (bool closing, bool draw, juce::Rectangle<int> frame, float scale)
{
    if (vg == nullptr)
        return;

    const juce::ScopedLock pl (passLock);
    RenderContext rc{vg.get(), &openGLContext};

    toStart.clearQuick();
    toDraw.clearQuick();
    bool stoppedAny = false;
    {
        const juce::ScopedLock sl (listLock);
        const juce::ScopedLock rl (renderLock);

        // Grows only when the registry did.
        toStart.ensureStorageAllocated (entries.size());
        toDraw.ensureStorageAllocated (entries.size());

        for (auto& e : entries)
        {
            if (e.component == nullptr)
                continue;

            const auto want = closing ? 0 : e.visible;
            if (e.started != 0 && want != 0)
                toDraw.add (DrawItem{e.renderer, e.areaInTarget, e.toTarget, e.showing});
            else if (e.started == 0 && want != 0)
                toStart.add (e.renderer);
            else if (e.started != 0 && want == 0)
            {
                e.renderer->stopRendering (rc);
                stoppedAny = true;
            }

            e.started = want;
        }
    }

    // Started this pass, drawn from the next one on: that frame is asked for. A component's paint may depend
    // on whether it is started, so the message thread looks for components to repaint.
    for (auto* r : toStart)
        r->startRendering (rc);

    if (!toStart.isEmpty())
        requestFrame();
    if ((!toStart.isEmpty() || stoppedAny) && !repaintCheckQueued.exchange (true))
        wakeMessageThread();

    if (!draw)
        return;

    for (const auto& item : toDraw)
        drawItem (item, scale, frame);
}

void RenderManager::drawItem (const DrawItem& item, float scale, juce::Rectangle<int> frame)
{
    // A component hidden through a parent stays started but is not drawn.
    if (!item.showing)
        return;

    const auto pixels = toPixelRect (item.areaInTarget, scale);

    juce::Rectangle<int> visibleArea;
    if (const auto inFrame = pixels.getIntersection (frame); !inFrame.isEmpty())
        visibleArea =
            (inFrame.toFloat() / scale).transformedBy (item.toTarget.inverted()).getSmallestIntegerContainer();

    RenderContext rc{vg.get(), &openGLContext};
    vg->save();
    vg->scissor ((float) pixels.getX(), (float) pixels.getY(), (float) pixels.getWidth(), (float) pixels.getHeight());

    // The usual case, a component only moved against the target: its origin goes to the pixel rectangle's
    // corner. A component scaled or turned on the way (its own transform or a parent's) gets the whole mapping.
    const auto& m = item.toTarget;
    if (m.isOnlyTranslation())
        vg->transform (1.0f, 0.0f, 0.0f, 1.0f, (float) pixels.getX(), (float) pixels.getY());
    else
        vg->transform (m.mat00, m.mat10, m.mat01, m.mat11, m.mat02 * scale, m.mat12 * scale);
    vg->scale (scale, scale);

    item.renderer->render (rc, visibleArea);
    vg->restore();
}
} // namespace cmn
