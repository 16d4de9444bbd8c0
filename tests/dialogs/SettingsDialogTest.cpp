/*
 * Drives the settings dialog from outside and checks its layout, the page it picks, its search and
 * what it does on closing. Tests act through clicks and search text, let the message queue run,
 * then read the state of the dialog or of the fake device. The dialog picks its page from the
 * device manager held by the shared application adapter, so that must be set before a dialog is
 * built. Search results are copies of page rows, so a change made on a copy goes through the
 * device and comes back in rebuilt rows.
 */
#include "dialogs/SettingsDialog.h"
#include "core/AppAdapter.h"
#include "dialogs/AudioSettingsPages.h"
#include "dialogs/DialogsTestSupport.h"
#include "dialogs/FakeAudioDevice.h"
#include "look/IconGlyphs.h"

using fmtest::rowNames;
using fmtest::sectionTitles;

namespace
{
/** The settings dialog of a stand-alone application whose device manager drives a fake device with two inputs
    ("1", "2") and two outputs ("L", "R"). */
struct SettingsDialogTest : fmtest::LookFixture
{
    fmtest::MinimalProcessor processor;
    juce::AudioDeviceManager manager;
    std::shared_ptr<cmn::IAppAdapter> adapter = cmn::IAppAdapter::getInstance();
    std::unique_ptr<cmn::SettingsDialog> dialog;

    SettingsDialogTest()
    {
        // The order matters: the fake device is opened and handed to the adapter before the dialog
        // exists. A dialog built while the adapter has no manager shows the host page instead.
        applyStoredTheme ("Default");
        manager.addAudioDeviceType (std::make_unique<fmtest::FakeAudioDeviceType> (
            "Fake", juce::StringArray{"Fake Device"}, fmtest::FakeDeviceSpec{}));
        manager.setCurrentAudioDeviceType ("Fake", true);
        adapter->deviceManager = &manager;

        dialog = std::make_unique<cmn::SettingsDialog> (processor);
        fmtest::drainMessages();
    }

    ~SettingsDialogTest() override
    {
        // The dialog goes first, while the manager is still there. The adapter is shared and may
        // outlive this fixture, so its pointer is cleared before the manager it points to is
        // destroyed.
        dialog.reset();
        adapter->deviceManager = nullptr;
    }

    void clickSearchToggle()
    {
        // JUCE posts a triggered click as a message, so nothing has happened until the queue is
        // drained.
        dialog->getSearchToggle().triggerClick();
        fmtest::drainMessages();
    }

    void search (const juce::String& text)
    {
        // The second argument asks for a change notification; without it the search would not hear
        // of the new text.
        dialog->getSearchPanel()->getSearchBox().setText (text, true);
        fmtest::drainMessages();
    }

    cmn::PropertiesPanel& results() { return dialog->getSearchPanel()->getResults(); }

    cmn::PropertiesPanel& page() { return *dialog->getPages()[0]->getPropertiesPanel(); }
};
} // namespace

TEST_F (SettingsDialogTest, OpensOnTheAudioPageWithItsHeaderLaidOut)
{
    EXPECT_EQ (dialog->getWidth(), 690);
    EXPECT_EQ (dialog->getHeight(), 500);
    EXPECT_EQ (dialog->getSearchToggle().getBounds(), juce::Rectangle<int> (4, 1, 38, 38));
    EXPECT_EQ (dialog->getSearchToggle().getButtonText(), cmn::IconGlyphs::search);

    ASSERT_EQ (dialog->getPageButtons().size(), 1);
    auto& audio = *dialog->getPageButtons()[0];
    EXPECT_EQ (audio.caption, "Audio");
    EXPECT_EQ (audio.getX(), 44);
    EXPECT_EQ (audio.getRight(), 638);
    EXPECT_TRUE (audio.getToggleState());

    ASSERT_NE (dynamic_cast<cmn::StandaloneAudioSettingsPanel*> (dialog->getPages()[0]), nullptr);
    EXPECT_TRUE (dialog->getPages()[0]->isVisible());
    // The header takes the top 40 pixels, which leaves 500 - 40 = 460 for the page.
    EXPECT_EQ (dialog->getPages()[0]->getBounds(), juce::Rectangle<int> (0, 40, 690, 460));
    EXPECT_FALSE (dialog->getSearchPanel()->isVisible());

    // Clicking the page shown keeps it shown.
    audio.triggerClick();
    fmtest::drainMessages();
    EXPECT_TRUE (audio.getToggleState());
    EXPECT_TRUE (dialog->getPages()[0]->isVisible());
}

