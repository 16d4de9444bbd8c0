#include "widgets/LevelFader.h"

namespace cmn
{
LevelFader::LevelBar::LevelBar (LevelFader& ownerToUse)
    : owner (ownerToUse)
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

LevelFader::LevelBar::~LevelBar() {}

void LevelFader::LevelBar::paint (juce::Graphics& g)
{
    const auto colour = owner.getMeterColour();
    if (!rendering.load())
        g.fillAll (colour);

    // A one-pixel sunken frame: dark on the left and top, light on the right and bottom.
    auto r = getLocalBounds().toFloat();
    g.setColour (colour.darker (0.5f));
    g.fillRect (r.removeFromLeft (1.0f));
    g.fillRect (r.removeFromTop (1.0f));
    g.setColour (colour.brighter (0.1f));
    g.fillRect (r.removeFromRight (1.0f));
    g.fillRect (r.removeFromBottom (1.0f));
}
} // namespace cmn
