#pragma once

#include <cstddef>

// Counts heap allocations (malloc and everything built on it: operator new, Eigen, std::vector)
// made by the calling thread while a counter is alive, so a test can prove that a code path
// allocates nothing.
class AllocationCounter
{
public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  std::size_t count() const;
};
