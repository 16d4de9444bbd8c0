/*
 * Draws one channel's strip of a level fader: a background, a meter picture uncovered up to the
 * level, and a red mark for clipping. The fader hands new values to setState, which stores them in
 * atomics for render to read on the render thread; resized publishes the size the same way. The
 * picture lives from startRendering to stopRendering, and during that time paint leaves the
 * background to render.
 */
#include "core/EmbeddedResources.h"
#include "core/ImageResize.h"
#include "widgets/LevelFader.h"
#include "widgets/render/RenderManager.h"
#include "widgets/render/VectorGraphics.h"

#include <vector>

namespace cmn
{
namespace
{
// Both sides share one 64-bit value, so a reader on another thread can't pair the width of one
// resize with the height of another. A 10 x 200 bar gives 10 in the upper half and 200 in the
// lower. The inner cast stops a negative height from spreading its sign bits over the width.
juce::uint64 packSize (int w, int h) noexcept
{
    return ((juce::uint64) (juce::uint32) w << 32) | (juce::uint32) h;
}

// Straight RGBA bytes of an image, as the vector renderer takes them.
std::vector<juce::uint8> toRGBA (const juce::Image& image)
{
    const auto w = image.getWidth(), h = image.getHeight();
    std::vector<juce::uint8> bytes ((size_t) w * (size_t) h * 4);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    auto* out = bytes.data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // getPixelColour undoes the premultiplied alpha of an ARGB image, which makes the
            // bytes straight.
            const auto c = data.getPixelColour (x, y);
            *out++ = c.getRed();
            *out++ = c.getGreen();
            *out++ = c.getBlue();
            *out++ = c.getAlpha();
        }
    return bytes;
}
} // namespace

LevelFader::LevelBar::LevelBar (LevelFader& ownerToUse)
    : owner (ownerToUse)
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

LevelFader::LevelBar::~LevelBar()
{
    // The render thread may be drawing the bar: it must have stopped it before the picture goes.
    if (auto* manager = owner.getRenderManager())
        manager->unregisterNvgRenderer (this);
    meterImage.reset();
}

void LevelFader::LevelBar::resized()
{
    size.store (packSize (getWidth(), getHeight()));
    if (auto* manager = owner.getRenderManager())
        manager->requestFrame();
}

// Shared by setState and render, so the test for a visible change matches what is drawn. Levels
// above 1 count as 1. At 0.5 a 10 x 200 vertical bar is lit from y = 100 to its bottom, and a 200
// x 10 horizontal one over 99 pixels.
juce::Rectangle<float> LevelFader::LevelBar::litArea (float level, float W, float H, bool horizontal) noexcept
{
    const auto lev = juce::jmin (level, 1.0f);
    return horizontal ? juce::Rectangle<float> (0.0f, 0.0f, juce::jmax (lev * W - 1.0f, 0.0f), H)
                      : juce::Rectangle<float> (0.0f, H - lev * H, W, lev * H);
}

// Asks for no frame itself: the result lets tick ask once for the whole set of bars. A fading clip
// value matters just when it crosses 0.5, the limit render uses for the red mark.
bool LevelFader::LevelBar::setState (BarState state) noexcept
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto horizontal = owner.isHorizontal();
    const auto litBefore = litArea (level.load(), w, h, horizontal);
    const auto clipBefore = clip.load() > 0.5f;

    clip.store (state.clip);
    level.store (state.level);

    const auto litAfter = litArea (state.level, w, h, horizontal);
    // Nothing lit looks the same whatever its place.
    const auto sameLit = litBefore == litAfter || (litBefore.isEmpty() && litAfter.isEmpty());
    return !sameLit || clipBefore != (state.clip > 0.5f);
}

