// What the kernel says of the process's own mappings.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace qtest {

// The mapping that holds AAddress as /proc/self/smaps lists it: its first line ("55d0...-55d2... rw-p ... [heap]") and
// its flags ("VmFlags: rd wr mr ... hg"); both empty when no mapping holds it.
struct TMapping {
  std::string Header, Flags;
};

inline TMapping MappingOf(const void* AAddress)
{
  std::ifstream smaps("/proc/self/smaps");
  const auto address = reinterpret_cast<uintptr_t>(AAddress);
  TMapping mapping;
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    uintptr_t from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2) {  // a mapping's first line; its fields follow
      inside = from <= address && address < to;
      if (inside) mapping.Header = line;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      mapping.Flags = line;
      return mapping;
    }
  }
  return {};
}

inline std::string MappingFlagsOf(const void* AAddress) { return MappingOf(AAddress).Flags; }

// Whether the kernel offers transparent huge pages at all.
inline bool KernelHasHugePages() { return bool(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")); }

}  // namespace qtest
