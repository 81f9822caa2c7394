// The container checker on every AC1015 sample, an object cut from a sample taken by the bit stream and refused with
// one byte changed, the object map of a sample decoded and written again, every DWG sample our reader loads written as
// DWG with references to the objects it holds only, and the splines of the example drawings through DWG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DWGRecordView.h"
#include "document/DXFConv.h"
#include "dwg-read/DWGImage.h"
#include "dwg-write/CADtoDWG.h"
#include "dxf/DXF.h"
#include "entities/DXFConvComplexEntities.h"
#include "entities/DXFConvHatch.h"
#include "foundation/kvFunctionGeometry.h"
#include "support/DWGR2000Checker.h"
#include "support/DWGWriterProbe.h"
#include "support/TestSupport.h"
#include "text/DXFConvText.h"

namespace {

std::vector<uint8_t> ReadSample(const std::filesystem::path& AFile)
{
  const std::string bytes = qtest::ReadFileBytes(AFile);
  return {bytes.begin(), bytes.end()};
}

// The spline of that handle in the model layout of APicture; nil when none.
const TkvDXFSpline* ModelSpline(TkvCADImage& APicture, uint64_t AHandle)
{
  const TkvDXFLayout* model = APicture.GetLayout(0);
  const TkvDXFBlock* block = model ? model->GetPaperSpaceBlockIfAny() : nullptr;
  for (int i = 0; block && i < block->GetCount(); ++i)
    if (block->GetEntity(i)->GetHandle() == AHandle) return EntityAs<TkvDXFSpline>(block->GetEntity(i));
  return nullptr;
}

// The definition of a spline as a DXF file holds it (control points and knots aside): flags, degree, fit points,
// tangents, fit tolerance; differences as texts.
std::vector<std::string> SplineDefinitionDifferences(const TkvDXFSpline& A, const TkvDXFSpline& B)
{
  std::vector<std::string> out;
  const auto near = [](const TFPoint& P, const TFPoint& Q) {
    return std::fabs(P.X - Q.X) <= 1e-9 && std::fabs(P.Y - Q.Y) <= 1e-9 && std::fabs(P.Z - Q.Z) <= 1e-9;
  };
  if (A.GetFlags() != B.GetFlags())
    out.push_back("flags " + std::to_string(A.GetFlags()) + " / " + std::to_string(B.GetFlags()));
  if (A.GetDegree() != B.GetDegree()) out.push_back("degree");
  if (A.GetFitTolerance() != B.GetFitTolerance()) out.push_back("fit tolerance");
  if (!near(A.GetBeginningTangent(), B.GetBeginningTangent())) out.push_back("start tangent");
  if (!near(A.GetEndingTangent(), B.GetEndingTangent())) out.push_back("end tangent");
  if (A.FitCount() != B.FitCount()) out.push_back("fit point count");
  for (int i = 0; i < std::min(A.FitCount(), B.FitCount()); ++i)
    if (!near(A.GetFitPoint(i), B.GetFitPoint(i))) out.push_back("fit point " + std::to_string(i));
  return out;
}

}  // namespace

