// What every fuzz target shares: its seeds, a private temporary folder for parsers that read files, and the check
// that turns a broken promise into a crash libFuzzer reports.
//
// A target file defines the libFuzzer entry point and its seeds:
//
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) { ...; return 0; }
//   void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds) { ASeeds.Add("name", bytes); ... }
//
// The runner (run-fuzz.sh) asks the target for its seeds before fuzzing: with QUORVEX_FUZZ_SEED_DIR set, the target
// writes them into that folder and exits instead of fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/kvSysUtils.h"

namespace qfuzz {

// The seeds of a target: named inputs written as files of the starting corpus.
class Seeds {
public:
  void Add(std::string AName, std::string ABytes) { FItems.emplace_back(std::move(AName), std::move(ABytes)); }
  void Add(std::string AName, const std::vector<uint8_t>& ABytes)
  {
    Add(std::move(AName), std::string(ABytes.begin(), ABytes.end()));
  }
  const std::vector<std::pair<std::string, std::string>>& Items() const { return FItems; }

private:
  std::vector<std::pair<std::string, std::string>> FItems;
};

// Defined by each target.
void FuzzSeeds(Seeds& ASeeds);

// A folder of this process's own below the temporary folder, removed at exit (the runner points TMPDIR into the build
// tree, so that what a crash leaves behind stays there).
const std::filesystem::path& TempFolder();

// AData written to the file AFileName of the temporary folder (replacing it); removed when the object goes. A target
// whose parser caches by path either takes a fresh name per input (UniqueFileName), or one name and resets what the
// cache knows of it: caches that grow with every input make libFuzzer look for leaks after each input.
class TempInputFile {
public:
  TempInputFile(const void* AData, size_t ASize, const std::string& AFileName);
  // "input-<n><extension>", n counting the calls.
  static std::string UniqueFileName(std::string_view AExtension);
  ~TempInputFile();
  TempInputFile(const TempInputFile&) = delete;
  TempInputFile& operator=(const TempInputFile&) = delete;
  const std::filesystem::path& Path() const { return FPath; }

private:
  std::filesystem::path FPath;
};

// The bytes of a file (empty when it cannot be read).
std::string ReadFile(const std::filesystem::path& AFile);

// The folder of sample drawings (QUORVEX_SAMPLES_DIR in the environment, else the one beside the project), or an
// empty path when it is not there: seeds from real files are added when it is.
std::filesystem::path SamplesDir();

// Library text from arbitrary bytes: pairs of bytes as UTF-16 units (any unit, lone surrogates included).
UnicodeString WideOfBytes(std::string_view ABytes);

// Aborts with the message when ACondition does not hold: a broken guarantee of the code under test, which libFuzzer
// then reports and keeps as a crash.
void Check(bool ACondition, const char* AMessage);

}  // namespace qfuzz
