#include <gtest/gtest.h>

#include "editor/EditorTestFixture.h"
#include "editor/PluginToolbar.h"
#include "look/MainToolbarButton.h"
#include "widgets/WidgetTestSupport.h"

// Gliding along the toolbar shows the tooltip of every button in turn.
namespace
{
using ToolbarTooltips = fmtest::EditorFixture;

TEST_F (ToolbarTooltips, GlidingAlongTheToolbarShowsTheTipOfEveryButton)
{
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->toFront (true);

    juce::TooltipWindow* tip = nullptr;
    for (auto* child : editor->getChildren())
        if (auto* t = dynamic_cast<juce::TooltipWindow*> (child))
            tip = t;
    ASSERT_NE (tip, nullptr);

    auto& bar = *productEditor().getToolbar();
    cmn::MainToolbarButton* buttons[] = {&bar.getUndoButton(), &bar.getRedoButton(), &bar.getStateAButton(),
                                         &bar.getStateBButton(), &bar.getCopyAButton()};

    fmtest::PeerPointer pointer (*editor);
    auto centreOf = [&] (const juce::Component& c)
    { return editor->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat(); };
    // Where the window shows a button's tip for the pointer standing where it stands now.
    auto tipShownFor = [&] (cmn::MainToolbarButton& button, juce::Point<float> at)
    {
        const auto expected =
            tip->getLookAndFeel().getTooltipBounds (button.getTooltip(), at.roundToInt(), editor->getLocalBounds());
        return tip->isVisible() && tip->getBounds() == expected;
    };

    pointer.move (centreOf (*buttons[0]));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return tipShownFor (*buttons[0], centreOf (*buttons[0])); }));

    for (size_t i = 1; i < std::size (buttons); ++i)
    {
        SCOPED_TRACE (buttons[i]->getTooltip());
        ASSERT_FALSE (buttons[i]->getTooltip().isEmpty());

        // The shown tip stands beside the pointer; the pointer passes under it on its way and must not make it
        // go (the tip changes to the next button's once the pointer rests there).
        const auto from = centreOf (*buttons[i - 1]), to = centreOf (*buttons[i]);
        for (auto x = from.x; x <= to.x; x += 2.0f)
        {
            pointer.move ({x, from.y});
            ASSERT_TRUE (tip->isVisible()) << "hidden at x " << x;
            ASSERT_NE (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(), tip);
        }
        pointer.move (to);
        EXPECT_TRUE (fmtest::pumpUntil ([&] { return tipShownFor (*buttons[i], to); }));
    }
}
} // namespace
