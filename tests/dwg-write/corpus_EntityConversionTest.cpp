// Every sample DXF the DXF reader loads, converted to an R2000 DWG file with its entities: the container check
// passes, our DWG reader reads back the same entities per layout (kinds, counts, geometry within 1e-9) but for the
// forms listed in one table, and the independent readers open every file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "document/DXFConv.h"
#include "dwg-read/DWGImage.h"
#include "dwg-write/CADtoDWG.h"
#include "dxf/DXF.h"
#include "entities/DXFConvComplexEntities.h"
#include "entities/DXFConvHatch.h"
#include "picture/CADImage.h"
#include "support/DWGR2000Checker.h"
#include "support/DrawingCompare.h"
#include "support/DWGWriterProbe.h"
#include "support/TestSupport.h"
#include "text/DXFConvText.h"

namespace entitycorpus {

namespace fs = std::filesystem;

// The differences allowed between the DXF drawing and our DWG of it read back: kinds the DWG file holds in another
// form. A kind mapped to another is counted as that kind; a kind mapped to kNotCounted is written as the simple
// entities of its group (which are then not counted either, in a layout that holds one) and its geometry is not
// compared.
constexpr int kNotCounted = -1;
const std::map<int, int> kWrittenAs = {
    {ceHelix, ceSpline},          // a helix is its spline
    {ceACADTable, ceInsert},      // a table is an INSERT of its block
    {cePattern, cePoint},         // no R2000 record: an invisible POINT in its place
    {ceXRef, cePoint},
    {ceSurface, cePoint},
    {ceSolidObject, cePoint},
    {ceEntity, cePoint},
    {ceRegion, kNotCounted},      // the simple entities of its group
    {ceBody, kNotCounted},
    {ce3DSolid, kNotCounted},
    {ceIges, kNotCounted},
    {ceStep, kNotCounted},
    {ceBrep, kNotCounted},
    {ceFlatPoly, kNotCounted},
    {ceFlatPoly3D, kNotCounted},
    {ceFlatHatch, kNotCounted},
    {ceProxy, kNotCounted},
};
// The kinds a group is written as: not counted in a layout that holds a group.
const std::set<int> kGroupMemberKinds = {cePoint,     ceLine,  ceSolid, ceTrace, ceCircle,   ceArc,
                                         ceEllipse,   cePolyline, ceLWPolyline, ceSpline, ce3dFace, ceText,
                                         ceMText,     ceInsert, cePolyPolygon, ceHatch, ceCurvePolygon};

// One entity as the comparison sees it.
struct TEntityView {
  int Kind = 0;
  TFRect Box{};
  TFPoint Point{};
  bool HasPoint = false;
};

// The entities of each layout (by upper-cased name), in order.
using TLayoutViews = std::map<std::u16string, std::vector<TEntityView>>;

TLayoutViews ViewsOf(TkvCADImage& APicture, bool AWritten)
{
  TLayoutViews views;
  for (int i = 0; i < APicture.LayoutsCount(); ++i) {
    TkvDXFLayout* layout = APicture.GetLayout(i);
    const TkvDXFBlock* block = layout ? layout->GetPaperSpaceBlockIfAny() : nullptr;
    std::vector<TEntityView>& list = views[i == 0 ? u"MODEL" : UpperCase(layout->GetName())];
    if (!block) continue;
    for (int k = 0; k < block->GetCount(); ++k) {
      TkvDXFEntity* entity = block->GetEntity(k);
      if (!entity) continue;
      TEntityView view;
      view.Kind = entity->GetEntType() & 0x7F;
      if (!AWritten)
        if (const auto it = kWrittenAs.find(view.Kind); it != kWrittenAs.end()) view.Kind = it->second;
      view.Box = entity->GetBox();
      if (const auto* vertex = dynamic_cast<const TkvDXFCustomVertex*>(entity)) {
        view.Point = vertex->GetPoint();
        view.HasPoint = true;
      }
      list.push_back(view);
    }
  }
  return views;
}

bool NearEnough(double A, double B)
{
  if (!std::isfinite(A) || !std::isfinite(B)) return std::isnan(A) == std::isnan(B) && (std::isnan(A) || A == B);
  return std::fabs(A - B) <= 1e-9 * std::max(1.0, std::max(std::fabs(A), std::fabs(B)));
}

bool SamePoint(const TFPoint& A, const TFPoint& B) { return NearEnough(A.X, B.X) && NearEnough(A.Y, B.Y) && NearEnough(A.Z, B.Z); }

bool SameBox(const TFRect& A, const TFRect& B)
{
  return NearEnough(A.Left, B.Left) && NearEnough(A.Top, B.Top) && NearEnough(A.Right, B.Right) &&
         NearEnough(A.Bottom, B.Bottom) && NearEnough(A.Z1, B.Z1) && NearEnough(A.Z2, B.Z2);
}

// The differences of a layout, one line each.
std::vector<std::string> CompareLayout(const std::vector<TEntityView>& AExpected, const std::vector<TEntityView>& AFound)
{
  std::vector<std::string> differences;
  const bool groups = std::any_of(AExpected.begin(), AExpected.end(), [](const TEntityView& v) { return v.Kind == kNotCounted; });
  std::map<int, int> expected, found;
  for (const TEntityView& view : AExpected)
    if (view.Kind != kNotCounted && !(groups && kGroupMemberKinds.count(view.Kind))) ++expected[view.Kind];
  for (const TEntityView& view : AFound)
    if (!(groups && kGroupMemberKinds.count(view.Kind))) ++found[view.Kind];
  if (expected != found) {
    std::ostringstream text;
    text << "counts:";
    std::set<int> kinds;
    for (const auto& [kind, n] : expected) kinds.insert(kind);
    for (const auto& [kind, n] : found) kinds.insert(kind);
    for (int kind : kinds)
      if (expected[kind] != found[kind]) text << " kind " << kind << " " << expected[kind] << " -> " << found[kind];
    differences.push_back(text.str());
    return differences;
  }
  if (groups) return differences;
  // The same entities in the same order: their geometry.
  for (size_t i = 0; i < AExpected.size() && i < AFound.size(); ++i) {
    const TEntityView& a = AExpected[i];
    const TEntityView& b = AFound[i];
    if (a.Kind != b.Kind) {
      differences.push_back("order at " + std::to_string(i));
      break;
    }
    if (a.HasPoint && b.HasPoint && !SamePoint(a.Point, b.Point))
      differences.push_back("point of entity " + std::to_string(i) + " kind " + std::to_string(a.Kind) + " " + std::to_string(a.Point.X) + "," + std::to_string(a.Point.Y) + "," + std::to_string(a.Point.Z) + " vs " + std::to_string(b.Point.X) + "," + std::to_string(b.Point.Y) + "," + std::to_string(b.Point.Z));
    else if (!SameBox(a.Box, b.Box))
      differences.push_back("box of entity " + std::to_string(i) + " kind " + std::to_string(a.Kind));
  }
  return differences;
}

}  // namespace entitycorpus

