/*
 * Builds the knob panel from a table: createControls walks the processor's parameters, makes a
 * control for each table row that names one, and listens to the bypass and filter switches. A
 * press on a mode switch sets its hidden slider, whose attachment carries the value to the
 * parameter. Changes of the watched parameters may arrive on another thread, so they only raise a
 * flag, and handleAsyncUpdate sets the lights later. The constructor makes no control, so
 * createControls has to run once after it, and it ends by laying everything out.
 */
#include "editor/FuzzMarlinCtrlPanel.h"

#include "core/EmbeddedResources.h"
#include "core/FloatCompare.h"
#include "core/Identifiers.h"
#include "editor/FuzzMarlinEditor.h"
#include "plugin/PluginProcessor.h"
#include "widgets/EmbeddedImages.h"
#include "widgets/Oscilloscope.h"
#include "widgets/ParamRotaryKnob.h"
#include "widgets/ParamSwitch.h"

#include <cmath>

namespace
{
// Picks the control class and the extra set-up a row gets in createControls; a new kind needs a
// case in the switch there.
enum class Kind
{
    knob,
    toggle,
    mode,
    midBoost,
    light
};

// A row whose paramId matches no parameter is passed over without a message, so a misspelt id
// shows up as a missing control.
struct ControlRow
{
    const char* paramId; // for a light: the switch it follows
    Kind kind;
    int resource;
    double x, y, w, h;
    juce::Rectangle<int> imageBounds;
};

namespace ids = cmn::ResourceIds;

// Placement on the panel as fractions of its size; a light follows its switch.
const ControlRow controlTable[] = {
    {"gain", Kind::knob, ids::knobLarge, 0.395508, 0.179688, 0.08398, 0.3359, {0, 0, 132, 132}},
    {"sustain", Kind::knob, ids::knobLarge, 0.395508, 0.617188, 0.08398, 0.3359, {0, 0, 132, 132}},
    {"mode", Kind::mode, ids::modeSelector, 0.106445, 0.697, 0.239258, 0.105469, {0, 0, 492, 54}},
    {"voice", Kind::knob, ids::knobSmall, 0.547852, 0.152344, 0.0566406, 0.226562, {0, 0, 100, 100}},
    {"high_boost", Kind::knob, ids::knobSmall, 0.638672, 0.152344, 0.0566406, 0.226562, {0, 0, 100, 100}},
    {"mid_boost", Kind::midBoost, ids::switchMidBoost, 0.125977, 0.824219, 0.0859375, 0.140625, {0, 0, 178, 71}},
    {"attraction", Kind::knob, ids::knobSmall, 0.758789, 0.152344, 0.0566406, 0.226562, {0, 0, 100, 100}},
    {"rampage_on", Kind::toggle, ids::switchRampage, 0.239258, 0.824219, 0.0859375, 0.140625, {0, 0, 161, 71}},
    {"bright_on", Kind::toggle, ids::toggleSwitch, 0.711914, 0.152344, 0.03125, 0.15625, {0, 0, 171, 258}},
    {"hpf_freq", Kind::knob, ids::knobSmall, 0.539062, 0.695312, 0.0507812, 0.203125, {0, 0, 100, 100}},
    {"hpf_on", Kind::toggle, ids::toggleSwitch, 0.548828, 0.515625, 0.03125, 0.15625, {0, 0, 171, 258}},
    {"hpf_on", Kind::light, ids::filterLight, 0.581055, 0.449219, 0.0273438, 0.109375, {-4, -2, 62, 62}},
    {"level", Kind::knob, ids::knobLevel, 0.741211, 0.589844, 0.0761719, 0.304688, {0, 0, 140, 140}},
    {"lpf_on", Kind::toggle, ids::toggleSwitch, 0.651367, 0.515625, 0.03125, 0.15625, {0, 0, 171, 258}},
    {"lpf_on", Kind::light, ids::filterLight, 0.683594, 0.449219, 0.0273438, 0.109375, {-4, -2, 62, 62}},
    {"lpf_freq", Kind::knob, ids::knobSmall, 0.641602, 0.695312, 0.0507812, 0.203125, {0, 0, 100, 100}},
};

// Gives each control a strip of its own, so controls that share a picture, such as the two lights,
// keep separate placements.
cmn::ControlImageStrip* makeStrip (const ControlRow& row)
{
    return new cmn::ControlImageStrip (row.resource, {row.x, row.y, row.w, row.h}, row.imageBounds);
}

// The parameter's own range, conversion functions and all, as a slider range.
juce::NormalisableRange<double> copyRange (const juce::RangedAudioParameter& param)
{
    // The lambdas below capture a copy of this range, so the slider's conversions do not refer
    // back to the parameter.
    const auto range = param.getNormalisableRange();
    // The limits the slider passes in are ignored: the captured range has its own, and its
    // functions keep skew and snapping equal to the parameter's.
    return {(double) range.start, (double) range.end,
            [range] (double, double, double proportion) { return (double) range.convertFrom0to1 ((float) proportion); },
            [range] (double, double, double value) { return (double) range.convertTo0to1 ((float) value); },
            [range] (double, double, double value) { return (double) range.snapToLegalValue ((float) value); }};
}
} // namespace

