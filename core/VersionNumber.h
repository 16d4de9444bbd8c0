#pragma once

#include <cstdint>
#include <string>

namespace krm
{
struct VersionNumber
{
    int32_t major = 0;
    int32_t minor = 0;
    int32_t patch = 0;

    friend bool operator== (const VersionNumber& a, const VersionNumber& b)
    {
        return a.major == b.major && a.minor == b.minor && a.patch == b.patch;
    }
    friend bool operator!= (const VersionNumber& a, const VersionNumber& b) { return !(a == b); }
    friend bool operator<(const VersionNumber& a, const VersionNumber& b)
    {
        if (a.major != b.major)
            return a.major < b.major;
        if (a.minor != b.minor)
            return a.minor < b.minor;
        return a.patch < b.patch;
    }
    friend bool operator> (const VersionNumber& a, const VersionNumber& b) { return b < a; }
    friend bool operator<= (const VersionNumber& a, const VersionNumber& b) { return !(b < a); }
    friend bool operator>= (const VersionNumber& a, const VersionNumber& b) { return !(a < b); }
};

/** Reads "major.minor.patch". Only a text with exactly two dots is read; anything else gives 0.0.0.
    Each part yields its first run of decimal digits (a '-' right before the run makes it negative).
    A part without any digit throws std::invalid_argument("stoi"): callers that parse outside data
    must catch it and treat the text as unreadable (see tryParseVersion).
*/
VersionNumber parseVersion (const std::string& text);

/** parseVersion for outside data: false (and 0.0.0) where parseVersion would throw. */
bool tryParseVersion (const std::string& text, VersionNumber& result) noexcept;
} // namespace krm
