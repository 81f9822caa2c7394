// The generated blocks of linear and aligned dimensions: when a block is built, its name, the definition points, the
// measurement text, the lines and the fit of text and arrows. What the fit decides is in DXFConvDimBlocksFit.cpp.
#include "entities/DXFConvDimBlocks.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "document/kvLines.h"
#include "entities/DXFConvArrows.h"
#include "entities/DXFConvDimBlocksImpl.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvSysUtils.h"
#include "text/DXFConvText.h"

namespace {

constexpr char16_t GeneratedNamePart[] = u"kvDim";

bool IsGeneratedName(const UnicodeString& AName) { return AName.find(GeneratedNamePart) != UnicodeString::npos; }


// The value's digits at 15 significant digits: Digits holds them (no leading zero unless the value is 0), and the
// value is 0.Digits x 10^(Exponent + 1).
struct TDecimal {
  std::string Digits;
  int Exponent = 0;
};

TDecimal DecimalOf(double AValue)
{
  char text[40];
  std::snprintf(text, sizeof text, "%.14e", std::fabs(AValue));
  TDecimal d;
  const std::string s(text);
  d.Digits.push_back(s[0]);
  const size_t e = s.find('e');
  d.Digits.append(s, 2, e - 2);
  d.Exponent = std::stoi(s.substr(e + 1));
  return d;
}

}  // namespace

bool IsGeneratedDimBlock(const TkvDXFDimension* ADimension)
{
  if (!ADimension) return false;
  if (const TkvDXFBlock* block = ADimension->GetBlock()) return IsGeneratedName(block->GetName());
  const TkvDXFEntity* record = ADimension->GetBlockRecord();
  return !record || IsGeneratedName(GetLinkOrEntityName(record));
}

UnicodeString NewGeneratedDimBlockName(TkvDXFConverter* AConverter)
{
  if (!AConverter) return {};
  int32_t& counter = AConverter->AddedDimensionsCount();
  // Among as many consecutive numbers as there are blocks and one more, one is free.
  const TkvDXFGroup* blocks = AConverter->GetSection(csBlocks);
  const int tries = (blocks ? blocks->GetCount() : 0) + 1;
  UnicodeString name;
  for (int i = 0; i < tries; ++i) {
    if (counter < 0 || counter == std::numeric_limits<int32_t>::max()) counter = 0;
    name = u"*" + UnicodeString(GeneratedNamePart) + IntToStr(counter);
    ++counter;
    if (!AConverter->BlockByName(name)) return name;
  }
  return name;
}

UnicodeString DimMeasurementText(double AValue, int ADecimals)
{
  constexpr int Precision = 7;
  const int digits = ADecimals < 0 ? 0 : ADecimals > 18 ? 18 : ADecimals;
  if (!std::isfinite(AValue)) return FloatToStrF(AValue, ffFixed, Precision, digits, u',');
  const TDecimal d = DecimalOf(AValue);
  int pointPos = AValue == 0 ? 1 : d.Exponent + 1;  // digits before the decimal point
  if (pointPos > Precision) return FloatToStrF(AValue, ffFixed, Precision, digits, u',');
  int decimals = digits;
  if (pointPos + decimals > Precision) decimals = Precision - pointPos;
  if (decimals < 0) decimals = 0;

  // The digits kept, as a number of units of 10^-decimals, rounded half away from zero.
  std::string kept;
  const int keep = pointPos + decimals;
  if (AValue != 0 && keep >= 0) {
    kept = d.Digits.substr(0, static_cast<size_t>(std::min<int>(keep, static_cast<int>(d.Digits.size()))));
    kept.append(static_cast<size_t>(std::max(0, keep - static_cast<int>(kept.size()))), '0');
    if (keep < static_cast<int>(d.Digits.size()) && d.Digits[static_cast<size_t>(keep)] >= '5') {
      int i = static_cast<int>(kept.size()) - 1;
      for (; i >= 0 && kept[static_cast<size_t>(i)] == '9'; --i) kept[static_cast<size_t>(i)] = '0';
      if (i >= 0)
        ++kept[static_cast<size_t>(i)];
      else
        kept.insert(kept.begin(), '1');
    }
  }
  // Integer and fraction parts of kept (which holds `decimals` fraction digits).
  if (static_cast<int>(kept.size()) < decimals + 1)
    kept.insert(0, static_cast<size_t>(decimals + 1 - static_cast<int>(kept.size())), '0');
  std::string integer = kept.substr(0, kept.size() - static_cast<size_t>(decimals));
  const std::string fraction = kept.substr(kept.size() - static_cast<size_t>(decimals));
  const size_t firstDigit = integer.find_first_not_of('0');
  integer = firstDigit == std::string::npos ? "0" : integer.substr(firstDigit);
  // A carry may add an integer digit past the precision: the exponent form then, as for larger values.
  if (static_cast<int>(integer.size()) > Precision) return FloatToStrF(AValue, ffFixed, Precision, digits, u',');
  std::string text = integer;
  if (digits > 0) {
    text += ',';
    text += fraction;
    text.append(static_cast<size_t>(digits - decimals), '0');
  }
  const bool zero = text.find_first_not_of("0,") == std::string::npos;
  if (AValue < 0 && !zero) text.insert(text.begin(), '-');
  return AsciiToUnicode(text);
}

