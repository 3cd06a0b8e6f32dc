#pragma once

#include <cstddef>

// Counts heap allocations (malloc and everything built on it: operator new, Eigen, std::vector)
// and releases (free, operator delete) made by the calling thread while a counter is alive, so a
// test can prove that a code path allocates and frees nothing.
class AllocationCounter
{
public:
  AllocationCounter();
  // Counts only the allocations for which counts() returns true; it runs on the allocating
  // thread, with counting paused.
  explicit AllocationCounter(bool (*counts)());
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  // Allocations.
  std::size_t count() const;
  std::size_t frees() const;
  // Bytes asked for by the largest single allocation.
  std::size_t largest() const;
};
