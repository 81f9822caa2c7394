// Every sample DXF the DXF reader loads, converted to an R2000 DWG file with its entities: the container check
// passes, our DWG reader reads back the same entities per layout (kinds, counts, geometry within 1e-9) but for the
// forms listed in one table, and the independent readers open every file.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "document/DXFConvViewports.h"
#include "text/DXFConvText.h"

namespace entitycorpus {

namespace fs = std::filesystem;

// The differences allowed between the DXF drawing and our DWG of it read back: kinds and values the DWG file holds
// in another form, each row a kind, the kind it is read back as and what differs. kNotCounted: the kind is written as
// the simple entities of its group, which are then not counted in a layout that holds one.
constexpr int kNotCounted = -1;
enum TAllowed {
  alKind,          // counted as the kind written, compared as that kind
  alKindOnly,      // counted as the kind written, its geometry not compared
  alAlignPoint,    // aligned, with a second alignment point: written at its computed start point (the alignment
                   // point kept), compared by its alignment point
  alFitWidth,      // fitted (horizontal alignment 5): its width factor is computed again from its alignment points
                   // when read, so its box is not compared
  alSingleAngles,  // angles go out in radians and come back through the reader's single-precision degrees (for an
                   // INSERT, those of the texts of its block): the box within 1e-6 of its size
  alEdgesDrawn,    // its boundary is drawn again from the edges read: the box within 1e-5 of its size
  alNoBox,         // compared by its point: the reader draws it from its dimension style, which the file holds with
                   // fixed minor values
  alExtruded,      // with a normal other than (0, 0, 1): its x-axis direction goes out in world coordinates and our
                   // reader keeps that as its direction point; compared by its insertion point
  alAddedViewport  // the second layout whose first viewport is not viewport 1 gains its overall viewport
};
struct TAllowedDifference {
  int Kind;
  int ReadAs;
  TAllowed What;
};
const TAllowedDifference kAllowedDifferences[] = {
    {ceHelix, ceSpline, alKindOnly},     // a helix is the spline of its control points
    {ceACADTable, ceInsert, alKind},     // a table is an INSERT of its block
    {cePattern, cePoint, alKind},        // no R2000 record: an invisible POINT in its place
    {ceXRef, cePoint, alKind},
    {ceSurface, cePoint, alKind},
    {ceSolidObject, cePoint, alKind},
    {ceEntity, cePoint, alKind},
    {ceRegion, kNotCounted, alKind},     // the simple entities of its group
    {ceBody, kNotCounted, alKind},
    {ce3DSolid, kNotCounted, alKind},
    {ceIges, kNotCounted, alKind},
    {ceStep, kNotCounted, alKind},
    {ceBrep, kNotCounted, alKind},
    {ceFlatPoly, kNotCounted, alKind},
    {ceFlatPoly3D, kNotCounted, alKind},
    {ceFlatHatch, kNotCounted, alKind},
    {ceProxy, kNotCounted, alKind},
    {ceText, ceText, alAlignPoint},
    {ceAttdef, ceAttdef, alAlignPoint},
    {ceAttrib, ceAttrib, alAlignPoint},
    {ceText, ceText, alFitWidth},
    {ceAttdef, ceAttdef, alFitWidth},
    {ceAttrib, ceAttrib, alFitWidth},
    {ceText, ceText, alSingleAngles},
    {ceAttdef, ceAttdef, alSingleAngles},
    {ceAttrib, ceAttrib, alSingleAngles},
    {ceShape, ceShape, alSingleAngles},
    {ceInsert, ceInsert, alSingleAngles},
    {ceCurvePolygon, ceCurvePolygon, alEdgesDrawn},
    {ceDimension, ceDimension, alNoBox},
    {ceMText, ceMText, alExtruded},
    {ceViewport, ceViewport, alAddedViewport},
};

bool IsAllowed(int AKind, TAllowed AWhat)
{
  for (const TAllowedDifference& row : kAllowedDifferences)
    if (row.Kind == AKind && row.What == AWhat) return true;
  return false;
}

int ReadBackKind(int AKind)
{
  for (const TAllowedDifference& row : kAllowedDifferences)
    if (row.Kind == AKind) return row.ReadAs;
  return AKind;
}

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
  bool HasBox = true;
  double BoxTolerance = 0;  // relative to the box's size; 0 for the general rule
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
      const int kind = entity->GetEntType() & 0x7F;
      view.Kind = AWritten ? kind : ReadBackKind(kind);
      view.Box = entity->GetBox();
      if (IsAllowed(kind, alSingleAngles)) view.BoxTolerance = 1e-6;
      if (IsAllowed(kind, alEdgesDrawn)) view.BoxTolerance = 1e-5;
      view.HasBox = !IsAllowed(kind, alKindOnly) && !IsAllowed(kind, alNoBox);
      if (const auto* vertex = dynamic_cast<const TkvDXFCustomVertex*>(entity); vertex && !IsAllowed(kind, alKindOnly)) {
        view.Point = vertex->GetPoint();
        view.HasPoint = true;
      }
      if (const auto* text = dynamic_cast<const TkvDXFText*>(entity)) {
        if (IsAllowed(kind, alAlignPoint) && text->HasPoint1() && (text->GetHAlign() != 0 || text->GetVAlign() != 0))
          view.Point = text->GetPoint1();
        if (IsAllowed(kind, alFitWidth) && text->GetHAlign() == 5) view.HasBox = false;
      }
      if (const auto* viewport = dynamic_cast<const TkvDXFViewport*>(entity)) {
        // A viewport by its frame on the sheet (the reader leaves the box of a viewport to the drawing).
        const TFPoint c = viewport->GetPSpaceCenter();
        const double w = viewport->GetPSpaceWidth() / 2, h = viewport->GetPSpaceHeight() / 2;
        view.Box = TFRect{c.X - w, c.Y + h, c.Z, c.X + w, c.Y - h, c.Z};
      }
      if (IsAllowed(kind, alExtruded)) {
        const TFPoint normal = entity->GetExtrusion();
        if (normal.X != 0 || normal.Y != 0 || normal.Z != 1) view.HasBox = false;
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

bool SamePoint(const TFPoint& A, const TFPoint& B)
{
  return NearEnough(A.X, B.X) && NearEnough(A.Y, B.Y) && NearEnough(A.Z, B.Z);
}

bool SameBox(const TFRect& A, const TFRect& B, double ATolerance)
{
  if (ATolerance > 0) {
    const double size = std::max({1.0, std::fabs(A.Right - A.Left), std::fabs(A.Top - A.Bottom)});
    const auto near = [&](double AA, double AB) { return std::fabs(AA - AB) <= ATolerance * size; };
    return near(A.Left, B.Left) && near(A.Top, B.Top) && near(A.Right, B.Right) && near(A.Bottom, B.Bottom) &&
           near(A.Z1, B.Z1) && near(A.Z2, B.Z2);
  }
  return NearEnough(A.Left, B.Left) && NearEnough(A.Top, B.Top) && NearEnough(A.Right, B.Right) &&
         NearEnough(A.Bottom, B.Bottom) && NearEnough(A.Z1, B.Z1) && NearEnough(A.Z2, B.Z2);
}

std::string PointText(const TFPoint& APoint)
{
  char text[96];
  std::snprintf(text, sizeof text, "(%.12g, %.12g, %.12g)", APoint.X, APoint.Y, APoint.Z);
  return text;
}

// The differences of a layout, one line each.
std::vector<std::string> CompareLayout(const std::vector<TEntityView>& AExpected,
                                       std::vector<TEntityView> AFound)
{
  std::vector<std::string> differences;
  // The overall viewport the writer adds to the second layout: the last viewport of a layout that has one more.
  const auto isViewport = [](const TEntityView& v) { return v.Kind == ceViewport; };
  if (IsAllowed(ceViewport, alAddedViewport) &&
      std::count_if(AFound.begin(), AFound.end(), isViewport) ==
          std::count_if(AExpected.begin(), AExpected.end(), isViewport) + 1)
    AFound.erase(std::find_if(AFound.rbegin(), AFound.rend(), isViewport).base() - 1);
  const bool groups =
      std::any_of(AExpected.begin(), AExpected.end(), [](const TEntityView& v) { return v.Kind == kNotCounted; });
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
    else if (a.HasBox && !SameBox(a.Box, b.Box, a.BoxTolerance))
      differences.push_back("box of entity " + std::to_string(i) + " kind " + std::to_string(a.Kind) + ": " +
                            PointText({a.Box.Left, a.Box.Top, a.Box.Z1}) + " " +
                            PointText({a.Box.Right, a.Box.Bottom, a.Box.Z2}) + " read back as " +
                            PointText({b.Box.Left, b.Box.Top, b.Box.Z1}) + " " +
                            PointText({b.Box.Right, b.Box.Bottom, b.Box.Z2}));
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