TEST(DWGWriteCorpus, TheSplinesOfTheExampleDrawingsKeepTheirDefinitionThroughDWG)
{
  // The two fit-point splines of the example drawing: read from AutoCAD's DWG of every release our reader reads
  // (R2013 stores them as scenario 1 with a knot parameterisation) they are what the companion DXF holds; the one with
  // fit tolerance 1e-10 also has its control points and knots. Written as DWG from the DXF and read back, both keep
  // their definition. (The other has fit tolerance 1: AutoCAD's curve comes within 1 of its fit points; ours passes
  // through them.)
  QV_SAMPLES_DIR_OR_SKIP(samples);
  RegisterDocumentClasses();
  RegisterTextClasses();
  RegisterDXFReader();
  RegisterDWGReader();
  const auto dxf = [](const std::filesystem::path& AFile) {
    TObjectPtr<TkvCADdxfImage> picture(new TkvCADdxfImage());
    picture->LoadFromFile(Utf8ToUnicode(AFile.string()));
    return picture;
  };
  const auto dwg = [](const std::vector<uint8_t>& ABytes) {
    TObjectPtr<TkvDWGImage> picture(new TkvDWGImage());
    plat::TMemoryStream stream(ABytes);
    picture->loadFromStream(stream);
    return picture;
  };
  const std::filesystem::path folder = samples / "dwg-dxf";
  for (const char* release : {"2000", "2004", "2007", "2010", "2013"}) {
    SCOPED_TRACE(release);
    const std::string name = std::string("example_") + release;
    TObjectPtr<TkvCADdxfImage> companion = dxf(folder / (name + ".dxf"));
    TObjectPtr<TkvDWGImage> owners = dwg(ReadSample(folder / (name + ".dwg")));
    std::vector<uint8_t> ours;
    {
      TkvCADtoDWG writer(companion.get());
      ours = qtest::SaveDWG(writer);
      // Of the splines, an R2000 DWG cannot hold the knot and control point tolerances of the two written by their
      // fit points (the drawing's table, solids, regions and header variables are warned beside them).
      std::vector<UnicodeString> splines;
      for (const UnicodeString& warning : writer.Warnings())
        if (warning.find(u"spline") != UnicodeString::npos) splines.push_back(warning);
      EXPECT_EQ(splines, std::vector<UnicodeString>{u"the knot and control point tolerances of 2 splines were left "
                                                    u"out: the version written holds them only for a spline written "
                                                    u"by its control points"});
    }
    TObjectPtr<TkvDWGImage> throughOurs = dwg(ours);
    for (const uint64_t handle : {0x16Eu, 0x894u}) {
      SCOPED_TRACE(handle);
      const TkvDXFSpline* expected = ModelSpline(*companion, handle);
      const TkvDXFSpline* read = ModelSpline(*owners, handle);
      const TkvDXFSpline* back = ModelSpline(*throughOurs, handle);
      ASSERT_TRUE(expected && read && back);
      EXPECT_EQ(expected->GetFlags(), 1064);
      EXPECT_EQ(SplineDefinitionDifferences(*read, *expected), std::vector<std::string>{});
      EXPECT_EQ(SplineDefinitionDifferences(*back, *expected), std::vector<std::string>{});
      if (expected->GetFitTolerance() > 1e-9) continue;
      for (const TkvDXFSpline* spline : {read, back}) {
        ASSERT_EQ(spline->ControlCount(), expected->ControlCount());
        ASSERT_EQ(spline->KnotCount(), expected->KnotCount());
        for (int i = 0; i < expected->ControlCount(); ++i)
          EXPECT_LT(std::sqrt(PointDistanceSquared(spline->GetControlPoint(i), expected->GetControlPoint(i))), 1e-6);
        for (int i = 0; i < expected->KnotCount(); ++i) EXPECT_NEAR(spline->GetKnot(i), expected->GetKnot(i), 1e-6);
      }
    }
  }
}

TEST(DWGWriteCorpus, TheContainerCheckPassesOnEveryR2000Sample)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  int files = 0;
  for (const std::filesystem::path& path : qtest::FilesWithExtension(samples / "dwg-dxf", ".dwg")) {
    const std::vector<uint8_t> file = ReadSample(path);
    if (file.size() < 6 || std::string(file.begin(), file.begin() + 6) != "AC1015") continue;
    ++files;
    SCOPED_TRACE(path.string());
    const qtest::TDWG2000Check check = qtest::CheckDWG2000File(file);
    EXPECT_TRUE(check.Ok()) << check.Summary();
    EXPECT_GT(check.Map.size(), 0u);
    EXPECT_EQ(check.ObjectsChecked, check.Map.size());
    EXPECT_FALSE(check.Classes.empty());
    EXPECT_TRUE(check.SecondHeaderChecked);
    EXPECT_EQ(check.SecondHeaderHandles.size(), 14u);
  }
  EXPECT_EQ(files, 24);
}

