/*
 * Runs the settings file through its life on a real disk: first start, backup, repair, damaged
 * input, change notices and delayed writes. Each test gets a temporary home, usually puts a file
 * at the settings path, loads a new SettingsFile through start() and then looks at the tree, the
 * files left in the folder, or both. Changes reach listeners at once but reach the disk later,
 * either from the message loop or when the last holder lets go. The theme names and the desktop
 * scale are process-wide, so the tests that touch them depend on their being reset.
 */
#include "core/SettingsFile.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTempHome.h"
#include "theme/ThemeColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A file that loads as it stands. Its view_mode 1 and theme Dark differ from the defaults 0 and
// Default, so a test can tell whether the settings came from this text or from the defaults.
const char* const validXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                             "<GlobalSettings view_mode=\"1\" theme_name=\"Dark\">\r\n"
                             "  <RecentPaths/>\r\n  <Colours/>\r\n"
                             "  <ActiveThemes first=\"Default\" second=\"Dark\"/>\r\n"
                             "</GlobalSettings>\r\n";

class SettingsFileTest : public ::testing::Test
{
protected:
    // Loading rewrites this global list from the active pair, so it is set before and after each
    // test to keep one test's themes from reaching the next.
    void SetUp() override { cmn::themeNames = juce::StringArray ("Default", "Dark"); }
    void TearDown() override { cmn::themeNames = juce::StringArray ("Default", "Dark"); }

    juce::File folder() const { return home.getConfig().getChildFile ("Kestrum"); }
    juce::File settingsPath() const { return folder().getChildFile ("Kestrum-FuzzMarlin_plugin.config"); }
    juce::File backupPath() const { return folder().getChildFile ("Kestrum-FuzzMarlin_plugin.config_bak"); }

    void writeSettings (const juce::String& text) const
    {
        // A new temporary home has no settings folder yet. The null line ending below makes JUCE
        // write the text unchanged, so tests can compare file contents exactly.
        folder().createDirectory();
        ASSERT_TRUE (settingsPath().replaceWithText (text, false, false, nullptr));
    }

    // Makes a separate object on each call instead of the shared one from getInstance, so a test
    // can play several program starts in a row. Callers that drop the result end that start at
    // once.
    static std::shared_ptr<cmn::SettingsFile> start()
    {
        auto settings = std::make_shared<cmn::SettingsFile>();
        settings->load();
        return settings;
    }

    fmtest::ScopedTempHome home;
};

TEST_F (SettingsFileTest, FileLivesInTheKestrumFolderUnderXdgConfigHome)
{
    EXPECT_EQ (cmn::getAppDataFolder(), folder());
    EXPECT_EQ (cmn::makeAppDataOptions ("_plugin", "config").getDefaultFile(), settingsPath());
    EXPECT_EQ (cmn::makeAppDataOptions ({}, "settings").getDefaultFile().getFileName(),
               juce::String ("Kestrum-FuzzMarlin.settings"));
    // A space becomes an underscore, the listed punctuation is dropped and the hyphen stays.
    EXPECT_EQ (cmn::legaliseName ("a \"b\"#@,;:<>*^|?\\/c-d"), juce::String ("a_bc-d"));
}

