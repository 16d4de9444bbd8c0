#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{
/** True for an address fit to hand to the desktop's browser: an absolute https address with a host name or
    address (and optional port) and nothing but URL characters, so no quote, backtick, "$", backslash, blank,
    control or non-ASCII character, and no user part before the host.
*/
bool isSafeBrowserUrl (const juce::String& url);

/** True for an address the update check may contact: https, or plain http on the loopback interface only
    (localhost, 127.x.x.x, [::1]), with the same character rules as isSafeBrowserUrl.
*/
bool isAllowedUpdateAddress (const juce::String& url);

/** True when the address (already allowed by isAllowedUpdateAddress or isSafeBrowserUrl) names a loopback host. */
bool isLoopbackUrl (const juce::String& url);

/** Opens the address in the desktop's browser when isSafeBrowserUrl allows it: the launcher program ("xdg-open")
    runs directly, without a shell, with the address as its one argument. Any other address runs nothing.
    Returns whether a launcher was started. Message thread only.
*/
bool openUrlInBrowser (const juce::String& url);

/** Puts another program in place of "xdg-open" (tests use a recorder); an empty name restores the default. */
void setBrowserLauncher (const juce::String& program);
} // namespace cmn