void LevelFader::LevelBar::paint (juce::Graphics& g)
{
    const auto colour = owner.getMeterColour();
    if (!rendering.load())
        g.fillAll (colour);

    // A one-pixel sunken frame: dark on the left and top, light on the right and bottom.
    auto r = getLocalBounds().toFloat();
    g.setColour (colour.darker (0.5f));
    // Strips are cut from what remains, so no corner is painted twice: the left one owns both its
    // corners, the top one the top right, the right one the bottom right.
    g.fillRect (r.removeFromLeft (1.0f));
    g.fillRect (r.removeFromTop (1.0f));
    g.setColour (colour.brighter (0.1f));
    g.fillRect (r.removeFromRight (1.0f));
    g.fillRect (r.removeFromBottom (1.0f));
}

//==============================================================================
void LevelFader::LevelBar::startRendering (RenderContext& context)
{
    if (context.vg == nullptr)
        return;

    meterImage = std::make_unique<MeterImage>();
    meterImage->source =
        loadEmbeddedImage (owner.isHorizontal() ? EmbeddedImage::meterHorizontal : EmbeddedImage::meterVertical);
    // Without a vector context this is not reached, and paint goes on filling the background.
    rendering = true;
}

void LevelFader::LevelBar::stopRendering (RenderContext& context)
{
    if (context.vg != nullptr && meterImage != nullptr && meterImage->imageHandle > 0)
    {
        context.vg->deleteImage (meterImage->imageHandle);
        meterImage->imageHandle = 0;
    }
    meterImage.reset();
    rendering = false;
}

void LevelFader::LevelBar::render (RenderContext& context, const juce::Rectangle<int>&)
{
    if (context.vg == nullptr)
        return;

    auto& vg = *context.vg;
    const auto packed = size.load();
    const auto W = (float) (juce::int32) (packed >> 32), H = (float) (juce::int32) (packed & 0xffffffffu);
    const auto horizontal = owner.isHorizontal();

    vg.beginPath();
    vg.rect (0.0f, 0.0f, W, H);
    vg.fillColour (owner.getMeterColour());
    vg.fill();

    if (meterImage == nullptr || !meterImage->source.isValid())
        return;

    // The picture is revealed (not stretched) from the low end up to the level.
    const auto lit = litArea (level.load(), W, H, horizontal);

    if (lit.getWidth() > 0.0f && lit.getHeight() > 0.0f)
    {
        vg.save();
        vg.intersectScissor (lit.getX(), lit.getY(), lit.getWidth(), lit.getHeight());

        auto& image = *meterImage;
        const auto w = juce::roundToInt (W), h = juce::roundToInt (H);
        if (image.area.getWidth() != w || image.area.getHeight() != h)
        {
            // Made once per bar size: the resampled copy and its vector image. A failed resampling draws no
            // picture until the size changes again.
            image.area = {0, 0, w, h};
            if (image.imageHandle > 0)
                vg.deleteImage (image.imageHandle);
            image.imageHandle = 0;
            image.scaled = resizeImage (image.source, w, h);
            if (image.scaled.isValid())
            {
                const auto rgba = toRGBA (image.scaled);
                image.imageHandle = vg.createImageRGBA (w, h, rgba.data());
            }
        }

        if (image.imageHandle > 0)
        {
            vg.beginPath();
            vg.rect (0.0f, 0.0f, W, H);
            vg.fillPaint (VectorGraphics::imagePattern (0.0f, 0.0f, (float) image.area.getWidth(),
                                                        (float) image.area.getHeight(), 0.0f, image.imageHandle, 1.0f));
            vg.fill();
        }
        // Lifts the scissor, which would otherwise cut off a clip mark lying beyond the lit part.
        vg.restore();
    }

    // The mark sits at the high end, right or top. From 1 the clip value falls by 0.97 per 40 ms
    // and is below 0.5 after 23 such steps, so the mark stays about 0.9 s after the last clipping
    // peak.
    if (clip.load() > 0.5f)
    {
        vg.beginPath();
        if (horizontal)
            vg.rect (W - juce::jmin (W, 4.0f), 0.0f, juce::jmin (W, 4.0f), H);
        else
            vg.rect (0.0f, 0.0f, W, juce::jmin (H, 4.0f));
        vg.fillColour (juce::Colours::red);
        vg.fill();
    }
}
} // namespace cmn
