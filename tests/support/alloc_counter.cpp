/*
 * Counts the calling thread's heap allocations and releases while an AllocationCounter is alive.
 * Every malloc-family call goes through noteAllocation and every free through noteRelease. Under a
 * sanitizer these run as its malloc hooks; otherwise the C allocator is replaced by functions that
 * count and then call glibc's own entry points. All state is thread_local, so other threads never
 * add to a count, and all counters on one thread share the same counts.
 */
#include "support/alloc_counter.h"

#include <cstdlib>

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t releases = 0;
thread_local std::size_t largest_bytes = 0;
// An optional predicate: when it is set, an allocation counts only if the predicate returns true.
thread_local bool (*filter)() = nullptr;

void noteAllocation(std::size_t bytes)
{
  if (!counting)
    return;
  if (filter != nullptr)
  {
    // Counting pauses around the filter, so the filter's own allocations neither count nor reenter
    // it.
    counting = false;
    const bool counts = filter();
    counting = true;
    if (!counts)
      return;
  }
  ++allocations;
  if (bytes > largest_bytes)
    largest_bytes = bytes;
}

void noteRelease(const volatile void* p)
{
  // free(nullptr) does not count as a release.
  if (counting && p != nullptr)
    ++releases;
}
} // namespace

AllocationCounter::AllocationCounter() : AllocationCounter(nullptr) {}

AllocationCounter::AllocationCounter(bool (*counts)())
{
  // Resets the thread's counts, so a new counter starts from zero.
  allocations = 0;
  releases = 0;
  largest_bytes = 0;
  filter = counts;
  counting = true;
}

AllocationCounter::~AllocationCounter()
{
  counting = false;
  filter = nullptr;
}

std::size_t AllocationCounter::count() const
{
  return allocations;
}

std::size_t AllocationCounter::frees() const
{
  return releases;
}

std::size_t AllocationCounter::largest() const
{
  return largest_bytes;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer owns malloc; it reports every allocation to this hook instead.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
namespace
{
void mallocHook(const volatile void*, std::size_t bytes) { noteAllocation(bytes); }
void freeHook(const volatile void* p) { noteRelease(p); }
// Installs the hooks during static initialisation, before any test runs.
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook);
} // namespace
#else
// Interpose the C allocator; glibc's own entry points do the work.
extern "C"
{
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size)
{
  noteAllocation(size);
  return __libc_malloc(size);
}

void* calloc(std::size_t n, std::size_t size)
{
  // calloc counts the product n * size as one allocation.
  noteAllocation(n * size);
  return __libc_calloc(n, size);
}

void* realloc(void* p, std::size_t size)
{
  // realloc counts as one allocation of the new size, even when it shrinks.
  noteAllocation(size);
  return __libc_realloc(p, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
  noteAllocation(size);
  return __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
  noteAllocation(size);
  return __libc_memalign(alignment, size);
}

void free(void* p)
{
  noteRelease(p);
  __libc_free(p);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
  noteAllocation(size);
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr)
    return 12; // ENOMEM
  *out = p;
  return 0;
}
}
#endif
