#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace krm
{
/** "Approximately equal": the difference is at most the smallest normal value of the type, or at most the
    type's epsilon times the larger magnitude. Non-finite values compare exactly (so NaN never equals anything
    and inf only equals itself).

    The absolute term keeps values that differ only below the normal range (0 against a denormal left over by
    a filter) from counting as a change, which would start a ramp for nothing.

    JUCE 7.0.5's approximatelyEqual scales by max(a, b) rather than the larger magnitude, and
    juce::SmoothedValue / juce::dsp::Gain compare targets exactly, so parameter code goes through this.
*/
template <typename T>
constexpr bool approximatelyEqual (T a, T b) noexcept
{
    static_assert (std::is_floating_point_v<T>);

    if (!std::isfinite (a) || !std::isfinite (b))
        return a == b;

    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<T>::min() ||
           difference <= std::numeric_limits<T>::epsilon() * std::max (std::abs (a), std::abs (b));
}
} // namespace krm