TEST_F (SettingsFileTest, FirstStartCreatesFolderFileDefaultsAndBuiltInThemes)
{
    ASSERT_FALSE (folder().exists());
    auto settings = start();

    ASSERT_TRUE (settingsPath().existsAsFile());
    // There was no earlier file, so there is nothing to back up.
    EXPECT_FALSE (backupPath().exists());

    const auto text = settingsPath().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // With every CRLF pair taken out, a line feed that is left would be a bare one.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), juce::String ("GlobalSettings"));
    juce::StringArray children;
    for (auto* child : xml->getChildIterator())
        children.add (child->getTagName());
    // The order matters: the same three children in another order count as damaged, as the "out of
    // order" case shows.
    EXPECT_EQ (children, juce::StringArray ("RecentPaths", "Colours", "ActiveThemes"));

    EXPECT_EQ (xml->getStringAttribute ("view_mode"), juce::String ("0"));
    EXPECT_EQ (xml->getStringAttribute ("view_scale"), juce::String ("1.0"));
    EXPECT_EQ (xml->getStringAttribute ("theme_name"), juce::String ("Default"));
    EXPECT_EQ (xml->getStringAttribute ("default_font"), juce::String ("Inter"));
    EXPECT_EQ (xml->getStringAttribute ("show_all_audio_device_rates"), juce::String ("1"));

    auto* active = xml->getChildByName ("ActiveThemes");
    EXPECT_EQ (active->getStringAttribute ("first"), juce::String ("Default"));
    EXPECT_EQ (active->getStringAttribute ("second"), juce::String ("Dark"));

    auto* colours = xml->getChildByName ("Colours");
    // All three built-in themes are stored, although only two of them can be the active pair
    // checked at the end.
    ASSERT_EQ (colours->getNumChildElements(), 3);
    const char* names[] = {"Default", "Dark", "Light"};
    for (int i = 0; i < 3; ++i)
    {
        auto* theme = colours->getChildElement (i);
        EXPECT_EQ (theme->getTagName(), juce::String ("Theme"));
        EXPECT_EQ (theme->getStringAttribute ("theme_name"), juce::String (names[i]));
        EXPECT_EQ (theme->getNumAttributes(), 27);
    }
    EXPECT_EQ (colours->getChildElement (2)->getStringAttribute ("cr01"), juce::String ("ffebebeb"));
    EXPECT_EQ (cmn::themeNames, juce::StringArray ("Default", "Dark"));
}

TEST_F (SettingsFileTest, SecondStartBacksUpTheFileExactlyAsFound)
{
    writeSettings (validXml);
    // Read before the start, because loading rewrites this file.
    const auto found = settingsPath().loadFileAsString();

    auto settings = start();

    ASSERT_TRUE (backupPath().existsAsFile());
    EXPECT_EQ (backupPath().loadFileAsString(), found);
    EXPECT_NE (settingsPath().loadFileAsString(), found); // rewritten with the defaults filled in
    EXPECT_EQ (settings->getValue ("view_mode").toString(), juce::String ("1"));
    EXPECT_EQ (settings->getValue ("theme_name").toString(), juce::String ("Dark"));
    EXPECT_EQ (settings->getColoursTree().getNumChildren(), 3);
}

struct DamagedCase
{
    const char* label;
    const char* text;
};

void PrintTo (const DamagedCase& c, std::ostream* os)
{
    *os << c.label;
}

// The fixture is already a Test, so only the parameter interface is added; TestWithParam would
// bring in Test a second time.
class DamagedSettingsTest : public SettingsFileTest, public ::testing::WithParamInterface<DamagedCase>
{
};

TEST_P (DamagedSettingsTest, IsMovedAsideAndReplacedByTheBackupOrDefaults)
{
    // Without a backup: defaults.
    writeSettings (GetParam().text);
    {
        // The inner block ends this start before the next file is written. An object still alive
        // could write its own pending changes over it.
        auto settings = start();
        EXPECT_EQ (settings->getValue ("view_mode").toString(), juce::String ("0"));
    }
    const auto firstDamaged = folder().getChildFile (".settings_damaged");
    ASSERT_TRUE (firstDamaged.existsAsFile());
    EXPECT_EQ (firstDamaged.loadFileAsString(), juce::String (GetParam().text));

    // With a valid backup: the backup's contents, and the main file rewritten from them.
    writeSettings (GetParam().text);
    // Replaces whatever backup may be there, so the source of the restored values is known.
    ASSERT_TRUE (backupPath().replaceWithText (validXml, false, false, nullptr));
    {
        auto settings = start();
        EXPECT_EQ (settings->getValue ("view_mode").toString(), juce::String ("1"));
        EXPECT_EQ (settings->getValue ("theme_name").toString(), juce::String ("Dark"));
    }
    EXPECT_TRUE (folder().getChildFile (".settings_damaged_1").existsAsFile());
    EXPECT_EQ (backupPath().loadFileAsString(), juce::String (validXml)); // untouched
    auto reloaded = juce::parseXML (settingsPath());
    ASSERT_NE (reloaded, nullptr);
    EXPECT_EQ (reloaded->getStringAttribute ("view_mode"), juce::String ("1"));

    // A third damaged file takes the next free number.
    writeSettings (GetParam().text);
    // The object dies within this statement; moving the file aside has to happen during the load
    // itself.
    start();
    EXPECT_TRUE (folder().getChildFile (".settings_damaged_2").existsAsFile());
}

