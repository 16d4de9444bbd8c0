/*
 * Times krm::parseVersion on one fixed version string of three numbers.
 */
#include <benchmark/benchmark.h>

#include "core/VersionNumber.h"

static void BM_ParseVersion (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (krm::parseVersion ("1.23.456"));
}
BENCHMARK (BM_ParseVersion);
