#include <gtest/gtest.h>

#include "dialogs/DialogsTestSupport.h"
#include "editor/EditorTestFixture.h"
#include "editor/PluginControlPanel.h"
#include "editor/PluginStatusBar.h"
#include "editor/PluginToolbar.h"
#include "editor/StatusBarCallOuts.h"
#include "look/MainToolbarButton.h"
#include "support/Snapshots.h"
#include "widgets/ParamRotaryKnob.h"
#include "widgets/ParamSwitch.h"
#include "widgets/ProductPresetsComp.h"
#include "widgets/SpectrumComp.h"
#include "widgets/WidgetTestSupport.h"

#include <functional>
#include <vector>

// Which control holds the keyboard focus, and so hears Return, Space and the arrows: never one that does not show
// it, and never one the user did not click or tab to.

namespace
{
/** The product editor fresh from the processor in a window, as the application shows it, with keys and clicks
    sent through that window as the system sends them (so the framework's focus rules for clicks apply). */
struct KeyboardFocusFixture : fmtest::EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        showEditor (false);
    }

    void TearDown() override
    {
        closeWindow();
        EditorFixture::TearDown();
    }

    void closeWindow()
    {
        mouse.reset();
        if (window != nullptr && editor != nullptr)
            window->removeChildComponent (editor.get());
        window.reset();
    }

    void showEditor (bool compact, bool settle = true)
    {
        closeWindow();
        editor.reset();
        processor->setViewMode (compact ? 1 : 0);
        editor.reset (processor->createEditorIfNeeded());
        window = std::make_unique<fmtest::DesktopWindow> (editor->getWidth(), editor->getHeight());
        window->addAndMakeVisible (*editor);
        window->toFront (true);
        mouse = std::make_unique<fmtest::PeerPointer> (*window);
        if (settle)
            waitForStartUp();
    }

    /** Past the moment, a second after the editor was built, when the knob panel asks for the keys; timers
        run in the order they are due, so one due later runs after it however busy the machine is. */
    static void waitForStartUp()
    {
        auto settled = std::make_shared<bool> (false);
        juce::Timer::callAfterDelay (1500, [settled] { *settled = true; });
        ASSERT_TRUE (fmtest::pumpUntil ([settled] { return *settled; }));
        fmtest::drainMessages();
    }

    std::vector<float> parameterValues() const
    {
        std::vector<float> values;
        for (auto* p : processor->getParameters())
            values.push_back (p->getValue());
        return values;
    }

    void press (int keyCode)
    {
        auto* peer = window->getPeer();
        peer->handleKeyPress (juce::KeyPress (keyCode));
        peer->handleKeyUpOrDown (false);
        fmtest::drainMessages();
    }

    void click (juce::Component& c, juce::Point<int> local)
    {
        mouse->click (window->getLocalPoint (&c, local).toFloat());
        fmtest::drainMessages();
    }

    void click (juce::Component& c) { click (c, c.getLocalBounds().getCentre()); }

    /** A point of the component where a click lands on the component itself (or, with `orInside`, on anything
        inside it), not on something in front of it. */
    juce::Point<int> freePointOf (juce::Component& c, bool orInside = false)
    {
        for (int y = 2; y < c.getHeight(); y += 4)
            for (int x = 2; x < c.getWidth(); x += 4)
            {
                auto* hit = editor->getComponentAt (editor->getLocalPoint (&c, juce::Point<int> (x, y)));
                if (hit == &c || (orInside && c.isParentOf (hit)))
                    return {x, y};
            }
        ADD_FAILURE() << "no free point on " << c.getName();
        return {};
    }

    cmn::ParamSwitch::SwitchButton& switchButton (const juce::String& id)
    {
        for (auto* control : panel().getControls())
            if (auto* s = dynamic_cast<cmn::ParamSwitch*> (control); s != nullptr && s->paramID == id)
                return *s->button;
        throw std::runtime_error ("no switch " + id.toStdString());
    }

    cmn::PluginStatusBar& statusBar() { return *productEditor().getStatusBar(); }

    std::unique_ptr<fmtest::DesktopWindow> window;
    std::unique_ptr<fmtest::PeerPointer> mouse;
};