// Deeper than the parser's stack allows: read as it stood, this file ended every start in a crash.
const char* nestedTooDeep()
{
    // The test cases keep only a pointer, so the text must outlive them. A static string is built
    // once and stays until the program ends.
    static const std::string text = []
    {
        // Begins with the right root and the three children in order, so a check of the first
        // elements alone would not catch it.
        std::string t = "<GlobalSettings><RecentPaths/><Colours/><ActiveThemes>";
        for (int i = 0; i < 100000; ++i)
            t += "<a>";
        return t;
    }();
    return text.c_str();
}

// The well-formed rows each break one rule: the root's name, the order, the number or the exact
// case of the children. An empty file counts as damaged too, not as a first start.
INSTANTIATE_TEST_SUITE_P (
    Cases, DamagedSettingsTest,
    ::testing::Values (
        DamagedCase{"not xml", "this is not xml <"}, DamagedCase{"empty", ""},
        DamagedCase{"wrong root", "<Settings><RecentPaths/><Colours/><ActiveThemes/></Settings>"},
        DamagedCase{"out of order", "<GlobalSettings><Colours/><RecentPaths/><ActiveThemes/></GlobalSettings>"},
        DamagedCase{"extra child", "<GlobalSettings><RecentPaths/><Colours/><ActiveThemes/><Other/></GlobalSettings>"},
        DamagedCase{"missing child", "<GlobalSettings><RecentPaths/><Colours/></GlobalSettings>"},
        DamagedCase{"wrong case", "<GlobalSettings><recentPaths/><Colours/><ActiveThemes/></GlobalSettings>"},
        DamagedCase{"nested too deep", nestedTooDeep()}));

namespace
{
struct UnreadableCase
{
    const char* label;
    // Creates the object at the given path. A pipe or a link cannot be described by file text, so
    // each case brings its own code.
    std::function<void (const juce::File&)> make;
};

void PrintTo (const UnreadableCase& c, std::ostream* os)
{
    *os << c.label;
}

class UnreadableSettingsTest : public SettingsFileTest, public ::testing::WithParamInterface<UnreadableCase>
{
};
} // namespace

