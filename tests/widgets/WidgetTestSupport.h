#pragma once

#include "core/DummyProcessor.h"
#include "plugin/EditorServices.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace fmtest
{
/** The colour a test strip's frame i is filled with: red and green carry the index, blue is fixed. */
inline juce::Colour testFrameColour (int index)
{
    return juce::Colour ((juce::uint8) (index & 0xff), (juce::uint8) ((index >> 8) & 0xff), (juce::uint8) 0x80);
}

/** The frame index a pixel of a test strip encodes, -1 for a pixel that is no frame colour. */
inline int frameIndexOf (juce::Colour pixel)
{
    if (pixel.getBlue() != 0x80)
        return -1;
    return pixel.getRed() | (pixel.getGreen() << 8);
}

/** One PNG chunk with a dummy checksum, as the strip reader ignores it. */
inline void writeChunk (juce::MemoryOutputStream& out, const char* type, const void* data, size_t size)
{
    out.writeIntBigEndian ((int) size);
    out.write (type, 4);
    out.write (data, size);
    out.writeIntBigEndian (0);
}

/** A vertical film strip of flat-coloured frames (see testFrameColour) with its frame size in tEXt chunks before
    the image data, as the product's strips carry it. `keys` replaces the two chunk texts when given.
*/
inline juce::MemoryBlock makeTestStrip (int frameWidth, int frameHeight, int frames,
                                        std::vector<juce::String> keys = {})
{
    juce::Image image (juce::Image::ARGB, frameWidth, frameHeight * frames, true);
    {
        juce::Graphics g (image);
        for (int i = 0; i < frames; ++i)
        {
            g.setColour (testFrameColour (i));
            g.fillRect (0, i * frameHeight, frameWidth, frameHeight);
        }
    }

    juce::MemoryOutputStream encoded;
    juce::PNGImageFormat().writeImageToStream (image, encoded);
    const auto* png = static_cast<const char*> (encoded.getData());

    if (keys.empty())
        keys = {"frame_w=" + juce::String (frameWidth), "frame_h=" + juce::String (frameHeight)};

    // Signature and IHDR (8 + 25 bytes) first, then the text chunks, then the rest.
    constexpr size_t headerSize = 8 + 25;
    juce::MemoryOutputStream out;
    out.write (png, headerSize);
    for (const auto& key : keys)
    {
        const auto utf8 = key.toStdString();
        writeChunk (out, "tEXt", utf8.data(), utf8.size());
    }
    out.write (png + headerSize, encoded.getDataSize() - headerSize);
    return out.getMemoryBlock();
}

/** A processor with a value-tree state of the given parameters that makes attachments as the product's does:
    an unknown id gives an attachment to nothing.
*/
class TestParameterHost : public krm::DummyProcessor, public cmn::IParamAttachmentFactory
{
public:
    explicit TestParameterHost (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : state (*this, nullptr, "TEST", std::move (layout))
    {
    }

    juce::RangedAudioParameter& param (const juce::String& id) { return *state.getParameter (id); }

    juce::AudioProcessorValueTreeState::SliderAttachment* createSliderAttachment (const juce::String& id,
                                                                                  juce::Slider& slider) override
    {
        if (auto* p = state.getParameter (id))
            return new juce::AudioProcessorValueTreeState::SliderAttachment (state, p->getParameterID(), slider);
        return nullptr;
    }

    juce::AudioProcessorValueTreeState::ButtonAttachment* createButtonAttachment (const juce::String& id,
                                                                                  juce::Button& button) override
    {
        if (auto* p = state.getParameter (id))
            return new juce::AudioProcessorValueTreeState::ButtonAttachment (state, p->getParameterID(), button);
        return nullptr;
    }

    const juce::String getName() const override { return "test"; }

    juce::AudioProcessorValueTreeState state;
};

/** Counts a parameter's gestures and value changes the way a host hears them. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    int begun = 0, ended = 0, changes = 0;
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }
};

/** Real pointer input through a window's peer, so JUCE's whole dispatch runs (component under the mouse, modal
    checks, mouse listeners, wheel routing). Positions are in the window's coordinates; each event is 20 ms after
    the last. The X pointer is moved along, as JUCE asks the display where the pointer is for hover tests. Presses
    and drags come from a mouse unless `source` says touch.
*/
struct PeerPointer
{
    explicit PeerPointer (juce::Component& window)
        : peer (*window.getPeer())
    {
    }

    void move (juce::Point<float> pos) { send (pos, {}); }
    void press (juce::Point<float> pos) { send (pos, juce::ModifierKeys::leftButtonModifier); }
    void drag (juce::Point<float> pos) { send (pos, juce::ModifierKeys::leftButtonModifier); }
    void release (juce::Point<float> pos) { send (pos, {}); }

    void click (juce::Point<float> pos)
    {
        move (pos);
        press (pos);
        release (pos);
    }

    void wheel (juce::Point<float> pos, float deltaY, bool smooth = false, bool inertial = false)
    {
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        details.isSmooth = smooth;
        details.isInertial = inertial;
        peer.handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, pos, nextTime(), details);
    }

    juce::int64 nextTime() { return time += 20; }

    juce::ComponentPeer& peer;
    juce::int64 time = juce::Time::currentTimeMillis();
    juce::MouseInputSource::InputSourceType source = juce::MouseInputSource::InputSourceType::mouse;

private:
    void send (juce::Point<float> pos, juce::ModifierKeys mods)
    {
        juce::Desktop::setMousePosition (peer.localToGlobal (pos).roundToInt());
        peer.handleMouseEvent (source, pos, mods, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, nextTime());
    }
};

/** A top-level window on the (virtual) desktop for components that need to be showing: modal overlays, the
    pointer over a control.
*/
struct DesktopWindow : juce::Component
{
    explicit DesktopWindow (int w = 800, int h = 600)
    {
        setBounds (100, 100, w, h);
        addToDesktop (0);
        setVisible (true);
    }

    /** A window of the component's size that holds it, taken off the desktop, at its top left: an editor shown
        inside a window, as the application shows it. */
    explicit DesktopWindow (juce::Component& content)
        : DesktopWindow (content.getWidth(), content.getHeight())
    {
        content.removeFromDesktop();
        addAndMakeVisible (content);
        content.setTopLeftPosition (0, 0);
    }
    ~DesktopWindow() override { removeFromDesktop(); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
};
} // namespace fmtest
