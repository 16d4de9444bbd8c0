#pragma once

#include "look/IconGlyphs.h"
#include "look/KrLook.h"
#include "look/MainToolbarButton.h"
#include "theme/ThemeColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
/** A full-width button of the about panel: its text on the left, an icon glyph at its right end, a rounded
    outline whose corners stay square where it joins a neighbour (juce::Button's connected edges).

    It takes the keys only from Tab, never from a click, and while it has them a ring in the theme's "Toolbar
    active text" colour runs inside its outline: Return presses only a button that shows it will. */
class WidePanelButton : public juce::TextButton
{
public:
    WidePanelButton (juce::String glyph, int glyphHeight, int glyphColourId);
    ~WidePanelButton() override;

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    juce::String glyph;
    int glyphHeight;
    int glyphColourId;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WidePanelButton)
};

/** The about page (360 x 420): logo, product title, notice line, version badge, the plug-in format's credit
    line, the links "Website", "Community" and "Contact Us", and "License", which covers the panel with the
    licence agreement (the product named in single quotes) and a back button.

    The links open in the desktop's browser through openUrlInBrowser (clean https addresses only, no shell).
    Clicks on the empty background reach the dialog behind the panel. The panel takes the keys itself when it
    opens, so Return and Space press nothing until Tab brings the keys to a button; while the licence covers the
    page its buttons are out of Tab's way. Escape in the licence goes back to the about page. Message thread only.
*/
class AboutPanel : public juce::Component
{
public:
    class LicensePanel : public juce::Component
    {
    public:
        LicensePanel();
        ~LicensePanel() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

        juce::TextEditor textView;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LicensePanel)
    };

    AboutPanel();
    ~AboutPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** Shows the licence over the about page, or goes back from it. */
    void showLicense (bool show);

    /** The text colour on a badge of this colour: black on a light one, white on a dark one. */
    static juce::Colour getBadgeTextColour (juce::Colour badge);

    /** The credit line for a wrapper type (juce::AudioProcessor::WrapperType numbering); empty for others. */
    static juce::String getCreditLine (int wrapperType);

    /** The licence text of the product: the resource with every "%(PRODUCT)%" as the title in single quotes. */
    static juce::String getLicenseText();

    /** The vendor's community page. */
    static constexpr const char* communityUrl = "https://www.kestrum.com/community";

    static constexpr juce::uint32 shadowId = 0x1ab07a9e;

    WidePanelButton websiteButton{IconGlyphs::link, 13, panelText};
    WidePanelButton communityButton{IconGlyphs::link, 13, panelText};
    WidePanelButton contactButton{IconGlyphs::link, 13, panelText};
    WidePanelButton licenseButton{IconGlyphs::next, 15, panelText};
    LicensePanel licensePanel;
    MainToolbarButton backButton;

    const juce::String& getCredit() const noexcept { return creditLine; }

private:
    juce::Image logo;
    juce::Image resizedLogo;
    juce::String creditLine;
    std::shared_ptr<KrLook> lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPanel)
};
} // namespace cmn
