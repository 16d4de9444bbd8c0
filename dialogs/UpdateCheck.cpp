/*
 * Finds out over the network whether a newer release of the product exists and shows the user the
 * answer. A check passes through two threads: the worker fetches and parses the reply, then arms a
 * timer whose callback judges the reply and tells the listeners on the message thread. The two
 * sides share plain members without a lock, so they rely on that order: the worker writes first
 * and starts the timer last. The caller probes for a connection before the check starts, and the
 * result functions read the outcome once the listeners have been told.
 */
#include "dialogs/UpdateCheck.h"

#include "core/AppAdapter.h"
#include "core/EmbeddedResources.h"
#include "dialogs/UrlLauncher.h"
#include "look/IconGlyphs.h"
#include "look/SecondPress.h"
#include "theme/ThemeColours.h"
#include "widgets/FullClientDialog.h"

#include <cstdlib>

namespace cmn
{
namespace
{
// The parts of a text split at every '.', empty ones included ("1..5" has three).
juce::StringArray splitAtDots (const juce::String& text)
{
    juce::StringArray parts;
    auto rest = text;
    for (;;)
    {
        // Each pass removes at least the dot itself, so the loop ends. A trailing dot leaves an
        // empty last part: "1.2." gives "1", "2" and "".
        const auto dot = rest.indexOfChar ('.');
        if (dot < 0)
        {
            parts.add (rest);
            return parts;
        }
        parts.add (rest.substring (0, dot));
        rest = rest.substring (dot + 1);
    }
}

// Reads leading digits and ignores what follows, so "3b2" gives 3; text without a leading number
// gives 0 instead of an error.
int readLikeAtoi (const juce::String& text)
{
    return std::atoi (text.toRawUTF8());
}

juce::String withProduct (juce::String text, const juce::String& placeholder, const juce::String& productTitle)
{
    return text.replace (placeholder, productTitle);
}

constexpr int updateIconResourceId = 64008;
} // namespace

//==============================================================================
PluginVersion::PluginVersion (const juce::String& text)
    : versionText (text)
{
    // Dropping empty parts shifts later numbers forward: "1..5" becomes 1, 5, 0 here, while
    // parseVersionText reads the same text as 1, 0, 5.
    juce::StringArray parts;
    parts.addTokens (text, ",.", "");
    parts.trim();
    parts.removeEmptyStrings();

    majorVersion = parts.size() > 0 ? readLikeAtoi (parts[0]) : 0;
    minorVersion = parts.size() > 1 ? readLikeAtoi (parts[1]) : 0;
    patchVersion = parts.size() > 2 ? readLikeAtoi (parts[2]) : 0;
}

PluginVersion::~PluginVersion() = default;

//==============================================================================
bool PluginLatestVersionChecker::Version::isNewerThan (const Version& other) const noexcept
{
    // The first differing part decides, compared as a number: 1.10.0 is newer than 1.9.9 because
    // 10 > 9. Equal versions give false, so the installed release is never offered again.
    if (major != other.major)
        return major > other.major;
    if (minor != other.minor)
        return minor > other.minor;
    return patch > other.patch;
}

juce::String PluginLatestVersionChecker::Version::toString() const
{
    return juce::String (major) + "." + juce::String (minor) + "." + juce::String (patch);
}

// Starting from the product's own version gives getLatestVersion a sensible value before any reply
// has been read. The app adapter must therefore exist before a checker is made.
PluginLatestVersionChecker::PluginLatestVersionChecker (const juce::String& url)
    : juce::Thread ("VersionCheker")
    , queryUrl (url)
    , latestVersion (getCurrentVersion())
{
}

PluginLatestVersionChecker::~PluginLatestVersionChecker()
{
    // The thread has to stop before the timer: a worker still running could arm the timer again
    // after stopTimer. The wait is twice the default connection time-out, which leaves room for a
    // blocked connect to give up.
    stopThread (20000);
    stopTimer();
    listeners.clear();
}

// Only blanks are replaced, nothing else is escaped. A title with other unusual characters gives
// an address that run refuses to contact.
juce::String PluginLatestVersionChecker::makeQueryUrl (const juce::String& host, const juce::String& productTitle)
{
    return "https://" + host + "/" + productTitle.replace (" ", "_") + ".json";
}

std::unique_ptr<PluginLatestVersionChecker> PluginLatestVersionChecker::createForProduct()
{
    auto adapter = IAppAdapter::getInstance();
    return std::make_unique<PluginLatestVersionChecker> (
        makeQueryUrl (adapter->getUpdateHost(), adapter->getProductTitle()));
}

bool PluginLatestVersionChecker::startCheck (Listener& listener)
{
    if (isChecking())
        return false;

    // Registered only after the busy test, so a refused caller is not told about the check already
    // under way. It comes before the thread starts so that the result cannot miss it.
    listeners.add (&listener);
    return startThread();
}

bool PluginLatestVersionChecker::parseVersionText (const juce::String& text, Version& out)
{
    const auto parts = splitAtDots (text);
    if (parts.size() != 3)
        return false;

    out = {readLikeAtoi (parts[0]), readLikeAtoi (parts[1]), readLikeAtoi (parts[2])};
    return true;
}

PluginLatestVersionChecker::Version PluginLatestVersionChecker::getCurrentVersion()
{
    // The product's own version goes through the lenient reader, so "1,4" still counts as 1.4.0;
    // the strict three-part rule applies only to the host's reply.
    const PluginVersion version (IAppAdapter::getInstance()->getVersionString());
    return {version.majorVersion, version.minorVersion, version.patchVersion};
}

juce::String PluginLatestVersionChecker::getPlatformKey()
{
#if JUCE_MAC
    return "OSX";
#elif JUCE_WINDOWS
    return "Windows";
#elif JUCE_LINUX
    return "Linux";
#else
    return juce::SystemStats::getOperatingSystemName();
#endif
}

void PluginLatestVersionChecker::run()
{
    // Only the worker's own flags are reset. The outcome, address and notes of an earlier check
    // stay readable until evaluate runs.
    finished = false;
    newVersionAvailable = false;
    replyTooLarge = false;

    std::unique_ptr<juce::InputStream> stream;

    // Any other address (another scheme, plain http off the loopback interface, odd characters) is never
    // contacted: the check then ends as one that could not reach its host.
    if (isAllowedUpdateAddress (queryUrl))
    {
        juce::StringPairArray headers;
        // With redirects off, a 3xx status fails the test for 200 below, and the query cannot end
        // up at an address that was not checked above.
        stream = juce::URL (queryUrl).createInputStream (
            juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                .withConnectionTimeoutMs (connectionTimeoutMs)
                .withStatusCode (&statusCode)
                .withResponseHeaders (&headers)
                .withNumRedirectsToFollow (0));
    }
    else
    {
        statusCode = 0;
    }

    // Leaving here keeps finished false and arms no timer, so a check cut short by the destructor
    // reaches no listener.
    if (threadShouldExit())
        return;

    if (stream != nullptr && statusCode == 200)
    {
        juce::MemoryOutputStream body;
        juce::HeapBlock<char> chunk ((size_t) readChunkBytes);

        for (;;)
        {
            // Asked before each chunk, so a stop request waits for one read at most and not for
            // the whole body.
            if (threadShouldExit())
                return;

            const auto numRead = stream->read (chunk.get(), readChunkBytes);
            // Zero is the end of the stream and a negative count a read error. Both end the loop;
            // if the text so far is not valid JSON, parsing yields a void value, which evaluate
            // treats as a failed check.
            if (numRead <= 0)
                break;

            // Tested before the write, so the body never grows past the limit. Exactly 1048576
            // bytes, or 64 full chunks of 16384, still pass; one byte more marks the reply as too
            // large.
            if (body.getDataSize() + (size_t) numRead > (size_t) maxReplyBytes)
            {
                replyTooLarge = true;
                break;
            }
            body.write (chunk.get(), (size_t) numRead);
        }

        reply = replyTooLarge ? juce::var() : juce::JSON::parse (body.toUTF8());
    }

    // Means that the worker got to its end, not that it succeeded: a failed connection or a status
    // other than 200 arrives here too, and evaluate tells them apart.
    finished = true;
    // Armed while the thread still runs, so isChecking stays true across the handover and no
    // second check can slip in between. This must stay after the last write to the results.
    if (!threadShouldExit())
        startTimer (evaluationDelayMs);
}

void PluginLatestVersionChecker::timerCallback()
{
    // JUCE timers repeat, so without this the listeners' round would come again every interval.
    // The evaluation follows before the listeners are called because they read its results.
    stopTimer();
    evaluate();

    listeners.call ([this] (Listener& l) { l.latestVersionCheckFinished (*this); });
    listeners.clear();
}

void PluginLatestVersionChecker::evaluate()
{
    // Only a complete answer of the host can tell that the product is up to date.
    if (!finished || statusCode != 200 || replyTooLarge || reply.getDynamicObject() == nullptr)
    {
        outcome = Outcome::couldNotCheck;
        return;
    }

    // The answer for each early return below: no entry for this platform, a missing version or
    // address, or a version without three parts.
    outcome = Outcome::upToDate;

    const auto entry = reply.getProperty (juce::Identifier (getPlatformKey()), juce::var());
    if (entry.isVoid())
        return;

    const auto version = entry.getProperty ("version", juce::var()).toString();
    const auto notes = entry.getProperty ("notes", juce::var()).toString();
    const auto url = entry.getProperty ("url", juce::var()).toString();
    // Going through text accepts the size as a JSON number or as a string; a missing size becomes
    // 0.
    const auto size = (juce::int64) std::atoll (entry.getProperty ("size", juce::var()).toString().toRawUTF8());

    if (version.isEmpty() || url.isEmpty())
        return;

    // Writes straight into the member, so getLatestVersion reports the host's version even when it
    // turns out not to be newer.
    if (!parseVersionText (version, latestVersion))
        return;

    // An address the browser could not be given safely counts as no newer version at all.
    if (latestVersion.isNewerThan (getCurrentVersion()) && isSafeBrowserUrl (url))
    {
        // The address, notes and size are stored only with a newer version. With 1.4.2 installed,
        // "1.10.0" gets here since 10 > 4, while "1.4.2" leaves the outcome at up to date.
        newVersionAvailable = true;
        outcome = Outcome::newerVersion;
        downloadUrl = url;
        releaseNotes = notes;
        downloadSize = size;
    }
}

//==============================================================================
bool canConnectToUrl (const juce::URL& url, int connectionTimeoutMs)
{
    // The text includes the query parameters, so the whole address is checked and not just its
    // base.
    if (!isAllowedUpdateAddress (url.toString (true)))
        return false;

    const auto stream = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                                   .withConnectionTimeoutMs (connectionTimeoutMs)
                                                   .withNumRedirectsToFollow (0));
    // The HTTP status is not looked at: the question is only whether something answers, and the
    // stream closes again on return.
    return stream != nullptr;
}

