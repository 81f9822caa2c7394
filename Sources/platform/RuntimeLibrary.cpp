/*
 * Wraps the system's loader so that a failure comes back as null with a readable reason; on
 * success the error text is left untouched.
 */
#include "platform/RuntimeLibrary.h"

#include <dlfcn.h>

namespace plat {

void* OpenRuntimeLibrary(const std::string& AName, const std::string& ADescription, std::string& AError)
{
  void* library = dlopen(AName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    // Read at once and only once: dlerror clears the message it returns.
    const char* why = dlerror();
    AError = "the " + ADescription + " runtime (" + AName + ") could not be loaded" +
             (why ? std::string(": ") + why : std::string());
  }
  return library;
}

void* RuntimeEntry(void* ALibrary, const std::string& ADescription, const char* ASymbol, std::string& AError)
{
  void* entry = dlsym(ALibrary, ASymbol);
  if (!entry) AError = ADescription + " has no entry point " + ASymbol;
  return entry;
}

void CloseRuntimeLibrary(void* ALibrary)
{
  if (ALibrary) dlclose(ALibrary);
}

}  // namespace plat
