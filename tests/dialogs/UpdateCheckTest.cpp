/*
 * Runs the update check against servers on the local machine, from the query address and the
 * parsing of the reply to the message or window shown and the browser launch. A checker is started
 * with a listener, asks the server, evaluates the answer and then tells the listener; only after
 * that are its outcome and fields read. The outcome decides what the user sees: a message over the
 * parent component, or a modal window that offers the download. A shell script takes the browser's
 * place in most launch tests and records its arguments, so tests can tell whether it ran and with
 * what. The launcher is set for the whole process, so the fixture puts it back at the end.
 */
#include "dialogs/UpdateCheck.h"
#include "core/AppAdapter.h"
#include "dialogs/DialogsTestSupport.h"
#include "dialogs/LoopbackServers.h"
#include "dialogs/UrlLauncher.h"
#include "look/SecondPress.h"
#include "support/DisplayInput.h"
#include "support/PeerMouse.h"
#include "support/StandInOpener.h"
#include "widgets/FullClientDialog.h"
#include "widgets/WidgetTestSupport.h"

#include <csignal>

using Checker = cmn::PluginLatestVersionChecker;
using Outcome = cmn::PluginLatestVersionChecker::Outcome;

namespace
{
// Counts finished checks, so tests can wait for the next one and notice a second call for the same
// check.
struct CountingListener : Checker::Listener
{
    void latestVersionCheckFinished (Checker&) override { ++calls; }
    int calls = 0;
};

// Builds a reply with two platforms. The Windows entry has a higher version than any passed in
// here, so reading the wrong entry would show up as a newer version. The texts go in unescaped:
// size may be 1234 or a quoted "1234", but an address with quotes or backslashes would break the
// JSON.
juce::String replyWith (const juce::String& version, const juce::String& url = "https://example.invalid/download",
                        const juce::String& size = "1234")
{
    return "{\"Linux\": {\"version\": \"" + version + "\", \"notes\": \"Better fuzz.\", \"url\": \"" + url +
           "\", \"size\": " + size +
           "}, \"Windows\": {\"version\": \"9.9.9\", \"url\": \"https://example.invalid/w\"}}";
}

/** A loopback server, a listener, a parent for the overlays and a launcher that would run whatever address reached
    it through a shell (so any address that got there unchecked would leave the sentinel file behind). */
struct UpdateCheckTest : fmtest::LookFixture
{
    fmtest::LoopbackHttpServer server;
    CountingListener listener;
    juce::Component parent;
    // This only picks a name that is not taken yet; the constructor creates the folder.
    juce::File work = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("fm-update-check", "", false);
    juce::File sentinel = work.getChildFile ("sentinel");
    juce::File record = work.getChildFile ("launched.txt");
    juce::File launcher = work.getChildFile ("launcher.sh");

    UpdateCheckTest()
    {
        std::signal (SIGPIPE, SIG_IGN); // the test servers write to clients that may have gone
        parent.setSize (800, 600);
        work.createDirectory();
        // The record appears whole (written aside, then renamed) and only after the shell has had its go at the
        // address, so a test that sees it can read it and trust that nothing more will happen.
        const auto rec = "'" + record.getFullPathName() + "'";
        // The script evaluates the address in a subshell inside the work folder, so a relative
        // file name would land there too. It then writes the argument count and the arguments, one
        // per line, after whatever an earlier launch recorded. One launch with address U gives "1"
        // and U; a second would add two more lines, so repeated launches show.
        launcher.replaceWithText ("#!/bin/sh\n(cd '" + work.getFullPathName() +
                                      "' && eval \"echo $1\") >/dev/null 2>&1\n" + "{ [ -f " + rec + " ] && cat " +
                                      rec + "; printf '%s\\n' \"$#\" \"$@\"; } > " + rec + ".part && mv " + rec +
                                      ".part " + rec + "\n",
                                  false, false, "\n");
        // The file is started as a program of its own, which needs the execute bit.
        launcher.setExecutePermission (true);
        cmn::setBrowserLauncher (launcher.getFullPathName());
    }