// What stands at the settings path is read only as a regular file of a sensible size. Read whole, a named pipe
// blocked the first construction for ever, a link to /dev/zero grew until it crashed and a huge sparse file cost
// its size in memory: each is damaged instead, moved aside, and the settings start from the backup or defaults.
TEST_P (UnreadableSettingsTest, IsMovedAsideAndTheSettingsStartFromTheBackupOrDefaults)
{
    folder().createDirectory();
    GetParam().make (settingsPath());
    {
        auto settings = start();
        // The sparse file begins with view_mode 1, so a 0 here also proves that its beginning was
        // not taken as settings.
        EXPECT_EQ (settings->getValue ("view_mode").toString(), juce::String ("0"));
        EXPECT_EQ (settings->getColoursTree().getNumChildren(), 3);
    }

    // lstat looks at the entry itself. A plain stat would follow the link to /dev/zero and report
    // the device, not what lies in the folder.
    struct stat info;
    const auto aside = folder().getChildFile (".settings_damaged");
    ASSERT_EQ (::lstat (aside.getFullPathName().toRawUTF8(), &info), 0) << "nothing was moved aside";
    ASSERT_EQ (::lstat (settingsPath().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISREG (info.st_mode));
    const auto rewritten = juce::parseXML (settingsPath());
    EXPECT_TRUE (cmn::SettingsFile::isValidSettingsXml (rewritten.get()));

    // Such a thing in place of the backup is passed over the same way.
    GetParam().make (settingsPath().getSiblingFile ("moved"));
    // Made under a fresh name first and then moved, because mkfifo and symlink fail when something
    // already stands at the path, and the first start may have left a backup there.
    ASSERT_TRUE (settingsPath().getSiblingFile ("moved").moveFileTo (backupPath()));
    // A damaged main file forces the load to turn to the backup, which has to be passed over as
    // well, leaving the defaults.
    writeSettings ("damaged");
    {
        auto settings = start();
        EXPECT_EQ (settings->getValue ("view_mode").toString(), juce::String ("0"));
    }
    EXPECT_TRUE (folder().getChildFile (".settings_damaged_1").existsAsFile());
}

INSTANTIATE_TEST_SUITE_P (
    Cases, UnreadableSettingsTest,
    ::testing::Values (UnreadableCase{"a named pipe", [] (const juce::File& f)
                                      { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); }},
                       UnreadableCase{"a link to /dev/zero", [] (const juce::File& f)
                                      { ASSERT_EQ (::symlink ("/dev/zero", f.getFullPathName().toRawUTF8()), 0); }},
                       UnreadableCase{"a sparse file of 2 GiB beginning like a valid one", [] (const juce::File& f)
                                      {
                                          ASSERT_TRUE (f.replaceWithText (validXml, false, false, nullptr));
                                          // Extends the file to 2 x 2^30 bytes with a hole that
                                          // reads as zeros and takes almost no disk space. The
                                          // cast comes before the shift because the result does
                                          // not fit a 32-bit int.
                                          ASSERT_EQ (::truncate (f.getFullPathName().toRawUTF8(), (off_t) 2 << 30), 0);
                                      }}));

TEST_F (SettingsFileTest, AdvStateChildrenAreAllowedAnywhereAndKept)
{
    // One AdvState comes before the required children and one between them. Neither may upset the
    // order check, and both must survive the load.
    writeSettings ("<GlobalSettings><AdvState a=\"1\"/><RecentPaths/><AdvState b=\"2\"/><Colours/>"
                   "<ActiveThemes/></GlobalSettings>");
    auto settings = start();

    EXPECT_FALSE (folder().getChildFile (".settings_damaged").exists());
    int advStates = 0;
    for (const auto& child : settings->getTree())
        advStates += child.hasType ("AdvState") ? 1 : 0;
    EXPECT_EQ (advStates, 2);
}

TEST_F (SettingsFileTest, EmptyValuesGetDefaultsAndOtherValuesStay)
{
    writeSettings ("<GlobalSettings view_scale=\"\" view_mode=\"abc\" default_font=\"Mono\">"
                   "<RecentPaths/><Colours/><ActiveThemes/></GlobalSettings>");
    auto settings = start();

    // Only an empty value is replaced. "abc" is no sensible view mode, but it is kept, since
    // loading does not judge the contents.
    EXPECT_EQ ((double) settings->getValue ("view_scale"), 1.0);
    EXPECT_EQ (settings->getValue ("view_mode").toString(), juce::String ("abc"));
    EXPECT_EQ (settings->getValue ("default_font").toString(), juce::String ("Mono"));
    // Settings without a default stay absent and read as void.
    EXPECT_TRUE (settings->getValue ("native_window").isVoid());
    EXPECT_TRUE (settings->getValue ("refresh_param_tree").isVoid());
}

