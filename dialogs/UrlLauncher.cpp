#include "dialogs/UrlLauncher.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace cmn
{
namespace
{
struct UrlParts
{
    juce::String scheme;
    juce::String host;
};

bool isUrlCharacter (juce::juce_wchar c)
{
    // RFC 3986's unreserved and reserved characters and '%', less those a shell would give a meaning to inside
    // quotes ('$', the quotes themselves); blanks, backslashes, control and non-ASCII characters are out too.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return juce::String ("-._~:/?#[]@!&()*+,;=%").containsChar (c);
}

bool isHostNameCharacter (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Splits an absolute address into scheme and host, or fails when it is not one that we accept.
bool parseUrl (const juce::String& url, UrlParts& parts)
{
    if (url.isEmpty() || url.length() > 4096)
        return false;

    for (auto c : url)
        if (!isUrlCharacter (c))
            return false;

    const auto schemeEnd = url.indexOf ("://");
    if (schemeEnd <= 0)
        return false;

    parts.scheme = url.substring (0, schemeEnd).toLowerCase();
    if (!parts.scheme.containsOnly ("abcdefghijklmnopqrstuvwxyz"))
        return false;

    auto rest = url.substring (schemeEnd + 3);
    auto authorityEnd = rest.indexOfAnyOf ("/?#");
    const auto authority = authorityEnd < 0 ? rest : rest.substring (0, authorityEnd);

    // No user part: the host is the only name in front of the path.
    if (authority.containsChar ('@') || authority.isEmpty())
        return false;

    juce::String port;
    if (authority.startsWithChar ('['))
    {
        const auto close = authority.indexOfChar (']');
        if (close < 2)
            return false;
        parts.host = authority.substring (0, close + 1);
        if (!parts.host.substring (1, close).containsOnly ("0123456789abcdefABCDEF:."))
            return false;
        const auto after = authority.substring (close + 1);
        if (after.isNotEmpty())
        {
            if (!after.startsWithChar (':'))
                return false;
            port = after.substring (1);
        }
    }
    else
    {
        const auto colon = authority.indexOfChar (':');
        parts.host = colon < 0 ? authority : authority.substring (0, colon);
        if (colon >= 0)
            port = authority.substring (colon + 1);

        if (parts.host.isEmpty() || parts.host.startsWithChar ('-') || parts.host.startsWithChar ('.'))
            return false;
        for (auto c : parts.host)
            if (!isHostNameCharacter (c))
                return false;
    }

    if (port.isNotEmpty() && (!port.containsOnly ("0123456789") || port.length() > 5))
        return false;

    return true;
}

bool isLoopbackHost (const juce::String& host)
{
    if (host.equalsIgnoreCase ("localhost") || host == "[::1]")
        return true;

    juce::StringArray parts;
    parts.addTokens (host, ".", "");
    if (parts.size() != 4 || parts[0] != "127")
        return false;
    for (const auto& part : parts)
        if (part.isEmpty() || !part.containsOnly ("0123456789") || part.getIntValue() > 255)
            return false;
    return true;
}

juce::String& launcherProgram()
{
    static juce::String program;
    return program;
}

// Launchers that were started and may still run; each is reaped once it has ended, so none stays a zombie.
std::vector<std::unique_ptr<juce::ChildProcess>>& launchedProcesses()
{
    static std::vector<std::unique_ptr<juce::ChildProcess>> processes;
    return processes;
}
} // namespace

bool isSafeBrowserUrl (const juce::String& url)
{
    UrlParts parts;
    return parseUrl (url, parts) && parts.scheme == "https";
}

bool isAllowedUpdateAddress (const juce::String& url)
{
    UrlParts parts;
    if (!parseUrl (url, parts))
        return false;
    return parts.scheme == "https" || (parts.scheme == "http" && isLoopbackHost (parts.host));
}

bool isLoopbackUrl (const juce::String& url)
{
    UrlParts parts;
    return parseUrl (url, parts) && isLoopbackHost (parts.host);
}

void setBrowserLauncher (const juce::String& program)
{
    launcherProgram() = program;
}

bool openUrlInBrowser (const juce::String& url)
{
    if (!isSafeBrowserUrl (url))
        return false;

    auto& processes = launchedProcesses();
    processes.erase (
        std::remove_if (processes.begin(), processes.end(), [] (const auto& process) { return !process->isRunning(); }),
        processes.end());

    const auto program = launcherProgram().isNotEmpty() ? launcherProgram() : juce::String ("xdg-open");

    // No shell: the program gets the address as its one argument, exactly as it stands.
    auto process = std::make_unique<juce::ChildProcess>();
    if (!process->start (juce::StringArray{program, url}, 0))
        return false;

    processes.push_back (std::move (process));
    return true;
}
} // namespace cmn
