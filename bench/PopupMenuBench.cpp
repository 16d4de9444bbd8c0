#include <benchmark/benchmark.h>

#include "look/KrLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// What one scroll step of a long popup menu costs on the message thread: a menu of 2,000 rows (or 200) opened
// inside a window on the desktop, as the preset menu opens inside the editor, scrolled one step at a time by the
// wheel (the same re-layout of every row that a step of the scroll arrow makes). "look:0" is JUCE's own look,
// where every row stays shown; "look:1" the product's look. A step that takes longer than the menu's scroll
// interval (20 ms) lets the arrow's scroll outrun the display's events. Needs an X display (xvfb-run).
namespace
{
// As in the tests: JUCE installs Xlib's thread support and its own X error handlers only when an application
// factory is known, and a window on a fresh virtual display needs both. The factory is never called.
const bool xSetUp = []
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    return true;
}();
} // namespace

static void BM_LongMenuScrollStep (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto productLook = state.range (0) != 0;
    const auto numRows = (int) state.range (1);

    std::shared_ptr<cmn::KrLook> krLook = cmn::KrLook::createSharedInstance();
    juce::LookAndFeel_V4 frameworkLook;
    juce::LookAndFeel& look = productLook ? static_cast<juce::LookAndFeel&> (*krLook) : frameworkLook;

    juce::Component area;
    area.setLookAndFeel (&look);
    area.setBounds (60, 60, 800, 600);
    area.addToDesktop (0);
    area.setVisible (true);
    if (area.getPeer() == nullptr)
    {
        state.SkipWithError ("no display");
        return;
    }

    juce::PopupMenu menu;
    menu.setLookAndFeel (&look);
    for (int i = 0; i < numRows; ++i)
        menu.addItem (i + 1, "Preset " + juce::String (i).paddedLeft ('0', 4));
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withParentComponent (&area)
                            .withTargetScreenArea (area.localAreaToGlobal (juce::Rectangle<int> (100, 20, 1, 1)))
                            .withMaximumNumColumns (1)
                            .withStandardItemHeight (22));

    juce::Component* window = nullptr;
    for (int tries = 0; tries < 1000 && window == nullptr; ++tries)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        for (auto* child : area.getChildren())
            if (child->getNumChildComponents() == numRows && child->isVisible())
                window = child;
    }
    if (window == nullptr)
    {
        state.SkipWithError ("the menu did not open");
        return;
    }

    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                  0.0f, window, window, now, {}, now, 0, false);
    juce::MouseWheelDetails wheel{};
    int step = 0;

    for (auto _ : state)
    {
        // Down through a stretch of the list and back, one row per step.
        wheel.deltaY = (step++ / 50) % 2 == 0 ? -22.0f / 240.0f : 22.0f / 240.0f;
        window->mouseWheelMove (event, wheel);
    }

    juce::PopupMenu::dismissAllActiveMenus();
    for (int tries = 0; tries < 100; ++tries)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    area.setLookAndFeel (nullptr);
}
BENCHMARK (BM_LongMenuScrollStep)
    ->ArgNames ({"look", "rows"})
    ->Args ({0, 200})
    ->Args ({1, 200})
    ->Args ({0, 2000})
    ->Args ({1, 2000})
    ->Unit (benchmark::kMillisecond);
