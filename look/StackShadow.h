#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace cmn
{
/** Colour, blur radius and offset of one shadow layer; radius and offset in logical units. */
struct ShadowParams
{
    juce::Colour colour;
    int radius = 0;
    juce::Point<int> offset;
};

/** The drop shadow of one shape, cached in device pixels.

    render() blurs only when the shape's geometry (wherever it stands), the display scale or the radius
    changed; a changed colour or offset only recolours the cached masks; otherwise a draw is one image
    blit. Message thread only.
*/
class BlurredShadow
{
public:
    explicit BlurredShadow (const ShadowParams& params);
    ~BlurredShadow();

    void setColour (juce::Colour colour);
    void setOffset (juce::Point<int> offset);
    /** A negative radius counts as 0. */
    void setRadius (int radius);

    /** Draws the shadow of the path (in the context's coordinates) into the context. */
    void render (juce::Graphics& g, const juce::Path& path);

    /** How often masks were blurred and the composite was built: diagnostics and tests. */
    int getNumMaskRenders() const noexcept { return numMaskRenders; }
    int getNumCompositeBuilds() const noexcept { return numCompositeBuilds; }

    /** The composite of the last render (null when there is nothing to draw), in device pixels. */
    const juce::Image& getComposite() const noexcept { return composite; }
    juce::Point<float> getCompositeOrigin() const noexcept { return compositeOrigin; }

    struct Layer
    {
        ShadowParams params;
        juce::Image mask;
        juce::Rectangle<int> area;
        int scaledRadius = 0;
        juce::Point<int> scaledOffset;
    };

    const std::vector<Layer>& getLayers() const noexcept { return layers; }

private:
    void renderMask (Layer& layer);
    void buildComposite();

    juce::Path shape;
    juce::Point<float> position;
    juce::Image composite;
    juce::Point<float> compositeOrigin;
    std::vector<Layer> layers;
    bool compositeDirty = true;
    bool masksDirty = true;
    float scale = 1.0f;
    int numMaskRenders = 0;
    int numCompositeBuilds = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlurredShadow)
};

/** The process-wide shadow cache: one BlurredShadow per 32-bit id, so drawing code without an object of
    its own (a look-and-feel routine) can still draw a cached shadow. One id keeps one shape at a time.
    Lives until shutdown. Message thread only, apart from the creation of the instance.
*/
class StackShadow : public juce::DeletedAtShutdown
{
public:
    StackShadow() = default;
    ~StackShadow() override;

    /** Draws the shadow of the path through the cache slot of the id (created on first use). */
    static void drawShadow (juce::uint32 id, juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius,
                            juce::Point<int> offset);

    /** The cached shadow of an id, or null when the id was never drawn. */
    const BlurredShadow* findShadow (juce::uint32 id) const;

    JUCE_DECLARE_SINGLETON (StackShadow, false)

private:
    std::unordered_map<juce::uint32, std::unique_ptr<BlurredShadow>> shadows;

    JUCE_DECLARE_NON_COPYABLE (StackShadow)
};

/** The 32-bit FNV-1a hash of the name's UTF-8 bytes, each byte sign-extended: the cache id of a floating
    window's shadow. The empty name gives 0x811C9DC5.
*/
juce::uint32 hashShadowName (const juce::String& name) noexcept;

/** Blurs a single-channel image in place with a separable tent filter of the radius (2r + 1 taps, the tap
    at distance d weighing (r + 1 - d) / (r + 1)^2), edges extended. A radius of 0 or less changes nothing.
*/
void blurSingleChannel (juce::Image& image, int radius);
} // namespace cmn
