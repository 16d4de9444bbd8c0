#include <gtest/gtest.h>

#include "editor/EditorTestFixture.h"
#include "editor/PluginSidePanel.h"
#include "presets/PresetManager.h"
#include "support/JuceTestEnvironment.h"
#include "support/Snapshots.h"
#include "widgets/PresetSearchWindow.h"
#include "widgets/WidgetTestSupport.h"

// The product's lists (the main menu and the preset search results) have elastic ends: a wheel past either end
// pulls the rows beyond the edge and they spring back; a drag, by mouse or finger, never scrolls them.
namespace
{
struct ListsFixture : fmtest::EditorFixture
{
    /** Wheels past the top and the bottom of the list, sees the pull and the spring back, then drags it. */
    static void checkTheEndsBounce (juce::Component& window, juce::ListBox& list, const juce::String& name)
    {
        // What the user sees: the rows' holder drawn shifted.
        auto& viewport = *list.getViewport();
        auto holderShift = [&] { return viewport.getChildComponent (0)->getTransform().getTranslationY(); };
        auto settled = [&] { return viewport.getChildComponent (0)->getTransform().isIdentity(); };
        fmtest::PeerPointer pointer (window);

        // Points on the rows (a wheel below the last row reaches the list box, not its rows' viewport) that stay on
        // them while the rows are pulled 50 px down (past the top) or up (past the bottom).
        ASSERT_GT (viewport.getViewHeight(), 70);
        auto inView = [&] (int y) { return window.getLocalPoint (&viewport, juce::Point<int> (40, y)).toFloat(); };
        const auto nearTop = inView (10);
        const auto lowOnTheRows = inView (60);

        struct End
        {
            const char* name;
            int viewY;
            float delta;
            float fullPull;
        };
        const auto lastY = juce::jmax (0, viewport.getViewedComponent()->getHeight() - viewport.getViewHeight());
        const End ends[] = {{"top", 0, 0.5f, 50.0f}, {"bottom", lastY, -0.5f, -50.0f}};

        for (const auto& end : ends)
        {
            SCOPED_TRACE (name + " past the " + end.name);
            viewport.setViewPosition (0, end.viewY);
            ASSERT_TRUE (fmtest::pumpUntil (settled));

            const auto at = end.delta > 0.0f ? lowOnTheRows : nearTop;
            pointer.wheel (at, end.delta);
            EXPECT_GT (std::abs (holderShift()), 0.0f);
            EXPECT_EQ (holderShift() > 0.0f, end.delta > 0.0f);
            for (int i = 0; i < 40; ++i)
                pointer.wheel (at, end.delta);

            EXPECT_EQ (viewport.getViewPositionY(), end.viewY) << "the rows stay at their end";
            EXPECT_FLOAT_EQ (holderShift(), end.fullPull) << "drawn that far past the edge";
            fmtest::keepSnapshot (window.createComponentSnapshot (window.getLocalBounds()),
                                  name + "_overscroll_" + end.name);

            EXPECT_TRUE (fmtest::pumpUntil (settled)) << "springs back";
        }

        // A drag scrolls nothing and pulls nothing, from a mouse or from a finger.
        for (auto source :
             {juce::MouseInputSource::InputSourceType::mouse, juce::MouseInputSource::InputSourceType::touch})
        {
            viewport.setViewPosition (0, lastY / 2);
            const auto before = viewport.getViewPositionY();
            pointer.source = source;
            pointer.press (lowOnTheRows);
            for (float t = 0.1f; t <= 1.0f; t += 0.1f)
                pointer.drag (lowOnTheRows + (nearTop - lowOnTheRows) * t);
            pointer.release (nearTop);
            pointer.source = juce::MouseInputSource::InputSourceType::mouse;
            EXPECT_EQ (viewport.getViewPositionY(), before) << (int) source;
            EXPECT_TRUE (settled());
        }
        // JUCE's own default lets a finger drag scroll; that is what the list must not do.
        EXPECT_EQ (viewport.getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::never);
    }
};

TEST_F (ListsFixture, TheMainMenuListBouncesAtBothEnds)
{
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);

    auto& panel = *productEditor().getSidePanel();
    panel.setAnimated (false);
    panel.setOpen (true);
    auto* content = dynamic_cast<cmn::PluginEditor::MainMenuContent*> (panel.getContent());
    ASSERT_NE (content, nullptr);
    auto& list = content->getList();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return list.isShowing() && list.getHeight() > 100; }));

    checkTheEndsBounce (*editor, list, "main_menu");
}

TEST_F (ListsFixture, ThePresetSearchResultsBounceAtBothEnds)
{
    // The fixture's editor gave the shared look its theme, as in the application.
    fmtest::DesktopWindow window (700, 500);
    pdb::PresetSearchWindow search (*processor->getPresetManager());
    window.addAndMakeVisible (search);
    search.setBounds (50, 50, 600, 400);
    search.prepareToShow();
    search.getSearchBox().setText ("a", true);

    auto& list = search.getResultList();
    auto rows = [&] { return (int) search.getResultsModel()->getRows().size(); };
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return rows() > 0; }));
    ASSERT_GT (rows() * list.getRowHeight(), list.getHeight() * 2) << "a list long enough to scroll";
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return list.isShowing(); }));

    checkTheEndsBounce (window, list, "preset_search");
}
} // namespace