//==============================================================================
juce::String getNoInternetText()
{
    return "No internet sites seem to be accessible from your computer. Before trying again, please check that your "
           "network is working correctly, and make sure that any firewall/security software installed on your "
           "machine isn't blocking your web connection.";
}

juce::String getUpToDateText (const juce::String& productTitle)
{
    return withProduct ("The current version of \"_APP_\" is up to date.", "_APP_", productTitle);
}

juce::String getCouldNotCheckText (const juce::String& productTitle)
{
    return withProduct ("_APP_ could not check for updates: the update server could not be reached or gave no "
                        "usable answer. Please try again later.",
                        "_APP_", productTitle);
}

juce::String getNewVersionText (const juce::String& productTitle)
{
    // Despite its name, the placeholder receives the product title; the text shows no version
    // number.
    return withProduct ("A new version of '_VER_' is available - would you like to download it?", "_VER_",
                        productTitle);
}

juce::String getNewVersionWindowTitle (const juce::String& productTitle)
{
    return withProduct ("A new version of '_VER_' is available", "_VER_", productTitle);
}

//==============================================================================
PluginLatestVersionUserDialog::PluginLatestVersionUserDialog (const PluginLatestVersionChecker& checker)
    : downloadUrl (checker.getDownloadUrl())
{
    const auto title = IAppAdapter::getInstance()->getProductTitle();

    for (auto* label : {&contentLabel, &changeLogLabel})
    {
        label->setFont (juce::Font (15.0f, juce::Font::plain));
        label->setJustificationType (juce::Justification::topLeft);
        label->setEditable (false, false, false);
    }
    contentLabel.setText (getNewVersionText (title), juce::dontSendNotification);
    changeLogLabel.setText ("Release Notes:", juce::dontSendNotification);
    okButton.setButtonText ("OK");
    cancelButton.setButtonText ("Cancel");
    okButton.addListener (this);
    cancelButton.addListener (this);

    changeLog.setMultiLine (true, true);
    changeLog.setReturnKeyStartsNewLine (true);
    changeLog.setReadOnly (true);
    changeLog.setScrollbarsShown (true);
    changeLog.setCaretVisible (false);
    changeLog.setPopupMenuEnabled (false);
    changeLog.setText (checker.getReleaseNotes(), true);

    addAndMakeVisible (contentLabel);
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (changeLogLabel);
    addAndMakeVisible (changeLog);

    // The icon is drawn only when the resource is an SVG document.
    juce::MemoryBlock svgData;
    if (loadEmbeddedResource (updateIconResourceId, svgData))
    {
        // The byte count is passed along because the resource data need not end in a zero.
        const auto text = juce::String::fromUTF8 ((const char*) svgData.getData(), (int) svgData.getSize());
        if (auto svg = juce::parseXML (text); svg != nullptr && svg->hasTagName ("svg"))
            icon = juce::Drawable::createFromSVG (*svg);
    }

    // Comes last because it triggers resized, which places the children. At 518 by 269 the buttons
    // start at x = 340 and x = 424, both at y = 232, below the notes that end at y = 214.
    setSize (518, 269);
}