    ~UpdateCheckTest() override
    {
        // Overlays are closed while their parent still exists. The launcher is reset before the
        // folder goes, so that the process is not left with a path to a deleted script.
        closeOverlays();
        cmn::setBrowserLauncher ({});
        work.deleteRecursively();
    }

    std::unique_ptr<Checker> makeChecker (const juce::String& url)
    {
        auto checker = std::make_unique<Checker> (url);
        // Short times keep the tests quick: a server that stays silent costs about a second before
        // the check gives up.
        checker->connectionTimeoutMs = 1000;
        checker->evaluationDelayMs = 10;
        return checker;
    }

    // One whole check: started, queried, evaluated, the listener told.
    void runCheck (Checker& checker)
    {
        // The count before the start lets one listener serve many checks. A failed ASSERT leaves
        // only this helper, so the calling test goes on and reads whatever outcome the checker
        // has.
        const auto before = listener.calls;
        ASSERT_TRUE (checker.startCheck (listener));
        ASSERT_TRUE (fmtest::pumpUntil ([&] { return listener.calls > before; }, 20000));
    }

    // Uses a fresh checker per call but the same server, so the server's request count adds up
    // over a test.
    Outcome check (const juce::String& reply, int status = 200)
    {
        server.setReply (status, reply);
        auto checker = makeChecker (server.url ("/Kestrum-FuzzMarlin.json"));
        runCheck (*checker);
        return checker->getOutcome();
    }

    juce::Array<cmn::FullClientDialog*> overlays()
    {
        return fmtest::findChildrenOfType<cmn::FullClientDialog> (parent);
    }

    void closeOverlays()
    {
        // The close command is posted, not carried out at once, so the list stays valid during the
        // loop. The wait below lets the messages run until the parent has no overlay left.
        for (auto* dialog : overlays())
            dialog->postCommandMessage (cmn::FullClientDialog::closeCommandId);
        fmtest::pumpUntil ([&] { return overlays().isEmpty(); }, 10000);
    }
};
} // namespace

TEST_F (UpdateCheckTest, TheVersionTable)
{
    struct Case
    {
        const char* version;
        Outcome expected;
    };
    for (const auto& c :
         {Case{"1.0.0", Outcome::upToDate}, Case{"0.9.9", Outcome::upToDate}, Case{"1.0.1", Outcome::newerVersion},
          Case{"1.1.0", Outcome::newerVersion}, Case{"2.0.0", Outcome::newerVersion}, Case{"1.2", Outcome::upToDate},
          Case{"1.2.3.4", Outcome::upToDate}, Case{"1..5", Outcome::newerVersion}})
        EXPECT_EQ (check (replyWith (c.version)), c.expected) << c.version;
}

TEST_F (UpdateCheckTest, ReadsTheLinuxEntryWithItsSizeAsNumberOrText)
{
    for (const auto& size : {"1234", "\"1234\""})
    {
        server.setReply (200, replyWith ("1.0.1", "https://example.invalid/download", size));
        auto checker = makeChecker (server.url ("/Kestrum-FuzzMarlin.json"));
        runCheck (*checker);

        EXPECT_TRUE (checker->isNewVersionAvailable());
        EXPECT_EQ (checker->getDownloadSize(), 1234) << size;
        EXPECT_EQ (checker->getDownloadUrl(), "https://example.invalid/download");
        EXPECT_EQ (checker->getReleaseNotes(), "Better fuzz.");
        EXPECT_EQ (checker->getLatestVersion().toString(), "1.0.1");
        // There is no message for a newer version, because that outcome is shown as a question in
        // a window.
        EXPECT_TRUE (cmn::getLatestVersionCheckMessage (*checker).isEmpty());
    }

    // Readable JSON that offers nothing usable for Linux means up to date, not a failed check.
    // That holds for a missing address, an empty one and a missing Linux entry, even with version
    // 2.0.0.
    EXPECT_EQ (check ("{\"Linux\": {\"version\": \"2.0.0\"}}"), Outcome::upToDate);
    EXPECT_EQ (check ("{\"Linux\": {\"version\": \"2.0.0\", \"url\": \"\"}}"), Outcome::upToDate);
    EXPECT_EQ (check ("{\"OSX\": {\"version\": \"2.0.0\", \"url\": \"https://example.invalid/m\"}}"),
               Outcome::upToDate);
}

