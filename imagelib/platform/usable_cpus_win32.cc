// The usable processors on Windows: those of the process's affinity mask
// (of its processor group).
#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <thread>

#include "imagelib/platform/platform.h"

unsigned usable_cpus() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uintptr_t>(process_mask)));
  }
  return std::max(std::thread::hardware_concurrency(), 1u);
}
