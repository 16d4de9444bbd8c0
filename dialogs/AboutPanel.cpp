#include "dialogs/AboutPanel.h"

#include "core/AppAdapter.h"
#include "core/EmbeddedResources.h"
#include "dialogs/UrlLauncher.h"
#include "look/Fonts.h"
#include "look/SecondPress.h"
#include "look/StackShadow.h"

#include <cmath>

namespace cmn
{
namespace
{
juce::Image loadImage (int resourceId)
{
    juce::MemoryBlock data;
    if (resourceId < 0 || !loadEmbeddedResource (resourceId, data))
        return {};
    return juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
}

void drawButtonShadow (juce::Graphics& g, juce::uint32 id, juce::Rectangle<int> area)
{
    const auto inner = juce::Rectangle<int> (area.getX() + 4, area.getY() + 4, juce::jmax (0, area.getWidth() - 8),
                                             juce::jmax (0, area.getHeight() - 8));
    juce::Path shape;
    shape.addRoundedRectangle (inner.toFloat(), 8.0f);
    StackShadow::drawShadow (id, g, shape, juce::Colour (0x52000000), 8, {0, 0});
}
} // namespace

//==============================================================================
WidePanelButton::WidePanelButton (juce::String newGlyph, int newGlyphHeight, int newGlyphColourId)
    : glyph (std::move (newGlyph))
    , glyphHeight (newGlyphHeight)
    , glyphColourId (newGlyphColourId)
{
    // A click opens the link and leaves the keys where they were: had it taken them, Return would open the link
    // again with no ring to show why.
    setMouseClickGrabsKeyboardFocus (false);
}

WidePanelButton::~WidePanelButton() = default;

void WidePanelButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::TextButton::mouseEnter (e);
    repaint();
}

void WidePanelButton::mouseExit (const juce::MouseEvent& e)
{
    juce::TextButton::mouseExit (e);
    repaint();
}

void WidePanelButton::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto left = isConnectedOnLeft(), right = isConnectedOnRight();
    const auto top = isConnectedOnTop(), bottom = isConnectedOnBottom();

    juce::Path shape;
    shape.addRoundedRectangle (0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f, 8.0f, 8.0f, !(left || top),
                               !(right || top), !(left || bottom), !(right || bottom));

    g.setColour (findColour (isMouseOver() ? panelBackgroundActive : panelForeground));
    g.fillPath (shape);
    g.setColour (findColour (popupMenuOutline));
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    drawTextInDefaultFont (g, getButtonText(), {12, 2, juce::jmax (0, w - 24), juce::jmax (0, h - 4)},
                           findColour (panelText), juce::Justification::centredLeft);

    if (glyph.isNotEmpty())
    {
        const auto textWidth = juce::jmax (0, w - 24);
        const auto side = juce::jmin (textWidth, 24);
        drawIconGlyph (g, glyph, {12 + textWidth - side, 2, side, juce::jmax (0, h - 4)}, findColour (glyphColourId),
                       glyphHeight);
    }

    // The ring runs just inside the outline. The neighbour below lies over this button's last two rows (the shared
    // edge is its top line), so there the ring stays above them to be seen whole.
    const auto visibleHeight = (float) h - (bottom ? 2.0f : 0.0f);
    drawKeyboardFocusMark (g, *this, {1.0f, 1.0f, (float) w - 2.0f, visibleHeight - 2.0f}, 6.0f,
                           {!(left || top), !(right || top), !(left || bottom), !(right || bottom)});
}

//==============================================================================
AboutPanel::LicensePanel::LicensePanel()
{
    textView.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    textView.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    textView.setReadOnly (true);
    textView.setMultiLine (true, true);
    textView.setText (getLicenseText(), false);
    textView.applyFontToAllText (juce::Font (15.0f, juce::Font::plain));
    textView.setLineSpacing (1.1f);
    addAndMakeVisible (textView);
}

