/*
 * Draws blurred shadows of paths and keeps the costly results between paints. drawShadow finds the
 * shadow for an id, hands it colour, offset and radius, then renders. A new radius, scale or shape
 * calls for new masks, while a new colour or offset only needs the composite tinted and placed
 * again. The composite is built from the masks, so masks come first. Position is kept apart from
 * shape, so a path that only moves can reuse both.
 */
#include "look/StackShadow.h"

#include <cmath>
#include <limits>

namespace cmn
{
namespace
{
// The tolerance grows with the larger value, with a tiny absolute one for values next to zero.
// Equal infinities match; NaN matches nothing.
bool nearlyEqual (float a, float b) noexcept
{
    if (!std::isfinite (a) || !std::isfinite (b))
        return a == b;

    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min() ||
           difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

// Converting a double beyond the int range is undefined in C++, so the value is limited before the
// cast.
int clampToInt (double value) noexcept
{
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(),
                               value);
}

// One line of the tent blur. `in` holds the line's pixels (stride `step`), `line` is scratch of n + 2r + 2
// values. The tent is kept as a running sum: moving one pixel on adds the r + 1 pixels ahead and drops the
// r + 1 pixels behind, so the cost per pixel does not depend on the radius.
void blurLine (juce::uint8* pixels, int n, int step, int radius, std::vector<juce::uint32>& line)
{
    // The weights rise to r + 1 and fall again, and total is their sum. For r = 1 they are 1, 2, 1
    // with total 4, so a lone 255 among zeros becomes 64, 128, 64; adding half rounds to nearest.
    const auto r = radius;
    const auto total = (juce::uint32) ((r + 1) * (r + 1));
    const auto half = total / 2;

    // Extended copy: line[k + r + 1] is pixel k, clamped to the edges for k outside 0 .. n - 1.
    line.resize ((size_t) (n + 2 * r + 2));
    for (int k = -r - 1; k <= n + r; ++k)
        line[(size_t) (k + r + 1)] = pixels[juce::jlimit (0, n - 1, k) * step];

    auto at = [&line, r] (int k) { return line[(size_t) (k + r + 1)]; };

    // Start at pixel 0: weighted sum, the window behind (-r .. 0) and the window ahead (1 .. r + 1).
    juce::uint32 sum = 0, behind = 0, ahead = 0;
    for (int d = -r; d <= r; ++d)
        sum += (juce::uint32) (r + 1 - std::abs (d)) * at (d);
    for (int d = -r; d <= 0; ++d)
        behind += at (d);
    for (int d = 1; d <= r + 1 && d <= n + r; ++d)
        ahead += at (d);

    for (int i = 0; i < n; ++i)
    {
        // The result can overwrite the pixels because the sums read only the copy in line.
        pixels[i * step] = (juce::uint8) ((sum + half) / total);

        // The sum must move on with the windows of pixel i, before the next two lines shift them
        // to i + 1.
        sum = sum + ahead - behind;
        behind = behind - at (i - r) + at (i + 1);
        // At the last pixel i + r + 2 would lie one past the copy, so the index stops at n + r.
        ahead = ahead - at (i + 1) + at (i + r + 2 <= n + r ? i + r + 2 : n + r);
    }
}
} // namespace

// Blurs rows, then columns of that result, which together spread in both directions. It handles
// one byte per pixel, so the image must be single-channel.
void blurSingleChannel (juce::Image& image, int radius)
{
    if (radius <= 0 || !image.isValid())
        return;

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    std::vector<juce::uint32> line;

    for (int y = 0; y < data.height; ++y)
        blurLine (data.getLinePointer (y), data.width, data.pixelStride, radius, line);

    for (int x = 0; x < data.width; ++x)
        blurLine (data.getPixelPointer (x, 0), data.height, data.lineStride, radius, line);
}

juce::uint32 hashShadowName (const juce::String& name) noexcept
{
    juce::uint32 hash = 0x811c9dc5u;

    for (auto* p = name.toRawUTF8(); *p != 0; ++p)
    {
        // The byte is sign-extended before the xor: 0xc3 enters as 0xffffffc3. Reading it as
        // unsigned would change the hash of names outside ASCII.
        hash ^= (juce::uint32) (juce::int32) (signed char) *p;
        hash *= 0x01000193u;
    }
    return hash;
}

//==============================================================================
BlurredShadow::BlurredShadow (const ShadowParams& params)
{
    // The setters use layers.front(), so there must be a layer from the start.
    Layer layer;
    layer.params = params;
    layer.params.radius = juce::jmax (0, params.radius);
    layers.push_back (layer);
}

BlurredShadow::~BlurredShadow() = default;

void BlurredShadow::setColour (juce::Colour colour)
{
    auto& params = layers.front().params;
    if (params.colour != colour)
    {
        params.colour = colour;
        compositeDirty = true;
    }
}

void BlurredShadow::setOffset (juce::Point<int> offset)
{
    auto& layer = layers.front();
    if (layer.params.offset != offset)
    {
        layer.params.offset = offset;
        // renderMask also sets this, but does not run for a change of offset alone. The cast cuts
        // towards zero: 3 at scale 1.5 gives 4, and -3 gives -4.
        layer.scaledOffset = {(int) ((float) offset.x * scale), (int) ((float) offset.y * scale)};
        compositeDirty = true;
    }
}

void BlurredShadow::setRadius (int radius)
{
    radius = juce::jmax (0, radius);
    auto& params = layers.front().params;
    if (params.radius != radius)
    {
        params.radius = radius;
        masksDirty = true;
    }
}

void BlurredShadow::render (juce::Graphics& g, const juce::Path& path)
{
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (!nearlyEqual (s, scale))
    {
        scale = s;
        masksDirty = true;
    }

    const auto bounds = path.getBounds();
    auto normalised = path;
    // Moving the path to the origin lets the comparison below see its shape without its position.
    normalised.applyTransform (juce::AffineTransform::translation (-bounds.getX(), -bounds.getY()));

    if (masksDirty || normalised != shape)
    {
        shape = std::move (normalised);
        position = bounds.getPosition();

        for (auto& layer : layers)
            renderMask (layer);

        // The composite holds the old masks' pixels, so new masks always make it stale.
        compositeDirty = true;
        masksDirty = false;
    }
    else
    {
        position = bounds.getPosition();
    }

    if (compositeDirty)
        buildComposite();

    if (composite.isNull() || g.isClipEmpty())
        return;

    const juce::Graphics::ScopedSaveState saved (g);
    // The colour's alpha is already in the composite; the caller's current opacity would otherwise
    // fade it again.
    g.setOpacity (1.0f);
    // The place is worked out in physical pixels, then scaled back. At scale 2, position 10 and
    // origin -8 give 12 pixels, which is 6 units.
    g.drawImageTransformed (composite, juce::AffineTransform::translation (position.x * scale + compositeOrigin.x,
                                                                           position.y * scale + compositeOrigin.y)
                                           .scaled (1.0f / scale));
}

void BlurredShadow::renderMask (Layer& layer)
{
    const auto s = scale;
    layer.scaledRadius = juce::jmax (0, (int) std::nearbyint ((float) layer.params.radius * s));
    layer.scaledOffset = {(int) ((float) layer.params.offset.x * s), (int) ((float) layer.params.offset.y * s)};

    const auto b = shape.getBounds();
    // Edges round outwards so that no partly covered pixel is lost.
    const auto left = clampToInt (std::floor ((double) b.getX() * s));
    const auto top = clampToInt (std::floor ((double) b.getY() * s));
    const auto right = clampToInt (std::ceil ((double) b.getX() * s + (double) b.getWidth() * s));
    const auto bottom = clampToInt (std::ceil ((double) b.getY() * s + (double) b.getHeight() * s));

    const auto r = layer.scaledRadius;
    // The blur reaches r pixels past the shape on each side. A width of 10.2 at scale 2 ends at
    // pixel 21; with r = 4 the area starts at -4 and is 29 wide.
    auto area = juce::Rectangle<int> (left - r, top - r, juce::jmax (0, right - left + 2 * r),
                                      juce::jmax (0, bottom - top + 2 * r));

    // At a fractional scale the shape's edge pixels are partly covered; one more pixel keeps them inside.
    if (!nearlyEqual (s - std::floor (s), 0.0f))
        area = {area.getX() - 1, area.getY() - 1, area.getWidth() + 2, area.getHeight() + 2};

    layer.area = area;
    ++numMaskRenders;

    if (area.isEmpty())
    {
        layer.mask = {};
        return;
    }

    juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics mg (mask);
        mg.addTransform (juce::AffineTransform::scale (s));
        mg.setColour (juce::Colours::white);
        // The shift is divided by s because the scale above applies after it: an area starting at
        // -4 at scale 2 shifts by 2 units, which is 4 pixels.
        mg.fillPath (shape, juce::AffineTransform::translation ((float) -area.getX() / s, (float) -area.getY() / s));
    }

