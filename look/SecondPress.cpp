#include "look/SecondPress.h"

#include "look/Dialog.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>

namespace cmn
{
namespace
{
// The framework takes two presses for one double click when they lie less than 8 pixels apart each way.
constexpr int pressReach = 7;

/** An empty spot over everything in the editor (or in the dialog over it) that takes a press and does nothing with
    it: no focus, no click. It takes only the second press of a double click with the press it was placed for, and
    goes once the double-click time has passed since it was placed and no such press can still come: a press that
    waited behind a busy loop comes later than that, so the catcher then stays for the next mouse event, which
    tells by its own time. */
class PressCatcher : public juce::Component, private juce::Timer
{
public:
    explicit PressCatcher (int pressNumber)
        : press (pressNumber)
    {
        setName ("second press catcher");
        setOpaque (false);
        setAlwaysOnTop (true);
        setWantsKeyboardFocus (false);
        setMouseClickGrabsKeyboardFocus (false);
    }

    /** For the double-click time from now, when what the press started is there: a second press that waited behind
        that work (a view built anew) comes right after it. */
    void wait()
    {
        const auto lifetime = juce::jmax (juce::MouseEvent::getDoubleClickTimeout(), 1);
        deadline = juce::Time::getMillisecondCounter() + (juce::uint32) lifetime;
        startTimer (lifetime);
    }

    /** Whether a press coming now would make a double click with the one it was placed for: no press came since,
        and it comes within the double-click time of the placing, or (from a loop that was busy with what the first
        press started) within the framework's long-press time of it as the events' own times tell. The framework
        stamps a press with its time before it looks for the component under it, which asks this. */
    bool canCatch() const
    {
        const auto& desktop = juce::Desktop::getInstance();
        if (desktop.getMouseButtonClickCounter() != press)
            return false;
        return isWaiting() || !desktop.getMainMouseSource().isLongPressOrDrag();
    }

    /** A catcher is placed inside the modal component that covers its spot; one that something modal came over
        later, without covering it, leaves the press to that (an outside press may close it). */
    bool hitTest (int, int) override { return canCatch() && !isCurrentlyBlockedByAnotherModalComponent(); }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return createIgnoredAccessibilityHandler (*this);
    }

    /** Kept past its time, and now known to catch nothing: it goes on a later message. */
    void retireIfDone()
    {
        if (!isTimerRunning() && !canCatch())
            startTimer (1);
    }

    const int press;

private:
    bool isWaiting() const { return (juce::int32) (deadline - juce::Time::getMillisecondCounter()) > 0; }

    void timerCallback() override;

    juce::uint32 deadline = 0;
};

/** Where the catcher of a press at a spot goes: into the front modal component of the holder's window (or a window
    of its own) when that covers the spot, so that nothing modal blocks it there; else into the holder. A modal
   component that does not cover the spot judges a press there itself (an outside press may close it), and so it does
   the second one. */
juce::Component& catchingParent (juce::Component& holder, juce::Point<int> spot)
{
    auto& modals = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modals.getNumModalComponents(); ++i)
    {
        auto* modal = modals.getModalComponent (i);
        // One out of sight covers nothing (a window not yet shown, or on its way out).
        if (modal == nullptr || !modal->isShowing())
            continue;
        // Another instance's dialog (a host shows several in one process, all on the framework's one modal stack)
        // is modal over its own window only: here the one of this window judges, further back.
        if (liesInAnotherEditorsWindow (*modal, holder))
            continue;

        const auto ownWindow = modal->isOnDesktop() || modal->getTopLevelComponent() == holder.getTopLevelComponent();
        return ownWindow && modal->getScreenBounds().contains (spot) ? *modal : holder;
    }
    return holder;
}

/** Follows every press of the application (as a global mouse listener): which component took it, when, and where
    on the screen. It also owns the catchers of second presses. */
class PressFollower : public juce::MouseListener, public juce::DeletedAtShutdown
{
public:
    PressFollower() { juce::Desktop::getInstance().addGlobalMouseListener (this); }

