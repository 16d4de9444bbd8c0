#include "editor/PluginEditor.h"

#include "core/AppAdapter.h"
#include "core/FloatCompare.h"
#include "core/ImageResize.h"
#include "core/NativeWindow.h"
#include "core/ProductInfo.h"
#include "dialogs/MainMenuDialogs.h"
#include "editor/PluginControlPanel.h"
#include "editor/PluginControlPanelCompact.h"
#include "editor/PluginSidePanel.h"
#include "editor/PluginStatusBar.h"
#include "editor/PluginToolbar.h"
#include "look/Dialog.h"
#include "look/Fonts.h"
#include "look/KrLook.h"
#include "look/SecondPress.h"
#include "plugin/PluginProcessor.h"
#include "theme/ThemeColours.h"
#include "widgets/EmbeddedImages.h"
#include "widgets/FloatingWindow.h"
#include "widgets/FullClientDialog.h"

#include <cmath>
#include <cstdlib>

namespace cmn
{
namespace
{
const juce::Identifier themeNameSetting ("theme_name");
const juce::Identifier defaultFontSetting ("default_font");
const juce::Identifier viewModeKey ("view_mode");
const juce::Identifier viewScaleKey ("view_scale");
const juce::Identifier windowWidthKey ("wnd_width");
const juce::Identifier windowHeightKey ("wnd_height");
const juce::Identifier frameXKey ("ctrl.x");
const juce::Identifier frameYKey ("ctrl.y");

constexpr int standaloneWrapperType = juce::AudioProcessor::wrapperType_Standalone;
constexpr int maximumSide = 10000;

juce::String firstActiveTheme()
{
    return themeNames.isEmpty() ? juce::String() : themeNames[0];
}

bool isStandaloneWrapper()
{
    return IAppAdapter::getInstance()->wrapperType == standaloneWrapperType;
}

/** A stand-alone application of JUCE's, not a plug-in in a host: its application object exists. */
bool isStandaloneApplication()
{
    return juce::JUCEApplicationBase::getInstance() != nullptr;
}

/** A dialog, or the dimming layer of a modal floating window (the preset save window's). */
bool isOverlay (juce::Component* c)
{
    return dynamic_cast<FullClientDialog*> (c) != nullptr ||
           dynamic_cast<FloatingWindowDetail::ModalOverlay*> (c) != nullptr;
}

/** Lets go of a press the framework still holds for a component that has gone, once the button is up.

    A host may close an editor between a press in it and the release, before the application has read the release:
    the release was for a window that is no more and never reaches the framework, which goes on holding the press
    and takes the next press, in another instance's window, for a drag of it, so that click does nothing. */
void releasePressOfGoneComponent()
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    if (!source.isDragging() || source.getComponentUnderMouse() != nullptr)
        return;

    // Asking for the buttons as they are also puts right the framework's own idea of them.
    const auto buttons = juce::ModifierKeys::getCurrentModifiersRealtime();
    if (buttons.isAnyMouseButtonDown())
    {
        // Still held: a release over a window of the host's would not reach the framework either.
        juce::Timer::callAfterDelay (100, releasePressOfGoneComponent);
        return;
    }

    // The release, through any window of the process, at no component, so that nothing hears it.
    if (auto* peer = juce::ComponentPeer::getPeer (0))
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                peer->globalToLocal (juce::MouseInputSource::offscreenMousePos), buttons,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
}

/** A fraction of a dragged frame's place: limited to 0..1, nothing defined (NaN) being 0. */
double limitFraction (double value)
{
    return value > 0.0 ? juce::jmin (value, 1.0) : 0.0;
}
} // namespace

//==============================================================================
float getFloatProperty (const juce::ValueTree& tree, const juce::Identifier& name, float defaultValue)
{
    if (!tree.isValid() || !tree.hasProperty (name))
        return defaultValue;

    return (float) (double) tree[name];
}

float getStoredViewScale (const juce::ValueTree& uiState)
{
    if (!uiState.isValid() || !uiState.hasProperty (viewScaleKey))
        return 1.0f;

    // A number, or the text of one (a state read back from XML); a text that only starts with figures is none.
    const auto& stored = uiState[viewScaleKey];
    double value = 0.0;

    if (stored.isDouble() || stored.isInt() || stored.isInt64())
    {
        value = (double) stored;
    }
    else if (stored.isString())
    {
        const auto text = stored.toString().trim();
        const auto* start = text.toRawUTF8();
        char* end = nullptr;
        value = std::strtod (start, &end);
        if (text.isEmpty() || end == start || *end != 0)
            return 1.0f;
    }
    else
    {
        return 1.0f;
    }

    const auto scale = (float) value;
    for (auto offered : compactViewScales)
        if (krm::approximatelyEqual (scale, offered))
            return offered;

    return 1.0f;
}

