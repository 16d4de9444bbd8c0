#pragma once

#include <juce_core/juce_core.h>

// The fixed vocabulary shared by the processor, the editor, saved states, preset files and the settings
// file. Hosts automate parameters by these ids and saved data stores these keys, so every text here is an
// external contract: compared exactly, letter case included.
//
// The constants are inline so that each has one definition for the whole program and is initialised before
// any static table of a module that includes this header (program start-up builds such tables).

namespace cmn
{
/** Plug-in-wide parameter identifiers. */
namespace ParamIds
{
inline const juce::String bypass{"bypass"};
inline const juce::String inLevel{"in_level"};
inline const juce::String outLevel{"out_level"};
inline const juce::String inMode{"in_mode"};
inline const juce::String dryWet{"dry_wet"};
inline const juce::String osFactor{"os_factor"};
inline const juce::String osMode{"os_mode"};
inline const juce::String osRenderSame{"os_render_same"};
inline const juce::String osRenderFactor{"os_render_factor"};
inline const juce::String osRenderMode{"os_render_mode"};
} // namespace ParamIds

/** An oversampling parameter set is named by a prefix; each identifier is prefix + suffix. */
namespace OversamplingIds
{
/** The prefix the plug-in processor gives its own set ("os" + factor == ParamIds::osFactor). */
inline const juce::String processorPrefix{"os"};

inline const juce::String factor{"_factor"};
inline const juce::String mode{"_mode"};
inline const juce::String renderSame{"_render_same"};
inline const juce::String renderFactor{"_render_factor"};
inline const juce::String renderMode{"_render_mode"};

// Choice texts. Factor index k means oversampling by 2^k; the preparation step maps these texts back to
// their indices, so the same constants build the choice lists and decode them.
inline const juce::String factorOff{"Off"};
inline const juce::String factor2x{"2x"};
inline const juce::String factor4x{"4x"};
inline const juce::String factor8x{"8x"};
inline const juce::String factor16x{"16x"};

inline const juce::String modeMinPhase{"Min. Phase"};
inline const juce::String modeLinearPhase{"Linear Phase"};

/** "Off", "2x", "4x", "8x", "16x": the choices of both "_factor" and "_render_factor". */
inline const juce::StringArray factorChoices{factorOff, factor2x, factor4x, factor8x, factor16x};
/** "Min. Phase", "Linear Phase": the choices of both "_mode" and "_render_mode". */
inline const juce::StringArray modeChoices{modeMinPhase, modeLinearPhase};
} // namespace OversamplingIds

/** Name of the boolean global setting that, while false, holds back parameter-list notices to the host. */
inline const juce::String refreshParamTreeSettingName{"refresh_param_tree"};
} // namespace cmn

namespace krm
{
/** The editor-state tree. */
namespace UIStateIds
{
inline const juce::Identifier uiState{"ui_state"};
inline const juce::Identifier width{"width"};
inline const juce::Identifier height{"height"};
} // namespace UIStateIds

/** Preset records and the preset part of the plug-in state. */
namespace PresetIds
{
inline const juce::Identifier preset{"Preset"};
inline const juce::Identifier uid{"uid"};
inline const juce::Identifier name{"name"};
inline const juce::Identifier plugin{"plugin"};
inline const juce::Identifier vendor{"vendor"};
inline const juce::Identifier category{"category"};
inline const juce::Identifier version{"version"};
inline const juce::Identifier presetFile{"preset_file"};
inline const juce::Identifier extraInfo{"extra_info"};
inline const juce::Identifier presetState{"Preset_State"};
inline const juce::Identifier presetDirty{"preset_dirty"};
/** Type of every parameter tree: the processor's and each effect node's. */
inline const juce::Identifier parameters{"Parameters"};
} // namespace PresetIds

/** The vendor name the user's own presets start with. */
inline const juce::String defaultUserVendor{"User"};
} // namespace krm
