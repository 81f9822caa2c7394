// Module-wide services of the document module.
#include "document/DXFConvModule.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvTableItems.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionText.h"
#include "platform/PathResolver.h"
#include "platform/StringList.h"

// ---------------------------------------------------------------------------------------------------------------
// The extension registry.

namespace {

// Holds what documents share while they load and the small routines around it. Two registries and
// the list of references in progress are each reached through a function that returns one static
// object, and their tables are touched only under that object's mutex. Classes are stored first
// and found later, by extension or by application name and key. The remaining functions keep no
// state: the path checks rest on ResolveLocalFile, the name parts on XrefFileName, and the
// comparisons answer -1, 0 or 1 for sorting.
struct TExtRegistry {
  std::mutex Mutex;
  plat::TStringList List;  // ".ext" -> TClass

  TExtRegistry()
  {
    // Set while the list is still empty, so the first entry already meets all three rules: after
    // ".dxf", a later ".DXF" counts as a duplicate and is dropped with its class.
    List.SetCaseSensitive(false);
    List.SetDuplicates(dupIgnore);
    List.SetSorted(true);
  }
};

TExtRegistry& ExtRegistry()
{
  // A local static is built by the first caller, once even when threads race for it, so a
  // registration made from another source file's static initialiser also finds a ready list.
  static TExtRegistry registry;
  return registry;
}

}  // namespace

void RegisterCADFileExt(const UnicodeString& AExt, TClass APictureClass)
{
  UnicodeString ext = AExt;
  // "dwg" becomes ".dwg". The empty test comes first because front() must not be called on an
  // empty string.
  if (!ext.empty() && ext.front() != u'.') ext.insert(ext.begin(), u'.');
  TExtRegistry& registry = ExtRegistry();
  std::lock_guard lock(registry.Mutex);
  // The list's object slot takes a pointer to non-const, hence the cast; the readers below turn it
  // back into a TClass and change nothing through it.
  registry.List.AddObject(ext, const_cast<TkvClassRecord*>(APictureClass));
}

void UnregisterCADFileClass(TClass AClass)
{
  TExtRegistry& registry = ExtRegistry();
  std::lock_guard lock(registry.Mutex);
  // Runs from the end because Delete moves later entries down: after deleting entry 2, entries 1
  // and 0 still have their old indexes.
  for (int i = registry.List.Count() - 1; i >= 0; --i) {
    const auto* cls = static_cast<TClass>(registry.List.GetObject(i));
    // Entries registered without a class stay, and a nil AClass removes nothing.
    if (cls && AClass && cls->InheritsFrom(AClass)) registry.List.Delete(i);
  }
}

TClass FindCADFileClass(const UnicodeString& AExt)
{
  TExtRegistry& registry = ExtRegistry();
  std::lock_guard lock(registry.Mutex);
  // The text is looked up as given; no dot is added here, so "dwg" does not find ".dwg".
  const int i = registry.List.IndexOf(AExt);
  return i < 0 ? nullptr : static_cast<TClass>(registry.List.GetObject(i));
}

// The leading "::" in the body picks the free function; without it the method would call itself.
void TkvDXFConverter::RegisterCADFileExt(const UnicodeString& AExt, TClass APictureClass)
{
  ::RegisterCADFileExt(AExt, APictureClass);
}

void TkvDXFConverter::UnregisterCADFileClass(TClass AClass) { ::UnregisterCADFileClass(AClass); }

// ---------------------------------------------------------------------------------------------------------------
// The entity-creator registry.

namespace {

struct TCreatorRegistry {
  std::mutex Mutex;
  // Application name (upper-cased) -> key -> class.
  std::map<UnicodeString, std::map<int32_t, TClass>> Names;
};

TCreatorRegistry& CreatorRegistry()
{
  static TCreatorRegistry registry;
  return registry;
}

}  // namespace

void RegisterEntityCreator(const UnicodeString& AName, int32_t AKey, TClass AClass)
{
  TCreatorRegistry& registry = CreatorRegistry();
  std::lock_guard lock(registry.Mutex);
  // The name's inner map appears on first use. emplace leaves an existing key alone, where an
  // assignment would replace its class.
  registry.Names[UpperCase(AName)].emplace(AKey, AClass);
}

TObjectPtr<TkvDXFEntity> CreateEntityByRegistry(const UnicodeString& AName, int32_t AKey, TkvDXFConverter* AConverter,
                                                const TkvCADExtendedData* AExtData)
{
  TClass cls = nullptr;
  {
    // This block ends before the object is made, so the mutex, which is not re-entrant, is free
    // while the constructor and setters run; one of them may use the registry without locking
    // itself out.
    TCreatorRegistry& registry = CreatorRegistry();
    std::lock_guard lock(registry.Mutex);
    // find, not [], so that asking for an unknown name adds no empty entry.
    const auto name = registry.Names.find(UpperCase(AName));
    if (name == registry.Names.end()) return nullptr;
    const auto key = name->second.find(AKey);
    if (key == name->second.end()) return nullptr;
    cls = key->second;
  }
  TObjectPtr<TkvDXFEntity> entity = CreateInstance<TkvDXFEntity>(cls);
  // A class from which no entity can be made ends as nil too, before the converter and the
  // extended data are set.
  if (!entity) return nullptr;
  entity->SetConverter(AConverter);
  if (AExtData) entity->SetExtData(*AExtData);
  return entity;
}

void ClearEntityCreatorRegistry()
{
  TCreatorRegistry& registry = CreatorRegistry();
  std::lock_guard lock(registry.Mutex);
  registry.Names.clear();
}

