// A read-only view of the Windows registry. Linux has none, so every key is absent; tests (and nothing else) may
// inject keys and string values to exercise the code that reads them. Key paths use '\' between names, and names
// compare without regard to letter case, as in the registry.
#pragma once

#include <vector>

#include "foundation/kvSysUtils.h"

namespace plat {

enum class RegistryRoot { CurrentUser, LocalMachine };

class Registry {
public:
  // True when the key exists.
  static bool KeyExists(RegistryRoot root, std::u16string_view keyPath);
  // The names of the subkeys of a key, in the order they were made; false when the key does not exist.
  static bool SubKeyNames(RegistryRoot root, std::u16string_view keyPath, std::vector<UnicodeString>& names);
  // A string value of a key; false when the key or the value does not exist.
  static bool ReadString(RegistryRoot root, std::u16string_view keyPath, std::u16string_view valueName,
                         UnicodeString& value);

  // For tests: make a key (and the keys above it).
  static void InjectKey(RegistryRoot root, std::u16string_view keyPath);
  // For tests: set a string value, making its key when needed.
  static void InjectString(RegistryRoot root, std::u16string_view keyPath, std::u16string_view valueName,
                           std::u16string_view value);
  // For tests: remove everything injected.
  static void ClearInjected();
};

}  // namespace plat