    ~PressFollower() override
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
        catchers.clear();
        clearSingletonInstance();
    }

    struct Press
    {
        juce::WeakReference<juce::Component> target;
        int number = -1; // the desktop's count of presses when it came
        juce::uint32 deliveredAt = 0;
        /** In the display's own pixels: the spot stays where the pointer is when the editor's scale changes. */
        juce::Point<float> onDisplay;

        /** The spot in screen coordinates as they are now. */
        juce::Point<int> onScreen() const
        {
            return (onDisplay / juce::Desktop::getInstance().getGlobalScaleFactor()).roundToInt();
        }
    };

    void mouseMove (const juce::MouseEvent&) override { retireCatchers(); }
    void mouseDrag (const juce::MouseEvent&) override { retireCatchers(); }
    void mouseUp (const juce::MouseEvent&) override { retireCatchers(); }

    void mouseDown (const juce::MouseEvent& e) override
    {
        retireCatchers();
        for (auto i = presses.size() - 1; i > 0; --i)
            presses[i] = presses[i - 1];

        const auto& desktop = juce::Desktop::getInstance();
        presses[0] = {e.originalComponent, desktop.getMouseButtonClickCounter(), juce::Time::getMillisecondCounter(),
                      e.getScreenPosition().toFloat() * desktop.getGlobalScaleFactor()};
    }

    const Press* find (int number) const
    {
        for (const auto& p : presses)
            if (p.number == number && number >= 0)
                return &p;
        return nullptr;
    }

    /** The last press when it came in the last double-click time. A press still being handed to its components
        (a row chosen as it is pressed) reaches this follower only after them: it is taken from the mouse then. */
    std::optional<Press> recentPress() const
    {
        const auto& desktop = juce::Desktop::getInstance();
        const auto source = desktop.getMainMouseSource();
        if (presses[0].number != desktop.getMouseButtonClickCounter())
        {
            if (!source.isDragging())
                return {}; // a press that reached no component
            return Press{source.getComponentUnderMouse(), desktop.getMouseButtonClickCounter(),
                         juce::Time::getMillisecondCounter(),
                         source.getLastMouseDownPosition() * desktop.getGlobalScaleFactor()};
        }

        // Its catcher still there means the loop has not yet seen the double-click time end with a mouse event: it
        // was busy with what the press started, and a second press may wait behind that work.
        const auto& p = presses[0];
        const auto age = juce::Time::getMillisecondCounter() - p.deliveredAt;
        if (p.number < 0 ||
            (age >= (juce::uint32) juce::MouseEvent::getDoubleClickTimeout() && findCatcher (p.number) < 0))
            return {};
        return p;
    }

    void catchAfter (const Press& p, juce::Component& holder)
    {
        const auto spot = p.onScreen();
        auto& parent = catchingParent (holder, spot);

        // One press, one catcher: whatever opened or closed after it takes it to where the press now lands.
        auto* catcher = catchers[findCatcher (p.number)];
        if (catcher == nullptr)
            catcher = catchers.add (new PressCatcher (p.number));
        catcher->wait();

        const auto centre = parent.getLocalPoint (nullptr, spot);
        catcher->setBounds (juce::Rectangle<int> (2 * pressReach + 1, 2 * pressReach + 1).withCentre (centre));
        if (catcher->getParentComponent() != &parent)
            parent.addAndMakeVisible (catcher); // always on top: it goes in front of everything there
        else
            catcher->toFront (false);
    }

    void remove (PressCatcher* c) { catchers.removeObject (c); }

    void retireCatchers()
    {
        for (auto* c : catchers)
            c->retireIfDone();
    }

    /** The index of the catcher of a press, or -1. */
    int findCatcher (int pressNumber) const
    {
        for (int i = 0; i < catchers.size(); ++i)
            if (catchers[i]->press == pressNumber)
                return i;
        return -1;
    }

    const juce::OwnedArray<PressCatcher>& getCatchers() const noexcept { return catchers; }

    // Made again after the framework's shutdown: a plug-in's framework shuts down with its last instance, and the
    // host may make new instances, whose editors need the follower as much as the first ones did.
    JUCE_DECLARE_SINGLETON (PressFollower, false)

private:
    std::array<Press, 4> presses;
    juce::OwnedArray<PressCatcher> catchers;
};

JUCE_IMPLEMENT_SINGLETON (PressFollower)

void PressCatcher::timerCallback()
{
    if (isWaiting())
    {
        startTimer (juce::jmax ((int) (deadline - juce::Time::getMillisecondCounter()), 1));
        return;
    }

    // No mouse event since: a second press may still wait behind work that kept the loop busy. The follower retires
    // the catcher at the next mouse event, which shows whether it was one.
    stopTimer();
    if (canCatch())
        return;

    if (auto* follower = PressFollower::getInstanceWithoutCreating())
        follower->remove (this); // deletes this: a timer may go in its own callback
}

/** The editor that holds the component (or the component's window when it is in none): where catchers go. */
juce::Component& holderOf (juce::Component& c)
{
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (&c))
        return *editor;
    if (auto* editor = c.findParentComponentOfClass<juce::AudioProcessorEditor>())
        return *editor;
    return *c.getTopLevelComponent();
}