PluginLatestVersionUserDialog::~PluginLatestVersionUserDialog()
{
    okButton.removeListener (this);
    cancelButton.removeListener (this);
}

void PluginLatestVersionUserDialog::paint (juce::Graphics& g)
{
    g.fillAll (findColour (dialogBackground));
    // The icon is optional: without a usable resource its area stays plain background. It is
    // stretched to the 64 by 64 square whatever its own proportions.
    if (icon != nullptr)
        icon->drawWithin (g, {20.0f, 17.0f, 64.0f, 64.0f}, juce::RectanglePlacement::stretchToFit, 1.0f);
}

void PluginLatestVersionUserDialog::resized()
{
    const auto w = getWidth(), h = getHeight();
    contentLabel.setBounds (88, 40, 397, 51);
    okButton.setBounds (w - 178, h - 37, 70, 28);
    cancelButton.setBounds (w - 94, h - 37, 70, 28);
    changeLogLabel.setBounds (22, 92, 341, 24);
    changeLog.setBounds (24, 112, 476, 102);
}

void PluginLatestVersionUserDialog::buttonClicked (juce::Button* button)
{
    // The window goes a moment after it left its modal state: a click in that moment (a double click's second)
    // answers nothing again.
    auto* window = findParentComponentOfClass<juce::DialogWindow>();
    if (window == nullptr || !window->isCurrentlyModal (false))
        return;

    if (button == &okButton)
    {
        // The window goes when it leaves its modal state: keep what is still needed.
        const auto url = downloadUrl;
        window->exitModalState (1);
        openUrlInBrowser (url);
    }
    else if (button == &cancelButton)
    {
        window->exitModalState (0);
    }
    else
    {
        return;
    }

    // Out of the way at once, and the second press of a double click lands on nothing in the window beneath.
    window->setVisible (false);
    catchSecondPressBeneath (*window);
}

