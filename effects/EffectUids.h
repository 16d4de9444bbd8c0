#pragma once

namespace pdb
{
/** The type uid of every node kind: the one place they are written. Saved chains and presets name effects
    by these, so they never change. */
namespace EffectUids
{
inline constexpr const char* cleanGain = "2014CA72-561A-4B6C-8063-1AE49A46906F";
inline constexpr const char* gate = "6C6B0EC9-D800-4BDB-9C8B-E0EEE37740D9";
inline constexpr const char* fuzzDrive = "B3611F91-7CE6-484D-A065-B1A6A030CDF4";
inline constexpr const char* fuzzClipper = "B7EDE606-ED59-4076-AC78-7E1CFE0A36B8";
inline constexpr const char* diodeDrive = "DE2EDDF3-09E2-4116-8F81-60263E4A0451";
inline constexpr const char* fuzzToneStack = "FAD8DF73-921A-405F-94F7-495C48440AA5";
inline constexpr const char* trebleBooster = "3E502513-543D-4D45-92BA-CC53CF21E952";
inline constexpr const char* stateVariableFilter = "77AF8C36-B449-4CB9-9557-7A14C2C2E0DE";
inline constexpr const char* baxandallEQ = "AD641BBA-D7AE-46BC-A420-366E2BA4E5A4";

// Not registered: the fixed end points, and the DC blocker, which saved chains never bring back.
inline constexpr const char* inputNode = "33B2FF10-84EF-4858-93A2-84F33E90DE3C";
inline constexpr const char* outputNode = "647C342B-348E-4BD1-830C-424DE2A9F6E3";
inline constexpr const char* dcBlocker = "7443B15A-B104-477B-A5FE-FE3939512E8F";
} // namespace EffectUids
} // namespace pdb