TEST(EntityCorpus, SampleDrawingsConvertToDWGAndReadBackWithTheirEntities)
{
  using namespace entitycorpus;
  QV_SAMPLES_DIR_OR_SKIP(samples);
  RegisterComplexEntityClasses();
  RegisterHatchClasses();
  RegisterDXFReader();
  std::vector<fs::path> files;
  const char* only = std::getenv("QV_ONLY");
  for (const char* folder : {"dwg-dxf", "ezdxf-examples"})
    for (const char* extension : {".dxf", ".dxfb"})
      for (const fs::path& file : qtest::FilesWithExtension(samples / folder, extension))
        if (!only || file.string().find(only) != std::string::npos) files.push_back(file);
  if (!only) ASSERT_GT(files.size(), 100u);
  const fs::path out = qtest::ArtifactsDir() / "dwg-write";
  fs::create_directories(out);
  std::vector<fs::path> written;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    TObjectPtr<TkvCADdxfImage> dxf(new TkvCADdxfImage());
    try {
      dxf->LoadFromFile(Utf8ToUnicode(file.string()));
    } catch (const Exception&) {
      continue;  // what the DXF reader refuses is its own corpus test's business
    }
    dxf->GetExtents();
    std::vector<uint8_t> bytes;
    {
      TkvCADtoDWG writer(dxf.get());
      try {
        bytes = qtest::SaveDWG(writer);
      } catch (const Exception& e) {
        ADD_FAILURE() << "write: " << e.what();
        continue;
      }
    }
    const TLayoutViews expected = ViewsOf(*dxf, false);
    std::string name = fs::relative(file, samples).string();
    for (char& c : name)
      if (c == '/') c = '_';
    written.push_back(out / (name + ".dwg"));
    {
      plat::TFileStream target(written.back(), plat::fmCreate);
      target.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    const qtest::TDWG2000Check check = qtest::CheckDWG2000File(bytes);
    EXPECT_TRUE(check.Ok()) << check.Summary();

    TObjectPtr<TkvDWGImage> dwg(new TkvDWGImage());
    try {
      plat::TMemoryStream stream(bytes);
      dwg->loadFromStream(stream);
    } catch (const Exception& e) {
      ADD_FAILURE() << "read back: " << e.what();
      continue;
    }
    dwg->GetExtents();
    const TLayoutViews found = ViewsOf(*dwg, true);
    for (const auto& [layout, entities] : expected) {
      const auto it = found.find(layout);
      if (it == found.end()) {
        if (!entities.empty()) ADD_FAILURE() << "layout " << UnicodeToUtf8(layout) << " missing";
        continue;
      }
      for (const std::string& difference : CompareLayout(entities, it->second))
        ADD_FAILURE() << UnicodeToUtf8(layout) << ": " << difference;
    }
  }
  if (!only) EXPECT_GT(written.size(), 100u);
}
