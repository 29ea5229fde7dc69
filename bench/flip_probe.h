// Hooks for the benchmarks: the programs under measurement are linked with
// --wrap=al_flip_display, so every flip passes through flip_probe.cpp.
#pragma once

#include <cstdint>
#include <vector>

// Nanoseconds on the monotonic clock, comparable across processes.
int64_t monotonic_ns();
// Nanoseconds of CPU time used by the calling thread.
int64_t thread_cpu_ns();

// Flips presented so far, and the thread CPU time spent inside them.
extern int64_t flips_done;
extern int64_t flip_cpu_ns;

// The median of the measurements, each benchmark's summary of its rounds.
double median(std::vector<double> v);
