#include "core/SettingsFile.h"
#include "editor/PluginEditor.h"
#include "look/KrLook.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "standalone/StndlPluginFrameWnd.h"
#include "standalone/StndlPluginHolder.h"
#include "standalone/StndlTestProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "theme/ThemeColours.h"

#include <algorithm>

// The product's stand-alone window as a person sees it: the own window buttons in the top-left strip, and a
// combo box with its open menu and a tooltip drawn by the shared look in each built-in theme.
//
// With FM_LOOK_SCREENSHOTS set to a folder, each state is also saved there: the window as painted
// (<theme>.png) and the whole X screen (<theme>_screen.png, needs ImageMagick's import).
namespace
{
juce::File screenshotFolder()
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("FM_LOOK_SCREENSHOTS", {});
    return folder.isEmpty() ? juce::File() : juce::File (folder);
}

void saveScreenshots (juce::Component& window, const juce::String& name)
{
    const auto folder = screenshotFolder();
    if (folder == juce::File())
        return;

    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (window.createComponentSnapshot (window.getLocalBounds()), out);

    juce::ChildProcess import;
    if (import.start ("import -window root " + folder.getChildFile (name + "_screen.png").getFullPathName()))
        import.waitForProcessToFinish (10000);
}

class StndlLook : public ::testing::Test
{
protected:
    void SetUp() override
    {
        holder =
            std::make_unique<cmn::StndlPluginHolder> (nullptr, [] { return std::make_unique<FuzzMarlinProcessor>(); });
        holder->deviceManager.closeAudioDevice();
        window = std::make_unique<cmn::StndlPluginFrameWnd> (*holder);
        window->endMessageLoop = [] {};
        window->setTopLeftPosition (20, 20);
        window->setVisible (true);
        fmtest::pumpMessages (100);
    }

    void TearDown() override
    {
        window.reset();
        holder.reset();
    }

    cmn::PluginEditor& editor() { return *dynamic_cast<cmn::PluginEditor*> (window->getClientWnd()->getEditor()); }

    juce::Image snapshot() { return window->createComponentSnapshot (window->getLocalBounds()); }

    juce::TooltipWindow* tooltipWindow()
    {
        for (auto* child : editor().getChildren())
            if (auto* tip = dynamic_cast<juce::TooltipWindow*> (child))
                return tip;
        return nullptr;
    }

    juce::Component* openMenu()
    {
        for (auto* child : editor().getChildren())
            if (child->isVisible() && juce::String (typeid (*child).name()).contains ("MenuWindow"))
                return child;
        return nullptr;
    }

    fmtest::ScopedTempHome home;
    fmtest::StndlGlobalsGuard guard;
    std::unique_ptr<cmn::StndlPluginHolder> holder;
    std::unique_ptr<cmn::StndlPluginFrameWnd> window;
};

TEST_F (StndlLook, TheOwnTitleBarShowsCloseMinimiseAndMaximiseAtTheTopLeft)
{
    ASSERT_NE (window->getCloseButton(), nullptr);
    ASSERT_NE (window->getMinimiseButton(), nullptr);
    ASSERT_NE (window->getMaximiseButton(), nullptr);
    EXPECT_EQ (window->getCloseButton()->getBounds(), juce::Rectangle<int> (10, 10, 22, 19));
    EXPECT_EQ (window->getMinimiseButton()->getBounds(), juce::Rectangle<int> (31, 10, 22, 19));
    EXPECT_EQ (window->getMaximiseButton()->getBounds(), juce::Rectangle<int> (52, 10, 22, 19));

    // The round backgrounds in the theme's toolbar hover colour, over the editor.
    const auto image = snapshot();
    for (int x : {15, 36, 57})
        EXPECT_EQ (image.getPixelAt (x, 19).getARGB(), 0xff424242u) << x;
    EXPECT_EQ (image.getPixelAt (78, 19).getARGB(), 0xff333333u) << "the toolbar background";

    // The window manager's decorations take over with the native title bar: no own buttons.
    cmn::SettingsFile::getInstance()->setValue ("native_window", true);
    EXPECT_TRUE (fmtest::pumpUntil ([this] { return window->getCloseButton() == nullptr; }));
    fmtest::drainMessages();
    EXPECT_EQ (window->getMinimiseButton(), nullptr);
    EXPECT_EQ (window->getMaximiseButton(), nullptr);
    EXPECT_EQ (snapshot().getPixelAt (15, 19).getARGB(), 0xff333333u);
    saveScreenshots (*window, "native_window");

    cmn::SettingsFile::getInstance()->setValue ("native_window", false);
    EXPECT_TRUE (fmtest::pumpUntil ([this] { return window->getCloseButton() != nullptr; }));
}

