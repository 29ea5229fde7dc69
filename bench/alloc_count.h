// Counts heap allocations while counting is on: all of them, and those made
// directly by code linked into this executable (the program's own code),
// told apart by the caller's address.
#pragma once

#include <cstdint>

extern bool counting_allocations;
extern int64_t allocations_all;
extern int64_t allocations_own;
