/*
 * Checks that an editor's size survives the editor. The UI state keeps width and height in a child
 * called "ui_state" below the owner's tree, writes them when the attached component is resized,
 * and applies them, within limits, to the next component attached. The tests share one tree and
 * one state object, and look into the child directly to tell what was stored from what is merely
 * shown.
 */
#include "core/UIState.h"
#include "support/JuceTestEnvironment.h"

namespace
{
class UIStateTest : public ::testing::Test
{
protected:
    // The root needs a type before it can take children. Here it has the same name as the child.
    UIStateTest() { tree.state = juce::ValueTree ("ui_state"); }

    // Looks the child up anew on each call and never creates it, so an invalid tree means that
    // nothing has made one yet.
    juce::ValueTree child() { return tree.state.getChildWithName ("ui_state"); }

    krm::NonParamsValueTreeState tree;
    // Declared after the tree it is built on, so it is also destroyed first.
    krm::UIState uiState{tree, 1024, 800};
};

TEST_F (UIStateTest, TreeIsInvalidUntilTheOwnerAssignsOne)
{
    krm::NonParamsValueTreeState fresh;
    EXPECT_FALSE (fresh.state.isValid());
    EXPECT_EQ (fresh.processor.getParameters().size(), 0);
}

TEST_F (UIStateTest, FreshEditorOpensAtTheDefaultSizeAndCreatesTheChild)
{
    EXPECT_FALSE (child().isValid());
    juce::Component editor;
    uiState.attachToComponent (editor);

    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1024, 800));
    ASSERT_TRUE (child().isValid());
    EXPECT_EQ (tree.state.getNumChildren(), 1);
}

TEST_F (UIStateTest, OneStoredDimensionAloneIsNotUsed)
{
    juce::ValueTree c ("ui_state");
    // Width without height: the stored 900 is dropped as well and the default 1024 x 800 is used
    // whole.
    c.setProperty ("width", 900, nullptr);
    tree.state.appendChild (c, nullptr);

    juce::Component editor;
    uiState.attachToComponent (editor);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1024, 800));
}

TEST_F (UIStateTest, ResizesAreStoredMovesAreNotAndTheNextEditorRestoresThem)
{
    {
        auto editor = std::make_unique<juce::Component>();
        uiState.attachToComponent (*editor);
        editor->setSize (900, 700);
        // No messages are drained here: the size is stored during setSize itself.
        EXPECT_EQ ((int) child()["width"], 900);
        EXPECT_EQ ((int) child()["height"], 700);

        editor->setTopLeftPosition (50, 60);
        EXPECT_EQ ((int) child()["width"], 900);

        juce::Component other;
        uiState.attachToComponent (other); // the living editor stays attached
        EXPECT_EQ (other.getWidth(), 0);
        EXPECT_EQ (uiState.getAttachedComponent(), editor.get());
    }

    // The editor was destroyed with the scope. The state has let go of it by itself, otherwise the
    // next attach would be turned away like the one above.
    EXPECT_EQ (uiState.getAttachedComponent(), nullptr);
    juce::Component second;
    uiState.attachToComponent (second);
    EXPECT_EQ (second.getBounds(), juce::Rectangle<int> (0, 0, 900, 700));
}

TEST_F (UIStateTest, RestoredSizesAreLimitedToTheEditor)
{
    struct Case
    {
        int storedW, storedH, expectedW, expectedH;
    };
    // The width is kept within 800 to 16384 and the height is at least 600. Zero and negative
    // sizes are raised like other small ones, and each dimension is limited on its own: 700 stays
    // although the width beside it is cut.
    const Case cases[] = {{100, 50, 800, 600}, {-5, 0, 800, 600}, {1000000000, 700, 16384, 700}};

    for (const auto& c : cases)
    {
        auto ui = child().isValid() ? child() : tree.state.getOrCreateChildWithName ("ui_state", nullptr);
        ui.setProperty ("width", c.storedW, nullptr);
        ui.setProperty ("height", c.storedH, nullptr);

        krm::UIState fresh (tree, 1024, 800);
        juce::Component editor;
        fresh.attachToComponent (editor);
        EXPECT_EQ (editor.getWidth(), c.expectedW) << c.storedW;
        EXPECT_EQ (editor.getHeight(), c.expectedH) << c.storedH;
    }
}

TEST_F (UIStateTest, GetIntValueFallsBackToTheDefault)
{
    EXPECT_EQ (uiState.getIntValue ("view_mode", 0), 0);
    // Reading creates the child but does not write the default into it.
    EXPECT_TRUE (child().isValid());
    EXPECT_EQ (child().getNumProperties(), 0);
    EXPECT_EQ (uiState.getIntValue ("wnd_width", -1), -1);

    // Numbers come back as text when a tree has been loaded from XML, so a string has to be read
    // as an integer too.
    child().setProperty ("view_mode", "1", nullptr);
    EXPECT_EQ (uiState.getIntValue ("view_mode", 0), 1);
}
} // namespace