TEST(DWGWriteCorpus, AnObjectCutFromASampleIsTakenAndRefusedWithOneByteChanged)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  std::vector<uint8_t> file = ReadSample(samples / "dwg-dxf" / "sample_2000.dwg");
  const qtest::TDWG2000Check check = qtest::CheckDWG2000File(file);
  ASSERT_TRUE(check.Ok()) << check.Summary();
  ASSERT_GE(check.Map.size(), 10u);
  for (size_t i : {size_t{0}, check.Map.size() / 2, check.Map.size() - 1}) {
    const auto at = static_cast<size_t>(check.Map[i].Location);
    const uint8_t* data = file.data() + at;
    const auto available = static_cast<int64_t>(file.size() - at);
    const auto object = TkvDWGBits::CreateFromDWGObjectData(data, available);
    const auto msSize = static_cast<int64_t>(data[0] | (data[1] & 0x7F) << 8);
    ASSERT_EQ(data[1] & 0x80, 0) << "an object of more than 32 KB";
    EXPECT_EQ(object->GetSize(), msSize + 4);
    EXPECT_EQ(object->GetPosition(), 16);
    // Its own handle follows the type and the handle stream position.
    object->ReadOT();
    object->ReadRL();
    uint8_t code = 0xFF;
    EXPECT_EQ(object->ReadHandle(code, 0), check.Map[i].Handle);
    EXPECT_EQ(code, 0);

    std::vector<uint8_t> changed(data, data + msSize + 4);
    changed[static_cast<size_t>(msSize / 2 + 2)] ^= 0x10;
    try {
      TkvDWGBits::CreateFromDWGObjectData(changed.data(), static_cast<int64_t>(changed.size()));
      ADD_FAILURE() << "a changed object was taken";
    } catch (const EDWGBitsError& e) {
      EXPECT_EQ(e.Message(), u"CRC does not match");
    }
  }
}

TEST(DWGWriteCorpus, TheObjectMapOfASampleIsWrittenAgainWithTheSamePairs)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  for (const char* name : {"sample_2000.dwg", "example_2000.dwg"}) {
    SCOPED_TRACE(name);
    const qtest::TDWG2000Check sample = qtest::CheckDWG2000File(ReadSample(samples / "dwg-dxf" / name));
    ASSERT_TRUE(sample.Ok()) << sample.Summary();
    auto picture = qtest::NewDWGPicture();
    qtest::TDWGTestWriter writer(picture.get());
    for (const qtest::TDWG2000MapPair& pair : sample.Map)
      writer.ObjectsMap().AddElement(static_cast<int32_t>(pair.Location), 0, 0, nullptr, 0, {}, pair.Handle);
    writer.WriteDWGObjectMap(0);
    qtest::TDWG2000Check again;
    qtest::CheckDWG2000ObjectMap(writer.GetSectionData(dsObjectMap), again);
    ASSERT_TRUE(again.Ok()) << again.Summary();
    std::vector<qtest::TDWG2000MapPair> expected = sample.Map;
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.Handle < b.Handle; });
    EXPECT_EQ(again.Map, expected);
    for (uint16_t size : again.MapChunkSizes) EXPECT_LE(size, 2032);
  }
}