//==============================================================================
FuzzMarlinCtrlPanel::ModeSwitch::ModeSwitch (cmn::IParamAttachmentFactory& p, juce::RangedAudioParameter& param,
                                             cmn::ControlImageStrip* strip)
    : cmn::ParamControlBase (p, strip)
{
    slider.setComponentID (param.getParameterID());
    slider.setName (param.getName (64));
    slider.setNormalisableRange (copyRange (param));
    slider.addListener (this);
    attachment.reset (processor.createSliderAttachment (param.getParameterID(), slider));
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

FuzzMarlinCtrlPanel::ModeSwitch::~ModeSwitch()
{
    press.end(); // while the attachment is there to end the parameter's gesture
    attachment.reset();
    slider.removeListener (this);
}

void FuzzMarlinCtrlPanel::ModeSwitch::mouseDown (const juce::MouseEvent& e)
{
    // With a width of 246 and four frames a segment is 61 pixels, so a press at x 130 gives
    // position 2. The division drops a remainder of 2 pixels, so x 244 or 245 gives 4, one past
    // the last position, and relies on the range to bring it back.
    const auto n = getNumStripFrames();
    const auto segment = n > 0 ? getWidth() / n : 0;
    if (segment <= 0)
        return; // narrower than its positions: no segment to tell them apart

    const auto current = (int) slider.getValue();
    const auto position = e.x / segment;
    // A press on the current position starts no gesture, so it adds no empty undo step.
    if (position != current)
        press.setValue (position); // the range keeps it within the parameter's
}

void FuzzMarlinCtrlPanel::ModeSwitch::paintFrame (juce::Graphics& g, int frame)
{
    if (!hasStripImage())
        return;

    const bool pressed = isMouseButtonDown() && isEnabled();
    // JUCE draws images with the current colour's opacity, so 230 of 255 fades the pressed switch
    // by about a tenth.
    g.setColour (juce::Colours::silver.withAlpha ((juce::uint8) (pressed ? 230 : 255)));
    imageStrip->drawFrame (g, frame, getLocalBounds().toFloat());
}

void FuzzMarlinCtrlPanel::ModeSwitch::paint (juce::Graphics& g)
{
    paintFrame (g, (int) slider.getValue());
}

void FuzzMarlinCtrlPanel::MidBoostSwitch::mouseDown (const juce::MouseEvent&)
{
    // Where the press lands makes no difference. A value other than 3 goes to 3, so one press is
    // enough to reach one of the two variants.
    press.setValue ((int) slider.getValue() == 3 ? 9 : 3);
}

void FuzzMarlinCtrlPanel::MidBoostSwitch::paint (juce::Graphics& g)
{
    paintFrame (g, (int) slider.getValue() == 3 ? 0 : 1);
}

//==============================================================================
FuzzMarlinCtrlPanel::FuzzMarlinCtrlPanel (cmn::PluginEditor& e, bool isCompact, float panelScale)
    : cmn::PluginControlPanel (e, cmn::loadImageResource (cmn::ResourceIds::panelBackground), panelScale)
    , compact (isCompact)
{
    // Reverses the base constructor's setOpaque (false). JUCE then skips painting what lies
    // behind, so paint has to cover the whole area.
    setOpaque (true);
}

FuzzMarlinCtrlPanel::~FuzzMarlinCtrlPanel()
{
    // The parameters belong to the processor and outlive the panel, so they must not keep a
    // pointer to it. The pointers are still null if createControls never ran.
    for (auto* p : {bypassParam, highPassOnParam, lowPassOnParam})
        if (p != nullptr)
            p->removeListener (this);

    // The knobs' sliders have this panel as a listener, so the controls go while it is still
    // whole, not later in the base destructor.
    controls.clear();
    oscilloscope.reset();
}

void FuzzMarlinCtrlPanel::createControls()
{
    auto& processor = editor.getPluginProcessor();
    // Null for an editor of another class, which then gets the controls but no oscilloscope.
    auto* productEditor = dynamic_cast<FuzzMarlinEditor*> (&editor);

    // The knobs' value bubbles take the product's accent; another editor leaves the knobs' own colour.
    const auto accent =
        productEditor != nullptr ? productEditor->accentColour.withAlpha (1.0f) : juce::Colours::transparentBlack;

    auto add = [this] (cmn::ParamControlBase* control)
    {
        controls.add (control);
        addAndMakeVisible (control);
        return control;
    };

    for (auto* p : processor.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr)
            continue;

        const auto id = param->getParameterID();
        if (id == cmn::ParamIds::bypass)
        {
            bypassParam = param;
            param->addListener (this);
            continue;
        }

        if (id == "hpf_on" || id == "lpf_on")
        {
            (id == "hpf_on" ? highPassOnParam : lowPassOnParam) = param;
            param->addListener (this);
        }

        // The loop goes on after a match, because a filter switch has two rows: "hpf_on" builds
        // its toggle and then its light.
        for (const auto& row : controlTable)
        {
            if (id != row.paramId)
                continue;

            switch (row.kind)
            {
            case Kind::knob:
            {
                auto* knob = static_cast<cmn::ParamRotaryKnob*> (
                    add (new cmn::ParamRotaryKnob (processor, *param, makeStrip (row))));
                knob->slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
                knob->slider->addListener (this);
                knob->popupOutlineColour = accent;
                // 36 picture pixels become a gap of 18 at scale 0.5 and of 17 at 0.48.
                knob->popupGap = juce::roundToInt (captionDepth * scale);
                if (id == "hpf_freq" || id == "lpf_freq")
                {
                    knob->slider->setDoubleClickReturnValue (true, id == "hpf_freq" ? 80.0 : 12000.0);
                    knob->popupAbove = false; // the filter knobs sit low on the panel, under the switches
                }
                break;
            }
            case Kind::toggle:
                add (new cmn::ParamSwitch (processor, *param, makeStrip (row)));
                break;
            case Kind::mode:
                add (new ModeSwitch (processor, *param, makeStrip (row)));
                break;
            case Kind::midBoost:
                add (new MidBoostSwitch (processor, *param, makeStrip (row)));
                break;
            case Kind::light:
                (id == "hpf_on" ? highPassLight : lowPassLight) = static_cast<cmn::ParamControlStatic*> (
                    add (new cmn::ParamControlStatic (processor, makeStrip (row))));
                break;
            }
        }
    }

    if (productEditor != nullptr)
    {
        oscilloscope = std::make_unique<Oscilloscope> (*productEditor, compact, productEditor->accentColour,
                                                       productEditor->spectrumColour);
        productEditor->getRenderManager().registerNvgRenderer (oscilloscope.get());
        addAndMakeVisible (*oscilloscope);
    }

    // Parameter callbacks report changes only, so the lights' first state has to be set here.
    updateFilterLights();
    // The base constructor fixed the size when there was nothing to place yet, so the layout must
    // run again now.
    resized();
}

