/*
 * Builds and shares the program's look-and-feel, fills its colour table from a stored theme, and
 * supplies the background and title-bar buttons of windows. A theme tree is turned into a map of
 * theme colours, which is written into the look under the theme's own ids and then spread over the
 * framework's colour ids through two tables. The shared look is tracked by a weak pointer behind a
 * spin lock, so its holders alone decide how long it lives. A look built later picks up the theme
 * last applied, by its name.
 */
#include "look/KrLook.h"

#include "core/NativeWindow.h"
#include "core/SettingsFile.h"
#include "look/AppDocumentWindowButton.h"
#include "look/ScrollEventObserver.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace cmn
{
namespace
{
// Guards every use of sharedLook(). A juce::SpinLock is not re-entrant, and the look is
// constructed while it is held, so nothing the KrLook constructor runs may call
// createSharedInstance() or getSharedInstance().
juce::SpinLock sharedLookLock;

// The pointer is weak, so it never keeps the look alive by itself. As a function-local static it
// is built on the first call, whatever the order of static initialisation.
std::weak_ptr<KrLook>& sharedLook()
{
    static std::weak_ptr<KrLook> look;
    return look;
}

// The framework colours a theme sets, each with the theme colour it takes.
struct DerivedColour
{
    int colourId;
    ThemeColourId source;
};

// In the order they are set. The popup menu background and the two transparent ids follow separately.
constexpr DerivedColour derivedColours[] = {
    {juce::PopupMenu::highlightedBackgroundColourId, panelBackgroundActive},
    {juce::DirectoryContentsDisplayComponent::highlightColourId, panelBackgroundActive},
    {juce::TextButton::textColourOnId, toolbarText},
    {juce::Slider::thumbColourId, levelMeterThumb},
    {juce::Slider::trackColourId, levelMeterTrack},
    {juce::ScrollBar::thumbColourId, scrollbarThumb},
    {juce::CaretComponent::caretColourId, textEditorCaret},
    {juce::TextEditor::focusedOutlineColourId, textEditorCaret},
    {juce::TextButton::buttonColourId, toolbarBackground},
    {juce::TextButton::buttonOnColourId, toolbarBackground},
    {juce::ComboBox::backgroundColourId, toolbarBackground},
    {juce::ListBox::backgroundColourId, toolbarBackground},
    {juce::TooltipWindow::backgroundColourId, panelBackground},
};

constexpr DerivedColour derivedColoursAfterPopup[] = {
    {juce::FileBrowserComponent::currentPathBoxBackgroundColourId, panelBackground},
    {juce::FileBrowserComponent::filenameBoxBackgroundColourId, panelBackground},
    {juce::ResizableWindow::backgroundColourId, canvasBackground},
    {juce::ScrollBar::backgroundColourId, canvasBackground},
    {juce::Slider::backgroundColourId, canvasBackground},
    {juce::TextEditor::backgroundColourId, canvasBackground},
    {juce::TooltipWindow::textColourId, panelText},
    {juce::TextButton::textColourOffId, panelText},
    {juce::ComboBox::textColourId, panelText},
    {juce::ListBox::textColourId, panelText},
    {juce::Label::textColourId, panelText},
    {juce::Label::textWhenEditingColourId, panelText},
    {juce::TextEditor::textColourId, panelText},
    {juce::PropertyComponent::labelTextColourId, panelText},
    {juce::PopupMenu::textColourId, panelText},
    {juce::KeyMappingEditorComponent::textColourId, panelText},
    {juce::DirectoryContentsDisplayComponent::textColourId, panelText},
    {juce::Slider::textBoxTextColourId, panelText},
    {juce::FileBrowserComponent::currentPathBoxTextColourId, panelText},
    {juce::FileBrowserComponent::currentPathBoxArrowColourId, panelText},
    {juce::FileBrowserComponent::filenameBoxTextColourId, panelText},
    {juce::FileChooserDialogBox::titleTextColourId, panelText},
    {juce::AlertWindow::textColourId, panelText},
    {juce::DirectoryContentsDisplayComponent::highlightedTextColourId, panelText},
    {juce::TooltipWindow::outlineColourId, popupMenuOutline},
    {juce::ComboBox::outlineColourId, popupMenuOutline},
    {juce::TextEditor::outlineColourId, popupMenuOutline},
    {juce::ListBox::outlineColourId, popupMenuOutline},
};
} // namespace

//==============================================================================
KrLook::KrLook()
{
    fonts = Fonts::createSharedInstance();

    // The bounce-scrolling viewport reads the scroll observer; it needs the desktop, so it starts here, with
    // the first look, rather than before main.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
        ScrollEventObserver::ensureObserving();
}

KrLook::~KrLook()
{
    fonts.reset();
}

std::shared_ptr<KrLook> KrLook::createSharedInstance()
{
    const juce::SpinLock::ScopedLockType lock (sharedLookLock);

    if (auto live = sharedLook().lock())
        return live;

    // Constructed under the lock, so two threads that both find no live look cannot each make one.
    // A look made off the message thread does not start the scroll observer.
    auto created = std::make_shared<KrLook>();
    // After the last holder lets go the destructor has run, but the memory from make_shared stays
    // allocated until this assignment drops the old weak reference.
    sharedLook() = created;
    return created;
}

KrLook* KrLook::getSharedInstance()
{
    const juce::SpinLock::ScopedLockType lock (sharedLookLock);
    // The temporary owner ends with this statement, so the pointer stays valid only while some
    // other holder keeps the look.
    return sharedLook().lock().get();
}

//==============================================================================
void KrLook::applyTheme (const juce::ValueTree& theme)
{
    static const juce::Identifier themeNameProperty ("theme_name");

    if (!theme.hasProperty (themeNameProperty))
        return;

    // Every row of themeColourTable gets an entry. A property absent from the tree reads as empty
    // text, which parses to 0, transparent black, so no colour of the previous theme survives.
    std::unordered_map<ThemeColourId, juce::Colour> themeColours;
    for (const auto& [key, entry] : themeColourTable)
        themeColours[key] = juce::Colour::fromString (theme.getProperty (juce::Identifier (entry.id)).toString());

    setThemeColours (themeColours);
    // This name is not a member of the look: applying a theme to any look changes which theme the
    // next LookWithCurrentTheme asks for.
    currentThemeName = theme.getProperty (themeNameProperty).toString();
}

// The popup background keeps the panel's RGB but takes alpha 0xfc: a panel of 0xff202428 gives
// 0xfc202428. With no panel colour in the map it becomes 0xfc000000, nearly opaque black, not
// transparent.
void KrLook::setThemeColours (const std::unordered_map<ThemeColourId, juce::Colour>& themeColours)
{
    auto colourOf = [&themeColours] (ThemeColourId key)
    {
        const auto found = themeColours.find (key);
        return found != themeColours.end() ? found->second : juce::Colours::transparentBlack;
    };

    // Theme ids share one id space with the framework's colour ids, so findColour() accepts both;
    // a new ThemeColourId must not equal a framework id.
    for (const auto& [key, colour] : themeColours)
        setColour ((int) key, colour);

    for (const auto& derived : derivedColours)
        setColour (derived.colourId, colourOf (derived.source));

    // Never opaque, so the framework makes popup menu windows transparent around the drawn panel and shadow.
    setColour (juce::PopupMenu::backgroundColourId,
               juce::Colour ((colourOf (panelBackground).getARGB() & 0x00ffffffu) | 0xfc000000u));

    for (const auto& derived : derivedColoursAfterPopup)
        setColour (derived.colourId, colourOf (derived.source));

    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
}

//==============================================================================
void KrLook::drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&) {}