const int everyKey[] = {juce::KeyPress::returnKey, juce::KeyPress::spaceKey, juce::KeyPress::upKey,
                        juce::KeyPress::downKey,   juce::KeyPress::leftKey,  juce::KeyPress::rightKey};

/** The components inside c that can take the keyboard focus and can be seen in the editor. */
void collectFocusable (juce::Component& editor, juce::Component& c, juce::Array<juce::Component*>& out)
{
    for (auto* child : c.getChildren())
    {
        if (child->isShowing() && child->getWantsKeyboardFocus() &&
            editor.getLocalBounds().intersects (editor.getLocalArea (child, child->getLocalBounds())))
            out.add (child);
        collectFocusable (editor, *child, out);
    }
}
} // namespace

TEST_F (KeyboardFocusFixture, KeysPressedAtStartChangeNothingInEitherView)
{
    for (const bool compact : {false, true})
    {
        SCOPED_TRACE (compact ? "compact view" : "normal view");
        showEditor (compact);

        const auto before = parameterValues();
        for (const auto key : everyKey)
        {
            press (key);
            EXPECT_EQ (parameterValues(), before) << "key code " << key;
        }
    }
}

TEST_F (KeyboardFocusFixture, AClickOnAButtonGivesItTheKeysAndAClickElsewhereTakesThemAway)
{
    auto& spectrum = *productEditor().getSpectrumPanel();
    const std::vector<std::pair<const char*, std::function<void()>>> elsewhere = {
        {"the panel's background", [&] { click (panel(), freePointOf (panel())); }},
        {"a knob", [&] { click (*fmtest::findChildOfType<cmn::ParamRotaryKnob> (panel())); }},
        {"the spectrum", [&] { click (spectrum, freePointOf (spectrum, true)); }},
        {"the status bar", [&] { click (statusBar(), freePointOf (statusBar())); }},
        {"the toolbar", [&] { click (*productEditor().getToolbar(), freePointOf (*productEditor().getToolbar())); }},
    };
    const std::pair<juce::Button*, const char*> buttons[] = {{&switchButton ("bright_on"), "bright_on"},
                                                             {&statusBar().getBypassButton(), "bypass"}};

    for (const auto& [button, id] : buttons)
    {
        for (const auto& [where, clickThere] : elsewhere)
        {
            SCOPED_TRACE (juce::String (id) + ", then " + where);
            const auto wasOn = param (id)->getValue() > 0.5f;
            click (*button);
            ASSERT_TRUE (button->hasKeyboardFocus (false));
            fmtest::keepSnapshot (
                editor->createComponentSnapshot (editor->getLocalArea (button, button->getLocalBounds()).expanded (40)),
                juce::String ("focus_mark_") + id);
            EXPECT_NE (param (id)->getValue() > 0.5f, wasOn) << "the click flips it";

            // While it shows that it has the keys, Return flips it.
            press (juce::KeyPress::returnKey);
            EXPECT_EQ (param (id)->getValue() > 0.5f, wasOn);

            clickThere();
            EXPECT_FALSE (button->hasKeyboardFocus (false));

            const auto before = parameterValues();
            for (const auto key : everyKey)
            {
                press (key);
                EXPECT_EQ (parameterValues(), before) << "key code " << key;
            }
        }
    }
}