//==============================================================================
PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p)
    , sharedLook (KrLook::createSharedInstance())
    , settingsFile (SettingsFile::getInstance())
    , renderManager (std::make_unique<RenderManager>())
    , pluginProcessor (p)
    , menuFont (Fonts::getFont (Fonts::semiBold))
{
    constrainer.setMinimumSize (minimumWidth, minimumHeight);
    setConstrainer (&constrainer);
    setResizable (true, false);

    if (!isStandaloneWrapper())
        updateResizers();

    juce::LookAndFeel::setDefaultLookAndFeel (sharedLook.get());
    // From here on a double click counts only for what took both its presses.
    followMousePresses();

    applyStoredTheme();

    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 700);
    // The tip stands just beside the pointer; a pointer gliding on would enter it, and a tip that is entered hides.
    tooltipWindow->setInterceptsMouseClicks (false, false);
    // The look draws the tooltip with a transparent margin for its shadow.
    if (dynamic_cast<KrLook*> (&getLookAndFeel()) != nullptr)
        tooltipWindow->setOpaque (false);
    tooltipWindow->setLookAndFeel (&getLookAndFeel());

    buildMainMenu();

    toolbar = std::make_unique<PluginToolbar> (*this);
    addAndMakeVisible (*toolbar);

    statusBar = std::make_unique<PluginStatusBar> (*this);
    addAndMakeVisible (*statusBar);

    rightPanel = std::make_unique<PluginRightPanel> (*this);
    rightPanel->setSize (250, 250);
    addChildComponent (*rightPanel);
    rightPanel->addComponentListener (this);

    settingsFile->addListener (this);

    renderManager->openGLContext.setComponentPaintingEnabled (true);
    renderManager->enableContinuousRepainting();

    // The UI state keeps the editor's size and gives it back to the next editor of this processor.
    if (auto* ui = pluginProcessor.getUIState())
        ui->attachToComponent (*this);
}

PluginEditor::~PluginEditor()
{
    beingDeleted = true;

    if (auto source = juce::Desktop::getInstance().getMainMouseSource(); source.isDragging())
        if (auto* pressed = source.getComponentUnderMouse(); pressed == this || isParentOf (pressed))
            juce::MessageManager::callAsync (releasePressOfGoneComponent);

    // A check still running then tells nobody.
    updateCheck.reset();

    // The overlays and popup menus may outlive the editor for a moment (their modal state ends later): they stop
    // telling it.
    for (auto* child : getChildren())
        child->removeComponentListener (this);

    // A host may close the editor while a message, question or settings overlay is open.
    FullClientDialog::closeAll (*this);
    settingsFile->removeListener (this);

    // Dialogs over the editor may refer to what goes with it: close them first, the innermost first. Another
    // instance's editor in the same host keeps its own.
    endModalComponentsOf (*this);

    deleteChildDialogs (this);

    if (tooltipWindow != nullptr)
        tooltipWindow->setLookAndFeel (nullptr);
    tooltipWindow.reset();
    setLookAndFeel (nullptr);

    // With the context gone the displays leave without waiting for the render thread.
    renderManager->detach();

    if (rightPanel != nullptr)
        rightPanel->removeComponentListener (this);

    borderResizer.reset();
    cornerResizer.reset();
    bottomStrip.reset();
    statusBar.reset();
    controlPanelFrame.reset();
    controlPanel.reset();
    mainPanel.reset();
    toolbar.reset();
    rightPanel.reset();
    sidePanel.reset();
    setConstrainer (nullptr);
}

//==============================================================================
void PluginEditor::applyStoredTheme()
{
    auto name = settingsFile->getValue (themeNameSetting).toString();

    if (!settingsFile->getThemeColoursTree (name).isValid())
    {
        name = firstActiveTheme();
        settingsFile->setValue (themeNameSetting, name);
        settingsFile->save();
    }

    setTheme (name, true);
}

void PluginEditor::setTheme (juce::String& themeName, bool force)
{
    const auto current = settingsFile->getThemeColoursTree (currentThemeName);
    auto requested = settingsFile->getThemeColoursTree (themeName);

    if (!requested.isValid())
    {
        themeName = firstActiveTheme();
        requested = settingsFile->getThemeColoursTree (themeName);
    }

    if (!force && current.isValid() && (current == requested || current.isEquivalentTo (requested)))
        return;

    sharedLook->applyTheme (requested);
    Fonts::setDefaultFont (settingsFile->getValue (defaultFontSetting).toString());
    sendLookAndFeelChange();
}

void PluginEditor::settingChanged (const juce::Identifier& name, const juce::var& value)
{
    if (name == themeNameSetting)
    {
        auto themeName = value.toString();
        setTheme (themeName, false);
    }
    else if (name == defaultFontSetting)
    {
        // The face is the look's; everything that draws text takes it up when told of the change.
        Fonts::setDefaultFont (value.toString());
        sendLookAndFeelChange();
    }
}

