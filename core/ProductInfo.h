#pragma once

namespace cmn::ProductInfo
{
/** The product's fixed facts, for code that must not wait for the product adapter
    (the settings file, which the adapter itself creates, names its file after the title).
*/
inline constexpr const char* title = "Kestrum-FuzzMarlin";
inline constexpr const char* maker = "Kestrum";
inline constexpr const char* version = "1.0.0";
inline constexpr const char* presetFileExtension = ".fuzzmarlin_preset";
inline constexpr const char* fourCharacterCode = "fzmr";
} // namespace cmn::ProductInfo