TEST_F (KeyboardFocusFixture, EveryControlThatTakesKeysShowsWhenItHasThem)
{
    for (const bool compact : {false, true})
    {
        SCOPED_TRACE (compact ? "compact view" : "normal view");
        showEditor (compact);

        juce::Array<juce::Component*> focusable;
        collectFocusable (*editor, *editor, focusable);

        int takers = 0;
        for (auto* c : focusable)
        {
            SCOPED_TRACE (typeid (*c).name() + std::string (" ") + c->getName().toStdString());
            const auto area = editor->getLocalArea (c, c->getLocalBounds());
            editor->grabKeyboardFocus();
            const auto without = editor->createComponentSnapshot (area);
            c->grabKeyboardFocus();
            ASSERT_TRUE (c->hasKeyboardFocus (false));
            const auto marked = !fmtest::samePixels (without, editor->createComponentSnapshot (area));

            // The panels and bars hold the focus too, but pass every key on: they need no mark.
            bool takesKeys = false;
            for (const auto key : everyKey)
                takesKeys = c->keyPressed (juce::KeyPress (key)) || takesKeys;
            fmtest::drainMessages();
            juce::PopupMenu::dismissAllActiveMenus(); // Return opens a list's menu
            fmtest::drainMessages();

            if (takesKeys)
            {
                ++takers;
                EXPECT_TRUE (marked);
                c->grabKeyboardFocus();
                fmtest::keepSnapshot (editor->createComponentSnapshot (area.expanded (20)),
                                      juce::String (compact ? "focus_compact_" : "focus_normal_") +
                                          juce::String (takers));
            }
        }
        // The switches (in the compact view too), a bypass button, an input selector and the preset list at least.
        EXPECT_GE (takers, 7);
        editor->grabKeyboardFocus();
    }
}

TEST_F (KeyboardFocusFixture, TheKnobPanelTakesNoKeysFromAWindowOpenedBeforeItSettled)
{
    showEditor (false, false);
    auto& bar = dynamic_cast<pdb::PresetsComp&> (productEditor().getToolbar()->getPresetBar());
    bar.getActionToolbar().getButton (pdb::PresetsComp::PresetActionToolbar::searchButton).triggerClick();
    auto& searchBox = bar.getSearchWindow().getContent().getSearchBox();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return searchBox.hasKeyboardFocus (false); }));

    waitForStartUp();
    EXPECT_TRUE (searchBox.hasKeyboardFocus (false));
}

TEST_F (KeyboardFocusFixture, TheOversamplingCallOutOpensWithNoButtonTakingTheKeys)
{
    auto& factor = *processor->parameters.getParameter ("os_factor");
    factor.setValueNotifyingHost (factor.convertTo0to1 (2.0f));
    auto& os = statusBar().getOsControl();

    click (os);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return os.getCallOut() != nullptr && os.getCallOut()->isShowing(); }));
    auto* popup = fmtest::findChildOfType<cmn::OsControl::ButtonPopup> (*os.getCallOut());
    ASSERT_NE (popup, nullptr);

    auto before = parameterValues();
    for (const auto key : everyKey)
    {
        press (key);
        EXPECT_EQ (parameterValues(), before) << "key code " << key;
    }

    // A clicked button does not take the keys either: Return would press it again.
    auto& same = *popup->getSelector (2).getButtons()[0];
    click (same);
    EXPECT_NE (parameterValues(), before);
    before = parameterValues();
    press (juce::KeyPress::returnKey);
    EXPECT_EQ (parameterValues(), before);
}

TEST_F (KeyboardFocusFixture, APressOnTheKnobPanelLeavesAnOpenSearchWindowInFrontOfIt)
{
    auto& bar = dynamic_cast<pdb::PresetsComp&> (productEditor().getToolbar()->getPresetBar());
    bar.getActionToolbar().getButton (pdb::PresetsComp::PresetActionToolbar::searchButton).triggerClick();
    auto& search = bar.getSearchWindow();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return search.isShowing(); }));

    // A point of the search window over the knob panel: the panel's press must not raise it over the window.
    const auto overlap = editor->getLocalArea (&panel(), panel().getLocalBounds())
                             .getIntersection (editor->getLocalArea (&search, search.getLocalBounds()).reduced (30));
    ASSERT_FALSE (overlap.isEmpty());

    click (panel(), freePointOf (panel()));
    auto* hit = editor->getComponentAt (overlap.getCentre());
    EXPECT_TRUE (hit == &search || search.isParentOf (hit)) << (hit != nullptr ? hit->getName() : "nothing");
    EXPECT_TRUE (search.isVisible());
}
