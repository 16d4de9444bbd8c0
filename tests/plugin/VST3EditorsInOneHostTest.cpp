// Instances of the built FuzzMarlin.vst3 side by side in one host, as a person meets them: JUCE's own VST3 hosting
// in this process, which gives every view one run loop, each instance playing a sine, each editor in a top-level
// window of its own. The plug-in carries its own copy of JUCE, so its editors are reached only through the X
// display: clicks and keys as the server's test extension sends them, pixels read back from the screen.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/DisplayInput.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTempHome.h"
#include "support/Snapshots.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef FM_VST3_BUNDLE_PATH
#error "FM_VST3_BUNDLE_PATH must name the built FuzzMarlin.vst3 bundle"
#endif

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

// Spots of the editor at its first size (1144 x 456), in its own coordinates.
const juce::Point<int> menuButton{33, 16};
const juce::Point<int> plainToolbar{900, 16}; // an empty spot of the toolbar, dimmed under the menu's veil
const juce::Point<int> menuHeader{249, 58};   // its last column: shown once the menu has slid all the way
const juce::Point<int> presetBox{520, 16};
const juce::Point<int> firstPresetRow{580, 109}; // "Default" in the popup, over an empty spot of the knob panel
const juce::Point<int> aboutBadge{545, 203};     // the version badge
const juce::Point<int> aboutLicense{560, 383};   // the "License" button
const juce::Point<int> licenseScrollBar{728, 110};
// The knobs and the logo: a part of the knob panel with no meter or scope, out of the popup's and the pointer's way.
const juce::Rectangle<int> stillPartOfThePanel{610, 60, 460, 230};

// The theme's toolbar, its active text (the menu's header, a lit popup row, About's version badge), the licence's
// scroll bar.
const juce::Colour toolbarColour (0xff333333), activeColour (0xff72aedf), licenseScrollBarColour (0xffa9a9a9);

// The main menu's rows stand 38 high under a 64 high header; in a plug-in they are the update check and About.
juce::Point<int> menuRow (int row)
{
    return {100, 64 + row * 38 + 19};
}

// A spot of a MODE switch segment (1 to 4) beside its number.
juce::Point<int> modeSegment (int segment)
{
    return {184 + (segment - 1) * 60, 243};
}

bool isLit (juce::Colour c)
{
    return c.getRed() > 150 && c.getGreen() < 110 && c.getBlue() < 110;
}

// Each instance's window one above the other: the screen takes two editors at their first size.
const juce::Point<int> upperWindow{0, 0}, lowerWindow{0, 520};

/** Plays a sine through every instance it holds, block after block at about the pace of real time, on a thread of
    its own as a host's audio thread does. */
class SinePlayer
{
public:
    SinePlayer()
        : thread ([this] { run(); })
    {
    }

    ~SinePlayer()
    {
        stop = true;
        thread.join();
    }

    void add (juce::AudioPluginInstance& instance)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        instances.push_back (&instance);
    }

    void remove (juce::AudioPluginInstance& instance)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        instances.erase (std::remove (instances.begin(), instances.end(), &instance), instances.end());
    }

private:
    void run()
    {
        constexpr auto step = juce::MathConstants<double>::twoPi * 220.0 / sampleRate;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;
        while (!stop.load())
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                for (auto* instance : instances)
                {
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto s = 0.5f * (float) std::sin (phase + step * i);
                        buffer.setSample (0, i, s);
                        buffer.setSample (1, i, s);
                    }
                    instance->processBlock (buffer, midi);
                    midi.clear();
                }
            }
            phase = std::fmod (phase + step * blockSize, juce::MathConstants<double>::twoPi);
            std::this_thread::sleep_for (std::chrono::milliseconds (1000 * blockSize / (int) sampleRate));
        }
    }

    std::mutex mutex;
    std::vector<juce::AudioPluginInstance*> instances;
    std::atomic<bool> stop{false};
    std::thread thread;
};

class EditorsInOneHost : public ::testing::Test
{
protected:
    // The plug-in keeps its settings in the home it finds: a fresh one for each test.
    fmtest::ScopedTempHome home;

    struct Hosted
    {
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        std::unique_ptr<juce::AudioProcessorEditor> editor; // the host's window, the plug-in's editor inside it
    };

    void SetUp() override
    {
        // Our side of X11 (and its error handlers) is set up before the plug-in opens its own display.
        juce::Desktop::getInstance().getDisplays();

        formats.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> types;
        formats.getFormat (0)->findAllTypesForFile (types, FM_VST3_BUNDLE_PATH);
        ASSERT_EQ (types.size(), 1);
        description = *types[0];
    }

    void TearDown() override
    {
        for (auto& h : hosted)
            deleteInstance (*h);
        hosted.clear();
        fmtest::pumpMessages (20);
    }

    /** A new instance, playing the sine. */
    Hosted& addInstance()
    {
        juce::String error;
        auto plugin = formats.createPluginInstance (description, sampleRate, blockSize, error);
        EXPECT_NE (plugin, nullptr) << error;
        plugin->prepareToPlay (sampleRate, blockSize);
        sine.add (*plugin);
        hosted.push_back (std::make_unique<Hosted>());
        hosted.back()->plugin = std::move (plugin);
        return *hosted.back();
    }

