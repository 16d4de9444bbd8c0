/*
 * Supplies the colour arithmetic, pixel rendering, noise and file output that the drawing code
 * builds on. A picture starts either as a shading function that renderShaded samples several times
 * per pixel, or as an oversized vector drawing that downsample averages down. Shading functions
 * work in straight alpha, while the averaging is done on premultiplied values, so transparent
 * samples add no colour. Finished images pass through encodePng, which can insert text chunks, and
 * then writeFile, which ends the program on failure. The noise depends on nothing but its
 * coordinates, so repeated runs give the same texture.
 */
#pragma once

// Small helpers shared by the art generator: float colours, supersampled shading, PNG text chunks.

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdint>
#include <functional>

namespace art
{
constexpr float pi = 3.14159265358979f;

inline float clamp01 (float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
inline float mix (float a, float b, float t)
{
    return a + (b - a) * t;
}
// The edges must differ, because their distance is the divisor. With edges 0 and 4, x = 1 gives t
// = 0.25 and a result of 0.15625; outside the edges the result stays at 0 or 1.
inline float smoothstep (float e0, float e1, float x)
{
    const auto t = clamp01 ((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

struct Vec3
{
    float x = 0, y = 0, z = 0;
    Vec3 operator+ (Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator- (Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator* (float s) const { return {x * s, y * s, z * s}; }
    float dot (Vec3 o) const { return x * o.x + y * o.y + z * o.z; }
    // A zero-length vector becomes (0, 0, 1), facing the viewer, so lighting code never receives
    // NaN components.
    Vec3 normalised() const
    {
        const auto l = std::sqrt (x * x + y * y + z * z);
        return l > 0 ? Vec3{x / l, y / l, z / l} : Vec3{0, 0, 1};
    }
};

// Straight (not premultiplied) colour with alpha, components 0..1.
struct RGBA
{
    float r = 0, g = 0, b = 0, a = 0;

    static RGBA rgb (float r, float g, float b) { return {r, g, b, 1.0f}; }
    // Reads 0xRRGGBB and ignores the top byte, so opacity has to come through the second argument.
    static RGBA hex (uint32_t rgb, float a = 1.0f)
    {
        return {(float) ((rgb >> 16) & 255) / 255.0f, (float) ((rgb >> 8) & 255) / 255.0f, (float) (rgb & 255) / 255.0f,
                a};
    }
    // Factors above 1 can push channels past 1. Nothing is clamped here; renderShaded does that
    // for each sample.
    RGBA scaled (float s) const { return {r * s, g * s, b * s, a}; }
    RGBA withAlpha (float na) const { return {r, g, b, na}; }
    RGBA blend (RGBA o, float t) const { return {mix (r, o.r, t), mix (g, o.g, t), mix (b, o.b, t), mix (a, o.a, t)}; }

    // Porter-Duff "over": this drawn on top of below.
    RGBA over (RGBA below) const
    {
        // Half-transparent over opaque gives outA = 0.5 + 1 * 0.5 = 1 and k = 0.5, an even mix.
        // The division by outA turns the premultiplied sum back into a straight colour.
        const auto outA = a + below.a * (1.0f - a);
        if (outA <= 0.0f)
            return {};
        const auto k = below.a * (1.0f - a);
        return {(r * a + below.r * k) / outA, (g * a + below.g * k) / outA, (b * a + below.b * k) / outA, outA};
    }
};

// Renders w x h pixels, averaging ss x ss samples of shade(x, y) per pixel (x, y in pixel units, sample centres).
inline juce::Image renderShaded (int w, int h, int ss, bool withAlpha, const std::function<RGBA (float, float)>& shade)
{
    // The software image type keeps the pixels in ordinary memory, which the direct BitmapData
    // access relies on being cheap. The image starts out cleared.
    juce::Image image (withAlpha ? juce::Image::ARGB : juce::Image::RGB, w, h, true, juce::SoftwareImageType());
    juce::Image::BitmapData bd (image, juce::Image::BitmapData::writeOnly);
    const auto inv = 1.0f / (float) (ss * ss);

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            float pr = 0, pg = 0, pb = 0, pa = 0;
            for (int sy = 0; sy < ss; ++sy)
            {
                for (int sx = 0; sx < ss; ++sx)
                {
                    const auto c = shade ((float) x + ((float) sx + 0.5f) / (float) ss,
                                          (float) y + ((float) sy + 0.5f) / (float) ss);
                    const auto a = clamp01 (c.a);
                    // Colour is weighted by alpha before averaging. One opaque red sample among
                    // three transparent ones gives pa = 0.25 and pr = 0.25, which is still pure
                    // red at quarter opacity rather than a darkened red.
                    pr += clamp01 (c.r) * a;
                    pg += clamp01 (c.g) * a;
                    pb += clamp01 (c.b) * a;
                    pa += a;
                }
            }
            pr *= inv, pg *= inv, pb *= inv, pa *= inv;
            // An opaque image has nowhere to keep coverage, so it is divided back out of the
            // colour. A pixel whose samples were all transparent skips this and stays black.
            if (!withAlpha && pa > 0)
                pr /= pa, pg /= pa, pb /= pa, pa = 1.0f;

            auto to8 = [] (float v) { return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (v * 255.0f)); };
            juce::PixelARGB p;
            p.setARGB (to8 (pa), to8 (pr), to8 (pg), to8 (pb)); // already premultiplied
            bd.setPixelColour (x, y, juce::Colour (p.getUnpremultiplied()));
        }
    }
    return image;
}

// Averages factor x factor blocks: the vector drawings are made large and brought down with a box filter.
inline juce::Image downsample (const juce::Image& big, int factor)
{
    // Integer division drops leftover columns and rows at the right and bottom when the size is
    // not a multiple of the factor.
    const auto w = big.getWidth() / factor, h = big.getHeight() / factor;
    juce::Image out (big.getFormat(), w, h, true, juce::SoftwareImageType());
    juce::Image::BitmapData src (big, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (out, juce::Image::BitmapData::writeOnly);
    const auto n = (float) (factor * factor);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            float a = 0, r = 0, g = 0, b = 0;
            for (int j = 0; j < factor; ++j)
                for (int i = 0; i < factor; ++i)
                {
                    // ARGB pixels are stored premultiplied, so adding the raw bytes already
                    // weights them by alpha. RGB images have no alpha byte and take the other
                    // branch, counting as fully opaque.
                    const auto* p =
                        reinterpret_cast<const juce::PixelARGB*> (src.getPixelPointer (x * factor + i, y * factor + j));
                    if (big.getFormat() == juce::Image::RGB)
                    {
                        const auto c = src.getPixelColour (x * factor + i, y * factor + j);
                        r += c.getRed(), g += c.getGreen(), b += c.getBlue(), a += 255;
                    }
                    else
                    {
                        r += p->getRed(), g += p->getGreen(), b += p->getBlue(), a += p->getAlpha();
                    }
                }
            juce::PixelARGB p;
            p.setARGB ((juce::uint8) std::lround (a / n), (juce::uint8) std::lround (r / n),
                       (juce::uint8) std::lround (g / n), (juce::uint8) std::lround (b / n));
            dst.setPixelColour (x, y, juce::Colour (p.getUnpremultiplied()));
        }
    return out;
}

// The table-driven CRC-32 that PNG chunks use. Because the value is inverted on entry and on exit,
// an earlier result can be passed as crc to continue over a further block.
inline uint32_t crc32 (const uint8_t* data, size_t size, uint32_t crc = 0)
{
    static uint32_t table[256];
    static bool ready = false;
    if (!ready)
    {
        for (uint32_t n = 0; n < 256; ++n)
        {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

// Encodes a PNG and puts the given tEXt chunks (whole text, e.g. "frame_w=132") right after the header chunk.
inline juce::MemoryBlock encodePng (const juce::Image& image, const juce::StringArray& texts = {})
{
    juce::MemoryOutputStream raw;
    juce::PNGImageFormat().writeImageToStream (image, raw);
    const auto* bytes = static_cast<const uint8_t*> (raw.getData());
    // Signature 8, chunk length and type 8, IHDR data 13 and its CRC 4: 33 bytes. PNG requires
    // IHDR to come first, so extra chunks can go in no earlier than this.
    const size_t ihdrEnd = 8 + 8 + 13 + 4;
    jassert (raw.getDataSize() > ihdrEnd && std::memcmp (bytes + 12, "IHDR", 4) == 0);

    juce::MemoryOutputStream out;
    out.write (bytes, ihdrEnd);
    for (const auto& t : texts)
    {
        const auto utf8 = t.toStdString();
        juce::MemoryBlock chunk;
        chunk.append ("tEXt", 4);
        chunk.append (utf8.data(), utf8.size());
        // The length counts the text alone, while the CRC also covers the four type bytes. For
        // "frame_w=132" that is a length of 11 and a CRC over 15 bytes.
        out.writeIntBigEndian ((int) utf8.size());
        out.write (chunk.getData(), chunk.getSize());
        out.writeIntBigEndian ((int) crc32 (static_cast<const uint8_t*> (chunk.getData()), chunk.getSize()));
    }
    out.write (bytes + ihdrEnd, raw.getDataSize() - ihdrEnd);
    return out.getMemoryBlock();
}

// Creates the parent folder if needed. A failed write ends the whole run with status 1, so callers
// need no check of their own; files written before it stay in place.
inline void writeFile (const juce::File& f, const juce::MemoryBlock& data)
{
    f.getParentDirectory().createDirectory();
    if (!f.replaceWithData (data.getData(), data.getSize()))
    {
        std::fprintf (stderr, "cannot write %s\n", f.getFullPathName().toRawUTF8());
        std::exit (1);
    }
    std::printf ("wrote %s (%d bytes)\n", f.getFullPathName().toRawUTF8(), (int) data.getSize());
}

// Cheap deterministic value noise.
inline float hash1 (int n)
{
    uint32_t h = (uint32_t) n * 747796405u + 2891336453u;
    h = ((h >> ((h >> 28u) + 4u)) ^ h) * 277803737u;
    h = (h >> 22u) ^ h;
    return (float) (h & 0xffffff) / (float) 0xffffff;
}
inline float hash2 (int x, int y)
{
    return hash1 (x * 73856093 ^ y * 19349663);
}
inline float valueNoise (float x, float y)
{
    // Floor rather than a plain cast, since shadePanel samples slightly left of and above zero:
    // -0.03 must fall in cell -1 with a fraction of 0.97, not in cell 0 with a negative fraction.
    const auto xi = (int) std::floor (x), yi = (int) std::floor (y);
    const auto fx = x - (float) xi, fy = y - (float) yi;
    const auto sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const auto a = hash2 (xi, yi), b = hash2 (xi + 1, yi), c = hash2 (xi, yi + 1), d = hash2 (xi + 1, yi + 1);
    return mix (mix (a, b, sx), mix (c, d, sx), sy);
}
inline float fbm (float x, float y, int octaves = 4)
{
    // Amplitudes halve from 0.5, so four octaves sum to at most 0.9375 and two to at most 0.75.
    float sum = 0, amp = 0.5f;
    for (int i = 0; i < octaves; ++i)
    {
        sum += amp * valueNoise (x, y);
        // A factor slightly off 2 keeps the grid lines of successive octaves from coinciding away
        // from the origin.
        x *= 2.03f, y *= 2.03f, amp *= 0.5f;
    }
    return sum;
}
} // namespace art