TEST_F (StndlLook, MenusComboBoxesAndTooltipsTakeEachBuiltInTheme)
{
    const struct
    {
        const char* theme;
        juce::uint32 popupBackground, toolbarBackground, tooltipText;
    } themes[] = {
        {"Default", 0xff333333, 0xff333333, 0xffe4e4e4},
        {"Dark", 0xff191919, 0xff191919, 0xffe1e1e1},
        {"Light", 0xffe8e8e8, 0xffebebeb, 0xff373737},
    };

    juce::ComboBox box;
    box.addItemList ({"Clean", "Crunch", "Fuzz", "Wall of Fuzz"}, 1);
    box.setSelectedId (3);
    box.setBounds (120, 20, 180, 24);
    editor().addAndMakeVisible (box);

    // A tip shown by hand stays while the pointer rests over one of the editor's components.
    juce::Desktop::setMousePosition (editor().localPointToGlobal (juce::Point<int> (900, 700)));
    fmtest::pumpUntil (
        [] { return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() != nullptr; }, 10000);
    fmtest::pumpMessages (300);

    for (const auto& t : themes)
    {
        SCOPED_TRACE (t.theme);
        cmn::SettingsFile::getInstance()->setValue ("theme_name", t.theme);
        EXPECT_TRUE (fmtest::pumpUntil ([&] { return cmn::currentThemeName == t.theme; }));

        // The tests share one X display, and JUCE closes an open menu when another program's window takes the
        // focus; the window then takes the focus back and the menu opens again, so that the picture is of an
        // open menu.
        juce::Component::SafePointer<juce::Component> menu;
        juce::Rectangle<int> menuArea, tipArea;
        juce::Image image;
        juce::TooltipWindow* tip = nullptr;
        bool captured = false;
        const auto tipPoint = editor().localPointToGlobal (juce::Point<int> (560, 90));
        const juce::String tipText ("(Gain) Sets the input level\nDrive ranges from 0 to 10; #B0 marks the middle");

        for (int attempt = 0; attempt < 10; ++attempt)
        {
            if (openMenu() == nullptr)
            {
                window->toFront (true);
                fmtest::pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 10000);
                box.showPopup();
            }
            ASSERT_TRUE (fmtest::pumpUntil ([this] { return openMenu() != nullptr; }));
            menu = openMenu();
            fmtest::pumpMessages (100);

            tip = tooltipWindow();
            ASSERT_NE (tip, nullptr);
            EXPECT_FALSE (tip->isOpaque());
            tip->displayTip (tipPoint, tipText);
            ASSERT_TRUE (tip->isVisible());
            tipArea = editor().getLocalArea (tip, tip->getLocalBounds());

            if (menu == nullptr || !menu->isVisible())
                continue;
            menuArea = menu->getBoundsInParent();
            image = snapshot();
            captured = menu != nullptr && menu->isVisible();
            if (captured)
                break;
        }
        ASSERT_TRUE (captured);

        // The tooltip window's own timer may take a tip shown by hand away again when X reports the pointer
        // elsewhere; for the picture of the screen it is shown once more if need be.
        fmtest::pumpMessages (100);
        if (!tip->isVisible())
        {
            tip->displayTip (tipPoint, tipText);
            fmtest::pumpMessages (50);
        }
        saveScreenshots (*window, t.theme);

        // The menu panel opens inside the editor below the box, at least as wide as the box.
        EXPECT_GE (menuArea.getWidth(), box.getWidth());
        EXPECT_EQ (image.getPixelAt (menuArea.getCentreX(), menuArea.getBottom() - 9).getARGB(), t.popupBackground);
        EXPECT_EQ (image.getPixelAt (124, 30).getARGB(), t.toolbarBackground); // the box

        // Inside the editor the menu is transparent around its panel: the editor and the shadow show there.
        if (menu != nullptr)
        {
            EXPECT_FALSE (menu->isOpaque());
        }
        const auto border = image.getPixelAt (menuArea.getCentreX(), menuArea.getBottom() - 1);
        EXPECT_LE (border.getRed(), 0x1d);
        EXPECT_LE (border.getBlue(), 0x24);

        // The point lies in the editor's upper left quarter: the tooltip opens right of it and below, its
        // body in the popup background.
        EXPECT_EQ (tipArea.getPosition(), juce::Point<int> (560 + 24 - 6, 90 + 6 - 6));
        EXPECT_EQ (image.getPixelAt (tipArea.getX() + 10, tipArea.getCentreY()).getARGB(), t.popupBackground);

        tip->hideTip();
        juce::PopupMenu::dismissAllActiveMenus();
        fmtest::pumpUntil ([this] { return openMenu() == nullptr; }, 10000);
    }
}
} // namespace