TEST_F (UpdateCheckTest, AnythingButACompleteAnswerCouldNotCheck)
{
    // The body is a good answer that offers 2.0.0, so only the 404 status can make this check
    // fail.
    EXPECT_EQ (check (replyWith ("2.0.0"), 404), Outcome::couldNotCheck);
    EXPECT_EQ (check ("this is not json"), Outcome::couldNotCheck);
    // Valid JSON, but an array and not an object, so there is no place to look up a platform.
    EXPECT_EQ (check ("[1, 2, 3]"), Outcome::couldNotCheck);

    // A redirect is not followed, even to a good answer.
    server.setReply (302, {}, "Location: " + server.url ("/elsewhere.json") + "\r\n");
    auto redirected = makeChecker (server.url ("/Kestrum-FuzzMarlin.json"));
    runCheck (*redirected);
    EXPECT_EQ (redirected->getStatusCode(), 302);
    EXPECT_EQ (redirected->getOutcome(), Outcome::couldNotCheck);
    // Three checks above and this one make four requests. Following the redirect would have made a
    // fifth.
    EXPECT_EQ (server.getNumRequests(), 4);

    // The connection succeeds in these cases but no complete answer of acceptable size comes back.
    // The listener must still be told, or runCheck would wait until its time is up.
    for (auto mode : {fmtest::LoopbackHttpServer::Mode::earlyClose, fmtest::LoopbackHttpServer::Mode::silence,
                      fmtest::LoopbackHttpServer::Mode::oversized})
    {
        server.setMode (mode);
        auto checker = makeChecker (server.url ("/Kestrum-FuzzMarlin.json"));
        runCheck (*checker);
        EXPECT_EQ (checker->getOutcome(), Outcome::couldNotCheck) << (int) mode;
    }

    // Nobody listening, and addresses that are never contacted.
    for (const auto& address : {juce::String ("http://127.0.0.1:1/Kestrum-FuzzMarlin.json"),
                                juce::String ("http://example.invalid/Kestrum-FuzzMarlin.json"),
                                juce::String ("file:///etc/hostname"), juce::String ("ftp://127.0.0.1/x.json")})
    {
        auto checker = makeChecker (address);
        runCheck (*checker);
        EXPECT_EQ (checker->getOutcome(), Outcome::couldNotCheck) << address;
        EXPECT_EQ (cmn::getLatestVersionCheckMessage (*checker),
                   "Kestrum-FuzzMarlin could not check for updates: the update server could not be reached or gave "
                   "no usable answer. Please try again later.");
    }
}

TEST_F (UpdateCheckTest, AServerWithAnUntrustedCertificateIsRefused)
{
    // The reply offers 2.0.0, so accepting the certificate would turn the outcome into a newer
    // version.
    fmtest::LoopbackHttpsServer secure (replyWith ("2.0.0"));

    // The server itself answers a client that does not verify it.
    EXPECT_EQ (secure.fetchWithoutVerification ("/Kestrum-FuzzMarlin.json"), "HTTP/1.1 200 OK");

    auto checker = makeChecker (secure.url ("/Kestrum-FuzzMarlin.json"));
    runCheck (*checker);
    EXPECT_EQ (checker->getOutcome(), Outcome::couldNotCheck);
    EXPECT_FALSE (checker->isNewVersionAvailable());
    // One connection comes from the unverifying client and at least one from the checker. This
    // shows that the checker did reach the server and gave up during the handshake, rather than
    // never trying.
    EXPECT_GE (secure.getNumConnections(), 2);
    EXPECT_EQ (secure.getNumHandshakes(), 1); // only the unverifying client's
}

TEST_F (UpdateCheckTest, AsksForTheTitleWithBlanksAsUnderscores)
{
    EXPECT_EQ (Checker::makeQueryUrl ("updates.example.invalid", "A B"), "https://updates.example.invalid/A_B.json");

    // The query address is built with https, but this loopback server speaks plain HTTP, so the
    // scheme is swapped below. The host text may carry a port.
    const auto query = Checker::makeQueryUrl ("127.0.0.1:" + juce::String (server.getPort()), "Kestrum FuzzMarlin");
    server.setReply (200, replyWith ("1.0.0"));
    auto checker = makeChecker (query.replace ("https://", "http://"));
    runCheck (*checker);
    EXPECT_EQ (server.getRequestedPaths(), juce::StringArray ("/Kestrum_FuzzMarlin.json"));
}

