#pragma once

// Which vector instructions this CPU runs, asked at run time: code built for baseline x86-64 keeps
// its faster paths in functions compiled for these sets and calls them only where they exist.
namespace nam
{
#if defined(__x86_64__) || defined(__i386__)
inline bool cpu_has_avx2_fma()
{
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

inline bool cpu_has_avx512f()
{
  return __builtin_cpu_supports("avx512f");
}
#else
inline bool cpu_has_avx2_fma()
{
  return false;
}

inline bool cpu_has_avx512f()
{
  return false;
}
#endif
} // namespace nam
