// Arrow heads: the geometry table of the arrow kinds and the line block of dimension end strokes.
#include "entities/DXFConvArrows.h"

#include <initializer_list>
#include <span>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvPolylines.h"

namespace {

// One entity of an arrow head. The values, by shape:
//   Line:   x1 y1 x2 y2                 a line from (x1, y1) to (x2, y2)
//   Solid:  x0 y0 x1 y1 x2 y2 x3 y3     a solid with its four corners in that order
//   Circle: cx cy r
//   Arc:    cx cy r a1 a2               start and end angle in degrees
//   Ring:   x1 x2 w                     a closed light-weight polyline through (x1, 0) and (x2, 0), both vertices
//                                       with bulge 1 (two half circles), global width w
//   Poly:   x1 y1 x2 y2 w               a closed light-weight polyline through two points, bulge 0, global width w
enum TArrowShapeKind { asLine, asSolid, asCircle, asArc, asRing, asPoly };

struct TArrowShape {
  TArrowShapeKind Kind;
  double V[8];
};

constexpr double Sixth = 1.0 / 6;

// The short literals are the ones drawings were made with; they are kept as written, not recomputed.
constexpr TArrowShape ClosedFilled[] = {{asSolid, {-1, Sixth, 0, 0, -1, Sixth, -1, -Sixth}},
                                        {asLine, {-1, 0, -2, 0}}};
constexpr TArrowShape ClosedBlank[] = {
    {asLine, {-1, Sixth, 0, 0}}, {asLine, {0, 0, -1, -Sixth}}, {asLine, {-1, Sixth, -1, -Sixth}}};
constexpr TArrowShape Closed[] = {{asLine, {-1, Sixth, 0, 0}},
                                  {asLine, {0, 0, -1, -Sixth}},
                                  {asLine, {-1, Sixth, -1, -Sixth}},
                                  {asLine, {0, 0, -1, 0}}};
constexpr TArrowShape Dot[] = {{asRing, {-0.25, 0.25, 0.5}}, {asLine, {-0.5, 0, -1, 0}}};
constexpr TArrowShape ArchTick[] = {{asPoly, {-0.5, -0.5, 0.5, 0.5, 0.15}}};
constexpr TArrowShape Oblique[] = {{asLine, {-0.5, -0.5, 0.5, 0.5}}};
constexpr TArrowShape Open[] = {
    {asLine, {-1, Sixth, 0, 0}}, {asLine, {0, 0, -1, -Sixth}}, {asLine, {0, 0, -1, 0}}};
constexpr TArrowShape Origin[] = {{asCircle, {0, 0, 0.5}}, {asLine, {0, 0, -1, 0}}};
constexpr TArrowShape Origin2[] = {{asCircle, {0, 0, 0.5}}, {asCircle, {0, 0, 0.25}}, {asLine, {-0.5, 0, -1, 0}}};
constexpr TArrowShape Open90[] = {
    {asLine, {-0.5, 0.5, 0, 0}}, {asLine, {0, 0, -0.5, -0.5}}, {asLine, {0, 0, -1, 0}}};
constexpr TArrowShape Open30[] = {{asLine, {-1, 0.26794919, 0, 0}},
                                  {asLine, {0, 0, -1, -0.26794919}},
                                  {asLine, {0, 0, -1, 0}}};
constexpr TArrowShape DotSmall[] = {{asRing, {-0.0625, 0.0625, 0.5}}};
constexpr TArrowShape DotBlank[] = {{asCircle, {0, 0, 0.5}}, {asLine, {-0.5, 0, -1, 0}}};
constexpr TArrowShape Small[] = {{asCircle, {0, 0, 0.25}}};
constexpr TArrowShape BoxBlank[] = {{asLine, {-0.5, -0.5, 0.5, -0.5}},
                                    {asLine, {0.5, -0.5, 0.5, 0.5}},
                                    {asLine, {0.5, 0.5, -0.5, 0.5}},
                                    {asLine, {-0.5, 0.5, -0.5, -0.5}},
                                    {asLine, {-0.5, 0, -1, 0}}};
constexpr TArrowShape BoxFilled[] = {{asSolid, {-0.5, 0.5, 0.5, 0.5, -0.5, -0.5, 0.5, -0.5}},
                                     {asLine, {-0.5, 0, -1, 0}}};
constexpr TArrowShape DatumBlank[] = {{asLine, {0, 0.57735027, -1, 0}},
                                      {asLine, {-1, 0, 0, -0.57735027}},
                                      {asLine, {0, -0.57735027, 0, 0.57735027}}};
constexpr TArrowShape DatumFilled[] = {{asSolid, {0, 0.57735027, -1, 0, 0, -0.57735027, 0, -0.57735027}}};
constexpr TArrowShape Integral[] = {{asArc, {0.44488802, -0.09133463, 0.45416667, 102, 168}},
                                    {asArc, {-0.44488802, 0.09133463, 0.45416667, 282, 348}}};

// The shapes of a kind: 19 and every kind outside 0 .. 20 draw kind 0, 20 nothing.
std::span<const TArrowShape> ArrowShapes(int AKind)
{
  switch (AKind) {
    case 1: return ClosedBlank;
    case 2: return Closed;
    case 3: return Dot;
    case 4: return ArchTick;
    case 5: return Oblique;
    case 6: return Open;
    case 7: return Origin;
    case 8: return Origin2;
    case 9: return Open90;
    case 10: return Open30;
    case 11: return DotSmall;
    case 12: return DotBlank;
    case 13: return Small;
    case 14: return BoxBlank;
    case 15: return BoxFilled;
    case 16: return DatumBlank;
    case 17: return DatumFilled;
    case 18: return Integral;
    case 20: return {};
    default: return ClosedFilled;
  }
}


// A closed light-weight polyline through two vertices of the given bulge, with a global width.
TObjectPtr<TkvDXFEntity> TwoPointRing(const TFPoint& P1, const TFPoint& P2, double ABulge, double AWidth)
{
  TObjectPtr<TkvDXFLWPolyline> polyline(new TkvDXFLWPolyline());
  polyline->SetClosed(true);
  polyline->SetGlobalWidth(AWidth);
  for (const TFPoint& p : {P1, P2}) {
    TObjectPtr<TkvDXFVertex> vertex(new TkvDXFVertex());
    vertex->SetPoint(p);
    vertex->SetBulge(ABulge);
    if (polyline->AddEntity(vertex.get()) >= 0) vertex.release();
  }
  return TObjectPtr<TkvDXFEntity>(polyline.release());
}

TObjectPtr<TkvDXFEntity> MakeShape(const TArrowShape& S)
{
  const double* v = S.V;
  switch (S.Kind) {
    case asLine: {
      TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
      line->SetPoint(FPointXY(v[0], v[1]));
      line->SetPoint1(FPointXY(v[2], v[3]));
      return TObjectPtr<TkvDXFEntity>(line.release());
    }
    case asSolid: {
      TObjectPtr<TkvDXFSolid> solid(new TkvDXFSolid());
      solid->SetPoint(FPointXY(v[0], v[1]));
      solid->SetPoint1(FPointXY(v[2], v[3]));
      solid->SetPoint2(FPointXY(v[4], v[5]));
      solid->SetPoint3(FPointXY(v[6], v[7]));
      return TObjectPtr<TkvDXFEntity>(solid.release());
    }
    case asCircle: {
      TObjectPtr<TkvDXFCircle> circle(new TkvDXFCircle());
      circle->SetPoint(FPointXY(v[0], v[1]));
      circle->SetRadius(v[2]);
      return TObjectPtr<TkvDXFEntity>(circle.release());
    }
    case asArc: {
      TObjectPtr<TkvDXFArc> arc(new TkvDXFArc());
      arc->SetPoint(FPointXY(v[0], v[1]));
      arc->SetRadius(v[2]);
      arc->SetStartAngle(v[3]);
      arc->SetEndAngle(v[4]);
      return TObjectPtr<TkvDXFEntity>(arc.release());
    }
    case asRing: return TwoPointRing(FPointXY(v[0], 0), FPointXY(v[1], 0), 1, v[2]);
    case asPoly: return TwoPointRing(FPointXY(v[0], v[1]), FPointXY(v[2], v[3]), 0, v[4]);
  }
  return {};
}

}  // namespace

