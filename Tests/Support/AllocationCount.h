#pragma once

namespace velto::test::AllocationCount {

// Counts the allocations (operator new, on any thread) made between start() and stop().
// A test binary that uses it lists Support/AllocationCount.cpp among its sources, which
// replaces the global operator new and delete for that binary.

/// Starts counting from zero.
void start();
/// Stops counting; what was counted since start().
long stop();
bool isCounting();

} // namespace velto::test::AllocationCount
