#include "platform/Download.h"

#include <curl/curl.h>
#include <mutex>
#include <optional>

#include "platform/RuntimeLibrary.h"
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

// The entry points of the libcurl runtime the download calls. libcurl and the fifty libraries it brings (TLS,
// Kerberos, LDAP, SSH, HTTP/2, IDN) are loaded when a drawing first names an image by a web address, never at start:
// a conversion that fetches nothing does not pay for mapping and relocating them.
#define QV_CURL_ENTRIES(X)                                                                                    \
  X(curl_, global_init) X(curl_, easy_init) X(curl_, easy_setopt) X(curl_, easy_perform) X(curl_, easy_cleanup) \
  X(curl_, easy_strerror)

struct TCurl {
  QV_CURL_ENTRIES(QV_RUNTIME_ENTRY)
};

struct TCurlLoader {
  std::mutex Lock;
  std::string Name = "libcurl.so.4";
  std::string LoadedName;  // the library Api came from; empty before the first success
  TCurl Api;
};

TCurlLoader& CurlLoader()
{
  static TCurlLoader loader;
  return loader;
}

// The runtime under the name asked for, loaded and started once (the library stays loaded for the process); nullopt
// with the reason in AError when it is missing, lacks an entry point or does not start.
std::optional<TCurl> LoadCurl(std::string& AError)
{
  TCurlLoader& loader = CurlLoader();
  const std::lock_guard<std::mutex> lock(loader.Lock);
  if (!loader.LoadedName.empty() && loader.LoadedName == loader.Name) return loader.Api;
  TCurl api;
  try {
    api = LoadRuntimeApi<TCurl>(loader.Name, "libcurl", QV_RUNTIME_BINDER(TCurl, QV_CURL_ENTRIES));
  } catch (const ERuntimeLibrary& e) {
    AError = e.what();
    return std::nullopt;
  }
  if (api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    AError = "libcurl could not start";
    return std::nullopt;
  }
  loader.Api = api;
  loader.LoadedName = loader.Name;
  return api;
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

void SetCurlLibraryName(const std::string& AName)
{
  TCurlLoader& loader = CurlLoader();
  const std::lock_guard<std::mutex> lock(loader.Lock);
  loader.Name = AName;
}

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
  std::string unavailable;
  const std::optional<TCurl> curlApi = LoadCurl(unavailable);
  if (!curlApi) return Fail(std::move(result), DownloadError::Unavailable, unavailable);
  const TCurl& api = *curlApi;
  const std::filesystem::path folder = options.Folder.empty() ? TempFolder() : options.Folder;
  if (!result.File.Create(folder, options.Prefix))
    return Fail(std::move(result), DownloadError::LocalFile, "no temporary file could be made");

  CURL* curl = api.easy_init();
  if (!curl) return Fail(std::move(result), DownloadError::Unavailable, "libcurl could not start");
  Sink sink{&result.File, options.MaxBytes};
  char errorText[CURL_ERROR_SIZE] = {};
  const long timeoutMs = options.TimeoutMs > 0 ? static_cast<long>(options.TimeoutMs) : 120000L;
  api.easy_setopt(curl, CURLOPT_URL, url.c_str());
  // A runtime older than the scheme lists (libcurl 7.85) could not keep a redirect from going elsewhere.
  if (api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK ||
      api.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") != CURLE_OK) {
    api.easy_cleanup(curl);
    return Fail(std::move(result), DownloadError::Unavailable,
                "the libcurl runtime cannot limit the schemes (7.85 or later is needed)");
  }
  api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  api.easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  api.easy_setopt(curl, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
  api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  api.easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.MaxBytes));
  api.easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  api.easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // decoded bytes count against the cap
  api.easy_setopt(curl, CURLOPT_USERAGENT, "Quorvex");
  api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
  api.easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  api.easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  const CURLcode code = api.easy_perform(curl);
  api.easy_cleanup(curl);

  std::string message = errorText[0] ? std::string(errorText) : std::string(api.easy_strerror(code));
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