TEST_F (SettingsDialogTest, WithoutADeviceManagerShowsTheHostPage)
{
    // The fixture's own dialog was built with the manager present; only the second dialog, built
    // after this line, sees none.
    adapter->deviceManager = nullptr;
    cmn::SettingsDialog hostDialog (processor);
    EXPECT_NE (dynamic_cast<cmn::DAWAudioSettingsPanel*> (hostDialog.getPages()[0]), nullptr);
}

TEST_F (SettingsDialogTest, ClicksOnTheEmptyBackgroundReachWhatLiesBelow)
{
    juce::Component below;
    below.setSize (800, 600);
    below.setVisible (true);
    below.addAndMakeVisible (*dialog);

    // The point (660, 20) is in the header, right of the page button that ends at 638, so the
    // parent gets it. (20, 20) falls inside the search toggle, which must keep its clicks.
    EXPECT_EQ (below.getComponentAt (660, 20), &below);
    EXPECT_EQ (below.getComponentAt (20, 20), &dialog->getSearchToggle());
    below.removeChildComponent (dialog.get());
}

TEST_F (SettingsDialogTest, TheSearchTakesTheFocusAndFindsRowsWhateverTheCase)
{
    // Keyboard focus needs a real window on the display, so this test shows the dialog on the
    // desktop; the others can do without.
    dialog->addToDesktop (0);
    dialog->setVisible (true);
    dialog->toFront (true);
    fmtest::drainMessages();

    clickSearchToggle();
    ASSERT_TRUE (dialog->getSearchPanel()->isVisible());
    EXPECT_EQ (dialog->getSearchPanel()->getBounds(), dialog->getLocalBounds());
    EXPECT_EQ (dialog->getSearchPanel()->getSearchBox().getBounds(), juce::Rectangle<int> (46, 5, 594, 30));
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return dialog->getSearchPanel()->getSearchBox().hasKeyboardFocus (false); }));
    EXPECT_TRUE (dialog->getSearchToggle().isVisible());
    EXPECT_FALSE (dialog->getPages()[0]->isVisible());

    for (auto query : {"SAMPLE", "sample"})
    {
        search (query);
        EXPECT_EQ (sectionTitles (results()), juce::StringArray ("Device Configuration")) << query;
        EXPECT_EQ (rowNames (*results().getSection (0)), juce::StringArray ("Sample rate")) << query;
    }

    // A section title that matches brings all its rows.
    search ("audio out");
    // "audio out" occurs in the title "Audio Output" but in none of these three names, so the rows
    // can only have come through the title.
    EXPECT_EQ (rowNames (*results().getSection (0)), juce::StringArray ({"Output Device", "Output L", "Output R"}));

    // No partial words across a leading blank, and nothing at all for a miss: an empty area.
    search (" sample");
    EXPECT_EQ (results().getNumSections(), 0);
    search ("zzz");
    EXPECT_EQ (results().getNumSections(), 0);
    EXPECT_TRUE (results().messageWhenEmpty.isEmpty());

    // An empty query gives no results, rather than matching every row.
    search ({});
    EXPECT_EQ (results().getNumSections(), 0);
    dialog->removeFromDesktop();
}

