/*
 * Reads three numbers from dotted text by cutting it at its two dots and scanning each piece for
 * digits. Other characters around the digits are skipped, so "v1.2.3-beta4" gives 1.2.3. A piece
 * that cannot be read raises an exception, which tryParseVersion turns into false.
 */
#include "core/VersionNumber.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace krm
{
namespace
{
int32_t parsePart (const std::string& part)
{
    const auto firstDigit = std::find_if (part.begin(), part.end(), [] (char c) { return c >= '0' && c <= '9'; });

    if (firstDigit == part.end())
        throw std::invalid_argument ("stoi");

    const bool negative = firstDigit != part.begin() && *(firstDigit - 1) == '-';

    // Same range rule as std::stoi: a value that does not fit is an error, not a wrap-around.
    int64_t value = 0;
    for (auto it = firstDigit; it != part.end() && *it >= '0' && *it <= '9'; ++it)
    {
        value = value * 10 + (*it - '0');
        // One past the maximum passes here because -2147483648 is valid and the sign is applied
        // only after the loop. Checking at each digit also keeps the 64-bit value from overflowing
        // on a long run.
        if (value > (int64_t) std::numeric_limits<int32_t>::max() + 1)
            throw std::out_of_range ("stoi");
    }

    value = negative ? -value : value;
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
        throw std::out_of_range ("stoi");

    return (int32_t) value;
}
} // namespace

VersionNumber parseVersion (const std::string& text)
{
    if (std::count (text.begin(), text.end(), '.') != 2)
        return {};

    const auto firstDot = text.find ('.');
    const auto secondDot = text.find ('.', firstDot + 1);

    VersionNumber v;
    v.major = parsePart (text.substr (0, firstDot));
    v.minor = parsePart (text.substr (firstDot + 1, secondDot - firstDot - 1));
    v.patch = parsePart (text.substr (secondDot + 1));
    return v;
}

bool tryParseVersion (const std::string& text, VersionNumber& result) noexcept
{
    try
    {
        // A wrong number of dots does not throw, so "1.2" returns true with 0.0.0.
        result = parseVersion (text);
        return true;
    }
    catch (const std::exception&)
    {
        result = {};
        return false;
    }
}
} // namespace krm
