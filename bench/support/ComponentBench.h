#pragma once

// What the benchmarks on the real component libraries share: the loaded
// components started as in the tests (StartLoadedComponents), and a run that
// never tears them down.

#include "LoadedComponents.h"

#include <benchmark/benchmark.h>

#include <cstdio>

#include <unistd.h>

namespace bench
{
// Runs the benchmarks and ends the process: loaded components are never
// torn down.
[[noreturn]] inline void RunAndExit(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	std::fflush(stdout);
	_exit(0);
}
}
