/*
 * Assembles the product's editor: the constructor restores the window size and asks the base class
 * to set up the view, and the create functions supply the spectrum display, the knob panel and the
 * compact strip. They return new components as plain pointers for the caller to own. The typed
 * getters cast the base class's components back to the product's classes.
 */
#include "editor/FuzzMarlinEditor.h"

#include "editor/EditorFactory.h"
#include "editor/FuzzMarlinCtrlPanel.h"
#include "editor/PluginControlPanel.h"
#include "editor/PluginControlPanelCompact.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "theme/ThemeColours.h"
#include "widgets/SpectrumComp.h"

#include <cmath>

FuzzMarlinEditor::FuzzMarlinEditor (FuzzMarlinProcessor& p)
    : cmn::PluginEditor (p)
{
    getRenderManager().enableContinuousRepainting();

    // The stored size when there is one, otherwise the editor's own default; the view limits it.
    setSize (1024, 600);
    auto [w, h] = p.getSavedWindowSize();
    // Only -1 for both values means that no size is stored; the default is then 1200 x 800.
    if (w == -1 && h == -1)
    {
        const auto size = getDefaultSize();
        w = size.x;
        h = size.y;
    }
    setSize (w, h);

    // This has to wait for the derived constructor: during the base one, virtual calls would not
    // reach the create functions below, and the panel's dynamic_cast to FuzzMarlinEditor would
    // give null and leave out the oscilloscope.
    updateViewMode();
}

FuzzMarlinEditor::~FuzzMarlinEditor()
{
    // With the context gone the displays leave without waiting for the render thread.
    getRenderManager().detach();
    // The frame goes before the panel, because its destructor still asks the panel for its parent.
    controlPanelFrame.reset();
    controlPanel.reset();
    mainPanel.reset();
}

FuzzMarlinCtrlPanel* FuzzMarlinEditor::getControlPanel() const noexcept
{
    // The compact strip contains a FuzzMarlinCtrlPanel but is not one itself, so this cast does
    // not find that copy.
    return dynamic_cast<FuzzMarlinCtrlPanel*> (cmn::PluginEditor::getControlPanel());
}

cmn::PluginControlPanelFrame* FuzzMarlinEditor::getControlPanelFrame() const noexcept
{
    return dynamic_cast<cmn::PluginControlPanelFrame*> (cmn::PluginEditor::getControlPanelFrame());
}

cmn::SpectrumPanel* FuzzMarlinEditor::getSpectrumPanel() const noexcept
{
    return dynamic_cast<cmn::SpectrumPanel*> (getMainPanel());
}

juce::Component* FuzzMarlinEditor::createMainPanel()
{
    cmn::SpectrumCreateParams params;
    params.inputColour = spectrumColour;
    params.outputColour = accentColour;
    auto panel = std::make_unique<cmn::SpectrumPanel> (*this, params);

    if (auto* display = panel->getDisplay())
    {
        // The input as a grey outline over an area fading downwards, the output as a reddish outline only.
        auto input = display->getCurveStyle (false);
        // The style is a copy: fields left alone keep the display's values, and nothing changes
        // until setCurveStyle hands it back.
        input.strokeWidth = 2.0f;
        input.flags = 10;
        display->setCurveStyle (false, input);

        auto output = display->getCurveStyle (true);
        output.strokeWidth = 4.0f;
        output.flags = 0;
        display->setCurveStyle (true, output);
    }

    panel->setOpaque (true);
    panel->setSize (250, 250);
    return panel.release();
}

juce::Component* FuzzMarlinEditor::createControlPanel()
{
    auto panel = std::make_unique<FuzzMarlinCtrlPanel> (*this, false, 0.5f);
    panel->createControls();
    return panel.release();
}

juce::Component* FuzzMarlinEditor::createCompactViewCtrlPanel()
{
    class PluginControlPanelCompactImpl : public cmn::PluginControlPanelCompact
    {
    public:
        explicit PluginControlPanelCompactImpl (FuzzMarlinEditor& owner)
            : cmn::PluginControlPanelCompact (owner)
        {
            embeddedPanel = std::make_unique<FuzzMarlinCtrlPanel> (owner, true, 0.48f);
            // Its controls take the clicks; the rest of it leaves them to the strip (which drags the window).
            embeddedPanel->setInterceptsMouseClicks (false, true);
            addAndMakeVisible (*embeddedPanel);
        }

        void createControls() override
        {
            // createControls appends to the panel's list, so the check for an empty list keeps a
            // repeated call from building the knobs twice.
            if (auto* panel = dynamic_cast<cmn::PluginControlPanel*> (embeddedPanel.get());
                panel != nullptr && panel->getControls().isEmpty())
                panel->createControls();
            cmn::PluginControlPanelCompact::createControls();
        }

        void resized() override
        {
            cmn::PluginControlPanelCompact::resized();
            if (embeddedPanel != nullptr)
                embeddedPanel->setTopLeftPosition (getCompactPanelPosition (
                    getWidth(), getHeight(), embeddedPanel->getWidth(), embeddedPanel->getHeight()));
        }
    };

    return new PluginControlPanelCompactImpl (*this);
}

void FuzzMarlinEditor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (cmn::toolbarBackground, false));
}

juce::Point<int> FuzzMarlinEditor::getCompactPanelPosition (int W, int H, int pw, int ph)
{
    // The horizontal terms add up to half of W minus half of pw, the exact centre. The vertical
    // ones put the middle at about 0.477 of H, slightly high. A 983 x 246 panel on a 1201 x 302
    // strip lands at (109, 21).
    const auto w = (double) W, h = (double) H;
    return {(int) std::nearbyint ((0.82 * w - (double) pw) / 2.0 + 0.09 * w),
            (int) std::nearbyint ((0.827815 * h - (double) ph) / 2.0 + 0.063 * h)};
}

juce::AudioProcessorEditor* createFuzzMarlinEditor (FuzzMarlinProcessor& processor)
{
    return new FuzzMarlinEditor (processor);
}
