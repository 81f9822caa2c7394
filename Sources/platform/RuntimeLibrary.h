// Shared libraries loaded by name when first needed, never linked: a process maps libcurl, Cairo and pixman,
// FreeType and fontconfig, libpng and libjpeg only once it downloads, draws, resolves a font or decodes an image, so a
// conversion that does none of these does not pay for mapping and relocating them and the dozens of libraries they
// bring. Each library's entry points are a table of pointers whose types come from the library's own header
// (decltype), so the compiler checks every call as it would a linked one; the table is filled on first use and kept
// for the process.
//
// A table is declared from a list of entry points, X(prefix, name) each, with its accessor:
//   #define QV_CAIRO_ENTRIES(X) X(cairo_, create) X(cairo_, destroy)
//   QV_RUNTIME_TABLE(TCairoApi, QV_CAIRO_ENTRIES, Cairo)                                 (a header)
//   QV_RUNTIME_LOADER(TCairoApi, QV_CAIRO_ENTRIES, Cairo, "libcairo.so.2", "Cairo")      (one source file)
// and the first call of Cairo() fills it by LoadRuntimeApi with a binder that runs QV_RUNTIME_BIND over the same list.
#pragma once

#include <stdexcept>
#include <string>

namespace plat {

// A library that could not be loaded or lacks an entry point; the message names it and says why.
class ERuntimeLibrary : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The library loaded under its file name (dlopen, local symbols); null with the reason in AError when it is missing.
// ADescription names it in the reason ("the Cairo runtime (libcairo.so.2) could not be loaded: ...").
void* OpenRuntimeLibrary(const std::string& AName, const std::string& ADescription, std::string& AError);

// The entry point ASymbol of ALibrary, or null with the reason in AError.
void* RuntimeEntry(void* ALibrary, const std::string& ADescription, const char* ASymbol, std::string& AError);

// Closes a library whose table could not be filled.
void CloseRuntimeLibrary(void* ALibrary);

template <typename F>
bool BindRuntimeEntry(void* ALibrary, const std::string& ADescription, const char* ASymbol, F& AEntry,
                      std::string& AError)
{
  AEntry = reinterpret_cast<F>(RuntimeEntry(ALibrary, ADescription, ASymbol, AError));
  return AEntry != nullptr;
}

// A table of entry points loaded from the library AName: ABind(library, description, table, error) fills it; raises
// ERuntimeLibrary when the library is missing or lacks an entry point.
template <typename TApi, typename TBind>
TApi LoadRuntimeApi(const std::string& AName, const std::string& ADescription, TBind ABind)
{
  std::string error;
  void* library = OpenRuntimeLibrary(AName, ADescription, error);
  if (!library) throw ERuntimeLibrary(error);
  TApi api;
  if (!ABind(library, ADescription, api, error)) {
    CloseRuntimeLibrary(library);
    throw ERuntimeLibrary(error);
  }
  return api;
}

}  // namespace plat

// One member of a table: the pointer named after the entry point without its prefix, of the header's own type.
#define QV_RUNTIME_ENTRY(prefix, name) decltype(&::prefix##name) name = nullptr;
// One step of a binder over its parameters ALibrary, ADescription, AApi, AError and a bool ok. A binder:
//   [](void* ALibrary, const std::string& ADescription, TCairoApi& AApi, std::string& AError) {
//     bool ok = true;
//     QV_CAIRO_ENTRIES(QV_RUNTIME_BIND)
//     return ok;
//   }
#define QV_RUNTIME_BIND(prefix, name) \
  ok = ok && ::plat::BindRuntimeEntry(ALibrary, ADescription, #prefix #name, AApi.name, AError);
// The binder of a table TApi over its list of entry points.
#define QV_RUNTIME_BINDER(TApi, ENTRIES)                                                                    \
  [](void* ALibrary, const std::string& ADescription, TApi& AApi, std::string& AError) {                    \
    bool ok = true;                                                                                         \
    ENTRIES(QV_RUNTIME_BIND)                                                                                \
    return ok;                                                                                              \
  }
// A table TApi of the entry points ENTRIES and the declaration of its accessor, which QV_RUNTIME_LOADER defines in
// one source file.
#define QV_RUNTIME_TABLE(TApi, ENTRIES, Accessor) \
  struct TApi {                                    \
    ENTRIES(QV_RUNTIME_ENTRY)                      \
  };                                               \
  const TApi& Accessor();
// The accessor of a table: the library AName loaded on the first call (ADescription names it in errors), its table
// kept for the process.
#define QV_RUNTIME_LOADER(TApi, ENTRIES, Accessor, AName, ADescription)                                              \
  const TApi& Accessor()                                                                                            \
  {                                                                                                                 \
    static const TApi api = ::plat::LoadRuntimeApi<TApi>(AName, ADescription, QV_RUNTIME_BINDER(TApi, ENTRIES));    \
    return api;                                                                                                     \
  }
