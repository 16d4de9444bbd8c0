#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace krm
{
/** "Approximately equal": the difference is at most the type's epsilon times the larger magnitude.
    Non-finite values compare exactly (so NaN never equals anything and inf only equals itself).

    JUCE 7.0.5's approximatelyEqual scales by max(a, b) rather than the larger magnitude, and
    juce::SmoothedValue / juce::dsp::Gain compare targets exactly, so parameter code goes through this.
*/
template <typename T>
constexpr bool approximatelyEqual (T a, T b) noexcept
{
    static_assert (std::is_floating_point_v<T>);

    if (!std::isfinite (a) || !std::isfinite (b))
        return a == b;

    return std::abs (a - b) <= std::numeric_limits<T>::epsilon() * std::max (std::abs (a), std::abs (b));
}
} // namespace krm
