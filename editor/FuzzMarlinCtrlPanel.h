#pragma once

#include "core/FlaggedAsyncUpdater.h"
#include "widgets/ParamControlBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class FuzzMarlinEditor;
class Oscilloscope;

/** The product's knob panel: the 2048 x 512 background picture at a fixed scale, the film-strip knobs and
    switches of the fourteen product parameters placed by fractions of the panel size, and the two filter lights,
    which follow "hpf_on" / "lpf_on" and go dark while the plug-in is bypassed.
*/
class FuzzMarlinCtrlPanel : public juce::Component,
                            public juce::Slider::Listener,
                            public juce::AudioProcessorParameter::Listener,
                            public FlaggedAsyncUpdater
{
public:
    /** The four-position "mode" selector: one horizontal segment per strip frame, reacting on press. */
    class ModeSwitch : public cmn::ParamControlBase, public juce::Slider::Listener
    {
    public:
        ModeSwitch (cmn::IParamAttachmentFactory& processor, juce::RangedAudioParameter& parameter,
                    cmn::ControlImageStrip* strip);
        ~ModeSwitch() override;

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

    /** The background is scaled by `scale` (0.5 gives the normal 1024 x 256 panel). Creates no control. */
    FuzzMarlinCtrlPanel (FuzzMarlinEditor& editor, bool compact, float scale);
    ~FuzzMarlinCtrlPanel() override;

    /** Call once after construction. Builds the controls and the oscilloscope (the waveform in the normal view,
        the two spectra in the compact one) and registers the oscilloscope with the editor's render manager. */
    void createControls();

    void paint (juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged (juce::Slider*) override { repaint(); }
    void sliderDragStarted (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}

    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}

    void handleAsyncUpdate() override;

    void updateFilterLights();

    /** The smallest pixel rectangle that contains the fractional one on a panel of the given size. */
    static juce::Rectangle<int> layoutRect (double x, double y, double w, double h, juce::Rectangle<int> panel);

    const juce::OwnedArray<cmn::ParamControlBase>& getControls() const noexcept { return controls; }
    Oscilloscope* getOscilloscope() const noexcept { return oscilloscope.get(); }

private:
    FuzzMarlinEditor& editor;
    juce::Image background;
    juce::OwnedArray<cmn::ParamControlBase> controls;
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
