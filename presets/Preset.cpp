#include "presets/Preset.h"

#include "core/OutsideXml.h"
#include "core/ProductInfo.h"
#include "presets/PresetFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace krm
{
namespace
{
constexpr const char* uidSuffix = "_zedaduvu";

std::unique_ptr<juce::XmlElement> copyOf (const juce::XmlElement* e)
{
    return e != nullptr ? std::make_unique<juce::XmlElement> (*e) : nullptr;
}

/** The preset element's first child, taken out of it (a text child counts too, as the framework lists it). */
std::unique_ptr<juce::XmlElement> takeFirstChild (juce::XmlElement& element)
{
    auto* first = element.getFirstChildElement();
    if (first == nullptr)
        return nullptr;

    element.removeChildElement (first, false);
    return std::unique_ptr<juce::XmlElement> (first);
}

/** A state always names this product in its "plugin" attribute. */
std::unique_ptr<juce::XmlElement> withProductTitle (std::unique_ptr<juce::XmlElement> state)
{
    const auto title = getPresetProductTitle();
    if (state->getStringAttribute ("plugin") != title)
        state->setAttribute ("plugin", title);
    return state;
}

uint32_t readLE32 (const uint8_t* p)
{
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}

/** Whether the root start tag of the UTF-8 text in bytes[0, size) ends within its first maxHeadLength bytes. */
bool headFits (const char* bytes, size_t size)
{
    auto length = std::min (size, (size_t) PresetFileHeader::maxHeadLength);

    // Cut back to a whole character.
    if (length < size)
        while (length > 0 && (static_cast<uint8_t> (bytes[length]) & 0xc0) == 0x80)
            --length;

    return hasWholeRootStartTag (juce::String::fromUTF8 (bytes, (int) length));
}
} // namespace

juce::String PresetFieldLimits::limit (const juce::String& text)
{
    return text.length() > maxTextLength ? text.substring (0, maxTextLength) : text;
}

juce::String getPresetProductTitle()
{
    return cmn::ProductInfo::title;
}

juce::String PresetVersion::toString() const
{
    return juce::String (major) + "." + juce::String (minor) + "." + juce::String (patch);
}

PresetVersion parsePresetVersion (const juce::String& text)
{
    const auto kept = text.retainCharacters ("1234567890.");
    juce::StringArray parts;
    parts.addTokens (kept, ".", {});

    PresetVersion v;
    v.major = parts.size() > 0 ? std::atoi (parts[0].toRawUTF8()) : 0;
    v.minor = parts.size() > 1 ? std::atoi (parts[1].toRawUTF8()) : 0;
    v.patch = parts.size() > 2 ? std::atoi (parts[2].toRawUTF8()) : 0;
    return v;
}

juce::String decodePresetBytes (const juce::MemoryBlock& block)
{
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    const auto size = block.getSize();

    const bool hasMagic = size >= 4 && std::memcmp (bytes, PresetFileHeader::magic, 4) == 0;
    if (!hasMagic)
    {
        const auto* text = static_cast<const char*> (block.getData());
        return headFits (text, size) ? juce::String::fromUTF8 (text, (int) size) : juce::String();
    }

    if (size < PresetFileHeader::size)
        return {};

    const auto textLength = readLE32 (bytes + 6);
    if (textLength > PresetFileHeader::maxTextLength)
        return {};

    juce::MemoryInputStream compressed (bytes + PresetFileHeader::size, size - PresetFileHeader::size, false);
    juce::GZIPDecompressorInputStream inflater (&compressed, false, juce::GZIPDecompressorInputStream::zlibFormat);

    // Read no more than the declared length: a stream that inflates to more is cut there, so a
    // compression bomb costs at most the cap. The head comes first: a text whose fields alone run past it is
    // refused before the rest is inflated.
    juce::MemoryBlock text;
    size_t got = 0;
    const auto inflateUpTo = [&] (size_t length)
    {
        text.setSize (length, false);
        auto* dest = static_cast<char*> (text.getData());
        while (got < length)
        {
            const auto n = inflater.read (dest + got, (int) std::min<size_t> (length - got, 65536));
            if (n <= 0)
                break;
            got += (size_t) n;
        }
        return got == length;
    };

    // One byte past the head, so that a character cut there is seen as cut.
    const auto headLength = std::min (textLength, PresetFileHeader::maxHeadLength + 1);
    if (!inflateUpTo (headLength) || !headFits (static_cast<const char*> (text.getData()), headLength))
        return {};

    if (!inflateUpTo (textLength))
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (text.getData()), (int) textLength);
}