//==============================================================================
void PluginEditor::buildMainMenu()
{
    if (isStandaloneWrapper())
        mainMenuItems.push_back ({"Settings...", [this] { postToEditor ([] (auto& e) { e.showSettingsDialog(); }); }});

    mainMenuItems.push_back (
        {"Check for latest update...", [this] { postToEditor ([] (auto& e) { e.checkForLatestUpdate(); }); }});
    mainMenuItems.push_back ({"About...", [this] { postToEditor ([] (auto& e) { e.showAboutPanel(); }); }});

    if (isStandaloneApplication())
        mainMenuItems.push_back ({"Quit", []
                                  {
                                      // The stand-alone application dismisses its dialogs first, then closes.
                                      if (auto* app = juce::JUCEApplicationBase::getInstance())
                                          app->systemRequestedQuit();
                                  }});

    sidePanel = std::make_unique<PluginSidePanel> ("", sidePanelWidth, true);
    sidePanel->setShadowWidth (0);

    auto header = std::make_unique<MainMenuHeader> (*this, loadImageResource (getLogoImageId()));
    header->setSize (sidePanelWidth, menuHeaderHeight);
    sidePanel->setHeader (header.release(), true);

    menuFont = Fonts::getFont (Fonts::semiBold);
    menuFont.setHeight (menuFont.getHeight() * 1.1f);

    auto content = std::make_unique<MainMenuContent> (*this);
    content->setSize (sidePanelWidth, menuHeaderHeight);
    content->setWantsKeyboardFocus (false);
    sidePanel->setContent (content.release(), true);
    sidePanel->resized();

    addAndMakeVisible (*sidePanel);

    sidePanel->onMoved = [this] { resized(); };
    sidePanel->onOpenChanged = [this] (bool isOpen)
    {
        if (isOpen)
        {
            resized();
            if (auto* handler = sidePanel->getAccessibilityHandler())
                handler->grabFocus();
        }
        else
        {
            juce::Timer::callAfterDelay (250,
                                         [safe = juce::Component::SafePointer<PluginEditor> (this)]
                                         {
                                             if (safe != nullptr)
                                                 safe->resized();
                                         });
        }
    };
}

void PluginEditor::postToEditor (std::function<void (PluginEditor&)> job)
{
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<PluginEditor> (this), job = std::move (job)]
        {
            if (auto* editor = safe.getComponent())
                job (*editor);
        });
}

void PluginEditor::showSettingsDialog()
{
    cmn::showSettingsDialog (*this);
}

void PluginEditor::checkForLatestUpdate()
{
    // Made on first use: most sessions never check.
    if (updateCheck == nullptr)
        updateCheck = std::make_unique<EditorUpdateCheck> (*this);

    updateCheck->checkForLatestUpdate();
}

void PluginEditor::showAboutPanel()
{
    cmn::showAboutPanel (*this);
}

int PluginEditor::getNumRows()
{
    return (int) getMainMenuItems().size();
}

void PluginEditor::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    auto* content = sidePanel != nullptr ? dynamic_cast<MainMenuContent*> (sidePanel->getContent()) : nullptr;
    const auto underMouse = content != nullptr && content->getList().getHoverRow() == row;

    if (rowIsSelected || underMouse)
    {
        g.setColour (findColour (underMouse ? toolbarHover : toolbarBackground));
        g.fillRect (0, 0, width, height);
    }

    const auto& items = getMainMenuItems();
    if (juce::isPositiveAndBelow (row, (int) items.size()))
    {
        g.setFont (menuFont);
        g.setColour (findColour (toolbarText));
        g.drawText (items[(size_t) row].text, 12, 0, juce::jmax (width - 24, 0), juce::jmax (height, 0),
                    juce::Justification::centredLeft, true);
    }
}

void PluginEditor::selectedRowsChanged (int row)
{
    // Clearing the selection below reports -1 again: that closes and runs nothing.
    if (sidePanel == nullptr || row < 0)
        return;

    sidePanel->setOpen (false);
    // The menu slides away from under the pointer: a double click's second press lands on nothing.
    catchSecondPress (*this);

    if (auto* content = dynamic_cast<MainMenuContent*> (sidePanel->getContent()))
        content->getList().deselectAllRows();

    if ((size_t) row < getMainMenuItems().size())
    {
        postToEditor (
            [row] (PluginEditor& editor)
            {
                const auto& items = editor.getMainMenuItems();
                if ((size_t) row < items.size() && items[(size_t) row].action)
                    items[(size_t) row].action();
            });
    }
}

juce::MouseCursor PluginEditor::getMouseCursorForRow (int)
{
    return juce::MouseCursor::PointingHandCursor;
}

//==============================================================================
PluginEditor::MainMenuHeader::MainMenuHeader (PluginEditor& owner, juce::Image logoImage)
    : editor (owner)
    , logo (std::move (logoImage))
{
    setSize (sidePanelWidth, menuHeaderHeight);
}

juce::Colour PluginEditor::MainMenuHeader::textColourFor (juce::Colour background)
{
    const auto r = background.getFloatRed(), g = background.getFloatGreen(), b = background.getFloatBlue();
    const auto brightness = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
    return brightness >= 0.5f ? juce::Colours::black : juce::Colours::white;
}

juce::String PluginEditor::MainMenuHeader::makeTitle()
{
    const juce::String maker (ProductInfo::maker);
    const auto name = juce::String (ProductInfo::title).fromFirstOccurrenceOf ("-", false, false);
    return name.contains (maker) ? name : maker + " " + name;
}