TEST_F (UpdateCheckTest, OneCheckAtATimeAndEachListenerToldOncePerCheck)
{
    fmtest::LoopbackHttpServer probe;
    probe.setReply (200, "{}");
    // The first address does not answer and the second does: one reachable site is enough for the
    // check to start.
    const juce::StringArray probes{"http://127.0.0.1:1/", probe.url ("/")};

    // Silence keeps the first check open until its timeout, so the second call surely finds it
    // still running.
    server.setMode (fmtest::LoopbackHttpServer::Mode::silence);
    auto checker = makeChecker (server.url ("/Kestrum-FuzzMarlin.json"));

    EXPECT_EQ (cmn::checkForLatestUpdate (*checker, listener, parent, probes), cmn::UpdateCheckStart::started);
    EXPECT_TRUE (checker->isChecking());
    EXPECT_EQ (cmn::checkForLatestUpdate (*checker, listener, parent, probes), cmn::UpdateCheckStart::alreadyChecking);
    // Both calls tested the connection, even though the second then started nothing.
    EXPECT_EQ (probe.getNumRequests(), 2); // the probe ran again

    ASSERT_TRUE (fmtest::pumpUntil ([&] { return listener.calls > 0; }, 20000));
    // Keeps the messages running a little longer, so a second call to the listener would have time
    // to arrive. Asking twice with the same listener must not get it told twice.
    fmtest::pumpMessages (100);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_FALSE (checker->isChecking());

    // The same checker is started again after a failed check: neither its old outcome nor its
    // earlier listener entry may carry over.
    server.setReply (200, replyWith ("1.0.0"));
    EXPECT_EQ (cmn::checkForLatestUpdate (*checker, listener, parent, probes), cmn::UpdateCheckStart::started);
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return listener.calls > 1; }, 20000));
    fmtest::pumpMessages (100);
    EXPECT_EQ (listener.calls, 2);
    EXPECT_EQ (checker->getOutcome(), Outcome::upToDate);
    EXPECT_TRUE (overlays().isEmpty());
}

TEST_F (UpdateCheckTest, WithoutAnyReachableSiteTellsSoAndAsksNobody)
{
    auto checker = makeChecker (server.url ("/Kestrum-FuzzMarlin.json"));
    // Two closed local ports and two addresses that may not be contacted at all. None counts as a
    // reachable site.
    const juce::StringArray closed{"https://127.0.0.1:1/", "http://127.0.0.1:2/", "http://example.invalid/",
                                   "file:///etc/hostname"};

    EXPECT_EQ (cmn::checkForLatestUpdate (*checker, listener, parent, closed), cmn::UpdateCheckStart::noInternet);
    EXPECT_FALSE (checker->isChecking());
    EXPECT_EQ (overlays().size(), 1);
    // The update server is up and would answer, so zero requests means the check stopped at the
    // connection test.
    EXPECT_EQ (server.getNumRequests(), 0);
    EXPECT_TRUE (cmn::getNoInternetText().startsWith ("No internet sites seem to be accessible from your computer."));
}