TEST_F (SettingsFileTest, ThemeNameFollowsTheActivePair)
{
    writeSettings ("<GlobalSettings theme_name=\"Default\"><RecentPaths/><Colours/>"
                   "<ActiveThemes first=\"Light\" second=\"Dark\"/></GlobalSettings>");
    {
        auto settings = start();
        // Default is not in the stored pair of Light and Dark, so the name falls back to the first
        // of the pair.
        EXPECT_EQ (settings->getValue ("theme_name").toString(), juce::String ("Light"));
        EXPECT_EQ (cmn::themeNames, juce::StringArray ("Light", "Dark"));
    }

    writeSettings ("<GlobalSettings theme_name=\"Light\"><RecentPaths/><Colours/><ActiveThemes/></GlobalSettings>");
    {
        // Cleared so that the names found afterwards must come from the load. The file names no
        // pair, so Default and Dark are filled in, and the stored Light, being in neither place,
        // becomes Default.
        cmn::themeNames.clear();
        auto settings = start();
        EXPECT_EQ (settings->getValue ("theme_name").toString(), juce::String ("Default"));
        EXPECT_EQ (cmn::themeNames, juce::StringArray ("Default", "Dark"));
    }
}

TEST_F (SettingsFileTest, StoredThemesAreRepairedAndCustomThemesGetTheirDefaults)
{
    // Default has a zero colour, an empty one, a valid one and many missing; all but the valid one
    // must get the built-in value. Mine is no built-in theme, so there are no colours to fill in
    // for it, only the style options.
    writeSettings ("<GlobalSettings><RecentPaths/><Colours>"
                   "<Theme theme_name=\"Default\" cr01=\"00000000\" cr03=\"\" cr05=\"ff010203\"/>"
                   "<Theme theme_name=\"Mine\" cr01=\"ff123456\"/>"
                   "</Colours><ActiveThemes/></GlobalSettings>");
    auto settings = start();

    auto colours = settings->getColoursTree();
    ASSERT_EQ (colours.getNumChildren(), 4); // Default, Mine, then the missing Dark and Light

    auto def = settings->getThemeColoursTree ("Default");
    EXPECT_EQ (def["cr01"].toString(), juce::String ("ff333333"));
    EXPECT_EQ (def["cr02"].toString(), juce::String ("ff393939"));
    EXPECT_EQ (def["cr03"].toString(), juce::String ("ffe4e4e4"));
    EXPECT_EQ (def["cr05"].toString(), juce::String ("ff010203"));
    EXPECT_TRUE (def.hasProperty ("highlight_syntax"));
    EXPECT_EQ (def["highlight_syntax"].toString(), juce::String());

    auto mine = settings->getThemeColoursTree ("Mine");
    EXPECT_EQ (mine["cr01"].toString(), juce::String ("ff123456"));
    EXPECT_FALSE (mine.hasProperty ("cr02"));
    EXPECT_EQ (mine["connection_style"].toString(), juce::String ("1"));
    EXPECT_FALSE ((bool) mine["straight_connections"]);
    EXPECT_TRUE ((bool) mine["highlight_syntax"]);

    // Missing built-in themes are appended, so stored themes keep their places.
    EXPECT_EQ (colours.getChild (2)["theme_name"].toString(), juce::String ("Dark"));
    EXPECT_EQ (colours.getChild (3)["theme_name"].toString(), juce::String ("Light"));
    // Asking for an unknown theme gives an invalid tree and does not create one.
    EXPECT_FALSE (settings->getThemeColoursTree ("Nope").isValid());
}

struct CountingListener : public cmn::SettingsFile::Listener
{
    void settingChanged (const juce::Identifier& name, const juce::var& value) override
    {
        names.add (name.toString());
        values.add (value);
    }
    juce::StringArray names;
    juce::Array<juce::var> values;
};

