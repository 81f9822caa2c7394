// The generated dimension blocks: when a block is built and its name, the measurement text, the pieces every kind is
// made of, and the linear and aligned kinds. Radius, diameter, angular and ordinate dimensions are in
// DXFConvDimBlocksFit.cpp.
#include "entities/DXFConvDimBlocks.h"

#include <cmath>
#include <limits>

#include "document/kvLines.h"
#include "entities/DXFConvArrows.h"
#include "entities/DXFConvDimBlocksImpl.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionText.h"
#include "foundation/kvSysUtils.h"
#include "text/DXFConvText.h"

namespace {

constexpr char16_t GeneratedNamePart[] = u"kvDim";

bool IsGeneratedName(const UnicodeString& AName) { return AName.find(GeneratedNamePart) != UnicodeString::npos; }

}  // namespace

bool IsGeneratedDimBlock(const TkvDXFDimension* ADimension)
{
  if (!ADimension) return false;
  // A dimension whose block is missing (no name, or a name the drawing lacks) is drawn by a block of our making.
  if (const TkvDXFBlock* block = ADimension->GetBlock()) return IsGeneratedName(block->GetName());
  return true;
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
  if (!ADimension || !AConverter || !IsGeneratedDimBlock(ADimension)) return;
  TkvDXFBlock* block = ADimension->GetBlock();
  if (block) {
    block->Clear(true);
    block->SetFlags(BlockFlagAnonymous);
  } else {
    // A name held by a placeholder that found no block is taken again, unless another block has it meanwhile.
    block = AddDimensionBlock(ADimension, AConverter, GetLinkOrEntityName(ADimension->GetBlockRecord()));
    if (!block) return;
  }
  block->SetOffset({});
  block->SetColorCAD(ColorCADByLayer);
  dimblocks::TGenerator generator(ADimension, AConverter, block);
  generator.Run();
  ADimension->SetUndrawnParts(generator.Undrawn());
  AConverter->Loads(block);
  ADimension->SetPoint({});
}

bool FillDimensionBlock(TkvDXFDimension* ADimension, TkvDXFConverter* AConverter, TkvDXFBlock* ABlock)
{
  if (!ADimension || !AConverter || !ABlock) return false;
  dimblocks::TGenerator generator(ADimension, AConverter, ABlock);
  return generator.Run();
}