TEST_F (UpdateCheckTest, TheResultIsShownOverTheParentOrInAWindow)
{
    server.setReply (200, replyWith ("1.0.0"));
    auto upToDate = makeChecker (server.url ("/Kestrum-FuzzMarlin.json"));
    runCheck (*upToDate);
    EXPECT_EQ (cmn::getLatestVersionCheckMessage (*upToDate),
               "The current version of \"Kestrum-FuzzMarlin\" is up to date.");
    cmn::showLatestVersionCheckResult (*upToDate, parent);
    EXPECT_EQ (overlays().size(), 1);
    // Clears the first overlay, so the check for none further down speaks only about the newer
    // version.
    closeOverlays();

    server.setReply (200, replyWith ("2.0.0", "https://example.invalid/get?v=2&os=linux;x=(1)"));
    auto newer = makeChecker (server.url ("/Kestrum-FuzzMarlin.json"));
    runCheck (*newer);
    cmn::showLatestVersionCheckResult (*newer, parent);
    EXPECT_TRUE (overlays().isEmpty());

    // The window is not a child of the parent, so it is found as the component that is modal at
    // the moment.
    auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "A new version of 'Kestrum-FuzzMarlin' is available");
    auto* content = dynamic_cast<cmn::PluginLatestVersionUserDialog*> (window->getContentComponent());
    ASSERT_NE (content, nullptr);
    EXPECT_TRUE (content->hasIcon());
    EXPECT_EQ (content->contentLabel.getText(),
               "A new version of 'Kestrum-FuzzMarlin' is available - would you like to download it?");
    EXPECT_EQ (content->changeLog.getText(), "Better fuzz.");

    // The window kept its own copy: the checker may go before the user answers.
    newer.reset();
    // Calls the button handler directly, so this part does not depend on mouse input.
    content->buttonClicked (&content->okButton);
    EXPECT_TRUE (fmtest::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return record.existsAsFile(); }));
    // The leading "1" is the argument count. The characters &, ; and the brackets mean something
    // to a shell, yet the address arrives whole as one argument.
    EXPECT_EQ (juce::StringArray::fromLines (record.loadFileAsString().trimEnd()),
               juce::StringArray ({"1", "https://example.invalid/get?v=2&os=linux;x=(1)"}));
}

// A double click on OK in the new version's window opens the download once: the window goes at the first click, a
// click that still reaches it answers nothing again, and the second press lands on nothing in the window beneath.
TEST_F (UpdateCheckTest, ADoubleClickOnOkOpensTheDownloadOnce)
{
    cmn::followMousePresses();
    // The second press comes 150 ms after the first. With 3000 ms allowed, it counts as part of
    // the double click even on a slow machine.
    const fmtest::ScopedDoubleClickTime generous (3000);
    // A window large enough to lie under the OK button. It counts the presses that get through to
    // it.
    struct Beneath : fmtest::DesktopWindow
    {
        Beneath()
            : fmtest::DesktopWindow (1600, 900)
        {
        }
        void mouseDown (const juce::MouseEvent&) override { ++presses; }
        int presses = 0;
    } beneath;

    fmtest::StandInOpener opener;
    server.setReply (200, replyWith ("2.0.0"));
    auto newer = makeChecker (server.url ("/Kestrum-FuzzMarlin.json"));
    runCheck (*newer);
    cmn::showLatestVersionCheckResult (*newer, parent);
    auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    auto* content = dynamic_cast<cmn::PluginLatestVersionUserDialog*> (window->getContentComponent());
    ASSERT_NE (content, nullptr);

    // The position is taken in screen coordinates before the click, because the window and its
    // button go away afterwards.
    const auto spot = content->okButton.getScreenBounds().getCentre();
    ASSERT_TRUE (beneath.getScreenBounds().contains (spot));
    const auto now = juce::Time::currentTimeMillis();
    ASSERT_TRUE (fmtest::clickThroughPeer (content->okButton, content->okButton.getLocalBounds().getCentre(), now));
    // Stands for a click that still reaches the closing window; it must not open the address
    // again.
    content->buttonClicked (&content->okButton);
    // Presses the same screen point, converted to the coordinates of the window beneath, as the
    // second half of the double click.
    ASSERT_TRUE (fmtest::clickThroughPeer (beneath, beneath.getLocalPoint (nullptr, spot), now + 150));
    EXPECT_EQ (beneath.presses, 0) << "the second press reached the window beneath";

    EXPECT_TRUE (fmtest::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    // Waits until the opener has been called and has ended, so the text compared next is complete.
    // A second opening would make it differ from this single line.
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return opener.opened().isNotEmpty() && opener.allEnded(); }));
    EXPECT_EQ (opener.opened(), "https://example.invalid/download\n");
}

