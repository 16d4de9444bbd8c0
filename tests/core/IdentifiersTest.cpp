/*
 * Pins the literal texts of parameter ids, setting names, and UI state and preset identifiers, so
 * that renaming one by accident fails a test. Two table-driven tests compare each constant with
 * its text, one for plain strings and one for interned identifiers. The others check that prefixed
 * oversampling ids equal the full parameter ids and that the choice lists keep their order.
 */
#include <gtest/gtest.h>

#include "core/Identifiers.h"

namespace
{
// Rows refer to the constants themselves instead of copying them, so a constant must outlive its
// table.
struct TextConstant
{
    const juce::String& constant;
    const char* text;
};

struct IdConstant
{
    const juce::Identifier& constant;
    const char* text;
};
} // namespace

TEST (Identifiers, TextConstantsCarryTheirExactTexts)
{
    // Every text needs at least one lowercase letter, since the loop also requires it to differ
    // from its uppercase form. A row such as "ID" would fail there.
    const TextConstant table[] = {
        {cmn::ParamIds::bypass, "bypass"},
        {cmn::ParamIds::inLevel, "in_level"},
        {cmn::ParamIds::outLevel, "out_level"},
        {cmn::ParamIds::inMode, "in_mode"},
        {cmn::ParamIds::dryWet, "dry_wet"},
        {cmn::ParamIds::osFactor, "os_factor"},
        {cmn::ParamIds::osMode, "os_mode"},
        {cmn::ParamIds::osRenderSame, "os_render_same"},
        {cmn::ParamIds::osRenderFactor, "os_render_factor"},
        {cmn::ParamIds::osRenderMode, "os_render_mode"},
        {cmn::OversamplingIds::factor, "_factor"},
        {cmn::OversamplingIds::mode, "_mode"},
        {cmn::OversamplingIds::renderSame, "_render_same"},
        {cmn::OversamplingIds::renderFactor, "_render_factor"},
        {cmn::OversamplingIds::renderMode, "_render_mode"},
        {cmn::refreshParamTreeSettingName, "refresh_param_tree"},
        {krm::defaultUserVendor, "User"},
    };

    for (const auto& row : table)
    {
        EXPECT_EQ (row.constant, juce::String (row.text));
        // Keys are case-sensitive: a key that differs only in case is another key.
        EXPECT_NE (row.constant, juce::String (row.text).toUpperCase());
    }
}

TEST (Identifiers, InternedIdentifiersCarryTheirExactTexts)
{
    const IdConstant table[] = {
        {krm::UIStateIds::uiState, "ui_state"},
        {krm::UIStateIds::width, "width"},
        {krm::UIStateIds::height, "height"},
        {krm::PresetIds::preset, "Preset"},
        {krm::PresetIds::uid, "uid"},
        {krm::PresetIds::name, "name"},
        {krm::PresetIds::plugin, "plugin"},
        {krm::PresetIds::vendor, "vendor"},
        {krm::PresetIds::category, "category"},
        {krm::PresetIds::version, "version"},
        {krm::PresetIds::presetFile, "preset_file"},
        {krm::PresetIds::extraInfo, "extra_info"},
        {krm::PresetIds::presetState, "Preset_State"},
        {krm::PresetIds::presetDirty, "preset_dirty"},
        {krm::PresetIds::parameters, "Parameters"},
    };

    for (const auto& row : table)
    {
        EXPECT_EQ (row.constant, juce::Identifier (row.text));
        // juce::Identifier keeps its text in a shared pool, so equal names yield the same
        // character address. This checks the address, not just the text.
        EXPECT_EQ (row.constant.getCharPointer(), juce::Identifier (row.text).getCharPointer()) << "not interned";
        EXPECT_NE (row.constant, juce::Identifier (juce::String (row.text).toUpperCase())) << row.text;
    }
}

TEST (Identifiers, OversamplingIdsFormedFromThePrefixMatchTheFullIds)
{
    using namespace cmn;
    // The prefix and the suffix are spelled separately from the full id, so changing one of them
    // alone breaks the match.
    EXPECT_EQ (OversamplingIds::processorPrefix + OversamplingIds::factor, ParamIds::osFactor);
    EXPECT_EQ (OversamplingIds::processorPrefix + OversamplingIds::mode, ParamIds::osMode);
    EXPECT_EQ (OversamplingIds::processorPrefix + OversamplingIds::renderSame, ParamIds::osRenderSame);
    EXPECT_EQ (OversamplingIds::processorPrefix + OversamplingIds::renderFactor, ParamIds::osRenderFactor);
    EXPECT_EQ (OversamplingIds::processorPrefix + OversamplingIds::renderMode, ParamIds::osRenderMode);
}

TEST (Identifiers, OversamplingChoiceListsInIndexOrder)
{
    const juce::StringArray factors{"Off", "2x", "4x", "8x", "16x"};
    const juce::StringArray modes{"Min. Phase", "Linear Phase"};

    EXPECT_EQ (cmn::OversamplingIds::factorChoices, factors);
    EXPECT_EQ (cmn::OversamplingIds::modeChoices, modes);
    // A choice is identified by its position, so inserting an entry before "16x" would move it
    // from index 4 to 5 and change what a stored index means.
    EXPECT_EQ (cmn::OversamplingIds::factorChoices.indexOf (cmn::OversamplingIds::factor16x), 4);
    EXPECT_EQ (cmn::OversamplingIds::modeChoices.indexOf (cmn::OversamplingIds::modeLinearPhase), 1);
}
