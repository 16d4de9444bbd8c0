#include <benchmark/benchmark.h>

#include "core/OutsideXml.h"

// A preset name of n character references ("&#65;"), as a hostile state or preset file would hold it: what reading
// it from outside costs (the scan refuses it once the parser would move more than its budget), beside what the
// framework's parser alone would take, which grows with n². The parser is measured up to 100,000 references only: a
// million take it seconds.
namespace
{
juce::String nameOfReferences (int n)
{
    return "<Preset name=\"" + juce::String::repeatedString ("&#65;", n) +
           "\" vendor=\"User\"><effect_chain/></Preset>";
}

void BM_OutsideXmlNameOfReferences (benchmark::State& state)
{
    const auto text = nameOfReferences ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (krm::parseOutsideXml (text));
    state.counters["accepted"] = krm::isAcceptableOutsideXml (text) ? 1.0 : 0.0;
}

void BM_FrameworkParserNameOfReferences (benchmark::State& state)
{
    const auto text = nameOfReferences ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (juce::parseXML (text));
}
} // namespace

BENCHMARK (BM_OutsideXmlNameOfReferences)
    ->Arg (1000)
    ->Arg (10000)
    ->Arg (100000)
    ->Arg (1000000)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FrameworkParserNameOfReferences)->Arg (1000)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond);
