/*
 * Draws the chosen strip frame, or fills the bounds when none is usable.
 */
#include "widgets/ParamControlBase.h"

namespace cmn
{
ParamControlBase::ParamControlBase (IParamAttachmentFactory& p, ControlImageStrip* strip)
    : processor (p)
    , imageStrip (strip)
{
    setOpaque (strip == nullptr);
}

ParamControlBase::~ParamControlBase() = default;

void ParamControlBase::paint (juce::Graphics& g)
{
    if (hasStripImage() && frameIndex >= 0)
        imageStrip->drawFrame (g, frameIndex, getLocalBounds().toFloat());
    else
        g.fillAll (juce::Colours::blue);
}

void ParamControlStatic::setFrame (int value)
{
    // Without a usable strip the count is 0, so the frame is at most -1 and paint() fills with
    // blue.
    frameIndex = juce::jmin (value, getNumStripFrames() - 1);
    repaint();
}
} // namespace cmn
