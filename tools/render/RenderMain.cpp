// fm_render: runs a WAV file through the FuzzMarlin processor offline and writes the result.
//
//   fm_render <input.wav> <output.wav> [--preset NAME | --state FILE] [--set ID=VALUE]...
//             [--rate HZ] [--block N] [--os-factor 1|2|4|8|16] [--os-mode min|linear] [--save-state FILE]
//   fm_render --list-presets
//
// --set takes the parameter's NORMALISED value (0..1, what a host automates), by parameter id: the
// plug-in-wide ids ("in_level", "dry_wet", "os_factor", ...) and the product ids ("gain", "sustain", "level", ...).
// The output is 32-bit float, stereo, at the processing rate, as long as the input and aligned with it (the
// processor's latency is taken off the front). A --rate other than the file's resamples the input on the way.
// --save-state writes the processor's state block (preset, overrides and all) before rendering, for --state later.
// The file is streamed block by block: memory does not grow with its length (at most an hour of audio).

#include "chain/EffectsChainStateHelper.h"
#include "core/Identifiers.h"
#include "core/RegularFile.h"
#include "plugin/FuzzMarlinProcessor.h"
#include "presets/Preset.h"
#include "presets/PresetManager.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <array>
#include <cmath>
#include <cstring>
#include <iostream>
#include <optional>
#include <utility>

namespace
{
struct Options
{
    juce::File input, output, stateFile, saveStateFile;
    juce::String presetName;
    juce::StringPairArray overrides;
    juce::StringArray overrideOrder;
    double rate = 0.0;
    int blockSize = 512;
    std::optional<int> osFactorIndex;
    std::optional<int> osModeIndex;
    bool listPresets = false;
};

struct UsageError
{
    juce::String message;
};

void printUsage()
{
    std::cerr << "usage: fm_render <input.wav> <output.wav> [--preset NAME | --state FILE] [--set ID=VALUE]...\n"
                 "                 [--rate HZ] [--block N] [--os-factor 1|2|4|8|16] [--os-mode min|linear]\n"
                 "                 [--save-state FILE]\n"
                 "       fm_render --list-presets\n"
                 "--set values are normalised (0..1) parameter values, by parameter id.\n";
}

int parsePositiveInt (const juce::String& text, const juce::String& what)
{
    if (!text.containsOnly ("0123456789") || text.isEmpty() || text.length() > 7 || text.getIntValue() <= 0)
        throw UsageError{what + " must be a positive whole number, got \"" + text + "\""};
    return text.getIntValue();
}

Options parseArguments (const juce::StringArray& args)
{
    Options o;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        const auto next = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
                throw UsageError{a + " needs a value"};
            return args[++i];
        };

        if (a == "--preset")
            o.presetName = next();
        else if (a == "--state")
            o.stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--save-state")
            o.saveStateFile = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (a == "--set")
        {
            const auto kv = next();
            const auto id = kv.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto value = kv.fromFirstOccurrenceOf ("=", false, false).trim();
            if (!kv.contains ("=") || id.isEmpty() || value.isEmpty())
                throw UsageError{"--set expects ID=VALUE, got \"" + kv + "\""};
            o.overrides.set (id, value);
            o.overrideOrder.addIfNotAlreadyThere (id);
        }
        else if (a == "--rate")
            o.rate = (double) parsePositiveInt (next(), "--rate");
        else if (a == "--block")
            o.blockSize = parsePositiveInt (next(), "--block");
        else if (a == "--os-factor")
        {
            const auto f = parsePositiveInt (next(), "--os-factor");
            const int factors[] = {1, 2, 4, 8, 16};
            for (int k = 0; k < 5; ++k)
                if (factors[k] == f)
                    o.osFactorIndex = k;
            if (!o.osFactorIndex)
                throw UsageError{"--os-factor must be 1, 2, 4, 8 or 16"};
        }
        else if (a == "--os-mode")
        {
            const auto m = next();
            if (m == "min")
                o.osModeIndex = 0;
            else if (m == "linear")
                o.osModeIndex = 1;
            else
                throw UsageError{"--os-mode must be \"min\" or \"linear\", got \"" + m + "\""};
        }
        else if (a == "--list-presets")
            o.listPresets = true;
        else if (a == "--help" || a == "-h")
            throw UsageError{};
        else if (a.startsWith ("--"))
            throw UsageError{"unknown option " + a};
        else
            positional.add (a);
    }

    if (o.listPresets && positional.isEmpty())
        return o;
    if (positional.size() != 2)
        throw UsageError{"expected an input and an output file"};
    if (o.presetName.isNotEmpty() && o.stateFile != juce::File())
        throw UsageError{"--preset and --state exclude one another"};
    if (o.blockSize > 65536)
        throw UsageError{"--block must be at most 65536"};
    if (o.rate != 0.0 && (o.rate < 8000.0 || o.rate > 768000.0))
        throw UsageError{"--rate must be between 8000 and 768000"};

    o.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    o.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    return o;
}