void FuzzMarlinCtrlPanel::paint (juce::Graphics& g)
{
    cmn::PluginControlPanel::paint (g);

    // The compact copy sits in the strip, which carries the picture itself.
    if (!compact)
        drawSeasonalImage (g);
}

void FuzzMarlinCtrlPanel::resized()
{
    cmn::PluginControlPanel::resized();

    if (oscilloscope != nullptr)
    {
        const auto& r = oscilloscope->relativeBounds;
        oscilloscope->setBounds (layoutRect (r.getX(), r.getY(), r.getWidth(), r.getHeight(), getWidth(), getHeight()));
    }
}

void FuzzMarlinCtrlPanel::parameterValueChanged (int, float)
{
    setFlagAndTrigger (lightsUpdatePending);
}

void FuzzMarlinCtrlPanel::handleAsyncUpdate()
{
    // Several changes that arrive before this runs end in a single update, which reads the current
    // values afresh.
    if (testAndClear (lightsUpdatePending))
        updateFilterLights();
}

void FuzzMarlinCtrlPanel::updateFilterLights()
{
    // A processor without a bypass parameter counts as not bypassed.
    auto* bypass = editor.getPluginProcessor().parameters.getParameter (cmn::ParamIds::bypass);
    const bool notBypassed = bypass == nullptr || krm::approximatelyEqual (bypass->getValue(), 0.0f);

    // getValue is normalised to 0..1, so above 0.5 means on, and a switch that was not found
    // counts as off. With "hpf_on" at 1 the light shows frame 1, but frame 0 once bypass is 1.
    auto isOn = [] (const juce::RangedAudioParameter* p) { return p != nullptr && p->getValue() > 0.5f; };

    if (highPassLight != nullptr)
        highPassLight->setFrame (notBypassed && isOn (highPassOnParam) ? 1 : 0);
    if (lowPassLight != nullptr)
        lowPassLight->setFrame (notBypassed && isOn (lowPassOnParam) ? 1 : 0);
}
