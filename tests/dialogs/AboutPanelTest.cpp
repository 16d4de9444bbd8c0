/*
 * Checks the about panel by its geometry, its clicks and its pixels. The panel has a main view
 * with three joined links and a licence button, and a licence view that covers it until the back
 * button is pressed. Clicks are triggered in code and take effect once the message queue has been
 * drained. The credit line depends on the wrapper type held by the shared application adapter, so
 * the test that changes it puts the old value back.
 */
#include "dialogs/AboutPanel.h"
#include "core/AppAdapter.h"
#include "dialogs/DialogsTestSupport.h"

namespace
{
struct AboutPanelTest : fmtest::LookFixture
{
    // The pixel test compares with theme colours, so each test starts from the same theme.
    AboutPanelTest() { applyStoredTheme ("Default"); }

    std::shared_ptr<cmn::IAppAdapter> adapter = cmn::IAppAdapter::getInstance();
};
} // namespace

TEST_F (AboutPanelTest, LaysOutItsLinksAndLicenseButton)
{
    cmn::AboutPanel panel;
    EXPECT_EQ (panel.getWidth(), 360);
    EXPECT_EQ (panel.getHeight(), 420);

    EXPECT_EQ (panel.websiteButton.getBounds(), juce::Rectangle<int> (20, 219, 320, 38));
    // The links are 38 high but only 36 apart, so neighbours overlap by two pixels and look
    // joined. The middle one is therefore flagged as connected on both edges.
    EXPECT_EQ (panel.communityButton.getBounds(), juce::Rectangle<int> (20, 255, 320, 38));
    EXPECT_EQ (panel.contactButton.getBounds(), juce::Rectangle<int> (20, 291, 320, 38));
    EXPECT_EQ (panel.licenseButton.getBounds(), juce::Rectangle<int> (20, 340, 320, 36));
    EXPECT_EQ (panel.backButton.getBounds(), juce::Rectangle<int> (2, 0, 40, 40));

    EXPECT_EQ (panel.websiteButton.getButtonText(), "Website");
    EXPECT_EQ (panel.communityButton.getButtonText(), "Community");
    EXPECT_EQ (panel.contactButton.getButtonText(), "Contact Us");
    EXPECT_EQ (panel.licenseButton.getButtonText(), "License");
    EXPECT_EQ (panel.communityButton.getConnectedEdgeFlags(),
               juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);

    // A shorter panel squeezes the links first and leaves "License" without height.
    panel.setSize (360, 300);
    EXPECT_EQ (panel.websiteButton.getHeight(), 38);
    EXPECT_EQ (panel.communityButton.getHeight(), 36);
    EXPECT_EQ (panel.contactButton.getHeight(), 2);
    EXPECT_EQ (panel.licenseButton.getHeight(), 0);
}

TEST_F (AboutPanelTest, LicenseCoversThePanelAndTheBackButtonReturns)
{
    cmn::AboutPanel panel;
    // JUCE finds no component at a point inside an invisible parent, so getComponentAt below needs
    // the panel visible.
    panel.setVisible (true);
    EXPECT_FALSE (panel.licensePanel.isVisible());
    EXPECT_FALSE (panel.backButton.isVisible());

    panel.licenseButton.triggerClick();
    // triggerClick only posts a message; the click happens while the queue is drained.
    fmtest::drainMessages();
    EXPECT_TRUE (panel.licensePanel.isVisible());
    EXPECT_TRUE (panel.backButton.isVisible());
    EXPECT_EQ (panel.licensePanel.getBounds(), panel.getLocalBounds());
    // The text starts at 40, right below the back button, with 16 free on each side (360 - 32 =
    // 328) and 8 at the bottom (420 - 40 - 8 = 372).
    EXPECT_EQ (panel.licensePanel.textView.getBounds(), juce::Rectangle<int> (16, 40, 328, 372));
    // This point lies in both the licence view and the back button, so the button has to be in
    // front or there would be no way back.
    EXPECT_EQ (panel.getComponentAt (20, 20), &panel.backButton);

    const auto text = panel.licensePanel.textView.getText();
    EXPECT_TRUE (text.contains ("'Kestrum-FuzzMarlin'"));
    // The licence is a template, and no placeholder for the product may be left in what is shown.
    EXPECT_FALSE (text.contains ("%(PRODUCT)%"));
    EXPECT_TRUE (panel.licensePanel.textView.isReadOnly());

    panel.backButton.triggerClick();
    fmtest::drainMessages();
    EXPECT_FALSE (panel.licensePanel.isVisible());
    EXPECT_FALSE (panel.backButton.isVisible());
}

TEST_F (AboutPanelTest, ClicksOnTheEmptyBackgroundReachTheDialogBehind)
{
    juce::Component behind;
    behind.setSize (400, 460);
    behind.setVisible (true);
    cmn::AboutPanel panel;
    behind.addAndMakeVisible (panel);
    // This point is in the middle of the logo, which is painted by the panel and is no component,
    // so the click passes through to the parent. The next point is inside the first link, which
    // still takes it.
    EXPECT_EQ (behind.getComponentAt (180, 60), &behind);
    EXPECT_EQ (behind.getComponentAt (180, 230), &panel.websiteButton);
    behind.removeChildComponent (&panel);
}

TEST_F (AboutPanelTest, DrawsTitleBadgeAndLogo)
{
    cmn::AboutPanel panel;
    const auto image = fmtest::snapshotOf (panel);

    // The badge: 64 x 24 centred under the notice, in the active text colour.
    EXPECT_EQ (image.getPixelAt (165, 167), colour (cmn::toolbarActiveText));
    // The logo fills 84 x 84 at (138, 18): its centre is not the background.
    EXPECT_NE (image.getPixelAt (180, 60), colour (cmn::dialogBackground));
    // Nothing is drawn below the buttons in the stand-alone application: no credit line.
    EXPECT_EQ (panel.getCredit(), juce::String());
}

TEST_F (AboutPanelTest, NamesThePlugInTechnologyAndPicksTheBadgeTextColour)
{
    EXPECT_EQ (cmn::AboutPanel::getCreditLine (1), "VST Plugin Technology by Steinberg");
    EXPECT_EQ (cmn::AboutPanel::getCreditLine (2), "VST3 Plugin Technology by Steinberg");
    EXPECT_EQ (cmn::AboutPanel::getCreditLine (3), "AU Plugin Technology by Apple");
    EXPECT_EQ (cmn::AboutPanel::getCreditLine (6), juce::String());

    // The text colour follows the brightness of the badge: black on the two lighter blues, white
    // on the darker one.
    EXPECT_EQ (cmn::AboutPanel::getBadgeTextColour (juce::Colour (0xff72aedf)), juce::Colours::black);
    EXPECT_EQ (cmn::AboutPanel::getBadgeTextColour (juce::Colour (0xff42a2c8)), juce::Colours::black);
    EXPECT_EQ (cmn::AboutPanel::getBadgeTextColour (juce::Colour (0xff007aff)), juce::Colours::white);

    // The adapter is shared by the whole process. Without the restore at the end, later tests
    // would see a plug-in instead of the stand-alone application.
    const auto saved = adapter->wrapperType.load();
    adapter->wrapperType = 2;
    cmn::AboutPanel panel;
    EXPECT_EQ (panel.getCredit(), "VST3 Plugin Technology by Steinberg");
    adapter->wrapperType = saved;
}