AboutPanel::LicensePanel::~LicensePanel() = default;

void AboutPanel::LicensePanel::paint (juce::Graphics& g)
{
    g.setColour (findColour (dialogBackground));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);
}

void AboutPanel::LicensePanel::resized()
{
    textView.setBounds (16, 40, juce::jmax (0, getWidth() - 32), juce::jmax (0, getHeight() - 48));
}

//==============================================================================
juce::String AboutPanel::getLicenseText()
{
    const auto adapter = IAppAdapter::getInstance();

    juce::MemoryBlock data;
    if (!loadEmbeddedResource (adapter->getLicenceAgreementTextId(), data))
        return {};

    const auto text = juce::String::fromUTF8 ((const char*) data.getData(), (int) data.getSize());
    return text.replace ("%(PRODUCT)%", "'" + adapter->getProductTitle() + "'");
}

juce::String AboutPanel::getCreditLine (int wrapperType)
{
    switch (wrapperType)
    {
    case 1:
        return "VST Plugin Technology by Steinberg";
    case 2:
        return "VST3 Plugin Technology by Steinberg";
    case 3:
        return "AU Plugin Technology by Apple";
    default:
        return {};
    }
}

juce::Colour AboutPanel::getBadgeTextColour (juce::Colour badge)
{
    const auto r = badge.getFloatRed(), g = badge.getFloatGreen(), b = badge.getFloatBlue();
    const auto brightness = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
    return brightness >= 0.5f ? juce::Colours::black : juce::Colours::white;
}