    blurSingleChannel (mask, r);
    layer.mask = mask;
}

void BlurredShadow::buildComposite()
{
    juce::Rectangle<int> united;

    for (const auto& layer : layers)
    {
        const auto placed = layer.area.translated (layer.scaledOffset.x, layer.scaledOffset.y);
        // An empty area is left out so that its position cannot stretch the union.
        if (placed.getWidth() <= 0 || placed.getHeight() <= 0)
            continue;
        united = united.isEmpty() ? placed : united.getUnion (placed);
    }

    compositeOrigin = united.getPosition().toFloat();
    // Cleared before the empty case returns, so an empty shadow is not rebuilt at each paint.
    compositeDirty = false;
    ++numCompositeBuilds;

    if (united.isEmpty())
    {
        composite = {};
        return;
    }

    juce::Image image (juce::Image::ARGB, united.getWidth(), united.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics cg (image);
        for (const auto& layer : layers)
        {
            const juce::Graphics::ScopedSaveState saved (cg);
            cg.setColour (layer.params.colour);
            // The last argument makes the mask act as alpha for the layer's colour. Subtracting
            // the union's corner turns shadow positions into image positions.
            if (layer.mask.isValid())
                cg.drawImageAt (layer.mask, layer.area.getX() + layer.scaledOffset.x - united.getX(),
                                layer.area.getY() + layer.scaledOffset.y - united.getY(), true);
        }
    }
    composite = image;
}

//==============================================================================
JUCE_IMPLEMENT_SINGLETON (StackShadow)

StackShadow::~StackShadow()
{
    clearSingletonInstance();
}

// A slot is made at the first use of an id and kept for later paints. Different shapes drawn in
// turn under one id would render the masks anew at each switch.
void StackShadow::drawShadow (juce::uint32 id, juce::Graphics& g, const juce::Path& path, juce::Colour colour,
                              int radius, juce::Point<int> offset)
{
    auto& slot = getInstance()->shadows[id];
    if (slot == nullptr)
        slot = std::make_unique<BlurredShadow> (ShadowParams{juce::Colour (0xff000000), 0, {}});

    slot->setColour (colour);
    slot->setOffset (offset);
    slot->setRadius (radius);
    slot->render (g, path);
}

// Gives null for an id not drawn yet; the map keeps ownership of the shadow.
const BlurredShadow* StackShadow::findShadow (juce::uint32 id) const
{
    const auto found = shadows.find (id);
    return found != shadows.end() ? found->second.get() : nullptr;
}
} // namespace cmn
