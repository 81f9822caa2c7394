// Module-wide services of the document module: the registry of drawing-file extensions through which external
// references are loaded, the registry of entity creators by which an INSERT with a registered application's
// extended data becomes an object of another class, the list of external references being loaded with its
// re-entrant lock, local file checks for referenced files, and the comparisons, name and font routines that several
// parts share.
//
// The registries are made on first use and live until the process ends; readers register at start-up, before any
// document loads. Each takes a lock of its own, so that a late registration never races a lookup.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "document/DXFConvEntity.h"
#include "foundation/kvXMLParser.h"

class TkvDXFXref;
class TkvCADExtendedData;

// ---------------------------------------------------------------------------------------------------------------
// The extension registry (also reachable as class operations of the document: TkvDXFConverter::RegisterCADFileExt,
// TkvDXFConverter::UnregisterCADFileClass).

// An extension that is not empty and does not start with "." gets one in front; the pair is added unless the
// extension (letter case ignored) is registered already, in which case the first registration stays.
void RegisterCADFileExt(const UnicodeString& AExt, TClass APictureClass);
// Removes every extension whose picture class is AClass or descends from it.
void UnregisterCADFileClass(TClass AClass);
// The picture class of an extension given with its ".", letter case ignored; nil when none.
TClass FindCADFileClass(const UnicodeString& AExt);

// ---------------------------------------------------------------------------------------------------------------
// The entity-creator registry.

// Registers AClass (a model class) under the application name (letter case ignored) and the key; a key already
// registered under that name keeps its first class.
void RegisterEntityCreator(const UnicodeString& AName, int32_t AKey, TClass AClass);
// A new object of the class registered under the name and the key, attached to AConverter and given a copy of
// AExtData (when given); nil when nothing is registered there (nothing is created). The object is the caller's.
TObjectPtr<TkvDXFEntity> CreateEntityByRegistry(const UnicodeString& AName, int32_t AKey, TkvDXFConverter* AConverter,
                                                const TkvCADExtendedData* AExtData);
// Forgets every registration.
void ClearEntityCreatorRegistry();

// ---------------------------------------------------------------------------------------------------------------
// The external references being loaded.

// The list of external references whose files are being loaded, shared by all documents of the process. An
// external reference holds the lock for the whole load of its file, so loads are serialised across threads; the
// lock is re-entrant, because a nested reference of the loaded file, and the block after-load step that looks for a
// reference being loaded with the same file, take it again on the same thread.
class TkvLoadingXRefs {
public:
  TkvLoadingXRefs() = default;
  TkvLoadingXRefs(const TkvLoadingXRefs&) = delete;
  TkvLoadingXRefs& operator=(const TkvLoadingXRefs&) = delete;

  // Locks the list for the calling thread until the answer goes.
  [[nodiscard]] std::unique_lock<std::recursive_mutex> LockList() { return std::unique_lock(FMutex); }
  // The same without waiting: the answer owns the lock only when no other thread holds it.
  [[nodiscard]] std::unique_lock<std::recursive_mutex> TryLockList() { return std::unique_lock(FMutex, std::try_to_lock); }
  // Each takes the lock for itself.
  void Add(TkvDXFXref* AXref);
  // The first occurrence; nothing when absent.
  void Remove(TkvDXFXref* AXref);
  bool Contains(const TkvDXFXref* AXref);
  // The references being loaded; read it only while holding the lock.
  const std::vector<TkvDXFXref*>& Items() const { return FItems; }

private:
  std::recursive_mutex FMutex;
  std::vector<TkvDXFXref*> FItems;
};
TkvLoadingXRefs& LoadingXRefs();

// ---------------------------------------------------------------------------------------------------------------
// Referenced files.

// A path that begins with "//" or "\\": a network path, never opened.
bool IsNetworkPath(std::u16string_view APath);
// The regular file a path names (a path written on Windows is taken through the path resolver: "\" and "/" both
// separate names, a drive is dropped, each name is matched exactly and then without regard to letter case in its
// folder); a relative path is taken from ABaseFolder (with no base, relative paths name nothing: the working folder
// is never used). Empty for a network path, a missing file, or anything that is not a regular file.
std::filesystem::path ResolveLocalFile(std::u16string_view APath, const std::filesystem::path& ABaseFolder = {});
// False for a network path; otherwise whether the path names a regular file (ResolveLocalFile).
bool IsLocalExistingFile(std::u16string_view APath, const std::filesystem::path& ABaseFolder = {});
// The file-name part of a path written with "\", "/" or a drive ("C:").
UnicodeString XrefFileName(std::u16string_view APath);
// Its extension from the last "." (included); empty without one.
UnicodeString XrefFileExt(std::u16string_view APath);
// The file name without its extension.
UnicodeString XrefFileBaseName(std::u16string_view APath);
// The folder of a document's file name (a path of this system); empty without one.
std::filesystem::path DocumentFolder(const TkvDXFConverter* AConverter);

// ---------------------------------------------------------------------------------------------------------------
// Comparisons for sorting.

// 0 when equal, 1 when A is the larger, -1 when A is the smaller (unsigned).
int CompareHandleValues(uint64_t A, uint64_t B);
// The handles of two objects, unsigned: ascending order.
int CompareByHandle(const TkvDXFEntity* A, const TkvDXFEntity* B);
// d = (Z1 + Z2 of A's box) - (Z1 + Z2 of B's box): 1 when d > 1e-6, -1 when d < -1e-6, else 0.
int CompareByZDepth(const TkvDXFEntity* A, const TkvDXFEntity* B);

// ---------------------------------------------------------------------------------------------------------------
// Names and fonts.

// The block record of the external reference an item of an external drawing comes from: nil without an item or a
// document, for anything but a layer or line type (a pen table item), or for a name without "|"; otherwise the
// record in BLOCK_RECORD named (letter case ignored) by the part of the name before the first "|", nil when none.
TkvDXFEntity* GetXrefBlockRecordOfItem(const TkvDXFEntity* AItem, const TkvDXFConverter* AConverter);
// The font a text takes when its own cannot be found: "Arial Unicode MS" for a big font, "Arial" otherwise, which
// the document's font hook (when assigned) may change.
void FindSubstituteFont(TkvDXFConverter* AConverter, TkvDXFEntity* AText, bool ABigFont, const UnicodeString& AFontName,
                        UnicodeString& AFontNameNew);
// IndexOfStringInArray with the default (case-sensitive) comparison.
int IndexOfStrInArray(std::u16string_view AText, std::span<const UnicodeString> AItems, int ALast);