TEST_F (SettingsFileTest, ChangesInOneTurnNotifyEachTimeAndWriteOnce)
{
    auto settings = start();
    const auto writesAfterLoad = settings->getNumWrites();

    CountingListener listener;
    settings->addListener (&listener);
    // Adding the same listener again or adding null must have no effect: the names below appear
    // once per change.
    settings->addListener (&listener);
    settings->addListener (nullptr);

    juce::StringArray emitted;
    // The name "any" subscribes to every setting, while other names select one.
    auto connection = settings->connectSettingSlot ("any", [&] (const juce::String& n) { emitted.add (n); });

    settings->setValue ("view_mode", 1);
    settings->setValue ("view_scale", 1.5);
    settings->setValue ("theme_name", "Dark");
    settings->setValue ("native_window", true);
    // A change made directly on the theme's tree, without setValue, must be noticed like the
    // others.
    settings->getThemeColoursTree ("Dark").setProperty ("cr01", "ff000001", nullptr);

    EXPECT_EQ (listener.names, juce::StringArray ("view_mode", "view_scale", "theme_name", "native_window", "cr01"));
    EXPECT_EQ (listener.values[1].toString(), juce::String ("1.5"));
    EXPECT_EQ (emitted, listener.names);
    EXPECT_EQ (settings->getNumWrites(), writesAfterLoad); // nothing written yet

    // The write waits for the message loop, so the loop has to run here. The five changes together
    // may add only one write.
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return settings->getNumWrites() != writesAfterLoad; }));
    EXPECT_EQ (settings->getNumWrites(), writesAfterLoad + 1);
    auto xml = juce::parseXML (settingsPath());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("native_window"), juce::String ("1"));

    // One removal is enough despite the two calls that added it; the count stays at five after
    // another change.
    settings->removeListener (&listener);
    settings->setValue ("view_mode", 0);
    EXPECT_EQ (listener.names.size(), 5);
}

TEST_F (SettingsFileTest, AChangeJustBeforeTheLastHolderLetsGoIsStillWritten)
{
    auto settings = start();
    settings->setValue ("view_mode", 1);
    // The message loop never runs here, so the write can only come from the object's own end.
    settings.reset();

    auto xml = juce::parseXML (settingsPath());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("view_mode"), juce::String ("1"));
}

TEST_F (SettingsFileTest, SlotConnectionsAreCutByEitherSide)
{
    int calls = 0;
    // Declared outside the block so that it outlives the settings object and can be asked about
    // its state afterwards.
    cmn::SettingsFile::SettingSignal::Connection survivor;
    {
        auto settings = start();
        {
            cmn::SettingsFile::SettingSignal::ScopedConnection mine =
                settings->connectSettingSlot ("view_mode", [&] (const juce::String&) { ++calls; });
            settings->setValue ("view_mode", 1);
        }
        settings->setValue ("view_mode", 2); // the subscriber cut its connection
        EXPECT_EQ (calls, 1);

        survivor = settings->connectSettingSlot ("view_mode", [&] (const juce::String&) { ++calls; });
        EXPECT_TRUE (survivor.isConnected());
    }
    EXPECT_FALSE (survivor.isConnected()); // the settings object cut it
}

TEST_F (SettingsFileTest, GlobalScaleIsAppliedOnlyWhenSaneAndLimited)
{
    struct Case
    {
        const char* stored;
        float expected;
    };
    // Scales are limited to the range 0.25 to 4, so 100 becomes 4 and 0.01 becomes 0.25. Zero,
    // negative values and text that is no number are not applied, which leaves the 1 set before
    // each load.
    const Case cases[] = {{"2", 2.0f}, {"100", 4.0f}, {"0.01", 0.25f}, {"-1", 1.0f},
                          {"0", 1.0f}, {"abc", 1.0f}, {"nan", 1.0f}};

    for (const auto& c : cases)
    {
        // The scale belongs to the whole process and outlives each start, so the previous case's
        // value must be cleared first.
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        writeSettings (juce::String ("<GlobalSettings global_scale=\"") + c.stored +
                       "\"><RecentPaths/><Colours/><ActiveThemes/></GlobalSettings>");
        start();
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), c.expected) << c.stored;
    }
    // Restored for the tests that run later in the same process.
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
}

TEST_F (SettingsFileTest, GetInstanceSharesOneLoadedObjectWhileHeld)
{
    // Unlike start(), getInstance hands out an object that is already loaded, so no load call
    // follows. Both holders must get the same object, or each would write its own version of the
    // file.
    auto a = cmn::SettingsFile::getInstance();
    auto b = cmn::SettingsFile::getInstance();
    EXPECT_EQ (a, b);
    EXPECT_TRUE (a->isLoaded());
    EXPECT_TRUE (a->getFile().existsAsFile());
}
} // namespace