juce::String PluginEditor::MainMenuHeader::makeVersionLine() const
{
    auto line = "Version " + IAppAdapter::getInstance()->getVersionString();
    const auto type = editor.getPluginProcessor().wrapperType;

    if (type != standaloneWrapperType)
    {
        static const char* const wrapperNames[] = {"Undefined", "VST",        "VST3",  "AU", "AUv3",
                                                   "AAX",       "Standalone", "Unity", "LV2"};
        if (juce::isPositiveAndBelow ((int) type, (int) std::size (wrapperNames)))
            line << ", " << wrapperNames[(int) type];
    }

    return line;
}

void PluginEditor::MainMenuHeader::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto background = findColour (toolbarActiveText);
    g.fillAll (background);
    const auto textColour = textColourFor (background);

    auto cell = 0;
    if (logo.isValid())
    {
        cell = juce::jmin (w, 64);
        if (logo.getWidth() != 32 || logo.getHeight() != 32)
            logo = resizeImage (logo, 32, 32);
        g.drawImageAt (logo, (cell - 32) / 2, (h - 32) / 2);
    }

    const auto textWidth = juce::jmax (w - cell, 0);
    const auto innerHeight = juce::jmax (h - 12, 0);
    const auto titleHeight = juce::jmin (innerHeight, 24);

    g.setColour (textColour);
    g.setFont (Fonts::getFont (Fonts::semiBold).withHeight (14.0f));
    g.drawText (makeTitle(), cell, 6, textWidth, titleHeight, juce::Justification::centredLeft, true);

    g.setFont (Fonts::getFont (Fonts::regular).withHeight (14.0f));
    g.drawText (makeVersionLine(), cell, 6 + titleHeight, textWidth, juce::jmin (innerHeight - titleHeight, 24),
                juce::Justification::centredLeft, true);
}

//==============================================================================
PluginEditor::MainMenuContent::MainMenuContent (PluginEditor& owner)
    : editor (owner)
{
    setOpaque (true);

    list = std::make_unique<MainMenuList> (*this);
    list->applyColours();
    list->setWantsKeyboardFocus (false);
    list->setModel (&editor);
    list->setRowHeight (juce::jmax (1, (int) std::nearbyint (editor.getMenuFont().getHeight() * 2.5f)));
    list->getViewport()->setSingleStepSizes (20, 20);
    list->updateContent();
    addAndMakeVisible (*list);

    setSize (sidePanelWidth, menuHeaderHeight);
}

PluginEditor::MainMenuContent::~MainMenuContent()
{
    list->setModel (nullptr);
}

void PluginEditor::MainMenuContent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (toolbarBackground));
}

void PluginEditor::MainMenuContent::resized()
{
    list->setBounds (getLocalBounds());
}

PluginEditor::MainMenuContent::MainMenuList::MainMenuList (MainMenuContent& owner)
    : content (owner)
{
    // The rows are children of the list's viewport: hear their moves too.
    addMouseListener (this, true);
}

PluginEditor::MainMenuContent::MainMenuList::~MainMenuList()
{
    removeMouseListener (this);
}

void PluginEditor::MainMenuContent::MainMenuList::applyColours()
{
    setColour (juce::ListBox::backgroundColourId, findColour (toolbarBackground));
    setColour (juce::ListBox::outlineColourId, findColour (toolbarBackground));
    setColour (juce::ListBox::textColourId, findColour (toolbarText));
}

void PluginEditor::MainMenuContent::MainMenuList::lookAndFeelChanged()
{
    BouncingListBox::lookAndFeelChanged();
    applyColours();
}

void PluginEditor::MainMenuContent::MainMenuList::paint (juce::Graphics&)
{
    if (!firstPaintDone)
    {
        firstPaintDone = true;
        updateContent();
    }
}

void PluginEditor::MainMenuContent::MainMenuList::colourChanged()
{
    const auto opaque = findColour (juce::ListBox::backgroundColourId).isOpaque();
    setOpaque (opaque);
    getViewport()->setOpaque (opaque);
    repaint();
}

void PluginEditor::MainMenuContent::MainMenuList::mouseMove (const juce::MouseEvent& e)
{
    updateHoverRow (e);
}

void PluginEditor::MainMenuContent::MainMenuList::mouseExit (const juce::MouseEvent& e)
{
    updateHoverRow (e);
}

void PluginEditor::MainMenuContent::MainMenuList::updateHoverRow (const juce::MouseEvent& e)
{
    const auto pos = e.getEventRelativeTo (this).position.toInt();
    const auto row =
        isMouseOver (true) && getLocalBounds().contains (pos) ? getRowContainingPosition (pos.x, pos.y) : -1;
    if (row != hoverRow)
    {
        hoverRow = row;
        repaint();
    }
}

//==============================================================================
int PluginEditor::getLogoImageId() const
{
    return IAppAdapter::getInstance()->getLogoImageId();
}