using krm::ParamUtils::findParameter;

void setNormalised (juce::AudioProcessor& p, const juce::String& id, float value)
{
    if (auto* param = findParameter (p, id))
        param->setValueNotifyingHost (value);
}

// Lets the parameter ramps, preset listeners and deferred chain work on the message thread catch up.
void settle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

/** The input file as a stream of stereo blocks at the processing rate: read a piece at a time, a mono file on both
    channels, resampled on the way when the rates differ, silence after its end. */
class InputStream
{
public:
    InputStream (juce::AudioFormatReader& r, double processingRate)
        : reader (r)
        , ratio (r.sampleRate / processingRate)
        , channels ((int) r.numChannels)
    {
        for (auto& i : interpolators)
            i.reset();
    }

    /** The number of samples at the processing rate that the file gives. */
    juce::int64 getLength() const noexcept
    {
        return ratio == 1.0 ? reader.lengthInSamples
                            : (juce::int64) std::ceil ((double) reader.lengthInSamples / ratio);
    }

    /** Fills n samples of both channels of `block` (n at most its size). */
    void read (juce::AudioBuffer<float>& block, int n)
    {
        if (ratio == 1.0)
        {
            readFromFile (block, 0, n);
            return;
        }

        // The interpolator reads a few samples past what it writes: keep that many in hand.
        const auto needed = (int) std::ceil (n * ratio) + 8;
        if (pending.getNumSamples() < needed)
            pending.setSize (2, needed, true, false, true);
        if (pendingCount < needed)
        {
            readFromFile (pending, pendingCount, needed - pendingCount);
            pendingCount = needed;
        }

        int used = 0;
        for (int ch = 0; ch < 2; ++ch)
            used =
                interpolators[(size_t) ch].process (ratio, pending.getReadPointer (ch), block.getWritePointer (ch), n);

        for (int ch = 0; ch < 2; ++ch)
            std::memmove (pending.getWritePointer (ch), pending.getReadPointer (ch) + used,
                          sizeof (float) * (size_t) (pendingCount - used));
        pendingCount -= used;
    }

private:
    void readFromFile (juce::AudioBuffer<float>& dest, int start, int n)
    {
        const auto available = juce::jlimit ((juce::int64) 0, (juce::int64) n, reader.lengthInSamples - position);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::clear (dest.getWritePointer (ch, start), n);

        if (available > 0)
        {
            float* destinations[] = {dest.getWritePointer (0, start), dest.getWritePointer (1, start)};
            reader.read (destinations, juce::jmin (channels, 2), position, (int) available);
            if (channels == 1)
                juce::FloatVectorOperations::copy (destinations[1], destinations[0], (int) available);
        }
        position += n;
    }

    juce::AudioFormatReader& reader;
    const double ratio;
    const int channels;
    juce::int64 position = 0;
    std::array<juce::LagrangeInterpolator, 2> interpolators;
    juce::AudioBuffer<float> pending{2, 0};
    int pendingCount = 0;
};

