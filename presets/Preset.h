#pragma once

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include <cstdint>
#include <memory>

namespace krm
{
/** The head of a compressed preset file; all integers little-endian. */
struct PresetFileHeader
{
    static constexpr char magic[4] = {'K', 'R', 'P', 'B'};
    static constexpr uint16_t formatVersion = 1;
    static constexpr size_t size = 10; // magic, 16-bit version, 32-bit text length

    // Nothing this system writes comes near it; a larger declared or inflated text is hostile or damaged.
    static constexpr uint32_t maxTextLength = 16u * 1024u * 1024u;

    // The "Preset" start tag, which holds every descriptive field, ends within this many bytes of the text in
    // anything this system writes (its fields are capped far below, see PresetFieldLimits). A text whose start
    // tag runs on is refused having inflated only this much of it.
    static constexpr uint32_t maxHeadLength = 64u * 1024u;
};

/** How much of a preset's descriptive fields is kept, far above any real one. A longer name, vendor, category,
    uid or version text is cut (so that a file written with a longer name stays usable); a longer "preset_file"
    names no file; a larger "extra_info" is dropped. A folder of presets then costs its files' size, whatever
    their texts claim. */
struct PresetFieldLimits
{
    static constexpr int maxTextLength = 256;
    static constexpr int maxPathLength = 4096;
    static constexpr size_t maxExtraInfoSize = 8 * 1024;

    /** The text cut to maxTextLength characters. */
    static juce::String limit (const juce::String& text);
};

/** The product title every preset carries in its "plugin" attribute. */
juce::String getPresetProductTitle();

/** Preset version text: only "1234567890." are kept, the rest is split at every dot and parts 1-3 are
    read like C's atoi ("1.2" -> 1.2.0, "ver 2.5 beta 1" -> 2.51.0, "" -> 0.0.0). */
struct PresetVersion
{
    int32_t major = 1, minor = 0, patch = 0;

    bool operator== (const PresetVersion& o) const { return major == o.major && minor == o.minor && patch == o.patch; }
    bool operator!= (const PresetVersion& o) const { return !operator== (o); }
    juce::String toString() const;
};

PresetVersion parsePresetVersion (const juce::String& text);

/** The XML text held in a block of preset-file bytes: the "KRPB" container inflated, or the block itself as
    UTF-8 text. Damaged or hostile containers (short head, declared length over the cap, a stream that
    inflates to less than declared) give an empty text, which parses as nothing; so does a text whose root
    start tag does not end within PresetFileHeader::maxHeadLength bytes, found before the rest is inflated. */
juce::String decodePresetBytes (const juce::MemoryBlock& block);

/** Parses preset or state text as XML (krm::parseOutsideXml): documents with a DOCTYPE are refused (the
    framework's parser expands entities declared there, which a crafted file could use to blow up memory), and
    so are documents nested deeper than anything we write (the parser would overflow the stack). */
std::unique_ptr<juce::XmlElement> parsePresetXml (const juce::String& text);

/** The derived uid: MD5 of name + vendor + category + file path + "_zedaduvu", as "{8-4-4-4-12}" lower-case. */
juce::String makePresetUid (const juce::String& name, const juce::String& vendor, const juce::String& category,
                            const juce::File& file);

/** One named, saved state of the effect. Usable only when it has a state. */
class Preset
{
public:
    Preset();
    Preset (const juce::String& name, const juce::String& vendor, const juce::XmlElement* state,
            const juce::String& category = {}, const juce::File& file = {});
    explicit Preset (const juce::XmlElement* presetElement);
    Preset (const void* data, size_t numBytes);

    Preset (const Preset& other);
    Preset& operator= (const Preset& other);
    Preset (Preset&&) noexcept = default;
    Preset& operator= (Preset&&) noexcept = default;
    ~Preset() = default;

    void loadFromXml (const juce::XmlElement* element, bool checkPlugin);

    /** Reads a preset file: a regular file of at most PresetFileHeader::maxTextLength bytes (a named pipe or a
        device is no preset file), with the plug-in check on and the fields limited (PresetFieldLimits). The
        preset keeps the file's bytes for pack(). */
    static Preset loadFromFile (const juce::File& file);

    /** The state: `state` itself, or for a packed preset the state read back from its file's bytes on first use
        (and kept from then on). Null for a preset without a state. Message thread. */
    const juce::XmlElement* getState() const;

    /** Keeps the bytes of the file the state was read from instead of the parsed state, so that a folder of
        thousands of presets costs their files' size rather than their parsed trees. Only a preset read by
        loadFromFile packs; for any other this does nothing. */
    void pack();

    std::unique_ptr<juce::XmlElement> createXml() const;

    /** Writes the compressed file through a temporary file beside the target. Returns false when nothing
        could be written (no state, or a failed write); the target is then as it was before. */
    bool saveToFile (const juce::File& target);

    static void encodeXml (const juce::XmlElement& element, juce::MemoryBlock& out);

    bool isEquivalentTo (const Preset& other) const;

    bool hasState() const noexcept { return state != nullptr || packed != nullptr; }

    juce::XmlElement extraInfo{"extra_info"};
    juce::String uid, name, vendor, category;
    PresetVersion version;
    std::unique_ptr<juce::XmlElement> state; // null while packed: read it through getState()
    juce::File file;

private:
    bool readFields (const juce::XmlElement* element, bool checkPlugin);

    std::shared_ptr<const juce::MemoryBlock> fileBytes; // what loadFromFile read the state from
    std::shared_ptr<const juce::MemoryBlock> packed;
    mutable std::unique_ptr<juce::XmlElement> unpacked;
};
} // namespace krm