void PluginEditor::getSizeLimits (int& minWidth, int& minHeight, int& maxWidth, int& maxHeight)
{
    maxWidth = maxHeight = maximumSide;

    if (controlPanel != nullptr)
    {
        minWidth = controlPanel->getWidth() + 120;
        minHeight = isStandaloneApplication() ? 600 : controlPanel->getHeight() + 200;
    }
    else
    {
        minWidth = 1024;
        minHeight = 600;
    }
}

juce::Component* PluginEditor::createMainPanel()
{
    auto* panel = new juce::Component();
    panel->setOpaque (false);
    panel->setSize (250, 250);
    return panel;
}

juce::Component* PluginEditor::createCompactViewCtrlPanel()
{
    return new PluginControlPanelCompact (*this);
}

juce::Component* PluginEditor::createControlPanelFrame (PluginEditor& editor, juce::Component& panel)
{
    // A knob panel on a picture gets the collapsible frame; anything else is placed as it is.
    if (auto* pictured = dynamic_cast<PluginControlPanel*> (&panel))
        return new PluginControlPanelFrame (editor, *pictured);
    return nullptr;
}

void PluginEditor::setMainPanelBounds (juce::Rectangle<int> area)
{
    if (mainPanel != nullptr)
        mainPanel->setBounds (area);
}

//==============================================================================
juce::ValueTree PluginEditor::getUIStateTree()
{
    return pluginProcessor.getUIStateTree();
}

bool PluginEditor::isCompactView()
{
    auto* ui = pluginProcessor.getUIState();
    return ui != nullptr && ui->getIntValue (viewModeKey.toString(), 0) > 0;
}

juce::DocumentWindow* PluginEditor::findStandaloneWindow() const
{
    if (!isStandaloneWrapper())
        return nullptr;

    return findParentComponentOfClass<juce::DocumentWindow>();
}

bool PluginEditor::hasOwnTitleBar() const
{
    return isStandaloneWrapper() && !isNativeWindow();
}

juce::Component* PluginEditor::getCornerResizer() const noexcept
{
    return cornerResizer.get();
}

juce::Component* PluginEditor::getBorderResizer() const noexcept
{
    return borderResizer.get();
}

//==============================================================================
void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (toolbarBackground));
}

void PluginEditor::resized()
{
    if (layoutSuspended)
        return;

    const auto w = getWidth(), h = getHeight();
    const auto compact = isCompactView();

    if (viewBuilt && !compact)
    {
        setUIStateProperty (pluginProcessor, windowWidthKey, w);
        setUIStateProperty (pluginProcessor, windowHeightKey, h);
    }

    const auto ownTitleBar = hasOwnTitleBar();
    auto free = juce::Rectangle<int> (0, 0, w, h);

    if (toolbar != nullptr && toolbar->isVisible())
    {
        free.removeFromTop (juce::jmin (h, toolbarHeight));
        toolbar->setBounds (ownTitleBar ? 80 : 15, 0, ownTitleBar ? w - 95 : w - 110, toolbarHeight);
    }

    if (bottomStrip != nullptr && bottomStrip->isVisible())
    {
        const auto stripHeight = juce::jmin (free.getHeight(), bottomStrip->getHeight());
        free.removeFromBottom (stripHeight);
        bottomStrip->setBounds (0, free.getBottom(), w, stripHeight);
    }

    if (statusBar != nullptr && statusBar->isVisible())
    {
        const auto barHeight = juce::jmin (free.getHeight(), statusBarHeight);
        free.removeFromBottom (barHeight);
        statusBar->setBounds (0, free.getBottom(), w, barHeight);
    }

    if (rightPanel != nullptr)
    {
        const auto panelWidth = rightPanel->getWidth();
        rightPanel->setBounds (w - panelWidth, free.getY(), panelWidth, free.getHeight());
        if (rightPanel->isVisible())
            free.setWidth (juce::jmax (0, free.getWidth() - panelWidth));
    }

    if (rightPanelToggle != nullptr)
    {
        if (rightPanelToggle->getEdgeIndent() != 8)
            rightPanelToggle->setEdgeIndent (8);
        rightPanelToggle->setBounds (free.getWidth() - 38, 0, 32, 32);
    }

    updateStandaloneWindow();

    if (compact)
    {
        if (mainPanel != nullptr)
            mainPanel->setBounds (free);

        if (controlPanel != nullptr)
            controlPanel->setBounds (free.getX() + (free.getWidth() - controlPanel->getWidth()) / 2, free.getY(),
                                     controlPanel->getWidth(), juce::jmax (0, controlPanel->getHeight()));
    }
    else
    {
        setMainPanelBounds (free);
        positionControlPanelFrame();
    }

    if (borderResizer != nullptr && isStandaloneWrapper())
        borderResizer->setBounds (0, 0, w, h);
    else if (cornerResizer != nullptr)
        cornerResizer->setBounds (w - 17, h - 17, 18, 18);

    repaint();
}

