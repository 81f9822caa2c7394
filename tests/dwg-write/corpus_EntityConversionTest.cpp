// Every sample DXF the DXF reader loads, converted to an R2000 DWG file with its entities: the container check
// passes, our DWG reader reads back the same entities per layout (kinds, counts, geometry within 1e-9, a dimension's
// kind and points) but for the forms listed in one table, the DXF writer writes the same records per layout from the
// drawing and from our DWG file of it but for what R2000 holds in another form (a second table), python3-ezdxf's
// strict read and audit pass both, and the independent readers open every file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <typeinfo>

#include "document/DXFConv.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvPolylines.h"
#include "dwg-read/DWGImage.h"
#include "dwg-write/CADtoDWG.h"
#include "dxf/CADtoDXF.h"
#include "dxf/DXF.h"
#include "entities/DXFConvComplexEntities.h"
#include "entities/DXFConvHatch.h"
#include "picture/CADImage.h"
#include "support/DWGR2000Checker.h"
#include "support/DXFGroupPairReader.h"
#include "support/DrawingCompare.h"
#include "support/DWGWriterProbe.h"
#include "support/TestSupport.h"
#include "document/DXFConvViewports.h"
#include "entities/DXFConvDimensions.h"
#include "DWGDimensionPoints.h"
#include "DWGRecordView.h"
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
  alNoBox,         // compared by its points (a dimension by its kind and the points its record holds): it is drawn
                   // from its dimension style, which the file holds with fixed minor values
  alAddedViewport,  // the second layout whose first viewport is not viewport 1 gains its overall viewport
  alSixDecimals     // (against the DWG of the format owner's program) the owner's DXF holds a viewport's frame to six
                    // decimals: within 1e-6 of its size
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
    {ceDimension, ceDimension, alNoBox},
    {ceTolerance, ceTolerance, alNoBox},
    {ceViewport, ceViewport, alAddedViewport},
    {ceViewport, ceViewport, alSixDecimals},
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
  int Sub = 0;  // a dimension's kind
  TFRect Box{};
  TFPoint Point{};
  bool HasPoint = false;
  bool HasBox = true;
  double BoxTolerance = 0;  // relative to the box's size; 0 for the general rule
  std::vector<TFPoint> Points;  // a dimension's defining points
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
      if (const auto* dimension = dynamic_cast<const TkvDXFDimension*>(entity)) {
        view.Sub = dimension->GetDimType();
        for (const auto& [group, point] : qtest::DWGDimensionPoints(*dimension)) view.Points.push_back(point);
      }
      if (const auto* viewport = dynamic_cast<const TkvDXFViewport*>(entity)) {
        // A viewport by its frame on the sheet (the reader leaves the box of a viewport to the drawing).
        const TFPoint c = viewport->GetPSpaceCenter();
        const double w = viewport->GetPSpaceWidth() / 2, h = viewport->GetPSpaceHeight() / 2;
        view.Box = TFRect{c.X - w, c.Y + h, c.Z, c.X + w, c.Y - h, c.Z};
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
  std::map<std::pair<int, int>, int> expected, found;
  for (const TEntityView& view : AExpected)
    if (view.Kind != kNotCounted && !(groups && kGroupMemberKinds.count(view.Kind))) ++expected[{view.Kind, view.Sub}];
  for (const TEntityView& view : AFound)
    if (!(groups && kGroupMemberKinds.count(view.Kind))) ++found[{view.Kind, view.Sub}];
  if (expected != found) {
    std::ostringstream text;
    text << "counts:";
    std::set<std::pair<int, int>> kinds;
    for (const auto& [kind, n] : expected) kinds.insert(kind);
    for (const auto& [kind, n] : found) kinds.insert(kind);
    for (const auto& kind : kinds)
      if (expected[kind] != found[kind])
        text << " kind " << kind.first << "/" << kind.second << " " << expected[kind] << " -> " << found[kind];
    differences.push_back(text.str());
    return differences;
  }
  // The same entities in the same order: their geometry (with groups, that of the kinds groups are not made of).
  std::vector<TEntityView> expectedKept, foundKept;
  for (const TEntityView& view : AExpected)
    if (view.Kind != kNotCounted && !(groups && kGroupMemberKinds.count(view.Kind))) expectedKept.push_back(view);
  for (const TEntityView& view : AFound)
    if (!(groups && kGroupMemberKinds.count(view.Kind))) foundKept.push_back(view);
  for (size_t i = 0; i < expectedKept.size() && i < foundKept.size(); ++i) {
    const TEntityView& a = expectedKept[i];
    const TEntityView& b = foundKept[i];
    if (a.Kind != b.Kind || a.Sub != b.Sub) {
      differences.push_back("order at " + std::to_string(i));
      break;
    }
    for (size_t k = 0; k < a.Points.size() && k < b.Points.size(); ++k)
      if (!SamePoint(a.Points[k], b.Points[k]))
        differences.push_back("defining point " + std::to_string(k) + " of entity " + std::to_string(i) + " kind " +
                              std::to_string(a.Kind) + "/" + std::to_string(a.Sub) + ": " + PointText(a.Points[k]) +
                              " read back as " + PointText(b.Points[k]));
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

// The record type name the independent readers give an entity of ours ("" for none).
std::string DWGTypeName(const TkvDXFEntity* AEntity)
{
  switch (AEntity->GetEntType() & 0x7F) {
    case cePoint: return "POINT";
    case ceLine: return "LINE";
    case ceSolid: return "SOLID";
    case ceTrace: return "TRACE";
    case ceCircle: return "CIRCLE";
    case ceArc: return "ARC";
    case ceEllipse: return "ELLIPSE";
    case ceLWPolyline: return "LWPOLYLINE";
    case ceSpline:
    case ceHelix: return "SPLINE";
    case ceLeader: return "LEADER";
    case ceInsert:
    case ceACADTable: return "INSERT";
    case ceDimension: return "DIMENSION";
    case ceTolerance: return "TOLERANCE";
    case ceMText: return "MTEXT";
    case ceShape: return "SHAPE";
    case ceText: return "TEXT";
    case ceAttdef: return "ATTDEF";
    case ceAttrib: return "ATTRIB";
    case ce3dFace: return "3DFACE";
    case ceImageEnt: return "IMAGE";
    case ceViewport: return "VIEWPORT";
    case ceOle2Frame: return "OLE2FRAME";
    case ceWipeOut: return "WIPEOUT";
    case ceMLine: return "MLINE";
    case ceGradient:
    case cePolyPolygon:
    case ceGradientPolygon:
    case ceCurvePolygon:
    case ceHatch: return "HATCH";
    case ceMPolygon: return "MPOLYGON";
    case cePolyline: {
      const int32_t flags = AEntity->GetFlags();
      if (flags & PolylineFlagMesh) return "POLYLINE_MESH";
      if (flags & PolylineFlagPolyface) return "POLYLINE_PFACE";
      return (flags & PolylineFlag3D) ? "POLYLINE3D" : "POLYLINE2D";
    }
    default: return "";
  }
}

// The entities of our reading of a DWG file per type name as libredwg-web lists them: those of the model layout and
// of the second layout with the attributes of their inserts, and the viewports of every layout. Left out are the
// kinds it does not list on AutoCAD's own files either (TRACE, polyface and mesh polylines) and MINSERT, which it
// does not list (nor its attributes) in the one sample that has one.
std::map<std::string, long> NpmTypeCounts(TkvCADImage& APicture)
{
  std::map<std::string, long> counts;
  for (int i = 0; i < APicture.LayoutsCount(); ++i) {
    const TkvDXFLayout* layout = APicture.GetLayout(i);
    const TkvDXFBlock* block = layout ? layout->GetPaperSpaceBlockIfAny() : nullptr;
    for (int k = 0; block && k < block->GetCount(); ++k) {
      const TkvDXFEntity* entity = block->GetEntity(k);
      if (!entity) continue;
      const std::string name = DWGTypeName(entity);
      if ((i >= 2 && name != "VIEWPORT") || typeid(*entity) == typeid(TkvCADMInsert)) continue;
      ++counts[name];
      if ((entity->GetEntType() & 0x7F) == ceInsert)
        if (const auto* insert = dynamic_cast<const TkvDXFInsert*>(entity); insert && insert->HasAttribs())
          counts["ATTRIB"] += insert->GetCount();
    }
  }
  for (const char* name : {"", "TRACE", "POLYLINE_MESH", "POLYLINE_PFACE"}) counts.erase(name);
  return counts;
}

// The kinds GDAL's CAD driver reads one feature each from (it stops at the first entity of a kind it does not read,
// and reads arcs, light polylines and splines only in part).
const std::set<std::string> kGdalKinds = {"POINT", "LINE",   "CIRCLE", "SOLID",      "TEXT",      "ATTDEF",
                                          "MTEXT", "3DFACE", "ELLIPSE", "POLYLINE2D", "POLYLINE3D"};

// The model layout's entities per type name, when every one is of a kind GDAL reads; -1 otherwise.
long GdalModelCount(TkvCADImage& APicture)
{
  const TkvDXFLayout* layout = APicture.GetLayout(0);
  const TkvDXFBlock* block = layout ? layout->GetPaperSpaceBlockIfAny() : nullptr;
  long count = 0;
  for (int k = 0; block && k < block->GetCount(); ++k) {
    const TkvDXFEntity* entity = block->GetEntity(k);
    if (!entity || !kGdalKinds.count(DWGTypeName(entity))) return -1;
    ++count;
  }
  return count;
}

// What GDAL's ogrinfo makes of a file: whether it opened it without an error, and the sum of its layers' feature
// counts (-1 when it printed none).
bool OgrFeatureCount(const fs::path& AFile, long& ACount, std::string& AOutput)
{
  int status = 0;
  AOutput = qtest::RunProcess("ogrinfo -ro -al -so " + qtest::ShellQuote(AFile.string()), status);
  ACount = -1;
  std::istringstream lines(AOutput);
  std::string line;
  while (std::getline(lines, line))
    if (const size_t at = line.find("Feature Count: "); at != std::string::npos)
      ACount = (ACount < 0 ? 0 : ACount) + std::strtol(line.c_str() + at + 15, nullptr, 10);
  return status == 0 && AOutput.find("ERROR") == std::string::npos;
}

std::string CountsText(const std::map<std::string, long>& ACounts)
{
  std::string text;
  for (const auto& [name, count] : ACounts) text += (name.empty() ? "-" : name) + "=" + std::to_string(count) + " ";
  return text;
}

// --- The DXF writer's files of one drawing, written directly and through our DWG file ---------------------------

// What an AC1015 DXF file written from our R2000 DWG file of a drawing holds in another form than one written from
// the drawing itself, per layout: the kinds R2000 cannot hold. Every other record is the same in number.
enum TR2000Form {
  rfAsRecord,        // written as another record
  rfPlaceholder,     // an invisible POINT for an entity neither writer can express (an ACIS solid or region without
                     // wireframe, a kind without a record): the DWG writer keeps its handle, layer and colour so, the
                     // DXF writer leaves it out (both leave out a proxy without graphics)
  rfLayoutViewport,  // a drawing without a paper layout: an R2000 file always holds one ("Layout1"), to which the DXF
                     // writer gives its overall viewport
};
struct TR2000FormRow {
  const char* Record;       // as the direct DXF file holds it (nullptr: nothing)
  const char* RouteRecord;  // as the DXF file written from the DWG file holds it
  TR2000Form What;
};
const TR2000FormRow kR2000Forms[] = {
    {"ACAD_TABLE", "INSERT", rfAsRecord},  // R2000 has no table entity: the INSERT of its block
    {nullptr, "POINT (placeholder)", rfPlaceholder},
    {nullptr, "VIEWPORT", rfLayoutViewport},
};

const TR2000FormRow& R2000Form(TR2000Form AWhat)
{
  for (const TR2000FormRow& row : kR2000Forms)
    if (row.What == AWhat) return row;
  throw std::logic_error("no such row");
}

// Whether neither writer can express the entity: a kind without a record in either format, or one written as its
// simple entities that has none.
bool NeitherWriterExpresses(const TkvDXFEntity& AEntity)
{
  switch (AEntity.GetEntType() & 0x7F) {
    case cePattern:
    case ceXRef:
    case ceSurface:
    case ceSolidObject:
    case ceEntity: return true;
    case ceRegion:
    case ceBody:
    case ce3DSolid:
    case ceIges:
    case ceStep:
    case ceBrep: return AEntity.GetCount() == 0;
    default: return false;
  }
}

using TLayoutRecords = std::map<std::string, std::map<std::string, int>>;

// The records of each layout of a DXF file we wrote, by name, read with the light group reader: "MODEL" and "PAPER"
// for the ENTITIES section (67 for paper space), the block name for the other paper-space blocks. VERTEX and SEQEND
// are not counted; a DIMENSION counts with its kind ("DIMENSION 3"). An invisible POINT whose handle (group 5) one
// of APlaceholders has counts as the placeholder of that entity.
TLayoutRecords DXFRecordsPerLayout(const fs::path& AFile,
                                   const std::map<std::string, const TkvDXFEntity*>& APlaceholders,
                                   std::vector<const TkvDXFEntity*>& AStandsFor)
{
  TLayoutRecords records;
  std::string section, block, record, handle;
  bool paper = false, invisible = false;
  int dimension = -1;
  const auto count = [&]() {
    if (record.empty() || record == "VERTEX" || record == "SEQEND" || record == "BLOCK" || record == "ENDBLK") return;
    std::string layout;
    if (section == "ENTITIES")
      layout = paper ? "PAPER" : "MODEL";
    else if (section == "BLOCKS" && UnicodeToUtf8(UpperCase(Utf8ToUnicode(block))).rfind("*PAPER_SPACE", 0) == 0)
      layout = block;
    if (layout.empty()) return;
    std::string name = record;
    if (record == "DIMENSION") name += " " + std::to_string(dimension & 7);
    if (record == "POINT" && invisible)
      if (const auto it = APlaceholders.find(handle); it != APlaceholders.end()) {
        name = R2000Form(rfPlaceholder).RouteRecord;
        AStandsFor.push_back(it->second);
      }
    ++records[layout][name];
  };
  bool sectionName = false;
  for (const qtest::TDXFGroupPair& pair : qtest::ReadDXFGroupPairs(AFile)) {
    if (pair.Code == 0) {
      count();
      record.clear();
      handle.clear();
      paper = invisible = false;
      dimension = -1;
      sectionName = pair.Value == "SECTION";
      if (pair.Value == "ENDSEC") section.clear();
      if (section == "ENTITIES" || section == "BLOCKS") record = pair.Value;
      continue;
    }
    if (sectionName && pair.Code == 2) {
      section = pair.Value;
      sectionName = false;
    } else if (record == "BLOCK" && pair.Code == 2) {
      block = pair.Value;
    } else if (pair.Code == 5) {
      handle = pair.Value;
    } else if (pair.Code == 67) {
      paper = pair.Value == "1";
    } else if (pair.Code == 60) {
      invisible = pair.Value == "1";
    } else if (pair.Code == 70 && record == "DIMENSION") {
      dimension = std::atoi(pair.Value.c_str());
    }
  }
  count();
  return records;
}

// The differences of the DXF file written through our DWG file (ARoute) from the one written directly (ADirect), per
// layout, after the forms of kR2000Forms; ANoPaperLayout: the drawing has no paper layout.
std::vector<std::string> CompareDXFRoutes(TLayoutRecords ADirect, TLayoutRecords ARoute, bool ANoPaperLayout)
{
  for (auto& [layout, names] : ADirect) {
    const TR2000FormRow& table = R2000Form(rfAsRecord);
    if (const auto it = names.find(table.Record); it != names.end()) {
      names[table.RouteRecord] += it->second;
      names.erase(table.Record);
    }
  }
  for (auto& [layout, names] : ARoute) {
    names.erase(R2000Form(rfPlaceholder).RouteRecord);
    if (ANoPaperLayout && layout == "PAPER" && names[R2000Form(rfLayoutViewport).RouteRecord]-- == 0)
      names[R2000Form(rfLayoutViewport).RouteRecord] = -1;  // shows as a difference: the viewport is missing
  }
  std::vector<std::string> differences;
  std::set<std::string> layouts;
  for (const auto& [layout, names] : ADirect) layouts.insert(layout);
  for (const auto& [layout, names] : ARoute) layouts.insert(layout);
  for (const std::string& layout : layouts) {
    std::map<std::string, int>& direct = ADirect[layout];
    std::map<std::string, int>& route = ARoute[layout];
    std::set<std::string> names;
    for (const auto& [name, n] : direct) names.insert(name);
    for (const auto& [name, n] : route) names.insert(name);
    for (const std::string& name : names)
      if (direct[name] != route[name])
        differences.push_back(layout + " " + name + ": " + std::to_string(direct[name]) + " direct, " +
                              std::to_string(route[name]) + " through DWG");
  }
  return differences;
}

// The entities of every layout of a drawing that an invisible POINT of a DXF file may stand for, by handle as DXF
// writes it.
std::map<std::string, const TkvDXFEntity*> PlaceholderCandidates(TkvCADImage& APicture)
{
  std::map<std::string, const TkvDXFEntity*> candidates;
  for (int i = 0; i < APicture.LayoutsCount(); ++i) {
    const TkvDXFLayout* layout = APicture.GetLayout(i);
    const TkvDXFBlock* block = layout ? layout->GetPaperSpaceBlockIfAny() : nullptr;
    for (int k = 0; block && k < block->GetCount(); ++k)
      if (const TkvDXFEntity* entity = block->GetEntity(k); entity && (entity->GetEntType() & 0x7F) != cePoint) {
        char text[24];
        std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(entity->GetHandle()));
        candidates[text] = entity;
      }
  }
  return candidates;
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
  if (!only) {
    ASSERT_GT(files.size(), 100u);
  }
  const fs::path out = qtest::ArtifactsDir() / "dwg-write";
  fs::create_directories(out);
  std::vector<fs::path> written;
  std::vector<fs::path> dxfWritten;  // the DXF of each drawing and of our DWG of it, audited at the end
  std::map<std::string, std::map<std::string, long>> ourTypes;
  std::map<std::string, long> ourGdalCounts;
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
      qtest::TDWGClockedWriter writer(dxf.get());  // the same file on every run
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
    // Every reference names a record of the file or is 0.
    EXPECT_EQ(qtest::ReferencesToMissingObjects(qtest::TDWGRecords(bytes)), std::vector<std::string>{});

    TObjectPtr<TkvDWGImage> dwg(new TkvDWGImage());
    try {
      plat::TMemoryStream stream(bytes);
      dwg->loadFromStream(stream);
    } catch (const Exception& e) {
      ADD_FAILURE() << "read back: " << e.what();
      continue;
    }
    dwg->GetExtents();
    // The DXF writer's AC1015 files of the drawing and of our DWG file of it: the same records per layout but for
    // what R2000 holds in another form.
    {
      fs::path direct = written.back(), route = written.back();
      direct.replace_extension(".direct.dxf");
      route.replace_extension(".route.dxf");
      try {
        TkvCADtoDXF(dxf.get()).SaveToFile(direct);
        TkvCADtoDXF(dwg.get()).SaveToFile(route);
        dxfWritten.insert(dxfWritten.end(), {direct, route});
      } catch (const Exception& e) {
        ADD_FAILURE() << "DXF write: " << e.what();
      }
      std::vector<const TkvDXFEntity*> standsFor;
      const TLayoutRecords directRecords = DXFRecordsPerLayout(direct, {}, standsFor);
      const TLayoutRecords routeRecords = DXFRecordsPerLayout(route, PlaceholderCandidates(*dxf), standsFor);
      for (const TkvDXFEntity* entity : standsFor)
        EXPECT_TRUE(NeitherWriterExpresses(*entity)) << "a placeholder for entity " << entity->GetHandle()
                                                     << " of kind " << (entity->GetEntType() & 0x7F);
      for (const std::string& difference :
           CompareDXFRoutes(directRecords, routeRecords, dxf->LayoutsCount() < 2))
        ADD_FAILURE() << "DXF through DWG: " << difference;
    }
    ourTypes[written.back().string()] = NpmTypeCounts(*dwg);
    ourGdalCounts[written.back().string()] = GdalModelCount(*dwg);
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
  if (!only) {
    EXPECT_GT(written.size(), 100u);
  }

  int gdalCompared = 0;
  // The independent readers, each a separate process, on every file written: no error beyond their baseline on
  // AutoCAD's own files, and the entities they read counted as ours.
  for (const fs::path& file : written) {
    SCOPED_TRACE(file.string());
    long features = -1;
    std::string output;
    EXPECT_TRUE(OgrFeatureCount(file, features, output)) << output;
    if (const long ours = ourGdalCounts[file.string()]; ours >= 0) {
      EXPECT_EQ(features, ours == 0 ? -1 : ours);
      ++gdalCompared;
    }
  }
  if (!only) {
    EXPECT_GT(gdalCompared, 20);
  }
  const std::vector<std::string> lines = qtest::LibreDwgWebCheck(written);
  ASSERT_EQ(lines.size(), written.size());
  for (const std::string& line : lines) {
    SCOPED_TRACE(line.substr(0, 200));
    const size_t at = line.find("\"file\":\"") + 8;
    const std::string file = line.substr(at, line.find('"', at) - at);
    // No critical error and no error bit beyond the one AutoCAD's own samples show (64).
    const long code = std::strtol(line.c_str() + line.find("\"code\":") + 7, nullptr, 10);
    EXPECT_TRUE(line.find("\"code\":") != std::string::npos && (code & ~64L) == 0);
    const std::map<std::string, long> theirs = qtest::LibreDwgWebTypes(line);
    EXPECT_EQ(CountsText(theirs), CountsText(ourTypes[file]));
  }
  // Every DXF written passes python3-ezdxf's strict read and audit.
  int status = -1;
  const std::string audit = qtest::StrictAuditFiles(dxfWritten, qtest::CorpusWorkers(), status);
  EXPECT_EQ(status, 0) << audit;
}

namespace entitycorpus {

// The entities of each layout as a sorted list (the two writers order them differently): kind, point and box.
std::map<std::u16string, std::vector<TEntityView>> SortedViews(TkvCADImage& APicture, bool AWritten)
{
  TLayoutViews views = ViewsOf(APicture, AWritten);
  for (auto& [layout, list] : views)
    std::stable_sort(list.begin(), list.end(), [](const TEntityView& A, const TEntityView& B) {
      if (A.Kind != B.Kind) return A.Kind < B.Kind;
      if (A.Sub != B.Sub) return A.Sub < B.Sub;
      if (A.Point.X != B.Point.X) return A.Point.X < B.Point.X;
      if (A.Point.Y != B.Point.Y) return A.Point.Y < B.Point.Y;
      if (A.Box.Left != B.Box.Left) return A.Box.Left < B.Box.Left;
      return A.Box.Top < B.Box.Top;
    });
  return views;
}

TObjectPtr<TkvDWGImage> ReadDWGBytes(const std::vector<uint8_t>& ABytes)
{
  TObjectPtr<TkvDWGImage> dwg(new TkvDWGImage());
  plat::TMemoryStream stream(ABytes);
  dwg->loadFromStream(stream);
  dwg->GetExtents();
  return dwg;
}

}  // namespace entitycorpus

TEST(EntityCorpus, OurDWGOfASampleDXFAgreesWithTheDWGOfTheFormatOwnersProgram)
{
  using namespace entitycorpus;
  QV_SAMPLES_DIR_OR_SKIP(samples);
  RegisterComplexEntityClasses();
  RegisterHatchClasses();
  RegisterDXFReader();
  std::vector<fs::path> pairs;
  for (const fs::path& file : qtest::FilesWithExtension(samples / "dwg-dxf" / "2000", ".dxf")) pairs.push_back(file);
  pairs.push_back(samples / "dwg-dxf" / "sample_2000.dxf");
  pairs.push_back(samples / "dwg-dxf" / "example_2000.dxf");
  int compared = 0;
  for (const fs::path& dxfFile : pairs) {
    fs::path owners = dxfFile;
    owners.replace_extension(".dwg");
    if (!fs::exists(owners)) continue;
    SCOPED_TRACE(dxfFile.string());
    TObjectPtr<TkvCADdxfImage> dxf(new TkvCADdxfImage());
    dxf->LoadFromFile(Utf8ToUnicode(dxfFile.string()));
    dxf->GetExtents();
    std::vector<uint8_t> bytes;
    {
      qtest::TDWGClockedWriter writer(dxf.get());  // the same file on every run
      bytes = qtest::SaveDWG(writer);
    }
    const TObjectPtr<TkvDWGImage> ours = ReadDWGBytes(bytes);
    const std::string ownersText = qtest::ReadFileBytes(owners);
    const TObjectPtr<TkvDWGImage> theirs = ReadDWGBytes(std::vector<uint8_t>(ownersText.begin(), ownersText.end()));
    const auto ourViews = SortedViews(*ours, true);
    // The owner's DWG holds the kinds our writer writes in another form as themselves.
    auto theirViews = SortedViews(*theirs, false);
    for (auto& [layout, list] : theirViews)
      for (TEntityView& view : list)
        if (view.Kind == ceViewport && IsAllowed(ceViewport, alSixDecimals)) view.BoxTolerance = 1e-6;
    for (const auto& [layout, list] : theirViews) {
      const auto it = ourViews.find(layout);
      if (it == ourViews.end()) {
        if (!list.empty()) ADD_FAILURE() << "layout " << UnicodeToUtf8(layout) << " missing";
        continue;
      }
      for (const std::string& difference : CompareLayout(list, it->second))
        ADD_FAILURE() << UnicodeToUtf8(layout) << ": " << difference;
    }
    ++compared;
  }
  EXPECT_EQ(compared, 9);
}
