#pragma once

#include "core/FlaggedAsyncUpdater.h"
#include "editor/PluginControlPanel.h"
#include "widgets/ParamControlBase.h"
#include "widgets/SliderGesture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class Oscilloscope;

/** The product's knob panel: the 2048 x 512 background picture at a fixed scale, the film-strip knobs and
    switches of the fourteen product parameters placed by fractions of the panel size, the two filter lights,
    which follow "hpf_on" / "lpf_on" and go dark while the plug-in is bypassed, and the oscilloscope (the
    waveform in the normal view, the two spectra in the compact one).
*/
class FuzzMarlinCtrlPanel : public cmn::PluginControlPanel,
                            public juce::Slider::Listener,
                            public juce::AudioProcessorParameter::Listener,
                            public FlaggedAsyncUpdater
{
public:
    /** The four-position "mode" selector: one horizontal segment per strip frame, reacting on press. A press that
        changes the value is one gesture of its own, and with it one undo step. */
    class ModeSwitch : public cmn::ParamControlBase, public juce::Slider::Listener
    {
    public:
        ModeSwitch (cmn::IParamAttachmentFactory& processor, juce::RangedAudioParameter& parameter,
                    cmn::ControlImageStrip* strip);
        ~ModeSwitch() override;

        /** One horizontal segment per frame, left to right; a switch narrower than its number of positions
            ignores the press. */
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent&) override { repaint(); } // drop the pressed fade
        void paint (juce::Graphics& g) override;

        void sliderValueChanged (juce::Slider*) override { repaint(); }
        void sliderDragStarted (juce::Slider*) override { repaint(); }
        void sliderDragEnded (juce::Slider*) override { repaint(); }

        /** Carries the value; never shown. */
        juce::Slider slider{juce::Slider::LinearHorizontal, juce::Slider::NoTextBox};

    protected:
        void paintFrame (juce::Graphics& g, int frame);

        /** Sets the value a press chose, as one gesture. */
        cmn::SliderGesture press{slider};

    private:
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    /** "mid_boost": alternates between the tone stack's circuit variants 3 and 9. */
    class MidBoostSwitch : public ModeSwitch
    {
    public:
        using ModeSwitch::ModeSwitch;

        void mouseDown (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
    };

    /** The background is scaled by `scale` (0.5 gives the normal 1024 x 256 panel, 0.48 the compact 983 x 246).
        Creates no control. */
    FuzzMarlinCtrlPanel (cmn::PluginEditor& editor, bool compact, float scale);
    ~FuzzMarlinCtrlPanel() override;

    /** Call once after construction. Builds the controls in the processor's parameter order and, in the product
        editor, the oscilloscope, registered with the editor's render manager. */
    void createControls() override;
    /** The product has no context action. */
    void showContextMenu() override {}

    void paint (juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged (juce::Slider*) override { repaint(); }
    void sliderDragStarted (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}

    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}

    void handleAsyncUpdate() override;

    void updateFilterLights();

    Oscilloscope* getOscilloscope() const noexcept { return oscilloscope.get(); }
    bool isCompact() const noexcept { return compact; }

    /** How far a knob's value bubble keeps off the knob, in pixels of the 2048-wide picture: the picture prints
        the knob's caption within that strip, on the side where the bubble opens. */
    static constexpr float captionDepth = 36.0f;

private:
    std::atomic<bool> lightsUpdatePending{false};
    bool compact = false;
    juce::RangedAudioParameter* bypassParam = nullptr;
    juce::RangedAudioParameter* lowPassOnParam = nullptr;
    juce::RangedAudioParameter* highPassOnParam = nullptr;
    std::unique_ptr<Oscilloscope> oscilloscope;
    cmn::ParamControlStatic* highPassLight = nullptr;
    cmn::ParamControlStatic* lowPassLight = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FuzzMarlinCtrlPanel)
};
