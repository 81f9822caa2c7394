// Helpers of the DXF writer tests: a picture to build drawings in, a write to memory, and a reader of the written
// groups (code, value) that the tests look through.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "document/DXFConv.h"
#include "dxf/CADtoDXF.h"
#include "picture/CADImage.h"

namespace dxftest {

// A drawing picture whose document makes its own handles, for drawings built in memory.
class TDrawingPicture : public TkvVectorImage {
public:
  KV_DECLARE_CLASS()
  TDrawingPicture() = default;
};

// A new picture with the text classes registered.
TObjectPtr<TDrawingPicture> NewPicture();

// AEntity added to ALayout's block (model space without a layout) and loaded; answers the entity.
template <class T>
T* Add(TkvCADImage& APicture, T* AEntity, TkvDXFLayout* ALayout = nullptr)
{
  TObjectPtr<T> owned(AEntity);
  TkvDXFConverter* document = APicture.GetConverter();
  TkvDXFEntity* container = ALayout ? static_cast<TkvDXFEntity*>(ALayout) : document->GetSection(csEntities);
  if (container->AddEntity(owned.get()) < 0) throw Exception(u"The test entity could not be added");
  document->Loads(owned.get());
  return owned.release();
}

// A paper layout named AName added to the document (its index).
TkvDXFLayout* AddLayout(TkvCADImage& APicture, const UnicodeString& AName);

// The bytes a writer of that version writes for the picture; AWarnings, when given, gets the writer's warnings.
std::string Write(TkvCADImage& APicture, TkvDWGVersion AVersion, std::vector<std::string>* AWarnings = nullptr);
// What Debian's python3-ezdxf makes of a DXF text: its strict read and audit (tests/tools/drawing_compare.py audit,
// no repair); AStatus gets the tool's exit status (0 when the file passes).
std::string StrictAudit(const std::string& ADxf, int& AStatus);
// The picture written as an R2000 DWG file and read back by the DWG reader; AWarnings as above.
TObjectPtr<TkvCADImage> ThroughDWG(TkvCADImage& APicture, std::vector<std::string>* AWarnings = nullptr);
// One way a test writes a drawing out: the picture (the one read, or that one through DWG) and the DXF version.
struct TWriteRoute {
  const char* Route;
  TkvCADImage* Picture;
  TkvDWGVersion Version;
};
// The picture written as DXF of that version and read back by the DXF reader.
TObjectPtr<TkvCADImage> ThroughDXF(TkvCADImage& APicture, TkvDWGVersion AVersion);

// A case: a drawing as DXF text, and what every route must give its model.
struct TKeptCase {
  const char* Name;
  std::string Dxf;
  std::function<void(TkvCADImage&)> Check;
};

// Reads the case's drawing and checks it as read, written as R2000 and R2013 DXF and read, and written as DWG and
// read.
void CheckEveryRoute(const TKeptCase& ACase);

struct TGroup {
  int Code = 0;
  std::string Value;
  bool operator==(const TGroup&) const = default;
};
// The records of kind AKind that the DXF writer writes, as R2000 and R2013 DXF, of APicture and of APicture written as
// DWG and read back: ACheck gets each write's records (one vector per record), in a trace of its route.
void CheckWrittenRecords(TkvCADImage& APicture, std::string_view AKind,
                         const std::function<void(const std::vector<std::vector<TGroup>>&)>& ACheck);
// Whether a written value is the one expected: numbers to 1e-9, texts exactly.
bool SameValue(const std::string& AWritten, const std::string& AExpected);
// Groups as "code:value " for a failure message.
std::string Shown(const std::vector<TGroup>& AGroups);
// Whether written groups are the groups expected (of any group kind with a Code and a Value): the same codes in the
// same order, each value as SameValue takes it.
template <class TExpected>
bool SameGroups(const std::vector<TGroup>& AWritten, const std::vector<TExpected>& AExpected)
{
  if (AWritten.size() != AExpected.size()) return false;
  for (size_t i = 0; i < AWritten.size(); ++i)
    if (AWritten[i].Code != AExpected[i].Code || !SameValue(AWritten[i].Value, AExpected[i].Value)) return false;
  return true;
}
// The groups of a DXF text (CR LF line ends); a malformed file fails the calling test.
std::vector<TGroup> Groups(const std::string& AText);
// The groups of the section named AName (from its 2:name to its ENDSEC, both excluded); empty when none.
std::vector<TGroup> Section(const std::vector<TGroup>& AGroups, std::string_view AName);
// The groups of every record (0:AName to the next 0) in AGroups, one vector per record, 0-group first.
std::vector<std::vector<TGroup>> Records(const std::vector<TGroup>& AGroups, std::string_view AName);
// The value groups of a header variable (after 9:AName up to the next 9 or 0); empty when absent.
std::vector<TGroup> HeaderVar(const std::vector<TGroup>& AGroups, std::string_view AName);
// The groups after the subclass marker (100:AMarker) of the one record of kind AKind in the OBJECTS section of the DXF
// text AWritten; empty when the section holds none of that kind or more than one, or the record no such marker.
std::vector<TGroup> ObjectGroupsAfter(const std::string& AWritten, std::string_view AKind, std::string_view AMarker);
// The value of the first group with that code in a record; "<none>" when absent.
std::string ValueOf(const std::vector<TGroup>& ARecord, int ACode);
bool HasCode(const std::vector<TGroup>& AGroups, int ACode);
// The codes of a record, in order.
std::vector<int> Codes(const std::vector<TGroup>& ARecord);

}  // namespace dxftest