// The new version's question is a window of its own: Escape, pressed on the display's keyboard, answers it as
// Cancel does: the window goes and no browser opens.
TEST_F (UpdateCheckTest, EscapeClosesTheNewVersionWindowAndOpensNothing)
{
    server.setReply (200, replyWith ("2.0.0"));
    auto newer = makeChecker (server.url ("/Kestrum-FuzzMarlin.json"));
    runCheck (*newer);
    cmn::showLatestVersionCheckResult (*newer, parent);

    auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    // A key from the keyboard goes to the focused window, so the test waits until the window has a
    // native peer and that peer has the focus.
    ASSERT_TRUE (
        fmtest::pumpUntil ([window] { return window->getPeer() != nullptr && window->getPeer()->isFocused(); }));

    ASSERT_TRUE (fmtest::pressKeyOnKeyboard ("Escape"));
    EXPECT_TRUE (fmtest::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    fmtest::drainMessages();
    EXPECT_FALSE (record.exists());
}

TEST_F (UpdateCheckTest, AHostileDownloadAddressNeverRunsAnything)
{
    // Would create the sentinel file if a shell ever ran this text.
    const auto touch = "touch " + sentinel.getFullPathName();
    // The first five hide a command behind quotes, $( ) or backticks. The ${IFS} forms contain no
    // blank, so they cannot be refused for one, and their relative name would land in the work
    // folder where the launcher evaluates. The rest break address rules: another scheme, plain
    // http, a backslash, a user name and a missing host.
    const juce::StringArray hostile{"https://example.invalid/\"; " + touch + "; \"",
                                    "https://example.invalid/$(" + touch + ")",
                                    "https://example.invalid/`" + touch + "`",
                                    "https://example.invalid/$(touch${IFS}sentinel)",
                                    "https://example.invalid/'$(touch${IFS}sentinel)'",
                                    "file:///bin/sh",
                                    "http://example.invalid/plain",
                                    "https://example.invalid/a\\b",
                                    "https://user@example.invalid/",
                                    "https:///no-host"};

    for (const auto& address : hostile)
    {
        EXPECT_FALSE (cmn::isSafeBrowserUrl (address)) << address;
        EXPECT_FALSE (cmn::openUrlInBrowser (address)) << address;

        // The address is turned into a JSON string here, so its quotes and backslashes reach the
        // checker intact instead of spoiling the reply.
        server.setReply (200, "{\"Linux\": {\"version\": \"2.0.0\", \"url\": " + juce::JSON::toString (address) + "}}");
        auto checker = makeChecker (server.url ("/Kestrum-FuzzMarlin.json"));
        runCheck (*checker);
        // A refused address is treated like a missing one: version 2.0.0 is not offered and the
        // stored address stays empty.
        EXPECT_EQ (checker->getOutcome(), Outcome::upToDate) << address;
        EXPECT_TRUE (checker->getDownloadUrl().isEmpty());
        cmn::showLatestVersionCheckResult (*checker, parent);
        closeOverlays();
    }

    // A launch would run in another process, so it gets some time before the files are expected to
    // be absent.
    fmtest::pumpMessages (200);
    EXPECT_FALSE (sentinel.exists());
    EXPECT_FALSE (record.exists());

    // The launcher itself runs: a clean address reaches it as one argument and runs nothing else.
    EXPECT_TRUE (cmn::openUrlInBrowser ("https://example.invalid/a;b&c=(d)"));
    ASSERT_TRUE (fmtest::pumpUntil ([&] { return record.existsAsFile(); }));
    EXPECT_EQ (juce::StringArray::fromLines (record.loadFileAsString().trimEnd()),
               juce::StringArray ({"1", "https://example.invalid/a;b&c=(d)"}));
    EXPECT_FALSE (sentinel.exists());
}

TEST_F (UpdateCheckTest, AddressRules)
{
    // https is allowed for a named host or with a port; plain http passes here only for loopback
    // hosts, by number, by name or as IPv6.
    for (const auto& allowed : {"https://updates.example.invalid/x.json", "https://127.0.0.1:8443/x.json",
                                "http://127.0.0.1:8080/x.json", "http://localhost/x", "http://[::1]:80/x"})
        EXPECT_TRUE (cmn::isAllowedUpdateAddress (allowed)) << allowed;

    for (const auto& refused :
         {"http://updates.example.invalid/x.json", "http://10.0.0.1/x", "http://127.evil.com/x", "http://128.0.0.1/x",
          "ftp://127.0.0.1/x", "file:///etc/passwd", "https://", "https://ex ample.invalid/", "//example.invalid/x"})
        EXPECT_FALSE (cmn::isAllowedUpdateAddress (refused)) << refused;
}

TEST_F (UpdateCheckTest, TheProductsBuildSettingsReachNobody)
{
    auto adapter = cmn::IAppAdapter::getInstance();
    // The top-level name .invalid is reserved and never resolves, so a check with these settings
    // cannot reach a real server.
    EXPECT_TRUE (adapter->getUpdateHost().endsWith (".invalid")) << adapter->getUpdateHost();
    const auto probes = adapter->getConnectivityProbeUrls();
    EXPECT_EQ (probes.size(), 4);
    for (const auto& probe : probes)
    {
        EXPECT_TRUE (cmn::isAllowedUpdateAddress (probe)) << probe;
        // Being allowed is not enough, as any https address could be; the probes must also stay on
        // this machine.
        EXPECT_TRUE (cmn::isLoopbackUrl (probe)) << probe;
    }

    auto checker = Checker::createForProduct();
    EXPECT_EQ (checker->getQueryUrl(), "https://" + adapter->getUpdateHost() + "/Kestrum-FuzzMarlin.json");
}

TEST_F (UpdateCheckTest, VersionTexts)
{
    // Starts from 7.7.7, so a part that parsing forgot to set would show as a 7.
    Checker::Version v{7, 7, 7};
    EXPECT_TRUE (Checker::parseVersionText ("1..5", v));
    EXPECT_EQ (v.toString(), "1.0.5");
    // Two parts are refused, and the version passed in keeps its earlier value.
    EXPECT_FALSE (Checker::parseVersionText ("1.2", v));
    EXPECT_EQ (v.toString(), "1.0.5");
    // A part is read as its leading number: " 3x" gives 3, "-1" stays negative and the empty last
    // part gives 0.
    EXPECT_TRUE (Checker::parseVersionText (" 3x.-1.", v));
    EXPECT_EQ (v.toString(), "3.-1.0");

    const cmn::PluginVersion product ("1.0.0");
    EXPECT_EQ (product.majorVersion, 1);
    // This type is more lenient than parseVersionText: it takes commas as separators and fills a
    // missing third part with 0.
    const cmn::PluginVersion commas ("2, 3");
    EXPECT_EQ (commas.majorVersion, 2);
    EXPECT_EQ (commas.minorVersion, 3);
    EXPECT_EQ (commas.patchVersion, 0);
    EXPECT_EQ (Checker::getCurrentVersion().toString(), "1.0.0");
    EXPECT_EQ (Checker::getPlatformKey(), "Linux");
}

TEST_F (UpdateCheckTest, TheNewVersionContentIsLaidOutAndIgnoresClicksOutsideAWindow)
{
    server.setReply (200, replyWith ("2.0.0"));
    auto checker = makeChecker (server.url ("/Kestrum-FuzzMarlin.json"));
    runCheck (*checker);

    // The content is built on its own, without the dialog window that usually holds it.
    cmn::PluginLatestVersionUserDialog content (*checker);
    EXPECT_EQ (content.getWidth(), 518);
    EXPECT_EQ (content.getHeight(), 269);
    // OK ends at 340 + 70 = 410, 14 pixels before Cancel. Cancel ends at 494, which leaves 24 to
    // the right edge at 518, the same as the margin left of the change log.
    EXPECT_EQ (content.okButton.getBounds(), juce::Rectangle<int> (340, 232, 70, 28));
    EXPECT_EQ (content.cancelButton.getBounds(), juce::Rectangle<int> (424, 232, 70, 28));
    EXPECT_EQ (content.changeLog.getBounds(), juce::Rectangle<int> (24, 112, 476, 102));
    EXPECT_TRUE (content.changeLog.isReadOnly());

    // With no window to close, OK must do nothing, although the checker holds a valid address. The
    // wait gives a wrongly started launcher time to leave its record.
    content.buttonClicked (&content.okButton);
    fmtest::pumpMessages (200);
    EXPECT_FALSE (record.exists());
}
