/*
 * Builds the two fixed nodes at the ends of the signal path, which share a parameter layout and
 * differ only in whether their single audio port faces out or in.
 */
#include "effects/InputOutputNodes.h"

namespace pdb
{
juce::AudioProcessorValueTreeState::ParameterLayout createFixedNodeLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeOnOffParameter (true));
    return layout;
}

InputProcessor::InputProcessor (juce::UndoManager* undoManager)
    : EffectBase ({}, createFixedNodeLayout(), {}, {PortType::Audio}, undoManager)
{
}

OutputProcessor::OutputProcessor (juce::UndoManager* undoManager)
    : EffectBase ({}, createFixedNodeLayout(), {PortType::Audio}, {}, undoManager)
{
}
} // namespace pdb
