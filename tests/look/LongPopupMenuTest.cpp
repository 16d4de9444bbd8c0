#include "look/LookTestSupport.h"
#include "support/DisplayInput.h"
#include "support/JuceTestEnvironment.h"

#include <functional>
#include <memory>

namespace
{
/** A menu with a submenu of 2,000 rows, open inside a window on the desktop as the preset menu opens inside the
    editor, driven through the display server as a person drives it: the pointer moved there, keys and clicks
    sent there.
*/
struct LongSubmenu : fmtest::LookFixture
{
    static constexpr int numRows = 2000;
    static constexpr int rowHeight = 22;

    juce::Component area; // the editor the menu opens in
    juce::TextButton focusHolder;

    LongSubmenu()
    {
        applyStoredTheme ("Default");
        area.setBounds (60, 60, 800, 600);
        area.addAndMakeVisible (focusHolder);
        focusHolder.setBounds (20, 500, 100, 30);
        area.addToDesktop (0);
        area.setVisible (true);
    }

    ~LongSubmenu() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        fmtest::pumpUntil ([this] { return menuWindows().isEmpty(); });
    }

    juce::Array<juce::Component*> menuWindows()
    {
        juce::Array<juce::Component*> windows;
        for (auto* child : area.getChildren())
            if (cmn::KrLook::isPopupMenuWindow (*child))
                windows.add (child);
        return windows;
    }

    /** The submenu's window: the menu window with the long list. */
    juce::Component* submenu()
    {
        for (auto* w : menuWindows())
            if (w->getNumChildComponents() == numRows && w->isVisible())
                return w;
        return nullptr;
    }

    /** How many rows the submenu has scrolled by: its first row moves up as it scrolls. */
    int rowsScrolledBy (juce::Component& firstRow)
    {
        return (look->getPopupMenuBorderSize() - firstRow.getY()) / rowHeight;
    }

    int rowsScrolled()
    {
        auto* w = submenu();
        return w != nullptr ? rowsScrolledBy (*w->getChildComponent (0)) : -1;
    }

    /** Opens the menu, then its long submenu by resting the pointer on the first row, then rests the pointer on
        the submenu's lower scroll arrow until the list has started to scroll. */
    void scrollTheSubmenu()
    {
        // A menu closes itself while no component of the process has the keyboard focus.
        focusHolder.grabKeyboardFocus();
        ASSERT_TRUE (fmtest::pumpUntil ([this] { return focusHolder.hasKeyboardFocus (false); }));

        juce::PopupMenu rows;
        for (int i = 0; i < numRows; ++i)
            rows.addItem (i + 1, "Preset " + juce::String (i).paddedLeft ('0', 4));

        juce::PopupMenu menu;
        menu.addSubMenu ("Big", rows);
        menu.addItem (numRows + 1, "Default");
        menu.showMenuAsync (juce::PopupMenu::Options()
                                .withParentComponent (&area)
                                .withTargetScreenArea (area.localAreaToGlobal (juce::Rectangle<int> (100, 20, 1, 1)))
                                .withMinimumWidth (200)
                                .withMaximumNumColumns (1)
                                .withStandardItemHeight (rowHeight));
        ASSERT_TRUE (fmtest::pumpUntil ([this] { return menuWindows().size() == 1; }));

        auto* root = menuWindows().getFirst();
        auto* big = root->getChildComponent (0);
        ASSERT_TRUE (fmtest::movePointerOnDisplay (*big, big->getLocalBounds().getCentre()));
        ASSERT_TRUE (fmtest::pumpUntil ([this] { return submenu() != nullptr; }));

        auto* w = submenu();
        ASSERT_LT (w->getHeight(), numRows * rowHeight); // it has to scroll

        // On the way to the arrow the pointer crosses the list (the menu starts a scroll slowly only after that).
        auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        ASSERT_TRUE (fmtest::movePointerOnDisplay (*w, w->getLocalBounds().getCentre()));
        ASSERT_TRUE (fmtest::pumpUntil (
            [&]
            {
                auto* under = mouse.getComponentUnderMouse();
                return under != nullptr && under->getParentComponent() == w;
            }));
        ASSERT_TRUE (fmtest::movePointerOnDisplay (*w, {w->getWidth() / 2, w->getHeight() - 8}));
        ASSERT_TRUE (fmtest::pumpUntil ([this] { return rowsScrolled() >= 10; }));
    }
};

/** What the submenu had scrolled by when it closed: its first row goes with it, in its last place. */
struct ClosingWatch : juce::ComponentListener
{
    explicit ClosingWatch (LongSubmenu& f)
        : fixture (f)
        , firstRow (f.submenu()->getChildComponent (0))
    {
        firstRow->addComponentListener (this);
    }

    ~ClosingWatch() override
    {
        if (firstRow != nullptr)
            firstRow->removeComponentListener (this);
    }

    void componentBeingDeleted (juce::Component& row) override { rowsWhenClosed = fixture.rowsScrolledBy (row); }

    LongSubmenu& fixture;
    juce::Component::SafePointer<juce::Component> firstRow;
    int rowsWhenClosed = -1;
};
} // namespace

TEST_F (LongSubmenu, OnlyTheRowsInViewAreShown)
{
    scrollTheSubmenu();
    auto* w = submenu();
    ASSERT_NE (w, nullptr);

    int shown = 0, wrong = 0;
    for (auto* row : w->getChildren())
    {
        shown += row->isVisible() ? 1 : 0;
        wrong += row->isVisible() != w->getLocalBounds().intersects (row->getBounds()) ? 1 : 0;
    }
    EXPECT_EQ (wrong, 0);
    EXPECT_LE (shown, w->getHeight() / rowHeight + 2);
}

TEST_F (LongSubmenu, TheScrollStopsWhenThePointerLeavesTheArrow)
{
    scrollTheSubmenu();

    // The pointer goes to the window beside the menus; the scroll ends once the application has seen it go.
    ASSERT_TRUE (fmtest::movePointerOnDisplay (area, {40, 400}));
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return mouse.getComponentUnderMouse() == &area; }));
    const auto whenSeen = rowsScrolled();
    // A scroll that outruns the display's events runs on to the end of the list before the pointer is seen to go.
    EXPECT_LT (whenSeen, numRows / 2);

    ASSERT_TRUE (fmtest::drainMessages());
    fmtest::pumpMessages (300);
    EXPECT_EQ (rowsScrolled(), whenSeen);
}

TEST_F (LongSubmenu, EscapeOrAClickBesideTheMenuEndsTheScrollAndTheMenu)
{
    struct Case
    {
        const char* what;
        std::function<bool (LongSubmenu&)> send;
    };
    const Case cases[] = {
        {"Escape", [] (LongSubmenu& f) { return fmtest::pressEscapeOnDisplay (f.area); }},
        {"a click beside the menu",
         [] (LongSubmenu& f) {
             return fmtest::clickOnDisplay (f.area, {40, 400});
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        scrollTheSubmenu();
        ClosingWatch watch (*this);

        ASSERT_TRUE (c.send (*this));
        ASSERT_TRUE (fmtest::pumpUntil ([this] { return menuWindows().isEmpty(); }));
        ASSERT_GE (watch.rowsWhenClosed, 0);
        // Ignored while the scroll outruns the display's events, they end it only at the end of the list.
        EXPECT_LT (watch.rowsWhenClosed, numRows / 2);
    }
}