std::unique_ptr<juce::XmlElement> parsePresetXml (const juce::String& text)
{
    return parseOutsideXml (text);
}

juce::String makePresetUid (const juce::String& name, const juce::String& vendor, const juce::String& category,
                            const juce::File& file)
{
    const auto source =
        name + vendor + category + (file == juce::File() ? juce::String() : file.getFullPathName()) + uidSuffix;
    const auto hex = juce::MD5 (source.toUTF8()).toHexString().toLowerCase();

    return "{" + hex.substring (0, 8) + "-" + hex.substring (8, 12) + "-" + hex.substring (12, 16) + "-" +
           hex.substring (16, 20) + "-" + hex.substring (20, 32) + "}";
}

//==============================================================================
Preset::Preset() = default;

Preset::Preset (const juce::String& n, const juce::String& v, const juce::XmlElement* s, const juce::String& c,
                const juce::File& f)
    : name (PresetFieldLimits::limit (n))
    , vendor (PresetFieldLimits::limit (v))
    , category (PresetFieldLimits::limit (c))
    , state (copyOf (s))
    , file (f)
{
    uid = makePresetUid (name, vendor, category, file);
}

Preset::Preset (const juce::XmlElement* presetElement)
{
    loadFromXml (presetElement, true);
}

Preset::Preset (const void* data, size_t numBytes)
{
    const juce::MemoryBlock block (data, numBytes);
    if (auto xml = parsePresetXml (decodePresetBytes (block)))
        loadFromXml (xml.get(), false);
}

Preset::Preset (const Preset& other)
    : uid (other.uid)
    , name (other.name)
    , vendor (other.vendor)
    , category (other.category)
    , version (other.version)
    , state (copyOf (other.state.get()))
    , file (other.file)
    , fileBytes (other.fileBytes)
    , packed (other.packed)
{
}

Preset& Preset::operator= (const Preset& other)
{
    if (this != &other)
    {
        Preset copy (other);
        *this = std::move (copy);
    }
    return *this;
}

bool Preset::readFields (const juce::XmlElement* element, bool checkPlugin)
{
    if (element == nullptr || !element->hasTagName ("Preset"))
        return false;

    // Every text is cut to its limit before it is kept or used: the uid's digest, the sort and every copy then
    // cost what the limits allow, not what the file claims.
    const auto field = [element] (const char* attribute)
    { return PresetFieldLimits::limit (element->getStringAttribute (attribute)); };

    name = field ("name");
    if (name.isEmpty())
        return false;

    if (checkPlugin && element->getStringAttribute ("plugin") != getPresetProductTitle())
        return false;

    vendor = field ("vendor");
    if (vendor.isEmpty())
        return false;

    category = field ("category");

    const auto versionText = field ("version");
    if (versionText.isEmpty())
        return false;
    version = parsePresetVersion (versionText);

    const auto presetFile = element->getStringAttribute ("preset_file");
    if (presetFile.length() <= PresetFieldLimits::maxPathLength && juce::File::isAbsolutePath (presetFile))
    {
        const juce::File f (presetFile);
        if (f.existsAsFile())
            file = f;
    }

    uid = field ("uid");
    if (uid.isEmpty())
        uid = makePresetUid (name, vendor, category, file);

    if (auto* extra = element->getChildByName ("extra_info"))
        if (isXmlWithinSize (*extra, PresetFieldLimits::maxExtraInfoSize))
            extraInfo = *extra;

    return true;
}

void Preset::loadFromXml (const juce::XmlElement* element, bool checkPlugin)
{
    if (readFields (element, checkPlugin))
        if (auto* first = element->getFirstChildElement())
            state = withProductTitle (std::make_unique<juce::XmlElement> (*first));
}