    void deleteInstance (Hosted& h)
    {
        h.editor.reset();
        if (h.plugin != nullptr)
        {
            sine.remove (*h.plugin);
            h.plugin->releaseResources();
            h.plugin.reset();
        }
    }

    /** Opens the instance's editor in a window of its own with its top left at a point of the screen. That the
        plug-in drew in it is for the caller to wait for (waitUntilDrawn). */
    static void openEditor (Hosted& h, juce::Point<int> topLeft)
    {
        h.editor.reset (h.plugin->createEditorIfNeeded());
        ASSERT_NE (h.editor, nullptr);
        h.editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        h.editor->setTopLeftPosition (topLeft);
        h.editor->setVisible (true);
    }

    static juce::Point<int> onScreen (const Hosted& h, juce::Point<int> inEditor)
    {
        return h.editor->getScreenPosition() + inEditor;
    }

    static juce::Colour colourAt (const Hosted& h, juce::Point<int> inEditor)
    {
        const auto image = fmtest::grabScreenArea (juce::Rectangle<int> (1, 1) + onScreen (h, inEditor));
        return image.isValid() ? image.getPixelAt (0, 0) : juce::Colour();
    }

    static juce::Image grab (const Hosted& h, juce::Rectangle<int> inEditor)
    {
        return fmtest::grabScreenArea (inEditor + h.editor->getScreenPosition());
    }

    /** Clicks at a spot of the editor, `clicks` times `gapMs` apart. The server holds each later press back by
        the gap, and the sender waits for the server: it sends from a thread of its own so that the message loop,
        the plug-in's too, runs on meanwhile, as a host's does while a person clicks. */
    static bool click (const Hosted& h, juce::Point<int> inEditor, int clicks = 1, int gapMs = 0)
    {
        const auto at = onScreen (h, inEditor);
        std::atomic<bool> done{false}, sent{false};
        std::thread sender (
            [&]
            {
                sent = fmtest::clickOnScreen (at, clicks, gapMs);
                done = true;
            });
        fmtest::pumpUntil ([&] { return done.load(); });
        sender.join();
        return sent.load();
    }

    static bool waitFor (const Hosted& h, juce::Point<int> inEditor, juce::Colour colour, bool shown = true)
    {
        return fmtest::pumpUntil ([&] { return (colourAt (h, inEditor) == colour) == shown; });
    }

    /** Until the plug-in has drawn its editor in the window: the toolbar plain, no menu over it. */
    static bool waitUntilDrawn (const Hosted& h) { return waitFor (h, plainToolbar, toolbarColour); }

    static bool menuIsOpen (const Hosted& h) { return colourAt (h, menuHeader) == activeColour; }

    /** Clicks the main menu's button and waits until the menu has slid all the way open. */
    static bool openMenu (const Hosted& h)
    {
        return click (h, menuButton) && fmtest::pumpUntil ([&] { return menuIsOpen (h); });
    }

    /** With FM_HOST_SCREENSHOTS naming a folder, the screen as it is now goes there as NAME.png. */
    static void shoot (const juce::String& name)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("FM_HOST_SCREENSHOTS", {});
        if (folder.isEmpty())
            return;
        const auto file = juce::File (folder).getChildFile (name + ".png");
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (fmtest::grabScreenArea ({0, 0, 1920, 1080}), out);
    }

    /** Two instances, A's editor in the upper window and B's in the lower one, both drawn. */
    std::pair<Hosted*, Hosted*> openTwoEditors()
    {
        auto& a = addInstance();
        auto& b = addInstance();
        openEditor (a, upperWindow);
        openEditor (b, lowerWindow);
        EXPECT_TRUE (waitUntilDrawn (a)) << "A's editor was not drawn";
        EXPECT_TRUE (waitUntilDrawn (b)) << "B's editor was not drawn";
        return {&a, &b};
    }

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    SinePlayer sine;
    std::vector<std::unique_ptr<Hosted>> hosted;
};

// The host gives both views one run loop: the plug-in's display and message queue must stay on it while a view is
// left. The lit segment is the click taken and drawn.
TEST_F (EditorsInOneHost, ClosingOneEditorLeavesTheOtherAnsweringAClickAndDrawing)
{
    auto [a, b] = openTwoEditors();
    ASSERT_FALSE (isLit (colourAt (*b, modeSegment (3))));

    a->editor.reset();
    ASSERT_TRUE (click (*b, modeSegment (3)));
    EXPECT_TRUE (fmtest::pumpUntil ([&] { return isLit (colourAt (*b, modeSegment (3))); }))
        << "B's editor neither took a click on MODE 3 nor drew it after A's closed";
    shoot ("b_answers_after_a_closed");
}