void PluginEditor::updateStandaloneWindow()
{
    auto* window = findStandaloneWindow();
    if (window == nullptr)
        return;

    const auto compact = isCompactView();
    auto buttonsBottom = 0;

    // The own title-bar buttons stand in for the system's; with the system's title bar the window manager
    // decides about its buttons. They live in the toolbar's left strip, which the open main menu covers: they
    // give way to it. An open overlay dims the toolbar and holds it still: the buttons with it. A popup menu
    // holds them too, until it is gone: a click on them closes the menu and is delivered to them afterwards.
    if (!isNativeWindow())
    {
        const auto menuOpen = sidePanel != nullptr && sidePanel->isOpen();
        const auto overlayOpen = hasOpenOverlay() || hasPopupMenu();

        for (auto* button : {window->getMinimiseButton(), window->getCloseButton()})
            if (button != nullptr)
            {
                button->setVisible (!menuOpen);
                button->setEnabled (!overlayOpen);
            }

        if (auto* zoom = window->getMaximiseButton())
        {
            zoom->setVisible (!compact && !menuOpen);
            zoom->setEnabled (!compact && !overlayOpen);
        }

        for (auto* button : {window->getMinimiseButton(), window->getMaximiseButton(), window->getCloseButton()})
            if (button != nullptr)
                buttonsBottom = juce::jmax (buttonsBottom, getLocalArea (window, button->getBounds()).getBottom());
    }

    // The buttons stay above the overlays and floating windows: they keep below them, however far dragged.
    for (auto* child : getChildren())
    {
        if (auto* dialog = dynamic_cast<FullClientDialog*> (child))
            dialog->setReservedTop (buttonsBottom);
        else if (auto* floating = dynamic_cast<IFloatingWindow*> (child))
            floating->setReservedTop (buttonsBottom);
        else if (dynamic_cast<FloatingWindowDetail::ModalOverlay*> (child) != nullptr)
            for (auto* inner : child->getChildren())
                if (auto* modal = dynamic_cast<IFloatingWindow*> (inner))
                    modal->setReservedTop (buttonsBottom);
    }
}

bool PluginEditor::hasOpenOverlay() const
{
    for (auto* child : getChildren())
        if (isOverlay (child) && child->isVisible())
            return true;
    return false;
}

bool PluginEditor::hasPopupMenu() const
{
    for (auto* child : getChildren())
        if (child != leavingPopupMenu && KrLook::isPopupMenuWindow (*child))
            return true;
    return false;
}

void PluginEditor::componentBeingDeleted (juce::Component& component)
{
    // A closed menu's window is hidden when it is deleted and leaves the editor without telling it.
    if (beingDeleted || !KrLook::isPopupMenuWindow (component))
        return;

    const juce::ScopedValueSetter<const juce::Component*> leaving (leavingPopupMenu, &component);
    updateStandaloneWindow();
}

void PluginEditor::childrenChanged()
{
    // An overlay joins the editor hidden and leaves it hidden: the editor follows whether it is shown.
    // (Children leaving while the editor goes are of no interest.)
    if (beingDeleted)
        return;

    // A popup menu's window joins unmarked (the look marks it once it is built), so every child is followed.
    for (auto* child : getChildren())
        child->addComponentListener (this);

    updateStandaloneWindow();
}

void PluginEditor::positionControlPanelFrame()
{
    auto* frame = controlPanelFrame != nullptr ? controlPanelFrame.get() : controlPanel.get();
    if (frame == nullptr || isCompactView())
        return;

    const auto ui = getUIStateTree();
    auto fx = getFloatProperty (ui, frameXKey, 0.5f);
    auto fy = getFloatProperty (ui, frameYKey, 0.0f);
    // A damaged state must not throw the frame out of sight.
    if (!std::isfinite (fx))
        fx = 0.5f;
    if (!std::isfinite (fy))
        fy = 0.0f;

    const auto area = mainPanel != nullptr ? mainPanel->getBounds() : getLocalBounds();
    const auto fw = frame->getWidth(), fh = frame->getHeight();

    auto place = [] (int start, int length, int size, float fraction)
    {
        auto pos = start - size / 2 + (int) std::nearbyint ((double) fraction * length);
        if (pos <= start)
            pos = start;
        if (pos >= start + length - size)
            pos = start + length - size;
        return pos;
    };

    frame->setTopLeftPosition (place (area.getX(), area.getWidth(), fw, fx),
                               place (area.getY(), area.getHeight(), fh, fy));
}

void PluginEditor::controlPanelFrameMoved (juce::Point<int> centreOnScreen)
{
    if (isCompactView())
        return;

    double fx = 0.0, fy = 0.0;

    if (controlPanel != nullptr)
    {
        auto* reference = mainPanel != nullptr ? mainPanel.get() : static_cast<juce::Component*> (this);
        const auto local = reference->getLocalPoint (nullptr, centreOnScreen);
        fx = limitFraction ((double) local.x / (double) reference->getWidth());
        fy = limitFraction ((double) local.y / (double) reference->getHeight());
    }

    setUIStateProperty (pluginProcessor, frameXKey, fx);
    setUIStateProperty (pluginProcessor, frameYKey, fy);
    positionControlPanelFrame();
}