int run (const Options& o)
{
    FuzzMarlinProcessor processor;
    settle();

    auto* presets = processor.getPresetManager();
    if (presets == nullptr)
    {
        std::cerr << "fm_render: the processor has no preset manager\n";
        return 1;
    }

    // The user's presets are read in the background: the library lists them once the message loop has taken them in.
    while (presets->isLibraryLoading())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    if (o.listPresets)
    {
        for (const auto& [key, preset] : presets->getLibrary())
            std::cout << preset.name << "\n";
        if (o.input == juce::File())
            return 0;
    }

    if (!o.input.existsAsFile())
    {
        std::cerr << "fm_render: input file not found: " << o.input.getFullPathName() << "\n";
        return 1;
    }

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (o.input));
    if (reader == nullptr)
    {
        std::cerr << "fm_render: not a readable WAV file: " << o.input.getFullPathName() << "\n";
        return 1;
    }
    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        std::cerr << "fm_render: the input must be mono or stereo, it has " << reader->numChannels << " channels\n";
        return 1;
    }
    if (!(reader->sampleRate > 0.0) || reader->lengthInSamples < 0 ||
        (double) reader->lengthInSamples / reader->sampleRate > 60.0 * 60.0)
    {
        std::cerr << "fm_render: the input is longer than an hour or has no sample rate\n";
        return 1;
    }
    const auto fileRate = reader->sampleRate;

    // Preset or state first, then the overrides on top of it.
    if (o.presetName.isNotEmpty())
    {
        const krm::Preset* found = nullptr;
        for (const auto& [key, preset] : presets->getLibrary())
            if (preset.name == o.presetName && preset.hasState())
            {
                found = &preset;
                break;
            }

        if (found == nullptr)
        {
            std::cerr << "fm_render: unknown preset \"" << o.presetName << "\"; known presets:\n";
            for (const auto& [key, preset] : presets->getLibrary())
                std::cerr << "  " << preset.name << "\n";
            return 1;
        }
        // A preset the library lists can still be refused when it is loaded (a chain too large, a state that no
        // longer reads): the processor would keep what it had, so say why instead of rendering that.
        juce::String refusal;
        auto told = std::exchange (presets->onLoadRefused,
                                   [&refusal] (const juce::Result& why) { refusal = why.getErrorMessage(); });
        presets->loadPreset (*found);
        presets->onLoadRefused = std::move (told);
        settle();

        const auto* current = presets->getCurrentPreset();
        if (refusal.isNotEmpty() || current == nullptr || current->uid != found->uid)
        {
            std::cerr << "fm_render: the preset \"" << o.presetName << "\" could not be loaded"
                      << (refusal.isNotEmpty() ? ": " + refusal : juce::String (": its state does not read")) << "\n";
            return 1;
        }
    }
    else if (o.stateFile != juce::File())
    {
        juce::MemoryBlock data;
        if (!krm::readRegularFile (o.stateFile, krm::PresetFileHeader::maxTextLength, data) || data.isEmpty())
        {
            std::cerr << "fm_render: state file not found, empty, or no regular file of at most "
                      << krm::PresetFileHeader::maxTextLength / (1024 * 1024)
                      << " MiB: " << o.stateFile.getFullPathName() << "\n";
            return 1;
        }
        const auto xml = krm::parsePresetXml (krm::PresetManager::decodePresetData (data));
        const auto* chain = xml != nullptr ? xml->getChildByName ("effect_chain") : nullptr;
        if (chain == nullptr || xml->getChildByName (processor.parameters.state.getType()) == nullptr)
        {
            // The processor would keep its "Default" for such a state: say so instead of rendering that.
            std::cerr << "fm_render: not a FuzzMarlin state (it needs \"Parameters\" and \"effect_chain\"): "
                      << o.stateFile.getFullPathName() << "\n";
            return 1;
        }
        if (const auto check = pdb::EffectsChainStateHelper::checkChainState (*chain); check.failed())
        {
            std::cerr << "fm_render: " << check.getErrorMessage() << "\n";
            return 1;
        }
        processor.setStateInformation (data.getData(), (int) data.getSize());
        settle();
    }

    if (o.osFactorIndex)
        for (const auto* id : {"os_factor", "os_render_factor"})
            setNormalised (processor, id, (float) *o.osFactorIndex / 4.0f);
    if (o.osModeIndex)
        for (const auto* id : {"os_mode", "os_render_mode"})
            setNormalised (processor, id, (float) *o.osModeIndex);

    for (const auto& id : o.overrideOrder)
    {
        auto* param = findParameter (processor, id);
        if (param == nullptr)
        {
            std::cerr << "fm_render: unknown parameter \"" << id << "\"; parameter ids:";
            for (auto* p : processor.getParameters())
                if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                    std::cerr << " " << withId->getParameterID();
            std::cerr << "\n";
            return 1;
        }

        const auto text = o.overrides[id];
        const auto value = text.getFloatValue();
        if (!text.containsOnly ("0123456789.+-eE") || !std::isfinite (value) || value < 0.0f || value > 1.0f)
        {
            std::cerr << "fm_render: --set " << id << " needs a normalised value from 0 to 1, got \"" << text << "\"\n";
            return 1;
        }
        param->setValueNotifyingHost (value);
    }
    settle();

    if (o.saveStateFile != juce::File())
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        if (!o.saveStateFile.replaceWithData (state.getData(), state.getSize()))
        {
            std::cerr << "fm_render: cannot write the state to " << o.saveStateFile.getFullPathName() << "\n";
            return 1;
        }
    }

    const auto rate = o.rate > 0.0 ? o.rate : fileRate;
    InputStream input (*reader, rate);

    processor.setNonRealtime (true);
    processor.setPlayConfigDetails (2, 2, rate, o.blockSize);
    processor.prepareToPlay (rate, o.blockSize);
    settle();

    o.output.deleteFile();
    auto stream = o.output.createOutputStream();
    if (stream == nullptr)
    {
        std::cerr << "fm_render: cannot write " << o.output.getFullPathName() << "\n";
        return 1;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
    if (writer == nullptr)
    {
        std::cerr << "fm_render: cannot write a WAV file at " << rate << " Hz\n";
        return 1;
    }
    stream.release(); // the writer owns it now

    // Block by block: the input (then the latency's worth of silence, so every input sample comes out), with the
    // first `latency` output samples left out so the output lines up with the input.
    const juce::int64 latency = juce::jmax (0, processor.getLatencySamples());
    const auto length = input.getLength();
    juce::AudioBuffer<float> block (2, o.blockSize);
    juce::MidiBuffer midi;
    juce::int64 fed = 0, written = 0;

    while (written < length)
    {
        const auto n = (int) juce::jmin ((juce::int64) o.blockSize, length + latency - fed);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, 0, n);
        input.read (view, n);
        processor.processBlock (view, midi);
        midi.clear();

        const auto skip = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, latency - fed);
        const auto keep = (int) juce::jmin ((juce::int64) (n - skip), length - written);
        if (keep > 0 && !writer->writeFromAudioSampleBuffer (view, skip, keep))
        {
            std::cerr << "fm_render: writing " << o.output.getFullPathName() << " failed\n";
            return 1;
        }

        fed += n;
        written += juce::jmax (0, keep);
    }

    processor.releaseResources();
    writer.reset();
    reader.reset();

    std::cout << "fm_render: wrote " << length << " samples at " << rate << " Hz to " << o.output.getFullPathName()
              << " (latency " << latency << " samples compensated)\n";
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;
    try
    {
        options = parseArguments (args);
    }
    catch (const UsageError& e)
    {
        if (e.message.isNotEmpty())
            std::cerr << "fm_render: " << e.message << "\n";
        printUsage();
        return e.message.isEmpty() ? 0 : 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    return run (options);
}
