/*
 * Gives the DXF tests pictures to build on, round trips through the DXF and DWG writers and
 * readers, and tools that take written DXF text apart. The DXF round trips rest on Write, whose
 * text is either loaded again or split by Groups into code and value pairs. That split comes
 * first, since picking out sections, records and header variables works on the list of pairs, not
 * on the text. The route checks run one caller's check over several such trips and name the trip
 * in the failure trace.
 */
#include "DXFTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "DXFReaderTestSupport.h"
#include "dwg-read/DWGImage.h"
#include "dwg-write/CADtoDWG.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"
#include "text/DXFConvText.h"

namespace dxftest {

KV_IMPLEMENT_CLASS(TDrawingPicture, TkvVectorImage)

TObjectPtr<TDrawingPicture> NewPicture()
{
  RegisterDocumentClasses();
  RegisterTextClasses();
  TObjectPtr<TDrawingPicture> picture(new TDrawingPicture());
  picture->GetExtents();
  return picture;
}

TkvDXFLayout* AddLayout(TkvCADImage& APicture, const UnicodeString& AName)
{
  TObjectPtr<TkvDXFLayout> layout(new TkvDXFLayout());
  layout->SetName(AName);
  // A negative result means the layout was refused; throwing stops the test before it works with a
  // layout the drawing does not hold.
  if (APicture.GetConverter()->AddLayout(layout.get()) < 0) throw Exception(u"The test layout could not be added");
  return layout.release();
}

namespace {

void TakeWarnings(const TkvCADExport& AWriter, std::vector<std::string>* AWarnings)
{
  // A null list means the caller does not want the warnings. Otherwise the list is cleared first,
  // so it ends up with this writer's warnings alone.
  if (!AWarnings) return;
  AWarnings->clear();
  for (const UnicodeString& warning : AWriter.Warnings()) AWarnings->push_back(UnicodeToUtf8(warning));
}

}  // namespace

std::string Write(TkvCADImage& APicture, TkvDWGVersion AVersion, std::vector<std::string>* AWarnings)
{
  TkvCADtoDXF writer(&APicture);
  writer.SetVersion(AVersion);
  plat::TMemoryStream stream;
  writer.SaveToStream(stream);
  TakeWarnings(writer, AWarnings);
  return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

std::string StrictAudit(const std::string& ADxf, int& AStatus)
{
  qtest::TempDir dir;
  const std::filesystem::path file = dir / "audited.dxf";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the script opens it. Binary mode keeps the line ends as written.
  std::ofstream(file, std::ios::binary) << ADxf;
  AStatus = -1;
  return qtest::RunProcess("/usr/bin/python3 " +
                               qtest::ShellQuote(std::string(QUORVEX_SOURCE_DIR) + "/tests/tools/drawing_compare.py") +
                               " audit " + qtest::ShellQuote(file.string()),
                           AStatus);
}

TObjectPtr<TkvCADImage> ThroughDWG(TkvCADImage& APicture, std::vector<std::string>* AWarnings)
{
  TkvCADtoDWG writer(&APicture);
  plat::TMemoryStream written;
  writer.SaveToStream(written);
  TakeWarnings(writer, AWarnings);
  TObjectPtr<TkvCADImage> dwg(new TkvDWGImage());
  // Reading gets a stream of its own over the written bytes, so it does not depend on the position
  // the writer left.
  plat::TMemoryStream stream(written.Bytes());
  dwg->loadFromStream(stream);
  return dwg;
}

TObjectPtr<TkvCADImage> ThroughDXF(TkvCADImage& APicture, TkvDWGVersion AVersion)
{
  return TObjectPtr<TkvCADImage>(dxfrtest::LoadDXF(Write(APicture, AVersion)).release());
}

// Runs the check four times: on the picture as read, after R2000 DXF, after R2013 DXF and after
// DWG. Each trip starts from the picture first read, not from the result of the trip before.
void CheckEveryRoute(const TKeptCase& ACase)
{
  SCOPED_TRACE(ACase.Name);
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(ACase.Dxf).release());
  {
    SCOPED_TRACE("DXF read");
    ACase.Check(*read);
  }
  for (const TkvDWGVersion version : {acR2000, acR2013}) {
    SCOPED_TRACE(version == acR2000 ? "written as R2000 DXF and read" : "written as R2013 DXF and read");
    ACase.Check(*ThroughDXF(*read, version));
  }
  {
    SCOPED_TRACE("written as DWG and read");
    ACase.Check(*ThroughDWG(*read));
  }
}

// Calls the check four times, for the picture and its DWG round trip in both versions. A kind that
// was not written arrives as an empty list, so the check has to test the count itself.
void CheckWrittenRecords(TkvCADImage& APicture, std::string_view AKind,
                         const std::function<void(const std::vector<std::vector<TGroup>>&)>& ACheck)
{
  TObjectPtr<TkvCADImage> dwg = ThroughDWG(APicture);
  for (TkvCADImage* picture : {&APicture, dwg.get()})
    for (const TkvDWGVersion version : {acR2000, acR2013}) {
      SCOPED_TRACE(std::string(picture == dwg.get() ? "through DWG, " : "") +
                   (version == acR2000 ? "written as R2000 DXF" : "written as R2013 DXF"));
      ACheck(Records(Groups(Write(*picture, version)), AKind));
    }
}

bool SameValue(const std::string& AWritten, const std::string& AExpected)
{
  char* end1 = nullptr;
  char* end2 = nullptr;
  const double written = std::strtod(AWritten.c_str(), &end1);
  const double expected = std::strtod(AExpected.c_str(), &end2);
  // Both texts must be numbers to their last character to be compared as such, so "40" equals
  // "40.0". Without the tests for empty, "" would parse as 0 and equal "0". The tolerance grows
  // with the expected value: 1e-9 up to 1, but 0.005 for 5000000.
  if (!AWritten.empty() && !AExpected.empty() && *end1 == '\0' && *end2 == '\0')
    return std::fabs(written - expected) <= 1e-9 * std::max(1.0, std::fabs(expected));
  return AWritten == AExpected;
}

std::string Shown(const std::vector<TGroup>& AGroups)
{
  std::string out;
  for (const TGroup& g : AGroups) out += std::to_string(g.Code) + ":" + g.Value + " ";
  return out;
}

std::vector<TGroup> Groups(const std::string& AText)
{
  std::vector<TGroup> groups;
  size_t pos = 0;
  auto line = [&](std::string& AOut) {
    const size_t end = AText.find("\r\n", pos);
    // A line counts only with its CRLF; without one, the position stays put and the caller reports
    // the group as cut short.
    if (end == std::string::npos) return false;
    AOut = AText.substr(pos, end - pos);
    pos = end + 2;
    return true;
  };
  std::string code, value;
  while (pos < AText.size()) {
    if (!line(code) || !line(value)) {
      ADD_FAILURE() << "a group is cut short at byte " << pos;
      break;
    }
    TGroup g;
    g.Code = std::stoi(code);
    g.Value = value;
    groups.push_back(g);
  }
  return groups;
}

std::vector<TGroup> Section(const std::vector<TGroup>& AGroups, std::string_view AName)
{
  for (size_t i = 0; i + 1 < AGroups.size(); ++i)
    if (AGroups[i] == TGroup{0, "SECTION"} && AGroups[i + 1].Code == 2 && AGroups[i + 1].Value == AName) {
      std::vector<TGroup> out;
      // The section's own opening pair and its ENDSEC are left out; without an ENDSEC the result
      // runs to the end of the groups.
      for (size_t j = i + 2; j < AGroups.size() && !(AGroups[j] == TGroup{0, "ENDSEC"}); ++j) out.push_back(AGroups[j]);
      return out;
    }
  return {};
}

std::vector<std::vector<TGroup>> Records(const std::vector<TGroup>& AGroups, std::string_view AName)
{
  std::vector<std::vector<TGroup>> out;
  for (size_t i = 0; i < AGroups.size(); ++i) {
    if (AGroups[i].Code != 0 || AGroups[i].Value != AName) continue;
    std::vector<TGroup> record{AGroups[i]};
    // A record ends at the next group 0, so the VERTEX records after a POLYLINE are not part of
    // it.
    for (size_t j = i + 1; j < AGroups.size() && AGroups[j].Code != 0; ++j) record.push_back(AGroups[j]);
    out.push_back(record);
  }
  return out;
}

std::vector<TGroup> ObjectGroupsAfter(const std::string& AWritten, std::string_view AKind, std::string_view AMarker)
{
  const auto records = Records(Section(Groups(AWritten), "OBJECTS"), AKind);
  // An empty result can mean no such object, more than one, no marker, or nothing after the
  // marker.
  if (records.size() != 1) return {};
  const std::vector<TGroup>& record = records[0];
  const auto marker = std::find_if(record.begin(), record.end(),
                                   [&](const TGroup& A) { return A.Code == 100 && A.Value == AMarker; });
  if (marker == record.end()) return {};
  return std::vector<TGroup>(marker + 1, record.end());
}

std::vector<TGroup> HeaderVar(const std::vector<TGroup>& AGroups, std::string_view AName)
{
  for (size_t i = 0; i < AGroups.size(); ++i)
    if (AGroups[i].Code == 9 && AGroups[i].Value == AName) {
      std::vector<TGroup> out;
      // The values end at the next variable's group 9, or at the group 0 that closes the section.
      for (size_t j = i + 1; j < AGroups.size() && AGroups[j].Code != 9 && AGroups[j].Code != 0; ++j)
        out.push_back(AGroups[j]);
      return out;
    }
  return {};
}

std::string ValueOf(const std::vector<TGroup>& ARecord, int ACode)
{
  for (const TGroup& g : ARecord)
    if (g.Code == ACode) return g.Value;
  // Tells a missing group from one whose value is empty.
  return "<none>";
}

bool HasCode(const std::vector<TGroup>& AGroups, int ACode)
{
  for (const TGroup& g : AGroups)
    if (g.Code == ACode) return true;
  return false;
}

std::vector<int> Codes(const std::vector<TGroup>& ARecord)
{
  std::vector<int> out;
  for (const TGroup& g : ARecord) out.push_back(g.Code);
  return out;
}

}  // namespace dxftest