void MakeArrowEntities(TkvDXFConverter* AConverter, TkvDXFBlock* ABlock, int AKind)
{
  if (!ABlock) return;
  for (const TArrowShape& shape : ArrowShapes(AKind)) {
    TObjectPtr<TkvDXFEntity> entity = MakeShape(shape);
    if (!entity) continue;
    if (AConverter) AConverter->DoCreate(entity.get());
    if (ABlock->AddEntity(entity.get()) < 0) continue;  // refused: freed here
    TkvDXFEntity* added = entity.release();
    added->SetColorCAD(TkvColorCAD{acIndexColor, 0, {}});
    added->SetLineWeight(-2);
    added->LoadedByConverter(AConverter);
  }
}

TkvDXFBlock* ArrowBlock(TkvDXFConverter* AConverter, const UnicodeString& AName, int AKind)
{
  if (!AConverter || AName.empty()) return nullptr;
  if (TkvDXFBlock* existing = AConverter->BlockByName(AName)) return existing;
  TkvDXFGroup* blocks = AConverter->GetSection(csBlocks);
  if (!blocks) return nullptr;
  auto* block = EntityAs<TkvDXFBlock>(AConverter->NewNamedEntity(blocks, TkvDXFBlock::StaticClass(), AName));
  if (!block) return nullptr;
  MakeArrowEntities(AConverter, block, AKind);
  AConverter->Loads(block);
  return block;
}

TkvDXFBlock* ClosedFilledLineBlock(TkvDXFConverter* AConverter)
{
  if (!AConverter) return nullptr;
  if (TkvDXFBlock* existing = AConverter->BlockByName(ClosedFilledLineBlockName)) return existing;
  TkvDXFGroup* blocks = AConverter->GetSection(csBlocks);
  if (!blocks) return nullptr;
  TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
  block->SetName(ClosedFilledLineBlockName);
  TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
  line->SetPoint(FPointXY(0, -1.0 / 3));
  line->SetPoint1(FPointXY(0, -1));
  line->SetColorCAD(TkvColorCAD{acIndexColor, 0, {}});
  AConverter->DoCreate(line.get());
  TkvDXFLine* stroke = line.get();
  if (block->AddEntity(stroke) >= 0) {
    line.release();
    AConverter->Loads(stroke);
  }
  TkvDXFBlock* result = block.get();
  if (blocks->AddEntity(result) < 0) return nullptr;  // refused: freed here
  block.release();
  AConverter->Loads(result);
  return result;
}