juce::DialogWindow* PluginLatestVersionUserDialog::launch (const PluginLatestVersionChecker& checker)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = getNewVersionWindowTitle (IAppAdapter::getInstance()->getProductTitle());
    options.dialogBackgroundColour = juce::Colour (0xff0e1621);
    // The window owns the content and deletes it along with itself. The checker is read only
    // during this construction.
    options.content.setOwned (new PluginLatestVersionUserDialog (checker));
    options.componentToCentreAround = nullptr;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    // Returns at once with the window already modal. The window deletes itself when it is
    // dismissed, so the caller must not delete the pointer or keep it beyond that.
    return options.launchAsync();
}

//==============================================================================
UpdateCheckStart checkForLatestUpdate (PluginLatestVersionChecker& checker,
                                       PluginLatestVersionChecker::Listener& listener, juce::Component& parent,
                                       const juce::StringArray& probeUrls, int probeTimeoutMs)
{
    // The probes run one after another on the calling thread and block it: three silent addresses
    // at 2000 ms each can hold it for about six seconds. The first success ends the search, and an
    // empty list counts as no internet.
    auto reachable = false;
    for (const auto& address : probeUrls)
    {
        if (canConnectToUrl (juce::URL (address), probeTimeoutMs))
        {
            reachable = true;
            break;
        }
    }

    if (!reachable)
    {
        FullClientDialog::showMessage (&parent, getNoInternetText(), nullptr, "Okay");
        return UpdateCheckStart::noInternet;
    }

    // Whether a check is already running is tested only here, so a repeated request still goes
    // through the probes first.
    return checker.startCheck (listener) ? UpdateCheckStart::started : UpdateCheckStart::alreadyChecking;
}