bool PluginEditor::keyPressed (const juce::KeyPress& key)
{
    // Ctrl+Up collapses the knob panel's frame, Ctrl+Down expands it; anything else travels on. Not behind a
    // dialog: a key that its controls left reaches the editor, whose panel the player cannot see change there.
    auto* frame = dynamic_cast<PluginControlPanelFrame*> (controlPanelFrame.get());
    if (frame == nullptr || !key.getModifiers().isCtrlDown() || hasOpenOverlay())
        return false;

    const auto code = key.getKeyCode();
    if ((code == juce::KeyPress::upKey && !frame->isCollapsed()) ||
        (code == juce::KeyPress::downKey && frame->isCollapsed()))
    {
        frame->setCollapsed (code == juce::KeyPress::upKey);
        return true;
    }
    return false;
}

void PluginEditor::parentSizeChanged()
{
    if (isStandaloneWrapper())
        resized();
}

//==============================================================================
void PluginEditor::setCompactView (bool compact)
{
    if (compact == isCompactView())
        return;

    pluginProcessor.setViewMode (compact ? 1 : 0);
    updateViewMode();
}

void PluginEditor::updateViewMode()
{
    viewBuilt = false;
    hideFloatingWindows (*this);

    if (isCompactView())
        buildCompactView();
    else
        buildNormalView();

    viewBuilt = true;
    setWantsKeyboardFocus (true);
    resized();
    repaint();
}

void PluginEditor::buildCompactView()
{
    if (statusBar != nullptr)
        statusBar->setVisible (false);

    mainPanel = std::make_unique<CompactViewMainPanel>();
    addAndMakeVisible (*mainPanel);

    controlPanelFrame.reset();
    controlPanel.reset (createCompactViewCtrlPanel());
    if (controlPanel != nullptr)
    {
        if (auto* strip = dynamic_cast<PluginControlPanelCompact*> (controlPanel.get()))
            strip->createControls();
        addAndMakeVisible (*controlPanel);
    }

    // The stored scale as far as its window fits the work area (a scale chosen on a larger screen); the stored
    // value stays for the screen it was chosen on.
    juce::Desktop::getInstance().setGlobalScaleFactor (limitCompactViewScale (getStoredViewScale (getUIStateTree())));

    fitCompactViewSize();
}

void PluginEditor::buildNormalView()
{
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);

    if (statusBar != nullptr)
        statusBar->setVisible (true);

    mainPanel.reset (createMainPanel());
    if (mainPanel != nullptr)
        addAndMakeVisible (*mainPanel);

    controlPanelFrame.reset();
    controlPanel.reset (createControlPanel());
    if (controlPanel != nullptr)
    {
        controlPanelFrame.reset (createControlPanelFrame (*this, *controlPanel));
        addAndMakeVisible (controlPanelFrame != nullptr ? *controlPanelFrame : *controlPanel);
    }

    int minW = 0, minH = 0, maxW = 0, maxH = 0;
    getSizeLimits (minW, minH, maxW, maxH);
    constrainer.setSizeLimits (minW, minH, juce::jmax (minW, maxW), juce::jmax (minH, maxH));

    const auto [storedWidth, storedHeight] = pluginProcessor.getSavedWindowSize();

    setSize (juce::jlimit (minW, juce::jmax (minW, maxW), storedWidth),
             juce::jlimit (minH, juce::jmax (minH, maxH), storedHeight));

    updateResizers();
}

juce::Point<int> PluginEditor::getCompactViewContentSize() const
{
    const auto width = controlPanel != nullptr ? controlPanel->getWidth() : 0;
    auto height = controlPanel != nullptr ? controlPanel->getHeight() : 0;

    if (toolbar != nullptr && toolbar->isVisible())
        height += toolbarHeight;
    if (bottomStrip != nullptr && bottomStrip->isVisible())
        height += bottomStrip->getHeight();
    if (statusBar != nullptr && statusBar->isVisible())
        height += statusBarHeight;

    return {width, height};
}

void PluginEditor::fitCompactViewSize()
{
    const auto [panelWidth, height] = getCompactViewContentSize();

    // The window around the view keeps this size (hasFixedSize): its resizers are hidden below and the window
    // manager is given this size as the only one.
    constrainer.setSizeLimits (panelWidth, height, panelWidth > 800 ? panelWidth : 800, height > 600 ? height : 600);

    setSize (panelWidth, height);

    if (borderResizer != nullptr)
        borderResizer->setVisible (false);
    if (cornerResizer != nullptr)
        cornerResizer->setVisible (false);
}

bool PluginEditor::doesCompactViewFit (float scale)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display =
        getPeer() != nullptr ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();
    if (display == nullptr)
        return true;

    // The work area as it is at scale 1: the display's areas are given at the present global scale.
    const auto area = display->userArea.toFloat() * juce::Desktop::getInstance().getGlobalScaleFactor();
    const auto size = getCompactViewContentSize().toFloat() * scale;
    constexpr auto roundingSlack = 0.5f;
    return size.x <= area.getWidth() + roundingSlack && size.y <= area.getHeight() + roundingSlack;
}

