#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
/** A version text read leniently: parts split at "," and ".", trimmed, empty ones dropped, the first three read
    as numbers (0 where missing). */
class PluginVersion
{
public:
    explicit PluginVersion (const juce::String& text);
    virtual ~PluginVersion();

    juce::String versionText;
    int majorVersion = 0, minorVersion = 0, patchVersion = 0;
};

/** Asks the vendor's update host, on a thread of its own, whether a newer version of the product exists.

    One query per check: a GET of the query address (https, or http on the loopback interface for tests; any
    other address is never contacted) without following redirects. A reply counts only with status 200 and a
    JSON object as its body, read in chunks up to 1 MB; anything else, an unreachable host included, ends the
    check as "could not check", never as "up to date". The entry for this platform ("Linux") names a newer
    version only when its "version" has exactly three parts and is greater than the product's own, and its
    "url" is a clean https address (see isSafeBrowserUrl).

    The worker thread writes the results and arms a one-second timer; the evaluation and the listeners run on
    the message thread, and every listener hears once per check and is then forgotten. A check starts only
    while no other one is querying or waiting for its timer. Destroying the checker stops the thread (a query
    cut short this way is not evaluated).
*/
class PluginLatestVersionChecker : public juce::Thread, private juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void latestVersionCheckFinished (PluginLatestVersionChecker& checker) = 0;
    };

    struct Version
    {
        int major = 0, minor = 0, patch = 0;

        bool isNewerThan (const Version& other) const noexcept;
        juce::String toString() const;
    };

    enum class Outcome
    {
        notChecked,
        couldNotCheck,
        upToDate,
        newerVersion
    };

    explicit PluginLatestVersionChecker (const juce::String& queryUrl);
    ~PluginLatestVersionChecker() override;

    /** "https://" + host + "/" + the title with every blank as "_" + ".json". */
    static juce::String makeQueryUrl (const juce::String& host, const juce::String& productTitle);

    /** A checker for the product's update host (the product adapter's setting). */
    static std::unique_ptr<PluginLatestVersionChecker> createForProduct();

    /** Adds the listener (once) and starts a check, unless one is querying or waiting; returns whether it
        started one. Message thread. */
    bool startCheck (Listener& listener);

    /** True from the start of a check until its listeners were told. */
    bool isChecking() const { return isThreadRunning() || isTimerRunning(); }

    void removeListener (Listener& listener) { listeners.remove (&listener); }

    /** Exactly three parts split at "." (empty ones count), each read like C's atoi; false leaves the output. */
    static bool parseVersionText (const juce::String& text, Version& out);
    static Version getCurrentVersion();
    /** The reply's key for this system: "Linux" here. */
    static juce::String getPlatformKey();

    // The last check's results: read them on the message thread once the listeners were told.
    Outcome getOutcome() const noexcept { return outcome; }
    bool isFinished() const noexcept { return finished; }
    bool isNewVersionAvailable() const noexcept { return newVersionAvailable; }
    int getStatusCode() const noexcept { return statusCode; }
    const juce::var& getReply() const noexcept { return reply; }
    const juce::String& getDownloadUrl() const noexcept { return downloadUrl; }
    const juce::String& getReleaseNotes() const noexcept { return releaseNotes; }
    juce::int64 getDownloadSize() const noexcept { return downloadSize; }
    Version getLatestVersion() const noexcept { return latestVersion; }
    const juce::String& getQueryUrl() const noexcept { return queryUrl; }

    /** How long the query may take to connect (and may stall); a setting for tests. */
    int connectionTimeoutMs = 10000;
    /** How long the worker waits before the evaluation. */
    int evaluationDelayMs = 1000;

    static constexpr int maxReplyBytes = 1 << 20;
    static constexpr int readChunkBytes = 16384;

private:
    void run() override;
    void timerCallback() override;
    void evaluate();

    juce::String queryUrl;
    int statusCode = -1;
    juce::var reply;
    bool finished = false;
    bool newVersionAvailable = false;
    bool replyTooLarge = false;
    Outcome outcome = Outcome::notChecked;
    juce::String downloadUrl;
    juce::String releaseNotes;
    juce::int64 downloadSize = 0;
    Version latestVersion;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (PluginLatestVersionChecker)
};

/** Whether a stream to the address opens within the time-out: nothing is read. Only addresses the update check
    may contact (isAllowedUpdateAddress) are tried; redirects are not followed. */
bool canConnectToUrl (const juce::URL& url, int connectionTimeoutMs);

/** The content of the new-version window. It copies the address, notes and title when it is made, so it never
    needs the checker (or the editor that owns it) again. */
class PluginLatestVersionUserDialog : public juce::Component, public juce::Button::Listener
{
public:
    explicit PluginLatestVersionUserDialog (const PluginLatestVersionChecker& checker);
    ~PluginLatestVersionUserDialog() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** OK closes the window and opens the download address in the browser; Cancel only closes it. A click with
        no surrounding dialog window is ignored. */
    void buttonClicked (juce::Button* button) override;

    /** The window the content is shown in: native title bar, centred on the screen, Escape closes it. */
    static juce::DialogWindow* launch (const PluginLatestVersionChecker& checker);

    const juce::String& getDownloadUrl() const noexcept { return downloadUrl; }
    bool hasIcon() const noexcept { return icon != nullptr; }

    juce::Label contentLabel{"Content Label"};
    juce::TextButton okButton{"OK Button"};
    juce::TextButton cancelButton{"Cancel Button"};
    juce::Label changeLogLabel{"Change Log Label"};
    juce::TextEditor changeLog{"Change Log"};

private:
    juce::String downloadUrl;
    std::unique_ptr<juce::Drawable> icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLatestVersionUserDialog)
};

/** The texts of the update check, with the product title in place. */
juce::String getNoInternetText();
juce::String getUpToDateText (const juce::String& productTitle);
juce::String getCouldNotCheckText (const juce::String& productTitle);
juce::String getNewVersionText (const juce::String& productTitle);
juce::String getNewVersionWindowTitle (const juce::String& productTitle);

enum class UpdateCheckStart
{
    started,
    alreadyChecking,
    noInternet
};

/** The main menu's "Check for latest update...": tries the probe addresses in order (up to 2000 ms each) and,
    when one opens, starts the check unless one is already running; when none opens it shows the no-internet
    notice over the parent (normally the editor) and starts nothing. Message thread. */
UpdateCheckStart checkForLatestUpdate (PluginLatestVersionChecker& checker,
                                       PluginLatestVersionChecker::Listener& listener, juce::Component& parent,
                                       const juce::StringArray& probeUrls, int probeTimeoutMs = 2000);

/** The message a finished check shows: up to date, or could not check; empty when it offers a newer version. */
juce::String getLatestVersionCheckMessage (const PluginLatestVersionChecker& checker);

/** What the editor shows when a check ended: the new-version window, the up-to-date box, or the "could not
    check" box over the parent. Message thread. */
void showLatestVersionCheckResult (const PluginLatestVersionChecker& checker, juce::Component& parent);
} // namespace cmn
