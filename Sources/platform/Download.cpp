#include "platform/Download.h"

#include <curl/curl.h>
#include <mutex>

#include "platform/ShellFolders.h"

namespace plat {

namespace {

struct Sink {
  UniqueTempFile* File;
  uint64_t MaxBytes;
  uint64_t Written = 0;
  bool TooLarge = false;
  bool WriteFailed = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  if (n > sink->MaxBytes - sink->Written) {
    sink->TooLarge = true;
    return 0;  // stops the transfer
  }
  if (!sink->File->WriteAll(data, n)) {
    sink->WriteFailed = true;
    return 0;
  }
  sink->Written += n;
  return n;
}

bool CurlReady()
{
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

DownloadResult Fail(DownloadResult r, DownloadError e, std::string message)
{
  r.File.Remove();
  r.Error = e;
  r.Message = std::move(message);
  r.Size = 0;
  return r;
}

}  // namespace

std::string UrlScheme(std::string_view url)
{
  const size_t colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    char c = url[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!alpha && !(i > 0 && other)) return {};
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    scheme.push_back(c);
  }
  return scheme;
}

DownloadResult DownloadToTempFile(const std::string& url, const DownloadOptions& options)
{
  DownloadResult result;
  const std::string scheme = UrlScheme(url);
  if ((scheme != "http" && scheme != "https") || url.find('\0') != std::string::npos)
    return Fail(std::move(result), DownloadError::BadScheme, "only http and https addresses are fetched");
  if (!CurlReady()) return Fail(std::move(result), DownloadError::Unavailable, "libcurl could not start");
  const std::filesystem::path folder = options.Folder.empty() ? TempFolder() : options.Folder;
  if (!result.File.Create(folder, options.Prefix))
    return Fail(std::move(result), DownloadError::LocalFile, "no temporary file could be made");

  CURL* curl = curl_easy_init();
  if (!curl) return Fail(std::move(result), DownloadError::Unavailable, "libcurl could not start");
  Sink sink{&result.File, options.MaxBytes};
  char errorText[CURL_ERROR_SIZE] = {};
  const long timeoutMs = options.TimeoutMs > 0 ? static_cast<long>(options.TimeoutMs) : 120000L;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.MaxBytes));
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // decoded bytes count against the cap
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Quorvex");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);

  std::string message = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code));
  if (sink.TooLarge || code == CURLE_FILESIZE_EXCEEDED)
    return Fail(std::move(result), DownloadError::TooLarge, "the resource is larger than allowed");
  if (sink.WriteFailed) return Fail(std::move(result), DownloadError::LocalFile, "the temporary file could not be written");
  switch (code) {
    case CURLE_OK: break;
    case CURLE_OPERATION_TIMEDOUT: return Fail(std::move(result), DownloadError::TimedOut, message);
    case CURLE_HTTP_RETURNED_ERROR: return Fail(std::move(result), DownloadError::HttpStatus, message);
    case CURLE_UNSUPPORTED_PROTOCOL: return Fail(std::move(result), DownloadError::BadScheme, message);
    default: return Fail(std::move(result), DownloadError::Transfer, message);
  }
  if (!result.File.Close()) return Fail(std::move(result), DownloadError::LocalFile, "the temporary file could not be written");
  if (sink.Written == 0) return Fail(std::move(result), DownloadError::Empty, "nothing arrived");
  result.Size = sink.Written;
  return result;
}

}  // namespace plat
