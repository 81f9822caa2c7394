// The download of a resource that a drawing names by a web address, over libcurl, which is loaded by name
// ("libcurl.so.4") on the first download, never at start: a missing runtime fails that download with the reason
// (DownloadError::Unavailable), and a process that fetches nothing never maps libcurl. A drawing is outside input, so
// the download is bounded: only http and https (redirects too), a time limit for the whole transfer, a cap on the
// bytes kept, no proxy (nothing in the environment changes where a request goes), a failed HTTP status or a body cut
// short is a failure, and the bytes go to a new temporary file that nobody can guess (see UniqueTempFile).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/TempFile.h"

namespace plat {

struct DownloadOptions {
  int64_t TimeoutMs = 120000;                  // the whole transfer; 0 or less takes this default
  uint64_t MaxBytes = uint64_t(64) << 20;      // a larger resource fails
  std::filesystem::path Folder;                // where the file goes; empty for the temporary-files folder
  std::string Prefix = "qv-download-";
};

enum class DownloadError { None, BadScheme, Unavailable, TooLarge, TimedOut, HttpStatus, Transfer, Empty, LocalFile };

struct DownloadResult {
  DownloadError Error = DownloadError::None;
  std::string Message;     // libcurl's words, for a person
  UniqueTempFile File;     // the downloaded bytes when Error is None; removed when the result goes
  uint64_t Size = 0;
  bool Ok() const { return Error == DownloadError::None; }
};

// The scheme of an address ("http" in "HTTP://x"), lower-cased; empty when the text has no "scheme://" start.
std::string UrlScheme(std::string_view url);

// The name the libcurl runtime is loaded by on the next download that needs it; "libcurl.so.4" unless changed (tests
// name a missing library to see the failure).
void SetCurlLibraryName(const std::string& AName);

// Downloads an http:// or https:// address (UTF-8). Fails, leaving no file, on any other scheme, on a time-out, on a
// resource above MaxBytes, on an HTTP status of 400 or more, on a transfer cut short, and when nothing arrived.
DownloadResult DownloadToTempFile(const std::string& url, const DownloadOptions& options = {});

}  // namespace plat
