/*
 * Prepares a fuzz target's process and serves its helpers. LLVMFuzzerInitialize runs first and
 * either writes the seeds and ends the process, or lets fuzzing begin. Input files share one
 * lazily made folder per process, and a failed Check aborts, which is how a broken guarantee
 * becomes a crash.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qfuzz {

namespace {

struct ProcessFolder {
  fs::path Path;
  ProcessFolder()
  {
    const fs::path base = fs::temp_directory_path();
    for (unsigned n = 0;; ++n) {
      const fs::path candidate = base / ("quorvex-fuzz-" + std::to_string(::getpid()) + "-" + std::to_string(n));
      // create_directory returns false for a folder that already exists, perhaps left by an
      // earlier process with the same id, so the next number is tried. Other errors throw, which
      // ends the loop.
      if (fs::create_directory(candidate)) {
        Path = candidate;
        break;
      }
    }
  }
  ~ProcessFolder()
  {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
};

// Writes the target's seeds into the folder QUORVEX_FUZZ_SEED_DIR names; false when the variable is not set.
bool WriteSeedsWhenAsked()
{
  const char* dir = std::getenv("QUORVEX_FUZZ_SEED_DIR");
  if (!dir || !*dir) return false;
  Seeds seeds;
  FuzzSeeds(seeds);
  fs::create_directories(dir);
  for (const auto& [name, bytes] : seeds.Items()) {
    std::ofstream out(fs::path(dir) / ("seed-" + name), std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write the seed %s into %s\n", name.c_str(), dir);
      std::exit(1);
    }
  }
  std::fprintf(stderr, "%zu seeds written into %s\n", seeds.Items().size(), dir);
  return true;
}

}  // namespace

const fs::path& TempFolder()
{
  static ProcessFolder folder;
  return folder.Path;
}

std::string TempInputFile::UniqueFileName(std::string_view AExtension)
{
  static unsigned long long counter = 0;
  return "input-" + std::to_string(counter++) + std::string(AExtension);
}

TempInputFile::TempInputFile(const void* AData, size_t ASize, const std::string& AFileName)
{
  FPath = TempFolder() / AFileName;
  std::ofstream out(FPath, std::ios::binary);
  out.write(static_cast<const char*>(AData), std::streamsize(ASize));
  // Closing flushes the buffered bytes, so a write that fails only then still shows in the stream
  // state tested next.
  out.close();
  Check(bool(out), "cannot write a temporary input file");
}

TempInputFile::~TempInputFile()
{
  std::error_code ec;
  fs::remove(FPath, ec);
}

std::string ReadFile(const fs::path& AFile)
{
  std::ifstream in(AFile, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

fs::path SamplesDir()
{
  const char* env = std::getenv("QUORVEX_SAMPLES_DIR");
  const fs::path dir = env && *env ? fs::path(env) : fs::path(QUORVEX_SAMPLES_DIR);
  std::error_code error;
  return fs::is_directory(dir, error) ? dir : fs::path();
}

UnicodeString WideOfBytes(std::string_view ABytes)
{
  UnicodeString text;
  text.reserve(ABytes.size() / 2);
  // The low byte comes first: 41 00 gives U+0041. An odd last byte is dropped.
  for (size_t i = 0; i + 1 < ABytes.size(); i += 2)
    text.push_back(char16_t(uint8_t(ABytes[i]) | (uint8_t(ABytes[i + 1]) << 8)));
  return text;
}

void Check(bool ACondition, const char* AMessage)
{
  if (ACondition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", AMessage);
  std::abort();
}

}  // namespace qfuzz

// libFuzzer calls this once before anything else.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  if (qfuzz::WriteSeedsWhenAsked()) std::exit(0);
  return 0;
}
