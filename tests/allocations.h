// Counts the test program's allocations while a call runs: what an audio
// thread runs must make none. One replacement of operator new serves every
// test (tests/allocations.cpp).
#pragma once

namespace zelvanor::test {

void CountAllocations(bool on);
long Allocations();

// The allocations `f` makes.
template <typename F>
long AllocationsDuring(F&& f) {
  const long before = Allocations();
  CountAllocations(true);
  f();
  CountAllocations(false);
  return Allocations() - before;
}

}  // namespace zelvanor::test