double DimTextAlignRotation(int AAlign, double AAngle)
{
  if (AAlign <= 0) return 0;
  if (AAngle > 90 && AAngle < 180) return AAngle + 180;
  if (AAngle >= 180 && AAngle <= 270) return AAngle - 180;
  return AAngle;
}

int DimFitMode(double ALength, double AArrow, double AGap, double AWidth, double ADirection)
{
  if (ALength > 2 * AArrow + AWidth + 4 * AGap) return 1;
  const int shortMode = ALength <= 3 * AArrow ? 4 : 2;
  if (ALength < 4 * AArrow) return shortMode;
  if (ALength > 1) return 3;
  const auto in = [ADirection](double ALow, double AHigh) { return ADirection >= ALow && ADirection <= AHigh; };
  if (in(60, 80) || in(100, 120) || in(240, 260) || in(180, 200)) return 3;
  return shortMode;
}

TkvDXFBlock* AddDimensionBlock(TkvDXFDimension* ADimension, TkvDXFConverter* AConverter, UnicodeString AName)
{
  if (!ADimension || !AConverter) return nullptr;
  TkvDXFGroup* blocks = AConverter->GetSection(csBlocks);
  if (!blocks) return nullptr;
  if (AName.empty() || AConverter->BlockByName(AName)) AName = NewGeneratedDimBlockName(AConverter);
  if (AName.empty()) return nullptr;
  TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
  block->SetName(AName);
  block->SetFlags(BlockFlagAnonymous);
  TkvDXFBlock* raw = block.get();
  if (blocks->AddEntity(raw) < 0) return nullptr;  // refused: freed here
  block.release();
  ADimension->SetBlock(raw);
  return ADimension->GetBlock() == raw ? raw : nullptr;
}

void GenerateDimensionBlock(TkvDXFDimension* ADimension, TkvDXFConverter* AConverter)
{
  if (!ADimension || !AConverter) return;
  dimblocks::TGenerator generator(ADimension, AConverter);
  generator.Run();
}