void KrLook::fillResizableWindowBackground (juce::Graphics& g, int w, int h, const juce::BorderSize<int>&,
                                            juce::ResizableWindow& window)
{
    // Other windows, the main window included, show only what their content paints.
    if (dynamic_cast<juce::FileChooserDialogBox*> (&window) != nullptr)
    {
        // Needs a theme to have been applied, since canvasBackground is a theme id that only
        // setThemeColours() registers here.
        g.setColour (findColour (canvasBackground));
        g.fillRect (0, 0, w, h);
    }
}

void KrLook::drawResizableWindowBorder (juce::Graphics&, int, int, const juce::BorderSize<int>&, juce::ResizableWindow&)
{
}

juce::Button* KrLook::createDocumentWindowButton (int buttonType)
{
    // Tested before the native check, so this type gets its button under either title-bar style.
    if (buttonType == -1)
        return new AppDocumentWindowButton();

    // X11 has no system buttons floating over a borderless window, so the window's own title-bar style
    // brings its own; with the native title bar the window manager's serve.
    if (isNativeWindow())
        return nullptr;

    switch (buttonType)
    {
    case juce::DocumentWindow::closeButton:
        return new AppDocumentWindowButton ("close", AppDocumentWindowButton::makeCrossShape());
    case juce::DocumentWindow::minimiseButton:
        return new AppDocumentWindowButton ("minimise", AppDocumentWindowButton::makeBarShape());
    case juce::DocumentWindow::maximiseButton:
        return new AppDocumentWindowButton ("maximise", AppDocumentWindowButton::makePlusShape());
    default:
        return nullptr;
    }
}

// With y = 0 and height = 26 the buttons are 22 high and 26 wide (26.4 truncated) and the step is
// 24 (24.2 rounded). From x = 0 they start at 10, 34 and 58, each overlapping the next by 2
// pixels.
void KrLook::positionDocumentWindowButtons (juce::DocumentWindow&, int x, int y, int, int height,
                                            juce::Button* minimiseButton, juce::Button* maximiseButton,
                                            juce::Button* closeButton, bool)
{
    if (isNativeWindow())
        return;

    // Always from the left, close first; neighbours overlap a little (step 1.1, width 1.2 of the height).
    auto left = x + 10;
    const auto top = y + 3;
    const auto buttonHeight = height - 4;
    const auto buttonWidth = (int) (1.2 * buttonHeight);
    const auto step = juce::roundToInt (1.1 * buttonHeight);

    for (auto* button : {closeButton, minimiseButton, maximiseButton})
    {
        // An absent button takes no step, so the following ones close up: without a minimise
        // button, maximise sits right after close.
        if (button == nullptr)
            continue;
        button->setBounds (left, top, buttonWidth, buttonHeight);
        left += step;
    }
}

//==============================================================================
LookWithCurrentTheme::LookWithCurrentTheme()
{
    auto settings = SettingsFile::getInstance();
    const auto shared = KrLook::createSharedInstance();

    // If the settings give a tree without "theme_name", this look keeps the colours of its
    // LookAndFeel_V4 base.
    applyTheme (settings->getThemeColoursTree (currentThemeName));
    // Reaches beyond this look, as it replaces the default face that other looks draw with too.
    // The KrLook base is already built, so a typeface holder is alive to receive it. The call also
    // ties this constructor to the message thread.
    Fonts::setDefaultFont (settings->getValue ("default_font").toString());
}

LookWithCurrentTheme::~LookWithCurrentTheme() = default;
} // namespace cmn
