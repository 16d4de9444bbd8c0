#pragma once

#include "widgets/ControlImageStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
class IParamAttachmentFactory;

/** Base of the knob panel's film-strip controls: the processor the control binds to, the owned strip, and a
    paint that draws frame `frameIndex` of it. A control without a usable strip shows as a blue box, so a
    missing picture is obvious rather than invisible.
*/
class ParamControlBase : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** Takes ownership of the strip, which may be null. */
    ParamControlBase (IParamAttachmentFactory& processor, ControlImageStrip* strip);
    ~ParamControlBase() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    ControlImageStrip* getImageStrip() const noexcept { return imageStrip.get(); }
    bool hasStripImage() const noexcept { return imageStrip != nullptr && imageStrip->hasImage(); }

    /** The strip's frame count, 0 without a usable strip. */
    int getNumStripFrames() const { return hasStripImage() ? imageStrip->getNumFrames() : 0; }

    IParamAttachmentFactory& processor;
    std::unique_ptr<ControlImageStrip> imageStrip;
    int frameIndex = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamControlBase)
};

/** A picture bound to no parameter; its owner chooses the frame. */
class ParamControlStatic : public ParamControlBase
{
public:
    using ParamControlBase::ParamControlBase;

    /** Clamped to the last frame. */
    void setFrame (int value);
};
} // namespace cmn
