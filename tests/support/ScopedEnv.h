// Sets an environment variable for the scope of a test and puts the old value back.
#pragma once

#include <cstdlib>
#include <string>

namespace qtest {

class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value) : FName(name)
  {
    const char* old = std::getenv(name);
    FHad = old != nullptr;
    if (old) FOld = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv()
  {
    if (FHad)
      setenv(FName, FOld.c_str(), 1);
    else
      unsetenv(FName);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  const char* FName;
  bool FHad = false;
  std::string FOld;
};

}  // namespace qtest
