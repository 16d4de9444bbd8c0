#pragma once

#include "widgets/render/VectorGraphics.h"

#include <array>
#include <memory>
#include <vector>

namespace cmn
{
/** A VectorGraphics that logs every command it receives, so that a display's drawing can be checked command by
    command without a GPU; optionally it passes each command on to another implementation as well.

    Image handles are counted from 1 when nothing is passed on; otherwise they are the other implementation's.
*/
class RecordingVectorGraphics final : public VectorGraphics
{
public:
    enum class Op
    {
        beginFrame,
        endFrame,
        save,
        restore,
        transform,
        scale,
        scissor,
        intersectScissor,
        beginPath,
        moveTo,
        lineTo,
        bezierTo,
        closePath,
        pathWinding,
        rect,
        createImage,
        deleteImage,
        fillColour,
        fillPaint,
        fill,
        strokeColour,
        strokeWidth,
        stroke
    };

    struct Command
    {
        Op op = Op::beginPath;
        std::array<float, 6> args{};
        int numArgs = 0;
        juce::Colour colour;
        Paint paint;
        Winding winding = Winding::solid;
        int image = 0;

        float operator[] (int i) const noexcept { return args[(size_t) i]; }

        /** One line of text: the name, then the arguments (e.g. "moveTo 3 94.5", "fillColour ff171717"). */
        juce::String toString() const;
    };

    explicit RecordingVectorGraphics (VectorGraphics* forwardTo = nullptr);
    /** Passes every command on to an implementation it owns. */
    explicit RecordingVectorGraphics (std::unique_ptr<VectorGraphics> forwardTo);

    /** When set, beginFrame() forgets the log first, so that between frames it holds exactly the last one. */
    bool clearOnBeginFrame = false;

    const std::vector<Command>& getCommands() const noexcept { return commands; }
    /** Forgets the log; the storage stays for the next frame. */
    void clear() noexcept { commands.clear(); }
    /** The log as text, one command a line. */
    juce::StringArray describe() const;
    /** Only the names of the logged commands, in order. */
    juce::StringArray ops() const;

    static const char* getName (Op op) noexcept;

    void beginFrame (float width, float height, float devicePixelRatio) override;
    void endFrame() override;
    void setHiddenArea (const juce::RectangleList<int>& area) override;

    void save() override;
    void restore() override;
    void transform (float a, float b, float c, float d, float e, float f) override;
    void scale (float x, float y) override;
    void scissor (float x, float y, float w, float h) override;
    void intersectScissor (float x, float y, float w, float h) override;

    void beginPath() override;
    void moveTo (float x, float y) override;
    void lineTo (float x, float y) override;
    void bezierTo (float c1x, float c1y, float c2x, float c2y, float x, float y) override;
    void closePath() override;
    void pathWinding (Winding winding) override;
    void rect (float x, float y, float w, float h) override;

    int createImageRGBA (int w, int h, const juce::uint8* rgba) override;
    void deleteImage (int image) override;

    void fillColour (juce::Colour colour) override;
    void fillPaint (const Paint& paint) override;
    void fill() override;
    void strokeColour (juce::Colour colour) override;
    void strokeWidth (float width) override;
    void stroke() override;

private:
    Command& add (Op op, std::initializer_list<float> args = {});

    std::unique_ptr<VectorGraphics> owned;
    VectorGraphics* next = nullptr;
    std::vector<Command> commands;
    int nextImage = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordingVectorGraphics)
};
} // namespace cmn
