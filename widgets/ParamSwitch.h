#pragma once

#include "widgets/ParamControlBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace cmn
{
/** A two-state film-strip switch bound to an on/off parameter: a toggle button covering the whole control,
    kept in step with the parameter by the processor's button attachment; frame 0 off, frame 1 on.
*/
class ParamSwitch : public ParamControlBase
{
public:
    class SwitchButton : public juce::Button
    {
    public:
        SwitchButton (const juce::String& name, ParamSwitch& owner);

        void paintButton (juce::Graphics& g, bool highlighted, bool pressed) override;

        ParamSwitch& owner;
    };

    /** Takes ownership of the strip (may be null: the switch is then blank but still clickable). */
    ParamSwitch (IParamAttachmentFactory& processor, juce::RangedAudioParameter& parameter, ControlImageStrip* strip);
    ~ParamSwitch() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    /** The button covers the switch, so it must carry the tooltip too. */
    void setTooltip (const juce::String& newTooltip) override;

    std::unique_ptr<SwitchButton> button;
    juce::String paramID;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamSwitch)
};
} // namespace cmn