namespace
{
TEST_F (StndlLook, AMenuShowsSeparatorsTicksDisabledItemsSubMenusAndKeyCaps)
{
    // The process keeps one settings object: another test may have left another theme in it.
    cmn::SettingsFile::getInstance()->setValue ("theme_name", "Default");
    ASSERT_TRUE (fmtest::pumpUntil ([] { return cmn::currentThemeName == "Default"; }, 10000));

    juce::PopupMenu sub;
    sub.addItem (10, "Factory");
    sub.addItem (11, "User");

    auto withKeys = [] (int id, const char* text, const char* keys)
    {
        juce::PopupMenu::Item item (text);
        item.itemID = id;
        item.shortcutKeyDescription = keys;
        return item;
    };

    juce::PopupMenu menu;
    menu.addItem (withKeys (1, "Undo", "Z"));
    menu.addItem (2, "Redo", false);
    menu.addSeparator();
    menu.addItem (3, "Compact view", true, true);
    menu.addSubMenu ("Presets", sub);
    menu.addItem (withKeys (4, "Save preset", "SP"));

    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withParentComponent (&editor())
                            .withTargetScreenArea (editor().localAreaToGlobal (juce::Rectangle<int> (400, 40, 1, 1)))
                            .withMinimumWidth (220));
    ASSERT_TRUE (fmtest::pumpUntil ([this] { return openMenu() != nullptr; }));
    // Looked at before the next messages: another test's window taking the focus would close the menu.
    auto* menuWindow = openMenu();
    EXPECT_FALSE (menuWindow->isOpaque());

    // The menu's rows are its item components, top to bottom; the picture is the window as painted.
    std::vector<juce::Rectangle<int>> rows;
    for (auto* item : menuWindow->getChildren())
        if (item->isVisible())
            rows.push_back (window->getLocalArea (item, item->getLocalBounds()));
    std::sort (rows.begin(), rows.end(), [] (auto& a, auto& b) { return a.getY() < b.getY(); });
    ASSERT_EQ (rows.size(), 6u);
    const auto image = snapshot();
    saveScreenshots (*window, "menu");

    // Ink: what stands out of the panel's fill, by more than `contrast` in brightness.
    const auto panel = editor().getLookAndFeel().findColour (cmn::popupMenuBackground);
    auto ink = [&] (juce::Rectangle<int> area, float contrast = 0.2f)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += std::abs (image.getPixelAt (x, y).getBrightness() - panel.getBrightness()) > contrast ? 1 : 0;
        return n;
    };
    auto strongest = [&] (juce::Rectangle<int> area)
    {
        float most = 0.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                most = juce::jmax (most, std::abs (image.getPixelAt (x, y).getBrightness() - panel.getBrightness()));
        return most;
    };
    // Separate runs of ink along one line: one per key cap.
    auto runsAlong = [&] (int y, int fromX, int toX)
    {
        int runs = 0;
        bool inRun = false;
        for (int x = fromX; x < toX; ++x)
        {
            const auto on = std::abs (image.getPixelAt (x, y).getBrightness() - panel.getBrightness()) > 0.2f;
            runs += on && !inRun ? 1 : 0;
            inRun = on;
        }
        return runs;
    };
    enum Row
    {
        undo,
        redo,
        separator,
        compactView,
        presets,
        savePreset
    };
    auto tickColumn = [&] (Row r) { return rows[r].withX (rows[r].getX() + 12).withWidth (7); };
    auto arrowColumn = [&] (Row r) { return rows[r].withX (rows[r].getRight() - 24).withWidth (12); };
    auto capLine = [&] (Row r) { return runsAlong (rows[r].getY() + 7, rows[r].getRight() - 70, rows[r].getRight()); };
    auto text = [&] (Row r) { return rows[r].withX (rows[r].getX() + 20).withWidth (60); };

    // The separator: a faint line across the row, and nothing else of the rows is that faint and long.
    EXPECT_LT (rows[separator].getHeight(), rows[undo].getHeight());
    EXPECT_GT (ink (rows[separator], 0.0f), rows[separator].getWidth() / 2);
    EXPECT_EQ (ink (rows[separator]), 0) << "a faint line";
    // The tick stands before the text of the ticked row only.
    EXPECT_GT (ink (tickColumn (compactView)), 3);
    for (auto r : {undo, redo, presets, savePreset})
        EXPECT_EQ (ink (tickColumn (r)), 0) << r;
    // The disabled row's text is drawn at half strength.
    EXPECT_GT (ink (text (redo)), 20);
    EXPECT_LT (strongest (text (redo)), strongest (text (undo)) * 0.75f);
    // The sub-menu arrow at the right end of its row.
    EXPECT_GT (ink (arrowColumn (presets)), 3);
    EXPECT_EQ (ink (arrowColumn (compactView)), 0);
    // One key cap per shortcut character, at the right end of the row.
    EXPECT_EQ (capLine (undo), 1);
    EXPECT_EQ (capLine (savePreset), 2);
    for (auto r : {redo, compactView})
        EXPECT_EQ (capLine (r), 0) << r;

    juce::PopupMenu::dismissAllActiveMenus();
    fmtest::pumpUntil ([this] { return openMenu() == nullptr; }, 10000);
}
} // namespace