TEST_F (SettingsDialogTest, ClosingTheSearchRebuildsThePagesWithWhatWasChangedThere)
{
    clickSearchToggle();
    search ("Output R");
    auto* copy = dynamic_cast<cmn::PropertiesPanel::BoolComponent*> (results().getSection (0)->getRows()[0]);
    ASSERT_NE (copy, nullptr);
    EXPECT_TRUE (copy->getState());

    fmtest::clickMouse (*copy, {500.0f, 16.0f});
    // Channel 1 is the second output, "R". The device is asked, not the row, to show that the copy
    // acts on the real setting.
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return !manager.getCurrentAudioDevice()->getActiveOutputChannels()[1]; }));

    // A SafePointer turns null when its component is deleted. That proves the page was built anew,
    // where a plain pointer would dangle and could even equal the new page's address.
    juce::Component::SafePointer<juce::Component> pageBefore (dialog->getPages()[0]);
    clickSearchToggle();
    EXPECT_FALSE (dialog->getSearchToggle().getToggleState());
    EXPECT_EQ (pageBefore.getComponent(), nullptr);
    EXPECT_EQ (dialog->getCurrentPage(), 0);
    EXPECT_TRUE (dialog->getPages()[0]->isVisible());
    EXPECT_FALSE (dialog->getSearchPanel()->isVisible());

    // The rows keep the order device, "L", "R", so index 2 is the channel switched off through the
    // search.
    auto* rightChannel =
        dynamic_cast<cmn::PropertiesPanel::BoolComponent*> (page().findSection ("Audio Output")->getRows()[2]);
    ASSERT_NE (rightChannel, nullptr);
    EXPECT_EQ (rightChannel->getName(), "Output R");
    EXPECT_FALSE (rightChannel->getState());

    // The next search starts empty.
    clickSearchToggle();
    EXPECT_TRUE (dialog->getSearchPanel()->getSearchBox().isEmpty());
    EXPECT_EQ (results().getNumSections(), 0);
}

TEST_F (SettingsDialogTest, ResultsFollowThePageWhenItRebuilds)
{
    clickSearchToggle();
    search ("Output L");

    // Looks the row up at each call, because a rebuild deletes the earlier copy and a kept pointer
    // would dangle. A failed ASSERT here leaves only the lambda, not the test.
    auto toggleFirstResult = [&]
    {
        auto* copy = dynamic_cast<cmn::PropertiesPanel::BoolComponent*> (results().getSection (0)->getRows()[0]);
        ASSERT_NE (copy, nullptr);
        fmtest::clickMouse (*copy, {500.0f, 16.0f});
    };
    auto leftIsOn = [&] { return (bool) manager.getCurrentAudioDevice()->getActiveOutputChannels()[0]; };

    ASSERT_TRUE (leftIsOn());
    toggleFirstResult();
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return !leftIsOn(); }));
    // The device changes before the page and the results have caught up; draining lets both
    // rebuild before they are read.
    fmtest::drainMessages();

    // The page rebuilt on the device change; the results were copied anew from its new rows, so the copy shown
    // still acts on the device and shows its state.
    ASSERT_EQ (results().getNumSections(), 1);
    auto* fresh = dynamic_cast<cmn::PropertiesPanel::BoolComponent*> (results().getSection (0)->getRows()[0]);
    ASSERT_NE (fresh, nullptr);
    EXPECT_FALSE (fresh->getState());

    toggleFirstResult();
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return leftIsOn(); }));
}

TEST_F (SettingsDialogTest, ClosingTheDialogWritesTheGlobalSettings)
{
    // The process keeps one settings object; its folder may have gone with an earlier test's home.
    settings->getFile().getParentDirectory().createDirectory();
    // Earlier tests may have written to the same object, so the count is compared with its value
    // just before closing. The fixture's destructor resets the dialog again later, which does
    // nothing on an empty pointer.
    const auto writes = settings->getNumWrites();
    dialog.reset();
    EXPECT_EQ (settings->getNumWrites(), writes + 1);
}
