/*
 * Gives the stand-alone application a new FuzzMarlinProcessor that the caller owns.
 */
#include "plugin/FuzzMarlinProcessor.h"
#include "standalone/StndlPluginHolder.h"

namespace cmn
{
std::unique_ptr<juce::AudioProcessor> createProductProcessor()
{
    return std::make_unique<FuzzMarlinProcessor>();
}
} // namespace cmn