Preset Preset::loadFromFile (const juce::File& f)
{
    Preset preset;
    preset.file = f;

    auto bytes = std::make_shared<juce::MemoryBlock>();
    if (readRegularFile (f, PresetFileHeader::maxTextLength, *bytes))
        if (auto xml = parsePresetXml (decodePresetBytes (*bytes)))
            if (preset.readFields (xml.get(), true))
                if (auto state = takeFirstChild (*xml))
                {
                    preset.state = withProductTitle (std::move (state));
                    preset.fileBytes = std::move (bytes);
                }

    // The file this preset was read from is where it lives, whatever its text claims.
    preset.file = f;
    return preset;
}

const juce::XmlElement* Preset::getState() const
{
    if (state != nullptr)
        return state.get();

    if (unpacked == nullptr && packed != nullptr)
        if (auto xml = parsePresetXml (decodePresetBytes (*packed)))
            if (auto first = takeFirstChild (*xml))
                unpacked = withProductTitle (std::move (first));

    return unpacked.get();
}

void Preset::pack()
{
    if (state == nullptr || fileBytes == nullptr)
        return;

    packed = std::move (fileBytes);
    state.reset();
    unpacked.reset();
}

std::unique_ptr<juce::XmlElement> Preset::createXml() const
{
    const auto* presetState = getState();
    if (presetState == nullptr)
        return nullptr;

    auto e = std::make_unique<juce::XmlElement> ("Preset");
    e->setAttribute ("uid", uid);
    e->setAttribute ("name", name);
    e->setAttribute ("plugin", getPresetProductTitle());
    e->setAttribute ("vendor", vendor);
    e->setAttribute ("category", category);
    e->setAttribute ("version", version.toString());
    e->setAttribute ("preset_file", file == juce::File() ? juce::String() : file.getFullPathName());
    e->addChildElement (new juce::XmlElement (*presetState));
    e->addChildElement (new juce::XmlElement (extraInfo));
    return e;
}

bool Preset::saveToFile (const juce::File& target)
{
    file = target;

    auto e = createXml();
    if (e == nullptr)
        return false;

    if (!target.getParentDirectory().createDirectory())
        return false;

    e->removeAttribute ("preset_file");

    juce::MemoryBlock block;
    encodeXml (*e, block);

    // Written whole under a name of its own, then renamed over the target in one step: the target is the old file
    // or the new one at every moment, and what an interrupted save leaves is known by its name (makeSaveTempFile).
    const auto temp = makeSaveTempFile (target);
    const auto tempPath = temp.getFullPathName();
    const auto fd = ::open (tempPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;

    const auto* bytes = static_cast<const char*> (block.getData());
    size_t done = 0;
    while (done < block.getSize())
    {
        const auto n = ::write (fd, bytes + done, block.getSize() - done);
        if (n > 0)
            done += (size_t) n;
        else if (n == 0 || errno != EINTR)
            break;
    }

    const bool whole = ::close (fd) == 0 && done == block.getSize();
    if (whole && ::rename (tempPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    ::unlink (tempPath.toRawUTF8());
    return false;
}

void Preset::encodeXml (const juce::XmlElement& element, juce::MemoryBlock& out)
{
    const auto text = element.toString(); // default format: declaration, CR LF line ends, wrap at 60
    const auto textBytes = text.getNumBytesAsUTF8();

    juce::MemoryOutputStream stream (out, true);
    stream.write (PresetFileHeader::magic, 4);
    stream.writeShort ((short) PresetFileHeader::formatVersion);
    stream.writeInt ((int) textBytes);
    {
        juce::GZIPCompressorOutputStream zlib (stream, 5);
        zlib.write (text.toRawUTF8(), textBytes);
        zlib.flush();
    }
}

bool Preset::isEquivalentTo (const Preset& other) const
{
    // The cheap fields first: a packed state is only read back when everything else agrees.
    if (!hasState() || !other.hasState() || name != other.name || vendor != other.vendor ||
        category != other.category || version != other.version || !extraInfo.isEquivalentTo (&other.extraInfo, true))
        return false;

    const auto* mine = getState();
    const auto* theirs = other.getState();
    return mine != nullptr && theirs != nullptr && mine->isEquivalentTo (theirs, true);
}
} // namespace krm
