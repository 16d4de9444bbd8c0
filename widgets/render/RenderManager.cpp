#include "widgets/render/RenderManager.h"

#include "widgets/render/GLVectorGraphics.h"

#include <cmath>
#include <limits>

namespace cmn
{
namespace
{
constexpr int refreshRateHz = 60;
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
} // namespace

RenderManager::RenderManager (ContextCreatedCallback contextCreated, VectorContextFactory factory)
    : contextCreatedCallback (std::move (contextCreated))
    , vectorContextFactory (std::move (factory))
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
    detach();

    const juce::ScopedLock sl (listLock);
    entries.clear();
}

void RenderManager::enableContinuousRepainting()
{
    // JUCE's own continuous mode renders as fast as the buffer swap allows, which without vertical sync (a
    // virtual X server, some drivers) means a spinning render thread. The timer asks for the frames instead,
    // whenever the manager is attached.
    openGLContext.setContinuousRepainting (false);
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
        showing = c->isShowing();
    }

    const juce::ScopedLock rl (renderLock);
    entry.areaInTarget = area;
    entry.toTarget = toTarget;
    entry.showing = showing;
}

void RenderManager::refreshAll()
{
    juce::Array<juce::Component*> toRepaint;
    {
        const juce::ScopedLock sl (listLock);
        for (auto& e : entries)
        {
            if (e.component == nullptr)
                continue;

            updateSnapshot (e);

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

void RenderManager::timerCallback()
{
    refreshAll();
    openGLContext.triggerRepaint();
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
        component->addComponentListener (this);
}

void RenderManager::unregisterNvgRenderer (juce::Component* component)
{
    if (component == nullptr || !isRegistered (component))
        return;

    removeEntry (*component, true);
}

void RenderManager::componentBeingDeleted (juce::Component& component)
{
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
    openGLContext.setRenderer (this);
    openGLContext.attachTo (newTarget);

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
            updateSnapshot (e);
            e.component->addComponentListener (this);
        }
    }

    startTimerHz (refreshRateHz);
}

void RenderManager::detach()
{
    if (!isAttached())
        return;

    stopTimer();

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
    target = nullptr;

    // The components' paint may depend on being started (all are stopped now).
    refreshAll();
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
    applyVisibilityRule (component);
}

void RenderManager::componentParentHierarchyChanged (juce::Component& component)
{
    applyVisibilityRule (component);
}

void RenderManager::componentMovedOrResized (juce::Component& component, bool, bool)
{
    const juce::ScopedLock sl (listLock);
    const auto index = indexOf (&component);
    if (index >= 0)
        updateSnapshot (entries.getReference (index));
}

//==============================================================================
void RenderManager::newOpenGLContextCreated()
{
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

    if (vg == nullptr)
        return;

    // JUCE has just set the viewport to the frame's size in physical pixels.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv (GL_VIEWPORT, viewport);
    const juce::Rectangle<int> frame (viewport[0], viewport[1], viewport[2], viewport[3]);
    const auto scale = (float) openGLContext.getRenderingScale();

    ++frameCount;
    vg->beginFrame ((float) frame.getWidth(), (float) frame.getHeight(), scale);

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
                e.renderer->stopRendering (rc);

            e.started = want;
        }
    }

    // Started this pass, drawn from the next one on.
    for (auto* r : toStart)
        r->startRendering (rc);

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