namespace dimblocks {

TFPoint FootOnLine(const TFPoint& P, const TFPoint& A, const TFPoint& B)
{
  const double dx = B.X - A.X, dy = B.Y - A.Y;
  const double ll = dx * dx + dy * dy;
  if (!(ll > 0)) return FPointXY(A.X, A.Y);
  const double t = ((P.X - A.X) * dx + (P.Y - A.Y) * dy) / ll;
  return FPointXY(A.X + t * dx, A.Y + t * dy);
}

double DirectionDegrees(const TFPoint& A, const TFPoint& B) { return RadiansToDegrees(DirectionAngle(SubtractPoint(B, A))); }

TGenerator::TGenerator(TkvDXFDimension* ADimension, TkvDXFConverter* AConverter)
    : D(ADimension), Doc(AConverter), Flags(ADimension->GetFlags())
{
}

TGenerator::~TGenerator() = default;

void TGenerator::Run()
{
  // Nothing is built, and nothing of the dimension changes, when the block is not one to generate.
  if (D->GetMiddlePoint().X == D->GetDefPoint().X && D->GetMiddlePoint().Y == D->GetDefPoint().Y) return;
  if (Flags != 0 && Flags != 1 && Flags != 128 && Flags != 129) return;
  if (!IsGeneratedDimBlock(D)) return;
  if (!PrepareBlock()) return;

  g = std::fabs(D->GetTextOffset());
  a = D->GetArrowSize();
  o = D->GetExtLineOffset();
  e = D->GetExtLineExt();
  Align = D->GetTextAlign();
  ClosedFilledLineBlock(Doc);
  Block->SetOffset({});
  Block->SetColorCAD(ColorCADByLayer);

  AddDefinitionPoints();
  CreateText();
  BuildLines();
  InsertArrows();

  Doc->Loads(Block);
  D->SetPoint({});
}

// The block: the dimension's own generated block emptied, or a new one under a new name in BLOCKS. False when there
// is none to fill.
bool TGenerator::PrepareBlock()
{
  if (TkvDXFBlock* own = D->GetBlock()) {
    own->Clear(true);
    own->SetFlags(BlockFlagAnonymous);
    Block = own;
    return true;
  }
  // A name held by a placeholder that found no block is taken again, unless another block has it meanwhile.
  Block = AddDimensionBlock(D, Doc, GetLinkOrEntityName(D->GetBlockRecord()));
  return Block != nullptr;
}

void TGenerator::AddDefinitionPoints()
{
  TkvDXFLayer* defpoints = Doc->LayerByName(u"DEFPOINTS");
  if (defpoints) defpoints->SetIsPlotting(false);
  for (const TFPoint& at : {D->GetLinDefPoint2(), D->GetLinDefPoint1()}) {
    TObjectPtr<TkvDXFPoint> point(new TkvDXFPoint());
    point->SetPoint(at);
    Doc->DoCreate(point.get());
    point->SetColorCAD(ColorCADByBlock);
    point->SetLayer(defpoints);
    Doc->Loads(point.get());
    if (Block->AddEntity(point.get()) >= 0) point.release();
  }
}

UnicodeString TGenerator::MeasurementText(double AValue) const
{
  if (!D->GetTextOverride().empty()) return D->GetTextOverride();
  return DimMeasurementText(AValue * D->GetMeasurementsScale(), D->GetPrecision());
}

void TGenerator::CreateText()
{
  PT = {};
  ThetaD = 0;
  T.reset(new TkvDXFText());
  Doc->DoCreate(T.get());
  // A rotated dimension measures along its rotation (a vertical one the height between its origins).
  T->SetText(MeasurementText(D->LinearMeasurement()));
  T->SetColorCAD(D->GetDIMCLRT());
  double height = 0;
  D->GetActualTextHeight(height);
  T->SetHeight(height);
  T->ApplyStyle(D->GetTextStyle());
  PlaceText();
}

void TGenerator::PlaceText()
{
  T->SetPoint(PT);
  T->SetRotation(0);
  T->LoadedByConverter(Doc);
  const double textRotation = D->GetTextRotation();
  const bool ownRotation = std::fabs(textRotation) > 1e-6;
  const double r = ownRotation ? textRotation : DimTextAlignRotation(Align, ThetaD);
  T->SetRotation(r);
  TFRect box = T->GetBox();
  if (IsInvalidBox(box)) box = {PT.X, PT.Y, 0, PT.X, PT.Y, 0};  // a text that cannot be measured: its point
  w = box.Right - box.Left;
  h = box.Top - box.Bottom;
  A = FPointXY(box.Left, box.Top);
  C = FPointXY(box.Right, box.Bottom);
  if (!T->GetWinFont()) {
    A.X -= g;
    A.Y += g;
    C.X += g;
    C.Y -= g;
  }
  B = FPointXY(C.X, A.Y);
  Dq = FPointXY(A.X, C.Y);
  const double stored = T->GetRotation();
  const auto sameAs = [stored](double AValue) { return std::fabs(stored - AValue) <= 1e-9 * std::fabs(AValue); };
  if (!(stored == 0 || sameAs(360))) {
    // The text turns about the middle of its frame, whatever turned it: its own rotation, or the alignment rule for
    // text aligned with the line (DIMTIH off, with or without DIMTOH). Turned about its insertion point instead, it
    // would leave the middle of the line and stand over the line's unbroken part. The working point stays the
    // unturned one, so that placing the text again (after a move, or a last time) never turns it twice.
    const TFPoint centre = MidPoint(A, C);
    const double turn = DegreesToRadians(stored);
    for (TFPoint* p : {&A, &B, &C, &Dq}) *p = RotatePointAround(*p, centre, false, turn);
    T->SetPoint(RotatePointAround(PT, centre, false, turn));
    T->LoadedByConverter(Doc);
  }
}

void TGenerator::BuildLines()
{
  for (TObjectPtr<TkvDXFLine>& line : Lines) {
    line.reset(new TkvDXFLine());
    line->SetColorCAD(ColorCADByBlock);
    Doc->DoCreate(line.get());
  }
  L[L0].Start = D->GetLinDefPoint2();
  L[L1].Start = D->GetLinDefPoint1();
  if (VectorLength(SubtractPoint(D->GetDefPoint(), D->GetLinDefPoint2())) > 1e-6)
    RegularLines();
  else if (Flags == 129)
    Aligned129OnDefPoint();
  else
    Rotated0OnDefPoint();
  PlaceTextOnLine();
  FindCrossings();
  Ell = VectorLength(SubtractPoint(L[L3].Start, L[L2].Start));
  const int mode = FitMode();
  ApplyFitMode(mode);
  if (D->GetTextPosVert() != pvCenter && D->GetTextPosVert() != pvJIS) ApplyTextAbove(mode);
  FinishLines();
}

void TGenerator::RegularLines()
{
  const TFPoint defPoint = D->GetDefPoint();
  L[L0].End = defPoint;
  // The unit direction of L0 (d > 1e-6 here): divided out rather than taken through its angle, so that lines along
  // the axes stay exact.
  const TFPoint along = SubtractPoint(L[L0].End, L[L0].Start);
  const double d = VectorLength(along);
  const TFPoint u = FPointXY(along.X / d, along.Y / d);
  const TFPoint p1 = D->GetLinDefPoint1();
  const TFPoint far = SumFPoints(p1, ScalePoint(u, d));
  if (std::fabs(far.X - p1.X) <= 1e-6)
    L[L1].End = FPointXY(p1.X, defPoint.Y);
  else
    L[L1].End = FootOnLine(defPoint, p1, far);
  L[L0].Start = SumFPoints(L[L0].Start, ScalePoint(u, o));
  L[L1].Start = SumFPoints(L[L1].Start, ScalePoint(u, o));
  if (Flags >= 128) {
    const double t = defPoint.Y - D->GetLinDefPoint2().Y;
    const TFPoint middle = D->GetMiddlePoint();
    if (t > 0 || (t < 0 && middle.X < defPoint.X)) {
      // Both ends onto the line through the middle point, parallel to the line of the ends.
      if (std::fabs(L[L1].End.X - L[L0].End.X) <= 1e-6) {
        L[L0].End.X = middle.X;
        L[L1].End.X = middle.X;
      } else {
        const TFPoint direction = SubtractPoint(L[L1].End, L[L0].End);
        const TFPoint other = SumFPoints(middle, direction);
        L[L0].End = FootOnLine(L[L0].End, middle, other);
        L[L1].End = FootOnLine(L[L1].End, middle, other);
      }
    }
  }
  L[L2].Start = SubtractPoint(L[L0].End, ScalePoint(u, e));
  L[L3].Start = SubtractPoint(L[L1].End, ScalePoint(u, e));
}

void TGenerator::Aligned129OnDefPoint()
{
  const TFPoint p1 = D->GetLinDefPoint1(), p2 = D->GetLinDefPoint2(), middle = D->GetMiddlePoint();
  if (std::fabs(p1.X - p2.X) <= 1e-6) {
    L[L0].End = {middle.X, p2.Y, L[L0].End.Z};
    L[L1].End = {middle.X, p1.Y, L[L1].End.Z};
  } else {
    const TFPoint other = SumFPoints(middle, SubtractPoint(p2, p1));
    L[L0].End = FootOnLine(p2, middle, other);
    L[L1].End = FootOnLine(p1, middle, other);
  }
  PT = SubtractPoint(middle, FPointXY(w / 2, h / 2));
  PlaceText();
  const TFRect box = T->GetBox();
  I1 = FPointXY(box.Left, box.Bottom);
  I2 = FPointXY(box.Right, box.Bottom);
  TFRect ends = BadRectSentinel;
  GrowBox(ends, L[L0].End);
  GrowBox(ends, L[L1].End);
  const bool inside = middle.X >= ends.Left && middle.X <= ends.Right && middle.Y >= ends.Bottom && middle.Y <= ends.Top;
  const double cross = CrossProductXY(SubtractPoint(I2, I1), SubtractPoint(L[L1].Start, L[L0].Start));
  if (!inside && std::fabs(cross) >= 1e-6) ShiftBesideText();
  L[L3].Start = L[L1].End;
  L[L2].Start = L[L0].End;
  ApplyExtensionRule(L0, L1, L[L1]);
}

void TGenerator::Rotated0OnDefPoint()
{
  const TFPoint p1 = D->GetLinDefPoint1(), defPoint = D->GetDefPoint(), middle = D->GetMiddlePoint();
  const double side = CrossProductXY(SubtractPoint(D->GetLinDefPoint2(), p1), SubtractPoint(middle, p1));
  if (Flags == 0 && side != 0) {
    // The middle point off the measured line: the measured line becomes the line from the definition point through
    // the middle point, and the dimension's own LinDefPoint2 its point across from LinDefPoint1. (The foot also for a
    // vertical line, where it is (X of the definition point, Y of LinDefPoint1).)
    D->SetLinDefPoint2(FootOnLine(p1, defPoint, middle));
    const TFPoint p2 = D->GetLinDefPoint2();
    PT = middle;
    T->SetText(MeasurementText(VectorLength(SubtractPoint(defPoint, p2))));
    PlaceText();
    PT = SubtractPoint(PT, FPointXY(w / 2, h / 2));
    PlaceText();
    L[L0].End = L[L0].Start;
    L[L1] = {p1, p2};
    ApplyExtensionRule(L1, L1, L[L1]);
    L[L2] = {p2, defPoint};
    L[L3] = {defPoint, p2};
    return;
  }
  L[L1].End = L[L1].Start;
  L[L0].End = L[L0].Start;
  L[L3].Start = L[L1].End;
  L[L2].Start = L[L0].End;
}

void TGenerator::PlaceTextOnLine()
{
  PT = Flags < 128 ? MidPoint(L[L2].Start, L[L3].Start) : D->GetMiddlePoint();
  PT.X -= w / 2;
  PT.Y -= h / 2;
  if (Flags >= 128) PT.Y += (1 + 0.4 * (T->GetWinFont() ? 0 : 1)) * g;
  ThetaD = DirectionDegrees(L[L3].Start, L[L2].Start);
  PlaceText();
}

void TGenerator::FindCrossings()
{
  const TFPoint p = L[L2].Start, q = L[L3].Start;
  const TFPoint d1 = SubtractPoint(q, p);
  struct TEdge {
    TFPoint From, To;
    int Code;
  };
  const TEdge edges[] = {{A, B, 1}, {B, C, 10}, {C, Dq, 100}, {Dq, A, 1000}};
  n = 0;
  c = 0;
  // D-A is only tried when fewer than two crossings were found: the search stops after two.
  for (int i = 0; i < 4 && n < 2; ++i) {
    const TEdge& edge = edges[i];
    const TFPoint d2 = SubtractPoint(edge.To, edge.From);
    const double cross = CrossProductXY(d1, d2);
    if (!(std::fabs(cross) > 1e-6)) continue;
    const TFPoint r = SubtractPoint(edge.From, p);
    const double t = CrossProductXY(r, d2) / cross;
    const double s = CrossProductXY(r, d1) / cross;
    if (t < -1e-6 || t > 1.000001 || s < -1e-6 || s > 1.000001) continue;
    const TFPoint crossing = FPointXY(p.X + t * d1.X, p.Y + t * d1.Y);
    (n == 0 ? I1 : I2) = crossing;
    ++n;
    c += edge.Code;
  }
  if (n < 2) {
    I1 = L[L3].Start;
    I2 = L[L2].Start;
    W = w;
    return;
  }
  W = VectorLength(SubtractPoint(I1, I2));
  const double dx = L[L3].Start.X - L[L2].Start.X;
  if (dx <= 0 || c == 1010) {
    if (Flags == 0 && L[L2].Start.X < L[L3].Start.X && I2.X < I1.X) std::swap(I1, I2);
  } else {
    std::swap(I1, I2);
  }
}

int TGenerator::FitMode() const
{
  if (Flags == 129) {
    const double d1 = VectorLength(SubtractPoint(L[L2].Start, I1));
    const double d2 = VectorLength(SubtractPoint(L[L3].Start, I2));
    TFRect quad = BadRectSentinel;
    for (const TFPoint& p : {A, B, C, Dq}) GrowBox(quad, p);
    const auto inQuad = [&quad](const TFPoint& P) {
      return P.X >= quad.Left && P.X <= quad.Right && P.Y >= quad.Bottom && P.Y <= quad.Top;
    };
    if (inQuad(I1) && inQuad(I2) && n >= 2) return d1 <= a || d2 <= a ? 3 : 1;
    if (n > 1) return 4;
    // Text placed by the user between the extension lines, off the dimension line: text and arrows inside, and the
    // line unbroken (mode 4 here would draw the arrows outside and no line between them).
    const double x = D->GetMiddlePoint().X;
    const double lo = std::min(L[L2].Start.X, L[L3].Start.X), hi = std::max(L[L2].Start.X, L[L3].Start.X);
    if (x > lo && x < hi) return 1;
    return Ell <= 3 * a ? 4 : 2;
  }
  int mode = DimFitMode(Ell, a, g, W, DirectionDegrees(L[L0].End, L[L1].End));
  if (Flags == 128 && mode == 1) {
    const double lo = std::min(L[L2].Start.X, L[L3].Start.X), hi = std::max(L[L2].Start.X, L[L3].Start.X);
    if (!(PT.X > lo && PT.X < hi)) mode = 2;
  }
  return mode;
}

void TGenerator::FinishLines()
{
  for (int i = L0; i <= L3; ++i) {
    TkvDXFLine* line = Lines[i].get();
    line->SetPoint(L[i].Start);
    line->SetPoint1(L[i].End);
    Doc->Loads(line);
    if (Block->AddEntity(line) >= 0) Lines[i].release();
  }
  if (Flags == 128) T->SetText(MeasurementText(VectorLength(SubtractPoint(L[L2].Start, L[L3].Start))));
  PlaceText();
  if (Block->AddEntity(T.get()) >= 0) T.release();
}

}  // namespace dimblocks
