#include "editor/FuzzMarlinEditor.h"

#include "core/ProductInfo.h"
#include "editor/EditorFactory.h"
#include "editor/FuzzMarlinCtrlPanel.h"
#include "look/Fonts.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "widgets/SpectrumComp.h"

namespace
{
constexpr int titleHeight = 48;
constexpr int framePadding = 10;
constexpr int minimumSpectrumHeight = 120;
} // namespace

FuzzMarlinEditor::FuzzMarlinEditor (FuzzMarlinProcessor& p)
    : cmn::PluginEditor (p)
{
    getRenderManager().enableContinuousRepainting();

    createMainPanel();

    controlPanel = std::make_unique<FuzzMarlinCtrlPanel> (*this, false, 0.5f);
    controlPanel->createControls();
    addAndMakeVisible (*controlPanel);
}

FuzzMarlinEditor::~FuzzMarlinEditor()
{
    // With the context gone the displays leave without waiting for the render thread.
    getRenderManager().detach();
    controlPanel.reset();
    spectrumPanel.reset();
}

void FuzzMarlinEditor::createMainPanel()
{
    cmn::SpectrumCreateParams params;
    params.inputColour = analyserColour;
    params.outputColour = waveformColour;
    spectrumPanel = std::make_unique<cmn::SpectrumPanel> (*this, params);

    if (auto* display = spectrumPanel->getDisplay())
    {
        // The input as a grey outline over an area fading downwards, the output as a reddish outline only.
        auto input = display->getCurveStyle (false);
        input.strokeWidth = 2.0f;
        input.flags = 10;
        display->setCurveStyle (false, input);

        auto output = display->getCurveStyle (true);
        output.strokeWidth = 4.0f;
        output.flags = 0;
        display->setCurveStyle (true, output);
    }

    addAndMakeVisible (*spectrumPanel);
}

juce::Rectangle<int> FuzzMarlinEditor::getPanelFrame() const
{
    // 1024 x 256 at the default width of 1200, growing and shrinking with the width, at the bottom of the
    // editor; never so tall that the spectrum above gets less than its minimum height.
    const auto defaultWidth = getDefaultSize().x;
    auto scale = (float) getWidth() / (float) defaultWidth;
    scale = juce::jmin (scale, (float) (getHeight() - titleHeight - 3 * framePadding - minimumSpectrumHeight) /
                                   (float) panelHeight);
    scale = juce::jmax (scale, 0.1f);

    const auto h = juce::roundToInt ((float) panelHeight * scale);
    const auto w = h * panelWidth / panelHeight;
    const auto y = juce::jmax (0, getHeight() - framePadding - h);
    return {(getWidth() - w) / 2, y, w, h};
}

void FuzzMarlinEditor::resized()
{
    const auto panel = getPanelFrame();

    if (controlPanel != nullptr)
        controlPanel->setBounds (panel);

    if (spectrumPanel != nullptr)
        spectrumPanel->setBounds (panel.getX(), titleHeight, panel.getWidth(),
                                  juce::jmax (0, panel.getY() - 2 * framePadding - titleHeight));
}

void FuzzMarlinEditor::paint (juce::Graphics& g)
{
    cmn::PluginEditor::paint (g);

    const auto panel = getPanelFrame();

    // A quiet frame that sets the pedal off against the background.
    const auto frame = panel.expanded (framePadding).toFloat();
    g.setColour (juce::Colour (0xff15171a));
    g.fillRoundedRectangle (frame, 8.0f);
    g.setColour (juce::Colour (0xff3a3e44));
    g.drawRoundedRectangle (frame.reduced (0.5f), 8.0f, 1.0f);

    g.setColour (juce::Colour (0xffe8e4dc));
    // The look makes Inter Regular the default face, so the bold title names its face.
    g.setFont (cmn::Fonts::getFont (cmn::Fonts::bold).withHeight (28.0f));
    const auto titleArea = juce::Rectangle<int> (panel.getX(), 0, panel.getWidth(), titleHeight);
    g.drawText (cmn::ProductInfo::title, titleArea, juce::Justification::centredLeft);
}

juce::AudioProcessorEditor* createFuzzMarlinEditor (FuzzMarlinProcessor& processor)
{
    auto* editor = new FuzzMarlinEditor (processor);
    editor->setSize (1024, 600);

    // The stored size when there is one, otherwise the editor's own default.
    auto [w, h] = processor.getSavedWindowSize();
    if (w == -1 && h == -1)
    {
        const auto size = editor->getDefaultSize();
        w = size.x;
        h = size.y;
    }
    editor->setSize (w, h);
    editor->updateViewMode();
    return editor;
}
