// What differs between the Google Benchmark releases the benchmarks are built with (Debian 12
// has 1.7, Debian 13 has 1.9), kept in this one place.
#pragma once

#include <benchmark/benchmark.h>

namespace orvane_bench {

// Whether a run ended without figures (SkipWithError): 1.8 turned the run's error_occurred
// into skipped, which also counts a run skipped on purpose.
template <typename Run> bool RunWasSkipped(const Run &run)
{
    if constexpr (requires { run.skipped; })
        return run.skipped != decltype(run.skipped){};
    else
        return run.error_occurred;
}

} // namespace orvane_bench