// The framework inside the plug-in shuts down with its last instance and starts again with the next one; the editors
// of that next life keep the second press of a double click on a popup row from the knob panel beneath.
TEST_F (EditorsInOneHost, ADoubleClickOnAPresetRowLeavesThePanelAsItWasAfterEveryInstanceWent)
{
    {
        auto& first = addInstance();
        openEditor (first, upperWindow);
        ASSERT_TRUE (waitUntilDrawn (first));
        deleteInstance (first);
        hosted.clear();
        ASSERT_TRUE (fmtest::drainMessages());
    }

    auto& h = addInstance();
    openEditor (h, upperWindow);
    ASSERT_TRUE (waitUntilDrawn (h));
    const auto before = grab (h, stillPartOfThePanel);

    // The popup opens with its current preset's row lit. It takes a release as a choice only from a quarter of a
    // second after it opened, and it opened before it was seen.
    ASSERT_TRUE (click (h, presetBox));
    ASSERT_TRUE (waitFor (h, firstPresetRow, activeColour)) << "the preset popup did not open";
    const auto seen = juce::Time::getMillisecondCounter();
    fmtest::pumpUntil ([&] { return juce::Time::getMillisecondCounter() > seen + 400; });

    ASSERT_TRUE (click (h, firstPresetRow, 2, 150));
    ASSERT_TRUE (waitFor (h, firstPresetRow, activeColour, false)) << "the popup stayed after a row was chosen";

    // Once the menu has opened and closed after it, the plug-in has taken both presses of the double click.
    ASSERT_TRUE (openMenu (h));
    ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Escape"));
    ASSERT_TRUE (waitUntilDrawn (h)) << "the menu stayed";
    const auto panelAsItWas =
        fmtest::pumpUntil ([&] { return fmtest::samePixels (grab (h, stillPartOfThePanel), before); });
    shoot ("panel_after_double_click_on_a_row");
    EXPECT_TRUE (panelAsItWas) << "the second press of the double click on a preset row reached the knob panel";
}

TEST_F (EditorsInOneHost, TheMenuOpenedLastTakesEscapeWhileTheOtherInstancesMenuIsOpen)
{
    auto [a, b] = openTwoEditors();
    ASSERT_TRUE (openMenu (*a));
    ASSERT_TRUE (openMenu (*b));

    ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Escape"));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return !menuIsOpen (*a) || !menuIsOpen (*b); })) << "Escape closed no menu";
    ASSERT_TRUE (fmtest::drainMessages());
    shoot ("escape_with_both_menus_open");
    EXPECT_FALSE (menuIsOpen (*b)) << "Escape left B's menu open";
    EXPECT_TRUE (menuIsOpen (*a)) << "Escape closed A's menu";
}

TEST_F (EditorsInOneHost, ClosingOneEditorLeavesTheOthersAboutOpen)
{
    auto [a, b] = openTwoEditors();
    ASSERT_TRUE (openMenu (*a));
    ASSERT_TRUE (click (*a, menuRow (1)));
    ASSERT_TRUE (waitFor (*a, aboutBadge, activeColour)) << "About did not open";

    b->editor.reset();
    // About answers as before: its licence opens over it.
    ASSERT_TRUE (click (*a, aboutLicense));
    EXPECT_TRUE (waitFor (*a, licenseScrollBar, licenseScrollBarColour)) << "A's About went with B's editor";
    shoot ("about_after_b_closed");
}

// An editor closed while it is still coming up leaves nothing behind. After the window opens the host's message
// thread is busy for a moment (from none to 200 ms, where the fault lay), as while a project loads: the editor's
// render thread makes its drawing context meanwhile and waits for the message thread to draw its first frame, and
// the close comes first. The process's resident memory after 200 such editors is compared with what it was after a
// few first ones, which fill the caches for good (fonts, images, the GL driver's). Without the fault it moves by a
// few MB over the 200 as the allocators hold and give back; the fault kept the window's buffers, 0.5 to 2 MB an
// editor (here 385 MB over the 200). The bound, 40 MB, lies well between the two.
TEST_F (EditorsInOneHost, QuickOpenAndCloseCyclesLeaveTheMemoryFlat)
{
    auto& h = addInstance();
    const auto residentBytes = []
    {
        juce::StringArray fields;
        fields.addTokens (juce::File ("/proc/self/statm").loadFileAsString(), " ", {});
        return fields[1].getLargeIntValue() * (juce::int64) sysconf (_SC_PAGESIZE);
    };
    const auto openAndClose = [&] (int cycles)
    {
        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            openEditor (h, upperWindow);
            juce::Thread::sleep (40 + (cycle % 2) * 20); // the host's message thread busy
            h.editor.reset();
            if (!fmtest::drainMessages())
                return false;
        }
        return true;
    };

    ASSERT_TRUE (openAndClose (10));
    const auto before = residentBytes();
    ASSERT_TRUE (openAndClose (200));
    const auto grownMB = (double) (residentBytes() - before) / (1024.0 * 1024.0);
    std::cout << "200 editors opened and closed: resident memory grew by " << grownMB << " MB" << std::endl;
    RecordProperty ("grownMB", juce::String (grownMB, 1).toStdString());
    EXPECT_LT (grownMB, 40.0) << "the editors closed before their first frame kept memory";
}
} // namespace
