#include "editor/FuzzMarlinEditor.h"

#include "core/ProductInfo.h"
#include "editor/EditorFactory.h"
#include "editor/FuzzMarlinCtrlPanel.h"
#include "look/Fonts.h"
#include "plugin/FuzzMarlinProcessor.h"

namespace
{
constexpr int titleHeight = 64;
constexpr int framePadding = 10;
} // namespace

FuzzMarlinEditor::FuzzMarlinEditor (FuzzMarlinProcessor& p)
    : cmn::PluginEditor (p)
{
    controlPanel = std::make_unique<FuzzMarlinCtrlPanel> (*this, false, 0.5f);
    controlPanel->createControls();
    addAndMakeVisible (*controlPanel);
}

FuzzMarlinEditor::~FuzzMarlinEditor()
{
    controlPanel.reset();
}

juce::Rectangle<int> FuzzMarlinEditor::getPanelFrame() const
{
    // 1024 x 256 at the default width of 1200, growing and shrinking with the width, never taller than the
    // room under the title.
    const auto defaultWidth = getDefaultSize().x;
    auto scale = (float) getWidth() / (float) defaultWidth;
    scale = juce::jmin (scale, (float) (getHeight() - titleHeight - 2 * framePadding) / (float) panelHeight);
    scale = juce::jmax (scale, 0.1f);

    const auto h = juce::roundToInt ((float) panelHeight * scale);
    const auto w = h * panelWidth / panelHeight;
    const auto y = juce::jmax (titleHeight + framePadding, (getHeight() - h) / 2);
    return {(getWidth() - w) / 2, y, w, h};
}

void FuzzMarlinEditor::resized()
{
    if (controlPanel != nullptr)
        controlPanel->setBounds (getPanelFrame());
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
    const auto titleArea =
        juce::Rectangle<int> (panel.getX(), panel.getY() - framePadding - titleHeight, panel.getWidth(), titleHeight);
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