// ---------------------------------------------------------------------------------------------------------------
// The external references being loaded.

void TkvLoadingXRefs::Add(TkvDXFXref* AXref)
{
  std::lock_guard lock(FMutex);
  // No check for duplicates: a reference added twice must also be removed twice before Contains
  // answers false.
  FItems.push_back(AXref);
}

void TkvLoadingXRefs::Remove(TkvDXFXref* AXref)
{
  std::lock_guard lock(FMutex);
  if (const auto it = std::find(FItems.begin(), FItems.end(), AXref); it != FItems.end()) FItems.erase(it);
}

bool TkvLoadingXRefs::Contains(const TkvDXFXref* AXref)
{
  std::lock_guard lock(FMutex);
  return std::find(FItems.begin(), FItems.end(), AXref) != FItems.end();
}

TkvLoadingXRefs& LoadingXRefs()
{
  static TkvLoadingXRefs list;
  return list;
}

// ---------------------------------------------------------------------------------------------------------------
// Referenced files.

namespace {


}  // namespace

bool IsNetworkPath(std::u16string_view APath)
{
  // The length is tested first, so a path of one character is never read past its end.
  // "\\server\a" and "//server/a" match, "C:\a" does not.
  return APath.size() >= 2 && (APath[0] == u'/' || APath[0] == u'\\') && APath[1] == APath[0];
}

std::filesystem::path ResolveLocalFile(std::u16string_view APath, const std::filesystem::path& ABaseFolder)
{
  // Refused before the file system is asked, since even the test for existence could reach out to
  // another machine.
  if (APath.empty() || IsNetworkPath(APath)) return {};
  std::filesystem::path file = plat::ResolveWindowsPath(APath, ABaseFolder);
  if (file.empty()) return {};
  std::error_code error;
  // The form with an error code does not throw; a file whose state cannot be read is answered like
  // a missing one. A folder fails the test as well.
  if (!std::filesystem::is_regular_file(file, error)) return {};
  return file;
}

bool IsLocalExistingFile(std::u16string_view APath, const std::filesystem::path& ABaseFolder)
{
  return !ResolveLocalFile(APath, ABaseFolder).empty();
}

UnicodeString XrefFileName(std::u16string_view APath) { return ExtractAfterLastDelimiter(kvPathDelimiters, APath); }

UnicodeString XrefFileExt(std::u16string_view APath) { return ExtractExtensionPart(kvPathDelimiters, XrefFileName(APath)); }

UnicodeString XrefFileBaseName(std::u16string_view APath)
{
  UnicodeString name = XrefFileName(APath);
  const UnicodeString ext = ExtractExtensionPart(kvPathDelimiters, name);
  // For "C:\refs\plan.v2.dwg" the name has 11 characters and ".dwg" 4, which leaves "plan.v2". The
  // extension is the tail of the same name, so the subtraction cannot go below 0.
  name.resize(name.size() - ext.size());
  return name;
}

std::filesystem::path DocumentFolder(const TkvDXFConverter* AConverter)
{
  if (!AConverter || AConverter->GetFileName().empty()) return {};
  // parent_path works on the text alone, so the folder is not checked for existence.
  return plat::WindowsPathToLocal(AConverter->GetFileName()).parent_path();
}

// ---------------------------------------------------------------------------------------------------------------
// Comparisons.

int CompareHandleValues(uint64_t A, uint64_t B) { return A == B ? 0 : A > B ? 1 : -1; }

int CompareByHandle(const TkvDXFEntity* A, const TkvDXFEntity* B)
{
  // Both objects must exist. The handles are compared rather than subtracted, because a 64-bit
  // difference need not fit an int.
  return CompareHandleValues(A->GetHandle(), B->GetHandle());
}

int CompareByZDepth(const TkvDXFEntity* A, const TkvDXFEntity* B)
{
  const TFRect a = A->GetBox();
  const TFRect b = B->GetBox();
  // Each sum is twice the middle height of a box, so the halving is spared: boxes from 0 to 4 and
  // from 1 to 2 give 4 - 3 = 1, and A sorts after B.
  const double d = (a.Z1 + a.Z2) - (b.Z1 + b.Z2);
  return d > 1e-6 ? 1 : d < -1e-6 ? -1 : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Names and fonts.

TkvDXFEntity* GetXrefBlockRecordOfItem(const TkvDXFEntity* AItem, const TkvDXFConverter* AConverter)
{
  if (!AItem || !AConverter || !dynamic_cast<const TkvDXFPenTableItem*>(AItem)) return nullptr;
  const UnicodeString name = AItem->GetName();
  // The first bar decides: "plan|walls|2" leads to the block record "plan".
  const size_t bar = name.find(u'|');
  if (bar == UnicodeString::npos) return nullptr;
  const TkvDXFGroup* records = AConverter->GetSection(csBlockRecords);
  if (!records) return nullptr;
  return records->FindEntByName(name.substr(0, bar));
}

void FindSubstituteFont(TkvDXFConverter* AConverter, TkvDXFEntity* AText, bool ABigFont, const UnicodeString& AFontName,
                        UnicodeString& AFontNameNew)
{
  // Set before the hook is called, so a hook that leaves the name untouched keeps this default.
  AFontNameNew = ABigFont ? u"Arial Unicode MS" : u"Arial";
  if (AConverter && AConverter->GetOnFindFont())
    AConverter->GetOnFindFont()(AText, AConverter, ABigFont, AFontName, AFontNameNew);
}

int IndexOfStrInArray(std::u16string_view AText, std::span<const UnicodeString> AItems, int ALast)
{
  return IndexOfStringInArray(AText, AItems, ALast);
}