/** Watches a popup menu's window until it goes, and catches the second press of a press on it that closed it. */
class MenuCloseWatcher : private juce::ComponentListener
{
public:
    explicit MenuCloseWatcher (juce::Component& menu) { menu.addComponentListener (this); }

private:
    void componentVisibilityChanged (juce::Component& menu) override
    {
        if (!menu.isVisible())
            closed (menu);
    }

    // A chosen row closes the menu without hiding it: the window simply goes a moment later.
    void componentBeingDeleted (juce::Component& menu) override
    {
        closed (menu);
        menu.removeComponentListener (this);
        delete this;
    }

    void closed (juce::Component& menu)
    {
        if (done)
            return;
        done = true;

        auto* follower = PressFollower::getInstanceWithoutCreating();
        auto* holder = menu.getParentComponent(); // a menu of its own on the desktop is another window
        if (follower == nullptr || holder == nullptr)
            return;

        if (const auto press = follower->recentPress(); press && menu.getScreenBounds().contains (press->onScreen()))
            follower->catchAfter (*press, holderOf (*holder));
    }

    bool done = false;
};
} // namespace

void followMousePresses()
{
    PressFollower::getInstance();
}

bool isOwnDoubleClick (const juce::MouseEvent& e)
{
    if (e.getNumberOfClicks() < 2)
        return false;

    // Nothing follows the presses in a process without an editor: the framework's count holds there.
    auto* follower = PressFollower::getInstanceWithoutCreating();
    if (follower == nullptr)
        return true;

    // The press is the desktop's latest, counted before any component saw it. The follower hears of it after the
    // component's own mouseDown, so there it is the press still held; later it is the one the follower has.
    const auto& desktop = juce::Desktop::getInstance();
    const auto number = desktop.getMouseButtonClickCounter();
    const auto* current = follower->find (number);
    const auto sameTime = e.mouseDownTime == e.source.getLastMouseDownTime();
    const auto beingPressed = current == nullptr && e.source.isDragging();
    const auto followed = current != nullptr && current->target.get() == e.originalComponent;

    // An event that no press made (a test calling a handler itself) has only the framework's count to go by.
    if (!sameTime || !(beingPressed || followed))
        return true;

    const auto* before = follower->find (number - 1);
    return before != nullptr && before->target != nullptr && before->target.get() == e.originalComponent;
}

void catchSecondPress (juce::Component& inWindow)
{
    auto* follower = PressFollower::getInstanceWithoutCreating();
    if (follower == nullptr)
        return;

    if (const auto press = follower->recentPress())
        follower->catchAfter (*press, holderOf (inWindow));
}

void catchSecondPressAfterClose (const juce::Component& closed, juce::Component& inWindow)
{
    auto* follower = PressFollower::getInstanceWithoutCreating();
    if (follower == nullptr)
        return;

    if (const auto press = follower->recentPress())
        if (auto* target = press->target.get(); target == &closed || closed.isParentOf (target))
            follower->catchAfter (*press, holderOf (inWindow));
}

void catchSecondPressBeneath (const juce::Component& closingWindow)
{
    auto* follower = PressFollower::getInstanceWithoutCreating();
    if (follower == nullptr)
        return;

    const auto press = follower->recentPress();
    if (!press)
        return;

    // The desktop keeps its windows back to front.
    const auto spot = press->onScreen();
    auto& desktop = juce::Desktop::getInstance();
    for (auto i = desktop.getNumComponents(); --i >= 0;)
    {
        auto* window = desktop.getComponent (i);
        if (window == nullptr || window == &closingWindow || !window->isVisible() ||
            !window->getScreenBounds().contains (spot))
            continue;

        auto* beneath = window->getComponentAt (window->getLocalPoint (nullptr, spot));
        follower->catchAfter (*press, holderOf (beneath != nullptr ? *beneath : *window));
        return;
    }
}

void catchSecondPressWhenMenuCloses (juce::Component& menuWindow)
{
    new MenuCloseWatcher (menuWindow); // goes with the window
}

juce::Array<juce::Rectangle<int>> getSecondPressCatchers (const juce::Component& parent)
{
    juce::Array<juce::Rectangle<int>> spots;
    if (auto* follower = PressFollower::getInstanceWithoutCreating())
        for (auto* c : follower->getCatchers())
            if (c->getParentComponent() == &parent)
                spots.add (c->getBounds());
    return spots;
}
} // namespace cmn