namespace dimblocks {

TFPoint V2(double X, double Y) { return FPointXY(X, Y); }
TFPoint Add(const TFPoint& A, const TFPoint& B) { return FPointXY(A.X + B.X, A.Y + B.Y); }
TFPoint Sub(const TFPoint& A, const TFPoint& B) { return FPointXY(A.X - B.X, A.Y - B.Y); }
TFPoint Mul(const TFPoint& A, double K) { return FPointXY(A.X * K, A.Y * K); }
double Dot(const TFPoint& A, const TFPoint& B) { return A.X * B.X + A.Y * B.Y; }
double Len(const TFPoint& A) { return std::hypot(A.X, A.Y); }
TFPoint Unit(const TFPoint& A, const TFPoint& AFallback)
{
  const double l = Len(A);
  return l > 1e-12 && std::isfinite(l) ? Mul(A, 1 / l) : AFallback;
}
TFPoint Perp(const TFPoint& A) { return FPointXY(-A.Y, A.X); }
TFPoint AtAngle(double ADegrees)
{
  // Quarter turns exact, so that lines along the axes stay exact.
  const double r = std::fmod(ADegrees, 360.0);
  const double q = r < 0 ? r + 360 : r;
  if (q == 0) return V2(1, 0);
  if (q == 90) return V2(0, 1);
  if (q == 180) return V2(-1, 0);
  if (q == 270) return V2(0, -1);
  const double a = DegreesToRadians(ADegrees);
  return V2(std::cos(a), std::sin(a));
}
double AngleOf(const TFPoint& A)
{
  double a = RadiansToDegrees(std::atan2(A.Y, A.X));
  if (a < 0) a += 360;
  return a >= 360 ? 0 : a;
}
bool CrossLines(const TFPoint& P, const TFPoint& U, const TFPoint& Q, const TFPoint& V, TFPoint& AOut)
{
  const double c = CrossProductXY(U, V);
  if (std::fabs(c) < 1e-12 * Len(U) * Len(V) || !std::isfinite(c)) return false;
  const double t = CrossProductXY(Sub(Q, P), V) / c;
  AOut = Add(P, Mul(U, t));
  return Finite(AOut);
}

TGenerator::TGenerator(TkvDXFDimension* ADimension, TkvDXFConverter* AConverter, TkvDXFBlock* ABlock)
    : D(ADimension), Doc(AConverter), Block(ABlock)
{
}

uint8_t TGenerator::Undrawn() const
{
  if (!Measured) return 0;
  return static_cast<uint8_t>((Format.Tolerances ? DimUndrawnTolerances : 0) |
                              (Format.Alternate ? DimUndrawnAlternate : 0));
}

bool TGenerator::Run()
{
  TakeStyle();
  UserText = (D->GetFlags() & 128) != 0;
  switch (D->GetDimType()) {
    case dmtRotHorVert:
    case dmtAligned: return Linear();
    case dmtDiameter: return Radial(true);
    case dmtRadius: return Radial(false);
    case dmtAngular: return Angular(false);
    case dmtAngular3Point: return Angular(true);
    case dmtOrdinate: return Ordinate();
    default: return false;
  }
}

void TGenerator::TakeStyle()
{
  // The variables as the dimension holds them: its own overrides, else its style's (an override set is not made for
  // reading them).
  S = D->GetDimensionPropertiesIfAny();
  if (!S) S = dynamic_cast<TkvDXFDimensionStyle*>(D->GetStyle());
  if (!S) S = D->GetDimensionProperties();
  double scale = S->GetScale();
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  const auto sized = [scale](double AValue) { return std::isfinite(AValue) ? AValue * scale : 0.0; };
  Asz = std::fabs(sized(S->GetArrowSize()));
  Exo = sized(S->GetExtLineOffset());
  Exe = sized(S->GetExtLineExt());
  Gap = std::fabs(sized(S->GetTextOffset()));
  double height = 0;
  // A text style of fixed height gives the height as it is; DIMTXT is scaled like every other size.
  if (S->GetActualTextHeight(height))
    TextH = sized(height);
  else
    TextH = std::isfinite(height) ? height : 0;
  if (!(TextH > 0)) TextH = sized(0.18);
  Tad = static_cast<int>(S->GetTextPosVert());
  Tih = S->GetDIMTIH() != 0;
  Toh = S->GetDIMTOH() != 0;
  Tix = S->GetDIMTIX();
  Format = DimTextFormatOf(D);
}

void TGenerator::AddLine(const TFPoint& P, const TFPoint& Q, bool AExtension, bool AVisible)
{
  if (!Finite(P) || !Finite(Q) || Len(Sub(Q, P)) <= Eps * std::max(1.0, Len(P))) return;
  TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
  Doc->DoCreate(line.get());
  line->SetPoint(P);
  line->SetPoint1(Q);
  line->SetColorCAD(AExtension ? S->GetDIMCLRE() : S->GetDIMCLRD());
  line->SetLineWeight(AExtension ? S->GetDIMLWE() : S->GetDIMLWD());
  line->SetVisibility(AVisible);
  Doc->Loads(line.get());
  if (Block->AddEntity(line.get()) >= 0) line.release();
}

void TGenerator::AddArc(const TFPoint& ACentre, double ARadius, double AStart, double AEnd, bool AVisible)
{
  if (!Finite(ACentre) || !(ARadius > 0) || !std::isfinite(ARadius)) return;
  double sweep = std::fmod(AEnd - AStart, 360.0);
  if (sweep < 0) sweep += 360;
  if (sweep * ARadius <= 1e-9 || !std::isfinite(sweep)) return;
  TObjectPtr<TkvDXFArc> arc(new TkvDXFArc());
  Doc->DoCreate(arc.get());
  arc->SetPoint(ACentre);
  arc->SetRadius(ARadius);
  arc->SetStartAngle(std::fmod(AStart + 360.0, 360.0));
  arc->SetEndAngle(std::fmod(AEnd + 360.0, 360.0));
  arc->SetColorCAD(S->GetDIMCLRD());
  arc->SetLineWeight(S->GetDIMLWD());
  arc->SetVisibility(AVisible);
  Doc->Loads(arc.get());
  if (Block->AddEntity(arc.get()) >= 0) arc.release();
}

namespace {

// The arrow kind in effect for arrow 1 or 2, and its block: a user block of the style where the kind names none.
int ArrowKindOf(const TkvDXFDimensionStyle* S, int AWhich) { return AWhich == 1 ? S->GetArrow1Kind() : S->GetArrow2Kind(); }

}  // namespace

double TGenerator::ArrowCut(int AWhich) const
{
  // An arrow head covers the end of the line, or draws it itself: the line stops at the head's back. Ticks, the
  // small marks, the integral and no head at all leave the line whole.
  switch (ArrowKindOf(S, AWhich)) {
    case 4:
    case 5:
    case 11:
    case 13:
    case 18:
    case 20: return 0;
    default: return Asz;
  }
}

void TGenerator::AddArrow(const TFPoint& ATip, double ADirection, int AWhich, bool AVisible)
{
  if (!Finite(ATip) || !std::isfinite(ADirection)) return;
  const int kind = ArrowKindOf(S, AWhich);
  TkvDXFBlock* block = nullptr;
  // A user block: the common one (DIMBLK) unless the arrows are set apart (DIMSAH).
  if (kind == 19 || kind == 255)
    block = !S->GetDIMSAH() ? S->GetDIMBLK() : AWhich == 1 ? S->GetDimBlk1() : S->GetDimBlk2();
  if (!block) {
    const int drawn = ArrowBlockName(kind).empty() ? 0 : kind;
    block = ArrowBlock(Doc, ArrowBlockName(drawn), drawn);
  }
  if (!block || kind == 20) return;
  TObjectPtr<TkvDXFInsert> arrow(new TkvDXFInsert());
  Doc->DoCreate(arrow.get());
  arrow->SetBlock(block);
  arrow->SetColorCAD(S->GetDIMCLRD());
  arrow->SetLineWeight(S->GetDIMLWD());
  arrow->SetPoint(ATip);
  arrow->SetVisibility(AVisible);
  double angle = std::fmod(ADirection, 360.0);
  if (angle < 0) angle += 360;
  arrow->SetAngle(angle);
  arrow->SetScale({Asz, Asz, Asz});
  Doc->Loads(arrow.get());
  if (Block->AddEntity(arrow.get()) >= 0) arrow.release();
}

void TGenerator::AddDefinitionPoint(const TFPoint& P)
{
  TkvDXFLayer* defpoints = Doc->LayerByName(u"DEFPOINTS");
  if (defpoints) defpoints->SetIsPlotting(false);
  TObjectPtr<TkvDXFPoint> point(new TkvDXFPoint());
  point->SetPoint(P);
  Doc->DoCreate(point.get());
  point->SetColorCAD(ColorCADByBlock);
  point->SetLayer(defpoints);
  Doc->Loads(point.get());
  if (Block->AddEntity(point.get()) >= 0) point.release();
}

UnicodeString TGenerator::LinearValue(double AValue, const UnicodeString& APrefix) const
{
  return DimLinearText(AValue, Format, APrefix);
}

TTextPiece TGenerator::MeasureText(const UnicodeString& AMeasured)
{
  TTextPiece piece;
  UnicodeString text = D->GetTextOverride();
  if (text.empty()) {
    text = AMeasured;
    Measured = true;
  } else {
    // "<>" in a text override stands for the measurement; a single space leaves the dimension without text.
    if (text == u" ") return piece;
    const size_t at = text.find(u"<>");
    if (at != UnicodeString::npos) {
      text = text.substr(0, at) + AMeasured + text.substr(at + 2);
      Measured = true;
    }
  }
  // The authoring programs read the text (its override, DIMPOST) as a multi-line text: its codes read.
  text = DimTextSingleLine(text);
  piece.Text = text;
  TObjectPtr<TkvDXFText> probe(new TkvDXFText());
  Doc->DoCreate(probe.get());
  probe->SetText(text);
  probe->SetHeight(TextH);
  probe->ApplyStyle(S->GetTextStyle());
  probe->SetHeight(TextH);
  probe->LoadedByConverter(Doc);
  const TFRect box = probe->GetBox();
  if (IsInvalidBox(box)) {
    piece.Width = TextH * 0.7 * static_cast<double>(piece.Text.size());
    piece.Height = TextH;
  } else {
    piece.Width = box.Right - box.Left;
    piece.Height = box.Top - box.Bottom;
  }
  if (!std::isfinite(piece.Width) || piece.Width < 0) piece.Width = 0;
  if (!std::isfinite(piece.Height) || piece.Height < TextH) piece.Height = TextH;
  piece.Empty = piece.Text.empty();
  return piece;
}

void TGenerator::AddText(const TTextPiece& APiece, const TFPoint& AMiddle, double ARotation)
{
  if (APiece.Empty || !Finite(AMiddle)) return;
  TObjectPtr<TkvDXFText> text(new TkvDXFText());
  Doc->DoCreate(text.get());
  text->SetText(APiece.Text);
  text->SetColorCAD(S->GetDIMCLRT());
  text->SetHeight(TextH);
  text->ApplyStyle(S->GetTextStyle());
  text->SetHeight(TextH);
  // Centred on its middle point, as the writers and other readers place a text of middle-centre alignment.
  text->SetHAlign(1);
  text->SetVAlign(2);
  text->SetPoint(AMiddle);
  text->SetPoint1(AMiddle);
  double rotation = std::fmod(ARotation, 360.0);
  if (rotation < 0) rotation += 360;
  text->SetRotation(rotation);
  text->LoadedByConverter(Doc);
  if (Block->AddEntity(text.get()) >= 0) text.release();
}

TFPoint TGenerator::UserMiddle(const TTextPiece& APiece, double ARotation) const
{
  // The middle point holds the text's attachment point (1 top left .. 9 bottom right; 5 its middle).
  const TFPoint at = D->GetMiddlePoint();
  const int attachment = D->GetAttachmentPoint();
  if (attachment < 1 || attachment > 9 || attachment == 5 || APiece.Empty) return at;
  const int column = (attachment - 1) % 3, row = (attachment - 1) / 3;
  const TFPoint along = AtAngle(ARotation), up = Perp(along);
  return Add(at, Add(Mul(along, (1 - column) * APiece.Width / 2), Mul(up, (row - 1) * APiece.Height / 2)));
}

double TGenerator::ReadingAngle(double ADegrees)
{
  double a = std::fmod(ADegrees, 360.0);
  if (a < 0) a += 360;
  if (a > 90 + 1e-9 && a <= 270 + 1e-9) a -= 180;
  if (a < 0) a += 360;
  return a;
}

double TGenerator::TextAngle(double ADegrees, bool AHorizontal) const
{
  if (std::fabs(D->GetTextRotation()) > 1e-9 && std::isfinite(D->GetTextRotation())) return D->GetTextRotation();
  return AHorizontal ? 0 : ReadingAngle(ADegrees);
}

double TGenerator::HalfAlong(const TTextPiece& APiece, double ARotation, const TFPoint& U) const
{
  if (APiece.Empty) return 0;
  const TFPoint along = AtAngle(ARotation), across = Perp(along);
  return std::fabs(Dot(U, along)) * APiece.Width / 2 + std::fabs(Dot(U, across)) * APiece.Height / 2 + Gap;
}

void TGenerator::AddBrokenLine(const TFPoint& P, const TFPoint& Q, bool ABreak, const TFPoint& AMiddle, double AHalf,
                               bool AVisibleFirst, bool AVisibleSecond)
{
  const double length = Len(Sub(Q, P));
  const TFPoint u = Unit(Sub(Q, P), V2(1, 0));
  const double t = Dot(Sub(AMiddle, P), u);
  const double lo = t - AHalf, hi = t + AHalf;
  if (ABreak && hi > 0 && lo < length) {
    // The pieces of the line outside the text's frame.
    if (lo > 0) AddLine(P, Add(P, Mul(u, lo)), false, AVisibleFirst);
    if (hi < length) AddLine(Add(P, Mul(u, hi)), Q, false, AVisibleSecond);
    return;
  }
  if (AVisibleFirst == AVisibleSecond) {
    AddLine(P, Q, false, AVisibleFirst);
    return;
  }
  const TFPoint middle = MidPoint(P, Q);
  AddLine(P, middle, false, AVisibleFirst);
  AddLine(middle, Q, false, AVisibleSecond);
}

// Linear (rotated, horizontal, vertical) and aligned dimensions. The dimension line runs through the definition
// point along the rotation (a rotated dimension) or parallel to the measured points (an aligned one); the extension
// lines run from the measured points (DIMEXO off them) to the dimension line and DIMEXE beyond it, square to the
// measured direction or at the oblique angle. The arrows sit at the extension lines, inside when the text and they
// fit between them, else outside; the text sits in the middle of the dimension line (breaking it, or beside it by
// DIMTAD), outside beyond the second extension line when it does not fit, or where the user put it.
bool TGenerator::Linear()
{
  const TFPoint p1 = D->GetLinDefPoint1(), p2 = D->GetLinDefPoint2(), defPoint = D->GetDefPoint();
  if (!Finite(p1) || !Finite(p2) || !Finite(defPoint)) return false;
  const bool rotated = D->GetDimType() == dmtRotHorVert;
  const TFPoint u = rotated ? AtAngle(D->GetDimRotation()) : Unit(Sub(p2, p1), V2(1, 0));
  const double oblique = D->GetObliqueAngle();
  const TFPoint v = std::fabs(oblique) > 1e-9 && std::isfinite(oblique) && std::fabs(std::fmod(oblique, 180.0)) > 1e-9
                        ? AtAngle(AngleOf(u) + oblique)
                        : Perp(u);
  TFPoint e1, e2;
  if (!CrossLines(p1, v, defPoint, u, e1) || !CrossLines(p2, v, defPoint, u, e2)) return false;

  // Extension lines: DIMSE1 suppresses the first (at LinDefPoint1), DIMSE2 the second.
  const auto extension = [this](const TFPoint& AOrigin, const TFPoint& AEnd, bool ASuppressed) {
    const TFPoint d = Sub(AEnd, AOrigin);
    const double l = Len(d);
    if (ASuppressed || l <= Eps * std::max(1.0, Len(AOrigin))) return;
    const TFPoint w = Mul(d, 1 / l);
    if (l + Exe - Exo <= Eps) return;
    AddLine(Add(AOrigin, Mul(w, Exo)), Add(AEnd, Mul(w, Exe)), true);
  };
  extension(p1, e1, S->GetDIMSE1());
  extension(p2, e2, S->GetDIMSE2());

  const double length = Len(Sub(e2, e1));
  const TFPoint a = Unit(Sub(e2, e1), u);
  const TTextPiece piece = MeasureText(LinearValue(rotated ? length : Len(Sub(p2, p1))));
  const double lineAngle = AngleOf(a);

  // The fit: text and arrows inside, text inside only, arrows inside only, neither.
  const double alongInside = piece.Empty ? 0 : 2 * HalfAlong(piece, TextAngle(lineAngle, Tih), a);
  const bool textFits = alongInside <= length;
  // Two heads and a gap at each.
  const bool arrowsFit = 2 * (Asz + Gap) <= length;
  // Text beside the line (DIMTAD, text along the line) leaves the line's ends to the arrows.
  const bool alongLine = std::fabs(std::sin(DegreesToRadians(TextAngle(lineAngle, Tih) - lineAngle))) < 1e-9;
  const bool bothFit = Tad != 0 && alongLine ? textFits && arrowsFit : textFits && alongInside + 2 * Asz <= length;
  bool arrowsInside = true, textInside = true;
  if (!UserText && !bothFit) {
    if (Tix != 0 || textFits)
      arrowsInside = alongInside + 2 * Asz <= length || (Tix != 0 && arrowsFit && !textFits);
    else if (arrowsFit)
      textInside = false;
    else
      arrowsInside = textInside = false;
    if (Tix != 0) textInside = true;
  }
  if (UserText) {
    const TFPoint m = UserMiddle(piece, TextAngle(lineAngle, Tih));
    const double t = Dot(Sub(m, e1), a);
    textInside = t >= 0 && t <= length;
    // Text inside between the arrows, or the arrows outside; text outside leaves them the whole line.
    arrowsInside = textInside ? bothFit : arrowsFit;
  }
  const bool horizontal = textInside ? Tih : Toh;
  const double rotation = TextAngle(lineAngle, horizontal);
  const bool aligned = std::fabs(std::sin(DegreesToRadians(rotation - lineAngle))) < 1e-9;
  // Text beside the line (DIMTAD) only where it runs along the line; else the text breaks the line.
  const bool beside = Tad != 0 && aligned;
  const TFPoint up = Perp(AtAngle(rotation));
  TFPoint side = up;
  if (Tad == 2) {
    // Away from the measured points.
    const TFPoint out = Sub(e1, p1);
    if (Len(out) > Eps) side = Dot(out, up) >= 0 ? up : Mul(up, -1);
  }
  const double half = HalfAlong(piece, rotation, a);
  const double lift = Gap + piece.Height / 2;

  TFPoint middle;
  double lineFrom = 0, lineTo = length;  // the dimension line along a from e1
  if (UserText) {
    middle = UserMiddle(piece, rotation);
  } else if (textInside) {
    middle = MidPoint(e1, e2);
    if (beside) middle = Add(middle, Mul(side, lift));
  } else {
    // Outside beyond the second extension line, past its arrow (and the line beyond an arrow outside).
    const double along = length + (arrowsInside ? Asz : 2 * Asz) + half - Gap;
    middle = Add(e1, Mul(a, along));
    if (beside) middle = Add(middle, Mul(side, lift));
  }
  if (!Finite(middle)) middle = MidPoint(e1, e2);
  // The dimension line reaches text standing beyond an extension line.
  const double t = Dot(Sub(middle, e1), a);
  if (!piece.Empty && (t < 0 || t > length) && (beside || !UserText)) {
    if (beside) {
      lineFrom = std::min(lineFrom, t - half + Gap);
      lineTo = std::max(lineTo, t + half - Gap);
    } else {
      lineFrom = std::min(lineFrom, t + half);
      lineTo = std::max(lineTo, t - half);
    }
  }
  const bool breaks = !piece.Empty && !beside && std::fabs(Dot(Sub(middle, e1), Perp(a))) < piece.Height / 2 + Gap;

  const bool sd1 = S->GetDIMSD1(), sd2 = S->GetDIMSD2();
  const double cut1 = ArrowCut(1), cut2 = ArrowCut(2);
  if (arrowsInside) {
    const double from = lineFrom < 0 ? lineFrom : cut1, to = lineTo > length ? lineTo : length - cut2;
    if (to > from) AddBrokenLine(Add(e1, Mul(a, from)), Add(e1, Mul(a, to)), breaks, middle, half, !sd1, !sd2);
  } else {
    // Arrows outside, pointing in: beyond each head's back a line of one arrow size, or on to the text standing
    // beyond that extension line.
    const double from = std::min(lineFrom, -cut1 - Asz), to = std::max(lineTo, length + cut2 + Asz);
    AddBrokenLine(Add(e1, Mul(a, from)), Sub(e1, Mul(a, cut1)), breaks, middle, half, !sd1, !sd1);
    AddBrokenLine(Add(e1, Mul(a, length + cut2)), Add(e1, Mul(a, to)), breaks, middle, half, !sd2, !sd2);
  }
  AddArrow(e1, arrowsInside ? AngleOf(Mul(a, -1)) : AngleOf(a), 1, !sd1);
  AddArrow(e2, arrowsInside ? lineAngle : AngleOf(Mul(a, -1)), 2, !sd2);
  AddText(piece, middle, rotation);
  AddDefinitionPoint(p1);
  AddDefinitionPoint(p2);
  AddDefinitionPoint(defPoint);
  return true;
}

}  // namespace dimblocks