float PluginEditor::limitCompactViewScale (float wanted)
{
    auto scale = compactViewScales[0];
    for (auto offered : compactViewScales)
        if (offered <= wanted + 0.001f && doesCompactViewFit (offered))
            scale = offered;
    return scale;
}

void PluginEditor::setCompactViewScale (float requested)
{
    if (!isCompactView())
        return;

    // A window larger than the work area would leave the screen: the largest scale that fits stands in.
    const auto scale = limitCompactViewScale (requested);

    auto& desktop = juce::Desktop::getInstance();
    if (krm::approximatelyEqual (desktop.getGlobalScaleFactor(), scale))
        return;

    pluginProcessor.setViewScale (scale);
    desktop.setGlobalScaleFactor (getStoredViewScale (getUIStateTree()));

    // The window takes its new scale once its size changes: nudge it, then give it the content's size.
    postToEditor (
        [] (PluginEditor& editor)
        {
            {
                const juce::ScopedValueSetter<bool> suspended (editor.layoutSuspended, true);
                editor.setSize (editor.getWidth() + 1, editor.getHeight() + 1);
            }
            editor.fitCompactViewSize();
            editor.resized();
        });
}

void PluginEditor::updateResizers()
{
    if (isStandaloneWrapper())
    {
        auto* top = getTopLevelComponent();

        // The resizer moves the window's edges: it is made again when the editor moved into a window.
        if (borderResizer != nullptr && borderResizer->getProperties()["target"] != juce::var ((juce::int64) top))
            borderResizer.reset();

        if (borderResizer == nullptr)
        {
            borderResizer =
                std::make_unique<MouseRateReducedComponent<juce::ResizableBorderComponent, 90>> (top, &constrainer);
            borderResizer->getProperties().set ("target", (juce::int64) top);
            borderResizer->setAlwaysOnTop (true);
            addAndMakeVisible (*borderResizer);
        }

        borderResizer->setVisible (true);
    }
    else
    {
        if (cornerResizer == nullptr)
        {
            cornerResizer =
                std::make_unique<MouseRateReducedComponent<juce::ResizableCornerComponent, 90>> (this, &constrainer);
            cornerResizer->setAlwaysOnTop (true);
            addAndMakeVisible (*cornerResizer);
        }

        cornerResizer->setVisible (true);
    }

    resized();
}

//==============================================================================
void PluginEditor::parentHierarchyChanged()
{
    updateRenderManagerAttachment();

    if (!isShowing() && getPeer() == nullptr)
        return;

    grabKeyboardFocus();

    if (findStandaloneWindow() != nullptr)
    {
        if (viewBuilt && !isCompactView())
            updateResizers();
        updateStandaloneWindow();
    }
}

std::unique_ptr<juce::ComponentTraverser> PluginEditor::createKeyboardFocusTraverser()
{
    struct NoDefaultControl : juce::KeyboardFocusTraverser
    {
        juce::Component* getDefaultComponent (juce::Component*) override { return nullptr; }
    };
    return std::make_unique<NoDefaultControl>();
}

void PluginEditor::broughtToFront()
{
    if (isShowing() || getPeer() != nullptr)
        grabKeyboardFocus();
}

void PluginEditor::componentVisibilityChanged (juce::Component& component)
{
    if (isOverlay (&component) || KrLook::isPopupMenuWindow (component))
    {
        updateStandaloneWindow();
        return;
    }

    if (&component != rightPanel.get() || rightPanelToggle == nullptr)
        return;

    rightPanelToggle->setToggleState (rightPanel->isVisible(), juce::dontSendNotification);
    resized();
}

void PluginEditor::updateRenderManagerAttachment()
{
    // A window that is on the desktop but not shown yet counts: the context then waits for it to show. (The
    // stand-alone window gets its editor before it is made visible, and showing tells the editor nothing.)
    if (!isShowing() && getPeer() == nullptr)
    {
        renderManager->detach();
        return;
    }

    auto* target = static_cast<juce::Component*> (this);
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        target = getTopLevelComponent();

    if (renderManager->isAttached() && renderManager->getTarget() != target)
        renderManager->detach();

    if (!renderManager->isAttached())
        renderManager->attach (*target);
}

//==============================================================================
void PluginEditor::showOverlayDialog (const juce::String& title, juce::Component* content, bool showDismissButton,
                                      bool closeOnClickOutside)
{
    FullClientDialog::show (this, title, content, showDismissButton, closeOnClickOutside, 0.25f);
}

void PluginEditor::showMessageBox (const juce::String& message, juce::ModalComponentManager::Callback* callback,
                                   const juce::String& buttonText)
{
    FullClientDialog::showMessage (this, message, callback, buttonText);
}

void PluginEditor::showQuestionBox (const juce::String& question, juce::ModalComponentManager::Callback* callback,
                                    const juce::String& confirmText)
{
    FullClientDialog::askUser (this, question, callback, confirmText);
}
} // namespace cmn
