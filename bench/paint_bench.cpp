// Placeholder until the Qt surface lands.
#include "bench/bench.h"
void register_paint_benchmarks(const BenchInputs&) {}