juce::String getLatestVersionCheckMessage (const PluginLatestVersionChecker& checker)
{
    const auto title = IAppAdapter::getInstance()->getProductTitle();

    // A check that has not been evaluated gets the same text as a failed one, so missing knowledge
    // never reads as up to date.
    switch (checker.getOutcome())
    {
    case PluginLatestVersionChecker::Outcome::newerVersion:
        return {};
    case PluginLatestVersionChecker::Outcome::upToDate:
        return getUpToDateText (title);
    case PluginLatestVersionChecker::Outcome::notChecked:
    case PluginLatestVersionChecker::Outcome::couldNotCheck:
    default:
        return getCouldNotCheckText (title);
    }
}

void showLatestVersionCheckResult (const PluginLatestVersionChecker& checker, juce::Component& parent)
{
    if (checker.getOutcome() == PluginLatestVersionChecker::Outcome::newerVersion)
    {
        // This window stands on its own and is not tied to the parent, unlike the two message
        // boxes below.
        PluginLatestVersionUserDialog::launch (checker);
        return;
    }

    // A failed check warns (the overlay's own message box); an answer that says up to date informs.
    if (checker.getOutcome() != PluginLatestVersionChecker::Outcome::upToDate)
    {
        FullClientDialog::showMessage (&parent, getLatestVersionCheckMessage (checker), nullptr, "Okay");
        return;
    }

    auto* box =
        new FullClientDialog::MessageBox (getLatestVersionCheckMessage (checker), {{"Okay", 1}}, IconGlyphs::info);
    FullClientDialog::show (&parent, IAppAdapter::getInstance()->getProductTitle(), box,
                            FullClientDialog::Options{0.5f, true, true});
}
} // namespace cmn