AboutPanel::AboutPanel()
{
    const auto adapter = IAppAdapter::getInstance();

    backButton.setButtonText (IconGlyphs::previous);
    backButton.glyphScale = 1.0f;

    logo = loadImage (adapter->getLogoImageId());
    creditLine = getCreditLine (adapter->wrapperType.load());

    setInterceptsMouseClicks (false, true);
    // The panel holds the keys when the dialog opens (it hands them to it): left to the framework they would go
    // to the first link, which Return would open with nothing on screen to show it. Tab goes on to the links.
    setWantsKeyboardFocus (true);
    lookAndFeel = KrLook::createSharedInstance();
    setLookAndFeel (lookAndFeel.get());

    websiteButton.setButtonText ("Website");
    communityButton.setButtonText ("Community");
    contactButton.setButtonText ("Contact Us");
    websiteButton.setConnectedEdges (juce::Button::ConnectedOnBottom);
    communityButton.setConnectedEdges (juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    contactButton.setConnectedEdges (juce::Button::ConnectedOnTop);
    addAndMakeVisible (websiteButton);
    addAndMakeVisible (communityButton);
    addAndMakeVisible (contactButton);

    // One click, one page opened: the second press of a double click lands on nothing, neither opening the link
    // again nor reaching what the licence or the about page shows at the spot after the first.
    const auto once = [this] (std::function<void()> action)
    {
        return [this, action]
        {
            action();
            catchSecondPress (*this);
        };
    };
    websiteButton.onClick =
        once ([] { openUrlInBrowser (IAppAdapter::getInstance()->getWebSiteUrl().toString (true)); });
    communityButton.onClick = once ([] { openUrlInBrowser (communityUrl); });
    contactButton.onClick = once ([] { openUrlInBrowser (IAppAdapter::getInstance()->getContactUrl()); });

    licenseButton.setButtonText ("License");
    backButton.onClick = once ([this] { showLicense (false); });
    backButton.setAlwaysOnTop (true);
    addChildComponent (backButton);

    addAndMakeVisible (licenseButton);
    addChildComponent (licensePanel);
    licenseButton.onClick = once ([this] { showLicense (true); });

    setSize (360, 420);
}

AboutPanel::~AboutPanel()
{
    setLookAndFeel (nullptr);
}

void AboutPanel::showLicense (bool show)
{
    licensePanel.setVisible (show);
    backButton.setVisible (show);

    // The licence covers the buttons of the about page: out of sight, they are out of Tab's reach too, and one
    // that had the keys hands them to the panel.
    for (auto* button : {&websiteButton, &communityButton, &contactButton, &licenseButton})
        button->setEnabled (!show);
}

bool AboutPanel::keyPressed (const juce::KeyPress& key)
{
    // The licence lies over the about page: Escape goes back from it, as its back button does, and only Escape on
    // the about page goes on to the dialog around the panel, which closes.
    if (key.getKeyCode() != juce::KeyPress::escapeKey || !licensePanel.isVisible())
        return false;

    showLicense (false);
    return true;
}

void AboutPanel::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto adapter = IAppAdapter::getInstance();

    g.setColour (findColour (dialogBackground));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);

    const auto textColour = findColour (panelText);
    drawTextWithFontStyle (g, adapter->getProductTitle(), 0, 100, w, 30, 30.0f, textColour, Fonts::bold,
                           juce::Justification::centred);

    g.setColour (textColour);
    g.setFont (juce::Font (16.0f, juce::Font::plain));
    g.drawText (adapter->getNotice(), 0, 132, w, 30, juce::Justification::centred, true);

    const auto badgeX = (w - 64) / 2;
    const auto badgeY = 162 + (juce::jmin (juce::jmax (h - 162, 0), 32) - 24) / 2;
    const auto badgeColour = findColour (toolbarActiveText);
    g.setColour (badgeColour);
    g.fillRoundedRectangle ((float) badgeX, (float) badgeY, 64.0f, 24.0f, 12.0f);
    drawTextWithFontStyle (g, "v" + adapter->getVersionString(), badgeX, badgeY, 64, 24, 16.0f,
                           getBadgeTextColour (badgeColour), Fonts::semiBold, juce::Justification::centred);

    if (logo.isValid())
    {
        const auto logoArea =
            juce::Rectangle<float> ((float) (w - 84) / 2.0f, (float) (juce::jmin (h, 120) - 84) / 2.0f, 84.0f, 84.0f);
        const auto side = juce::roundToInt (logoArea.getWidth());
        if (!resizedLogo.isValid() || resizedLogo.getWidth() != side || resizedLogo.getHeight() != side)
            resizedLogo = logo.rescaled (side, side, juce::Graphics::highResamplingQuality);
        g.setOpacity (1.0f);
        g.drawImage (resizedLogo, logoArea);
    }

    if (creditLine.isNotEmpty())
    {
        const auto strip = juce::jmin (h, 20);
        g.setColour (textColour);
        g.setFont (juce::Font (12.0f, juce::Font::plain));
        g.drawText (creditLine, 10, h - strip + 4, juce::jmax (0, w - 20), juce::jmax (0, strip - 8),
                    juce::Justification::centred, true);
    }

    // The linked group and "License" each stand on a soft shadow. Each shape keeps a cache slot of its own.
    drawButtonShadow (
        g, shadowId,
        websiteButton.getBounds().getUnion (communityButton.getBounds()).getUnion (contactButton.getBounds()));
    drawButtonShadow (g, shadowId + 1, licenseButton.getBounds());
}

void AboutPanel::resized()
{
    const auto w = getWidth(), h = getHeight();

    licensePanel.setBounds (getLocalBounds());
    backButton.setBounds (2, 0, 40, 40);

    const auto width = juce::jmax (0, w - 40);
    auto remaining = juce::jmax (0, h - 230);
    auto y = 220;

    for (auto* button : {&websiteButton, &communityButton, &contactButton})
    {
        const auto height = juce::jmin (remaining, 36);
        // Neighbours overlap by two pixels, so their shared edges make one line.
        button->setBounds (20, y - 1, width, height + 2);
        y += height;
        remaining -= height;
    }

    const auto gap = juce::jmin (remaining, 12);
    licenseButton.setBounds (20, y + gap, width, juce::jmin (remaining - gap, 36));
}
} // namespace cmn
