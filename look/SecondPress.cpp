#include "look/SecondPress.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>

namespace cmn
{
namespace
{
// The framework takes two presses for one double click when they lie less than 8 pixels apart each way.
constexpr int pressReach = 7;

/** An empty spot over everything in the editor that takes a press and does nothing with it: no focus, no click.
    It goes once the double-click time has passed. */
class PressCatcher : public juce::Component, private juce::Timer
{
public:
    PressCatcher (int pressNumber, int lifetimeMs)
        : press (pressNumber)
    {
        setName ("second press catcher");
        setOpaque (false);
        setAlwaysOnTop (true);
        setWantsKeyboardFocus (false);
        setMouseClickGrabsKeyboardFocus (false);
        startTimer (juce::jmax (lifetimeMs, 1));
    }

    /** While something modal is up, the press is its to judge (an outside press may close it), as it was before. */
    bool hitTest (int, int) override { return !isCurrentlyBlockedByAnotherModalComponent(); }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return createIgnoredAccessibilityHandler (*this);
    }

    const int press;

private:
    void timerCallback() override;
};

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
        juce::Point<int> onScreen;
    };

    void mouseDown (const juce::MouseEvent& e) override
    {
        for (auto i = presses.size() - 1; i > 0; --i)
            presses[i] = presses[i - 1];

        presses[0] = {e.originalComponent, juce::Desktop::getInstance().getMouseButtonClickCounter(),
                      juce::Time::getMillisecondCounter(), e.getScreenPosition()};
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
                         juce::Time::getMillisecondCounter(), source.getLastMouseDownPosition().roundToInt()};
        }

        const auto& p = presses[0];
        const auto age = juce::Time::getMillisecondCounter() - p.deliveredAt;
        if (p.number < 0 || age >= (juce::uint32) juce::MouseEvent::getDoubleClickTimeout())
            return {};
        return p;
    }

    void catchAfter (const Press& p, juce::Component& holder)
    {
        for (auto* c : catchers)
        {
            // One press, one catcher: a window opened after the menu closed puts it back in front.
            if (c->press == p.number && c->getParentComponent() == &holder)
            {
                c->toFront (false);
                return;
            }
        }

        auto* catcher = catchers.add (new PressCatcher (p.number, juce::MouseEvent::getDoubleClickTimeout()));
        const auto centre = holder.getLocalPoint (nullptr, p.onScreen);
        catcher->setBounds (juce::Rectangle<int> (2 * pressReach + 1, 2 * pressReach + 1).withCentre (centre));
        holder.addAndMakeVisible (catcher); // always on top: it goes in front of everything there
    }

    void remove (PressCatcher* c) { catchers.removeObject (c); }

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
    stopTimer();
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

        if (const auto press = follower->recentPress(); press && menu.getScreenBounds().contains (press->onScreen))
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