TEST(DWGWriteCorpus, EveryDWGSampleWrittenAsDWGRefersOnlyToObjectsItHolds)
{
  // Every DWG sample our reader loads, ACIS solids, proxies and R2013 files among them, written as R2000: every
  // handle reference of every record names a record of the object map or is 0. (The DXF samples written as DWG are
  // checked so by the entity corpus test.)
  QV_SAMPLES_DIR_OR_SKIP(samples);
  RegisterDocumentClasses();
  RegisterTextClasses();
  RegisterComplexEntityClasses();
  RegisterHatchClasses();
  RegisterDWGReader();
  const char* only = std::getenv("QV_ONLY");
  int written = 0;
  for (const std::filesystem::path& path : qtest::FilesWithExtension(samples / "dwg-dxf", ".dwg")) {
    if (only && path.string().find(only) == std::string::npos) continue;
    SCOPED_TRACE(path.string());
    TObjectPtr<TkvDWGImage> dwg(new TkvDWGImage());
    try {
      dwg->LoadFromFile(Utf8ToUnicode(path.string()));
    } catch (const Exception&) {
      continue;  // what the DWG reader refuses is its own corpus test's business
    }
    dwg->GetExtents();
    std::vector<uint8_t> bytes;
    {
      TkvCADtoDWG writer(dwg.get());
      try {
        bytes = qtest::SaveDWG(writer);
      } catch (const Exception& e) {
        ADD_FAILURE() << "write: " << e.what();
        continue;
      }
    }
    ++written;
    const qtest::TDWGRecords records(bytes);
    EXPECT_TRUE(records.Check.Ok()) << records.Check.Summary();
    EXPECT_EQ(qtest::ReferencesToMissingObjects(records), std::vector<std::string>{});
  }
  if (!only) {
    EXPECT_GT(written, 100);
  }
}

TEST(DWGWriteCorpus, TableStylesAreWrittenInTheLayoutOfAutoCADsR2000Files)
{
  // Every R2000 sample that holds a table style reads in that layout (each colour BS 0, its value, RC 0; the data ends
  // where the handles start), and so does the table style of our DWG of each such sample's companion DXF, with the
  // same text heights. (The colours of a companion may differ from its DWG's: PolyLine3D's fill is 7 in its DWG,
  // none in its DXF.)
  QV_SAMPLES_DIR_OR_SKIP(samples);
  RegisterDocumentClasses();
  RegisterTextClasses();
  RegisterDXFReader();
  const auto tableStyles = [](const qtest::TDWGRecords& AFile) {
    int number = -1;
    for (const qtest::TDWG2000Class& c : AFile.Check.Classes)
      if (std::strcmp(c.DXFName.c_str(), "TABLESTYLE") == 0) number = c.Number;
    std::vector<qtest::TDWGTableStyleView> views;
    for (const qtest::TDWGRecordView* record : AFile.OfType(number))
      views.push_back(qtest::ReadR2000TableStyle(AFile, *record));
    return views;
  };
  int samplesRead = 0, compared = 0;
  for (const std::filesystem::path& path : qtest::FilesWithExtension(samples / "dwg-dxf", ".dwg")) {
    const std::vector<uint8_t> sample = ReadSample(path);
    if (sample.size() < 6 || std::string(sample.begin(), sample.begin() + 6) != "AC1015") continue;
    const std::vector<qtest::TDWGTableStyleView> expected = tableStyles(qtest::TDWGRecords(sample));
    if (expected.empty()) continue;
    SCOPED_TRACE(path.string());
    ++samplesRead;
    for (const qtest::TDWGTableStyleView& view : expected) {
      EXPECT_TRUE(view.ColorsInForm);
      EXPECT_TRUE(view.EndsAtHandles);
    }
    std::filesystem::path companion = path;
    companion.replace_extension(".dxf");
    if (!std::filesystem::exists(companion)) continue;
    TObjectPtr<TkvCADdxfImage> dxf(new TkvCADdxfImage());
    dxf->LoadFromFile(Utf8ToUnicode(companion.string()));
    std::vector<uint8_t> bytes;
    {
      TkvCADtoDWG writer(dxf.get());
      bytes = qtest::SaveDWG(writer);
    }
    const std::vector<qtest::TDWGTableStyleView> ours = tableStyles(qtest::TDWGRecords(bytes));
    ASSERT_EQ(ours.size(), expected.size());
    for (size_t i = 0; i < ours.size(); ++i) {
      EXPECT_TRUE(ours[i].ColorsInForm);
      EXPECT_TRUE(ours[i].EndsAtHandles);
      EXPECT_EQ(ours[i].TextHeights, expected[i].TextHeights);
    }
    ++compared;
  }
  EXPECT_EQ(samplesRead, 21);
  EXPECT_GE(compared, 5);
}
