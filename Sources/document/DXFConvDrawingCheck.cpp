// The check of a drawing before a write: see DXFConvDrawingCheck.h.
#include "document/DXFConvDrawingCheck.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <map>
#include <string>
#include <unordered_set>

#include "document/DXFConv.h"
#include "document/DXFConvApplicationNames.h"
#include "document/DXFConvMLineStyleGiven.h"
#include "document/DXFConvHeaderFields.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvLeaders.h"
#include "entities/DXFConvMLines.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"

namespace {

// The highest degree a spline may have; a spline held by its fit points of a degree above 9 is drawn as the cubic
// through them, and one of no degree (0) or above this one as the cubic too.
constexpr int MaxSplineDegree = 25;

// The names a kind of repair lists in its warning at most: of records, and of header variables (a drawing holds a
// few hundred, each named by the writers' warnings up to as many).
constexpr size_t NamesListed = 5;
constexpr size_t HeaderNamesListed = 20;

UnicodeString Count(size_t AValue) { return IntToStr(static_cast<int64_t>(AValue)); }

// The records a kind of repair changed: their count, and the names of the first Limit of them.
struct TListed {
  size_t Limit = NamesListed;
  size_t Count = 0;
  UnicodeString Listed;

  void Add(const UnicodeString& AName)
  {
    if (++Count <= Limit) Listed += (Listed.empty() ? u"" : u", ") + AName;
  }
  // The names listed, ", ..." after them where there were more.
  UnicodeString Names() const { return Listed + (Count > Limit ? u", ..." : u""); }
};

bool IsFinite(const TFPoint& APoint)
{
  return std::isfinite(APoint.X) && std::isfinite(APoint.Y) && std::isfinite(APoint.Z);
}

// A vector of no length (no coordinate beyond 1e-12, as readers take a vector for none) or of a coordinate that is no
// number: no direction, no axis.
bool IsNoVector(const TFPoint& AVector)
{
  return !IsFinite(AVector) ||
         (std::fabs(AVector.X) <= 1e-12 && std::fabs(AVector.Y) <= 1e-12 && std::fabs(AVector.Z) <= 1e-12);
}

// A name as UpperCase gives it: tables find their entries without regard to case.
UnicodeString Key(const UnicodeString& AName) { return UpperCase(AName); }

// --- Block names ------------------------------------------------------------------------------------------------

bool IsDigit(char16_t AChar) { return AChar >= u'0' && AChar <= u'9'; }

// The letter of an anonymous block's name ("*D", "*U12": "*" a letter and digits); 0 for any other name.
char16_t AnonymousLetter(const UnicodeString& AName)
{
  if (AName.size() < 2 || AName[0] != u'*') return 0;
  const char16_t letter = AName[1];
  if (!((letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z'))) return 0;
  for (size_t i = 2; i < AName.size(); ++i)
    if (!IsDigit(AName[i])) return 0;
  return letter;
}

// The number of an anonymous block's name; 0 without one.
uint64_t AnonymousNumber(const UnicodeString& AName)
{
  uint64_t number = 0;
  for (size_t i = 2; i < AName.size() && i < 18; ++i) number = number * 10 + (AName[i] - u'0');
  return number;
}

size_t RenumberAnonymousBlocks(TkvDXFGroup& ABlocks)
{
  std::vector<TkvDXFEntity*> blocks;
  uint64_t highest = 0;
  for (int i = 0; i < ABlocks.GetCount(); ++i)
    if (TkvDXFEntity* block = ABlocks.GetEntity(i)) {
      blocks.push_back(block);
      if (AnonymousLetter(block->GetName()) != 0) highest = std::max(highest, AnonymousNumber(block->GetName()));
    }
  std::unordered_set<UnicodeString> taken;
  std::vector<TkvDXFEntity*> renamed;
  for (TkvDXFEntity* block : blocks) {
    const UnicodeString name = block->GetName();
    const char16_t letter = AnonymousLetter(name);
    const bool given = taken.insert(Key(name)).second;
    if (letter == 0 || (given && name.size() > 2)) continue;
    if (given) taken.erase(Key(name));
    renamed.push_back(block);
  }
  // The blocks given numbers last, so that a number given never names a block of the drawing.
  for (TkvDXFEntity* block : renamed) {
    const UnicodeString prefix = UnicodeString(u"*") + static_cast<char16_t>(std::toupper(block->GetName()[1]));
    UnicodeString name;
    do
      name = prefix + IntToStr(static_cast<int64_t>(++highest));
    while (taken.contains(Key(name)));
    taken.insert(Key(name));
    block->SetName(name);
  }
  return renamed.size();
}

// --- Names --------------------------------------------------------------------------------------------------------

// The characters no name holds but control characters (which a read replaces as it takes a name).
constexpr std::u16string_view ForbiddenNameChars = u"\"*,/:;<=>?\\`|";

// AName with each character no name may hold as "_". The leading "*" stays where ALeadingStar or of a layer the
// authoring program keeps for itself ("*ADSK_..."); a single "|" between two parts of the name (an entry of an
// external reference) stays.
UnicodeString AllowedName(const UnicodeString& AName, bool ALeadingStar)
{
  UnicodeString result = AName;
  const bool leadingStar = ALeadingStar || AName.starts_with(u"*ADSK_");
  const bool xrefBar = AName.find(u'|') == AName.rfind(u'|');
  for (size_t i = 0; i < result.size(); ++i) {
    const char16_t c = result[i];
    if (IsStrayControlCharacter(c)) {
      result[i] = u'_';
      continue;
    }
    if (ForbiddenNameChars.find(c) == std::u16string_view::npos || (c == u'*' && i == 0 && leadingStar) ||
        (c == u'|' && xrefBar && i > 0 && i + 1 < result.size()))
      continue;
    result[i] = u'_';
  }
  return result;
}

// Renames the entries of AEntries whose names hold characters no name may hold ("_2", "_3" ... added where the
// table holds the name already); AByOldKey gets the new name of each by its old upper-cased one, for the
// references by name to follow.
void RenameEntries(const std::vector<TkvDXFEntity*>& AEntries, bool ALeadingStar, TListed& ARenamed,
                   std::map<UnicodeString, UnicodeString>& AByOldKey)
{
  std::unordered_set<UnicodeString> taken;
  for (const TkvDXFEntity* entry : AEntries) taken.insert(Key(entry->GetName()));
  const auto isTaken = [&taken](const UnicodeString& AName) { return taken.contains(Key(AName)); };
  for (TkvDXFEntity* entry : AEntries) {
    const UnicodeString name = entry->GetName();
    const UnicodeString allowed = AllowedName(name, ALeadingStar);
    if (allowed == name) continue;
    const UnicodeString given = isTaken(allowed) ? FirstFreeName(allowed + u"_", 2, isTaken) : allowed;
    taken.insert(Key(given));
    if (auto* layer = dynamic_cast<TkvDXFLayer*>(entry))
      TkvDXFConverter::SetLayerNameChecked(layer, given);
    else
      entry->SetName(given);
    AByOldKey[Key(name)] = given;
    ARenamed.Add(u"\"" + name + u"\" as \"" + given + u"\"");
  }
}

void FollowRename(const std::map<UnicodeString, UnicodeString>& AByOldKey, UnicodeString& AName)
{
  if (const auto it = AByOldKey.find(Key(AName)); it != AByOldKey.end()) AName = it->second;
}

std::vector<TkvDXFEntity*> EntriesOf(const TkvDXFEntity* ATable)
{
  std::vector<TkvDXFEntity*> entries;
  for (int i = 0; ATable && i < ATable->GetCount(); ++i)
    if (TkvDXFEntity* entry = ATable->GetEntity(i); entry && !IsLinkObject(entry)) entries.push_back(entry);
  return entries;
}

// --- Splines ----------------------------------------------------------------------------------------------------

struct TSplineRepairs {
  size_t RepeatedFitPoints = 0;
  size_t SplinesWithRepeats = 0;
  size_t Degrees = 0;
  size_t Knots = 0;
  size_t Weights = 0;
  size_t LeftOut = 0;
  TListed Unwrapped;
};

int DistinctFitPoints(const TkvDXFSpline& ASpline)
{
  int distinct = 0;
  for (int i = 0; i < ASpline.FitCount(); ++i)
    if (i == 0 || ASpline.Fit().GetItem(i) != ASpline.Fit().GetItem(i - 1)) ++distinct;
  return distinct;
}

// Whether the knots make a curve of the control points: as many as controls + degree + 1, not decreasing, over a range.
// More knots than that are the writers' own case (they write the spline by points along the curve it draws, warned).
bool KnotsFit(const TkvDXFSpline& ASpline)
{
  const int degree = ASpline.GetDegree();
  if (ASpline.KnotCount() > ASpline.ControlCount() + degree + 1) return true;
  if (ASpline.KnotCount() < ASpline.ControlCount() + degree + 1) return false;
  for (int i = 0; i < ASpline.KnotCount(); ++i) {
    const double knot = ASpline.GetKnot(i);
    if (!std::isfinite(knot) || (i > 0 && knot < ASpline.GetKnot(i - 1))) return false;
  }
  // The knots span a range: a curve of one parameter draws nothing.
  return ASpline.GetKnot(degree) < ASpline.GetKnot(ASpline.KnotCount() - 1 - degree);
}

// A point of a rational curve in homogeneous coordinates: the point times its weight, and the weight.
struct THomogeneous {
  double X, Y, Z, W;
};

// Inserts AKnot once into the knots of a B-spline of degree ADegree (Boehm's insertion): the same curve, one control
// point more. AKnot lies inside the knots, below the last one.
void InsertKnot(std::vector<double>& AKnots, std::vector<THomogeneous>& APoints, int ADegree, double AKnot)
{
  // The span: the last knot at or below AKnot; s: how many knots AKnot is already.
  const int span = static_cast<int>(std::upper_bound(AKnots.begin(), AKnots.end(), AKnot) - AKnots.begin()) - 1;
  const int given = static_cast<int>(std::count(AKnots.begin(), AKnots.end(), AKnot));
  std::vector<THomogeneous> points;
  points.reserve(APoints.size() + 1);
  for (int i = 0; i <= span - ADegree; ++i) points.push_back(APoints[i]);
  for (int i = span - ADegree + 1; i <= span - given; ++i) {
    const double a = (AKnot - AKnots[i]) / (AKnots[i + ADegree] - AKnots[i]);
    const THomogeneous& p = APoints[i - 1];
    const THomogeneous& q = APoints[i];
    points.push_back({(1 - a) * p.X + a * q.X, (1 - a) * p.Y + a * q.Y, (1 - a) * p.Z + a * q.Z,
                      (1 - a) * p.W + a * q.W});
  }
  for (int i = span - given + 1; i <= static_cast<int>(APoints.size()); ++i) points.push_back(APoints[i - 1]);
  AKnots.insert(AKnots.begin() + span + 1, AKnot);
  APoints = std::move(points);
}

// A closed periodic spline as exporters store it: its n control points with the n + 1 knots of one period (rising,
// each span of some length), the periodic flag set.
bool IsOnePeriod(const TkvDXFSpline& ASpline)
{
  const int controls = ASpline.ControlCount();
  if ((ASpline.GetFlags() & SplineFlagPeriodic) == 0 || ASpline.KnotCount() != controls + 1 ||
      ASpline.GetDegree() < 1 || ASpline.GetDegree() >= controls)
    return false;
  for (int i = 0; i < ASpline.KnotCount(); ++i) {
    const double knot = ASpline.GetKnot(i);
    if (!std::isfinite(knot) || (i > 0 && !(knot > ASpline.GetKnot(i - 1)))) return false;
  }
  return true;
}

// The closed curve of a spline of one period, as the clamped spline of the same points. The periodic curve of n
// control points P and degree p is the B-spline of the points wrapped (P0 .. Pn-1, P0 .. Pp-1) over the knots of the
// period repeated (n + 2p + 1, each span as long as its span of the period), drawn from knot p to knot n + p; each of
// those two knots is inserted until it is p knots, and the points and knots outside them go: n + p control points
// over n + 2p + 1 clamped knots that draw that curve, which every reader draws alike (readers that take a knot
// vector for a clamped one draw an unclamped one otherwise). Weights go with their points.
void UnwrapPeriodic(TkvDXFSpline& ASpline)
{
  const int n = ASpline.ControlCount();
  const int p = ASpline.GetDegree();
  const bool rational = ASpline.WeightCount() == n;
  std::vector<THomogeneous> points;
  for (int i = 0; i < n + p; ++i) {
    const TFPoint c = ASpline.GetControlPoint(i % n);
    const double w = rational ? ASpline.GetWeight(i % n) : 1;
    points.push_back({c.X * w, c.Y * w, c.Z * w, w});
  }
  std::vector<double> knots{ASpline.GetKnot(0)};
  for (int i = 0; i < n + 2 * p; ++i)
    knots.push_back(knots.back() + (ASpline.GetKnot(i % n + 1) - ASpline.GetKnot(i % n)));
  const double start = knots[static_cast<size_t>(p)], end = knots[static_cast<size_t>(n + p)];
  for (const double knot : {start, end})
    while (std::count(knots.begin(), knots.end(), knot) < p) InsertKnot(knots, points, p, knot);
  // The first point whose basis reaches past the start, the last whose basis reaches before the end.
  const int first = static_cast<int>(std::find(knots.begin(), knots.end(), start) - knots.begin()) - 1;
  const int last = static_cast<int>(std::find(knots.begin(), knots.end(), end) - knots.begin()) - 1;
  ASpline.Controls().Clear();
  ASpline.Weights().Clear();
  ASpline.Knots().Clear();
  for (int i = 0; i <= p; ++i) ASpline.AddKnot(start);
  for (int i = first + p + 1; i <= last; ++i) ASpline.AddKnot(knots[static_cast<size_t>(i)]);
  for (int i = 0; i <= p; ++i) ASpline.AddKnot(end);
  for (int i = first; i <= last; ++i) {
    const THomogeneous& h = points[static_cast<size_t>(i)];
    ASpline.Controls().Add(TFPoint{h.X / h.W, h.Y / h.W, h.Z / h.W});
    if (rational) ASpline.AddWeight(h.W);
  }
}

// Answers false when the spline cannot be mended and is to be left out; true with what it mended counted.
bool MendSpline(TkvDXFSpline& ASpline, TSplineRepairs& ARepairs, bool& AChanged)
{
  // A fit point equal to the one before it: the curve passes through it once.
  size_t repeats = 0;
  for (int i = ASpline.FitCount() - 1; i > 0; --i)
    if (ASpline.Fit().GetItem(i) == ASpline.Fit().GetItem(i - 1)) {
      ASpline.Fit().Delete(i);
      ++repeats;
    }
  if (repeats > 0) {
    ARepairs.RepeatedFitPoints += repeats;
    ++ARepairs.SplinesWithRepeats;
    AChanged = true;
  }
  const int controls = ASpline.ControlCount();
  const bool byFit = ASpline.GetIsByAngles() || controls < 2;
  if (byFit) {
    if (DistinctFitPoints(ASpline) < 2) return false;
    // A degree no spline has: drawn as the cubic through the fit points.
    if (ASpline.GetDegree() < 1 || ASpline.GetDegree() > MaxSplineDegree) {
      ASpline.SetDegree(3);
      ++ARepairs.Degrees;
      AChanged = true;
    }
    return true;
  }
  if (ASpline.GetDegree() < 1 || ASpline.GetDegree() > MaxSplineDegree || ASpline.GetDegree() >= controls) {
    ASpline.SetDegree(static_cast<uint8_t>(std::min(3, controls - 1)));
    ++ARepairs.Degrees;
    AChanged = true;
  }
  if (IsOnePeriod(ASpline)) {
    UnwrapPeriodic(ASpline);
    ARepairs.Unwrapped.Add(EntityLabel(&ASpline));
    AChanged = true;
  } else if (!KnotsFit(ASpline)) {
    ASpline.Knots().Clear();
    ASpline.RebuildMissingKnots();
    ++ARepairs.Knots;
    AChanged = true;
  }
  const int weights = ASpline.WeightCount();
  const int controlsNow = ASpline.ControlCount();
  bool weightsMended = weights != 0 && weights != controlsNow;
  if (weights > controlsNow) ASpline.Weights().Delete(controlsNow, weights - controlsNow);
  if (weights != 0)
    for (int i = 0; i < controlsNow; ++i) {
      if (i >= ASpline.WeightCount()) {
        ASpline.AddWeight(1);
      } else if (const double weight = ASpline.GetWeight(i); !(weight > 0) || !std::isfinite(weight)) {
        ASpline.SetWeight(i, 1);
        weightsMended = true;
      }
    }
  if (weightsMended) {
    ++ARepairs.Weights;
    AChanged = true;
  }
  for (int i = 0; i < controlsNow; ++i)
    if (!IsFinite(ASpline.GetControlPoint(i))) return false;
  return true;
}

// --- Normals ------------------------------------------------------------------------------------------------------

// The records given the normal (0, 0, 1), counted by kind in the order the kinds were met.
struct TNormalRepairs {
  std::vector<std::pair<UnicodeString, size_t>> ByKind;
  size_t Count = 0;
};

// A normal (the extrusion of any kind, a spline's plane) that names no direction becomes (0, 0, 1). The record's
// points stay as they are: the object coordinates of a normal of no direction are world coordinates already
// (GetArbitraryAxes), so it draws as it did.
void MendNormal(TkvDXFEntity& AEntity, TNormalRepairs& ARepairs)
{
  bool mended = false;
  if (IsNoVector(AEntity.GetExtrusion())) {
    AEntity.SetExtrusion(DefaultExtrusion);
    mended = !IsNoVector(AEntity.GetExtrusion());
  }
  if (auto* spline = CachedCast<TkvDXFSpline>(&AEntity); spline && IsNoVector(spline->GetNormal())) {
    spline->SetNormal(DefaultExtrusion);
    mended = true;
  }
  if (!mended) return;
  ++ARepairs.Count;
  // A hatch by the record it is written as, whatever the class that holds it.
  const int type = AEntity.GetEntType() & 0x7F;
  const bool hatch = type == ceGradient || type == cePolyPolygon || type == ceGradientPolygon ||
                     type == ceCurvePolygon || type == ceHatch || type == ceFlatHatch;
  const UnicodeString kind = hatch ? UnicodeString(u"HATCH") : EntNameOfClassName(AEntity.ClassType()->Name);
  const auto it = std::find_if(ARepairs.ByKind.begin(), ARepairs.ByKind.end(),
                               [&kind](const auto& AItem) { return AItem.first == kind; });
  if (it != ARepairs.ByKind.end())
    ++it->second;
  else
    ARepairs.ByKind.emplace_back(kind, 1);
}

// --- Ellipses -----------------------------------------------------------------------------------------------------

// The ratio of the axes of the thinnest ellipse a record holds (readers take a thinner one for a damaged one).
constexpr double ThinnestEllipseRatio = 1e-6;

struct TEllipseRepairs {
  TListed Mirrored, Thinnest, LeftOut;
};

// An angle in degrees in [0, 360).
double TurnAngle(double AAngle)
{
  const double angle = std::fmod(AAngle, 360);
  return angle < 0 ? angle + 360 : angle;
}

// Answers false when the ellipse draws nothing a record holds (a major axis of no length, a value that is no number)
// and is to be left out; true with what it mended listed. The point at parameter t is centre + major cos t + minor
// sin t, the minor axis the normal crossed with the major one times the ratio:
// - a negative ratio draws the curve of its size with each parameter t at -t: the arc from s to e runs from -e to -s;
// - a ratio of 0 (or one whose axes stand more than a million to one, either way) draws the line of the major axis
//   (or the other one): the axes of a million to one draw it within a millionth of its length.
// (A ratio above 1 draws the ellipse of the axes exchanged, which the writers write: EllipseAxesForExport.)
bool MendEllipse(TkvDXFEllipse& AEllipse, TEllipseRepairs& ARepairs, bool& AChanged)
{
  double ratio = AEllipse.GetRatio();
  const double start = AEllipse.GetStartAngle(), end = AEllipse.GetEndAngle();
  if (!IsFinite(AEllipse.GetPoint()) || IsNoVector(AEllipse.GetRadPt()) || !std::isfinite(ratio) ||
      !std::isfinite(start) || !std::isfinite(end)) {
    ARepairs.LeftOut.Add(EntityLabel(&AEllipse));
    return false;
  }
  if (ratio < 0) {
    ratio = -ratio;
    // The arc keeps its sweep (a whole turn for the same start and end).
    double sweep = std::fmod(end - start, 360);
    if (sweep <= 0) sweep += 360;
    const double mirrored = TurnAngle(-end);
    AEllipse.SetStartAngle(mirrored);
    AEllipse.SetEndAngle(mirrored + sweep);
    AEllipse.SetRatio(ratio);
    ARepairs.Mirrored.Add(EntityLabel(&AEllipse));
    AChanged = true;
  }
  if (ratio < ThinnestEllipseRatio || ratio > 1 / ThinnestEllipseRatio) {
    AEllipse.SetRatio(ratio < ThinnestEllipseRatio ? ThinnestEllipseRatio : 1 / ThinnestEllipseRatio);
    ARepairs.Thinnest.Add(EntityLabel(&AEllipse));
    AChanged = true;
  }
  return true;
}

// --- Header fields ------------------------------------------------------------------------------------------------

// Holds the integer variables of the header to their fields (DXFConvHeaderFields.h, the readers' one table): a value
// outside its field becomes the variable's default, listed as "$NAME value (min to max) as default". A line weight
// between the line weights becomes the one below it, as the writers write it; a switch (groups 290 to 299) of another
// value than 0 and 1 is off, as the writers write it ($XCLIPFRAME aside: its 2, a frame shown but not plotted, is the
// number later versions hold).
void HoldHeaderFields(TkvHeadVarStruct& AHeader, TkvHeaderVariables& AKept, TListed& AMended)
{
  const auto mended = [&AMended](std::u16string_view AName, int64_t AValue, const UnicodeString& AField,
                                 int64_t ANew) {
    AMended.Add(UnicodeString(AName) + u" " + IntToStr(AValue) + u" (" + AField + u") as " + IntToStr(ANew));
  };
  const auto hold = [&mended](std::u16string_view AName, int64_t AValue, const auto& ASetDefault) {
    const TkvHeaderField* field = HeaderField(AName);
    if (!field || (AValue >= field->Min && AValue <= field->Max)) return;
    ASetDefault(field->Default);
    mended(AName, AValue, IntToStr(field->Min) + u" to " + IntToStr(field->Max), field->Default);
  };
  // An index colour as its number; a true colour holds an index colour of the field beside it.
  const auto color = [&hold](std::u16string_view AName, TkvColorCAD& AColor) {
    if (AColor.Active == acRGBColor) return;
    hold(AName, static_cast<int64_t>(AColor.Color),
         [&AColor](int32_t ADefault) { AColor = ColorCADOf(acIndexColor, static_cast<uint32_t>(ADefault)); });
  };
  // A line weight (millimetres) as the hundredths a file holds; one that is no number fits no field.
  const auto weight = [&hold, &mended](std::u16string_view AName, double& AWeight) {
    const int64_t given = !std::isfinite(AWeight) ? INT64_MIN : AWeight <= 0 ? Round(AWeight) : Round(AWeight * 100);
    bool outside = false;
    hold(AName, given, [&](int32_t ADefault) {
      AWeight = LineWeightOfCode(ADefault);
      outside = true;
    });
    const int32_t written = LineWeightMMToCode(AWeight);
    if (outside || given == written) return;
    AWeight = LineWeightOfCode(written);
    mended(AName, given, u"none of the line weights", written);
  };
  const auto number = [&hold](std::u16string_view AName, int32_t& AValue) {
    hold(AName, AValue, [&AValue](int32_t ADefault) { AValue = ADefault; });
  };
  TkvDimStyle& d = AHeader.DimProps;
  color(u"$CECOLOR", AHeader.CEColor);
  weight(u"$CELWEIGHT", AHeader.CELWeight);
  color(u"$DIMCLRD", d.ClrD);
  color(u"$DIMCLRE", d.ClrE);
  color(u"$DIMCLRT", d.ClrT);
  number(u"$DIMDEC", d.Dec);
  weight(u"$DIMLWD", d.LwD);
  weight(u"$DIMLWE", d.LwE);
  number(u"$DIMTAD", d.Tad);
  number(u"$DIMTIH", d.Tih);
  number(u"$DIMTIX", d.Tix);
  number(u"$DIMTOH", d.Toh);
  number(u"$INSUNITS", AHeader.InsUnits);
  number(u"$PDMODE", AHeader.PointDisplayMode);
  number(u"$TILEMODE", AHeader.TileMode);
  // The variables kept beside the record.
  for (const TkvHeaderVariable& item : AKept.Items()) {
    TkvHeaderVariable* variable = AKept.Find(item.Name);
    if (!variable || variable->Values.empty() || variable->Values.front().Kind != hvInteger) continue;
    TkvHeaderValue& value = variable->Values.front();
    hold(variable->Name, value.Integer, [&value](int32_t ADefault) { value.Integer = ADefault; });
    if (value.Code >= 290 && value.Code <= 299 && value.Integer != 0 && value.Integer != 1 &&
        !SameText(variable->Name, u"$XCLIPFRAME")) {
      mended(variable->Name, value.Integer, u"a switch, 0 or 1", 0);
      value.Integer = 0;
    }
  }
}

// --- Leaders ------------------------------------------------------------------------------------------------------

// Whether the annotation a leader names is an entity a writer writes as one: a multi-line text, a tolerance or an
// insert of a block, not left out.
bool AnnotationWritten(TkvDXFConverter& ADocument, const TkvDXFLeader& ALeader,
                       const std::unordered_set<const TkvDXFEntity*>& ALeftOut)
{
  const TkvDXFEntity* annotation =
      ALeader.GetAnnotationHandle() != 0 ? ADocument.FindObjByHandle(ALeader.GetAnnotationHandle()) : nullptr;
  if (!annotation || IsLinkObject(annotation) || ALeftOut.contains(annotation)) return false;
  const int kind = annotation->GetEntType() & 0x7F;
  if (kind == ceMText || kind == ceTolerance) return true;
  const auto* insert = kind == ceInsert ? CachedCast<const TkvDXFInsert>(annotation) : nullptr;
  return insert && insert->GetBlock();
}

// --- Multiline styles ----------------------------------------------------------------------------------------------

bool HasMLineStyle(const TkvDXFConverter& ADocument)
{
  if (const TkvDXFGroup* styles = ADocument.GetSection(csMLineStyles))
    for (int i = 0; i < styles->GetCount(); ++i)
      if (dynamic_cast<const TkvMLineStyle*>(styles->GetEntity(i))) return true;
  return false;
}

// The drawing's "Standard" multiline style; a drawing without one gets the authoring program's default (two
// elements at +-0.5, by layer), so that both writers write the style the current multiline style ($CMLSTYLE) of a
// drawing of no style, or a multiline of none, names.
TkvMLineStyle* StandardMLineStyle(TkvDXFConverter& ADocument)
{
  const TkvDXFGroup* styles = ADocument.GetSection(csMLineStyles);
  if (TkvDXFEntity* standard = styles ? styles->FindEntByName(u"Standard") : nullptr)
    return dynamic_cast<TkvMLineStyle*>(standard);
  auto* style = dynamic_cast<TkvMLineStyle*>(ADocument.GetOrCreateNamedItem(u"Standard", csMLineStyles));
  if (!style) return nullptr;
  const TkvDXFGroup* lineTypes = ADocument.GetSection(csLTypes);
  TkvDXFEntity* byLayer = lineTypes ? lineTypes->FindEntByName(u"BYLAYER") : nullptr;
  style->SetColorCAD(ColorCADByLayer);
  for (const double offset : {0.5, -0.5}) style->NewEntry(ColorCADByLayer, byLayer, offset);
  return style;
}

}  // namespace

TkvDrawingCheck CheckDrawingForWrite(TkvDXFConverter& ADocument)
{
  TkvDrawingCheck check;
  std::vector<UnicodeString>& repairs = ADocument.WriteRepairs();
  TkvDXFGroup* blocks = ADocument.GetSection(csBlocks);

  // Header values in their fields.
  TListed headerValues;
  headerValues.Limit = HeaderNamesListed;
  HoldHeaderFields(ADocument.HeadVarStructRef(), ADocument.HeaderVariablesRef(), headerValues);
  if (headerValues.Count > 0)
    repairs.push_back(Count(headerValues.Count) +
                      u" header variable(s) held a value that does not fit its field and were given one that does: " +
                      headerValues.Names());

  // Unique block names.
  if (const size_t renumbered = blocks ? RenumberAnonymousBlocks(*blocks) : 0)
    repairs.push_back(Count(renumbered) +
                      u" anonymous block(s) were numbered anew: their names lacked their number or named another "
                      u"block as well");

  // Names the format allows, table by table; the header's names of current entries follow.
  TkvHeadVarStruct& header = ADocument.HeadVarStructRef();
  const auto renameIn = [&](const TkvDXFEntity* ATable, const UnicodeString& ALabel, bool ALeadingStar,
                            std::initializer_list<UnicodeString*> AHeaderNames) {
    TListed renamed;
    std::map<UnicodeString, UnicodeString> byOldKey;
    std::vector<TkvDXFEntity*> entries = EntriesOf(ATable);
    RenameEntries(entries, ALeadingStar, renamed, byOldKey);
    if (renamed.Count == 0) return byOldKey;
    for (UnicodeString* headerName : AHeaderNames) FollowRename(byOldKey, *headerName);
    repairs.push_back(Count(renamed.Count) + u" " + ALabel +
                      u" name(s) held characters a name cannot hold and were renamed: " + renamed.Names());
    return byOldKey;
  };
  if (const TkvDXFGroup* tables = ADocument.GetSection(csTables))
    for (int i = 0; i < tables->GetCount(); ++i) {
      const TkvDXFEntity* table = tables->GetEntity(i);
      if (!table || IsLinkObject(table)) continue;
      const UnicodeString name = UpperCase(table->GetName());
      // Block records are named by their blocks.
      if (name == u"BLOCK_RECORD") continue;
      const bool leadingStar = name == u"VPORT" || name == u"DIMSTYLE";
      if (name == u"APPID") {  // extended data names its applications by name
        check.RenamedApplications = renameIn(table, name, leadingStar, {});
        FollowApplicationRenames(ADocument, check.RenamedApplications);
      } else if (name == u"LAYER")
        renameIn(table, name, leadingStar, {&header.CLayer});
      else if (name == u"LTYPE")
        renameIn(table, name, leadingStar, {&header.CELType});
      else if (name == u"STYLE")
        renameIn(table, name, leadingStar, {&header.TextStyle, &header.DimTextStyle});
      else if (name == u"DIMSTYLE")
        renameIn(table, name, leadingStar, {&header.DimStyle});
      else
        renameIn(table, name, leadingStar, {});
    }
  renameIn(blocks, u"BLOCK", true, {});

  // References that resolve, geometry its kind can hold.
  // The Standard multiline style, made only where the header's current one ($CMLSTYLE) of a drawing of no style, or a
  // multiline of no style, needs it (a version without multiline styles warns of each the drawing holds).
  TkvMLineStyle* mlineStyle = nullptr;
  if (!ADocument.HeaderVariables().Text(u"$CMLSTYLE").empty() && !HasMLineStyle(ADocument))
    mlineStyle = StandardMLineStyle(ADocument);
  size_t insertsLeftOut = 0, polylinesLeftOut = 0, dimensionsGiven = 0, dimensionsLeftOut = 0, mlinesGiven = 0,
         imagesLeftOut = 0;
  std::vector<const TkvMLineStyle*> mlineStylesGiven;
  TSplineRepairs splines;
  TNormalRepairs normals;
  TEllipseRepairs ellipses;
  std::vector<TkvDXFLeader*> leaders;
  for (const TkvDXFEntity* block : EntriesOf(blocks))
    for (int i = 0; i < block->GetCount(); ++i) {
      TkvDXFEntity* entity = block->GetEntity(i);
      if (!entity || IsLinkObject(entity)) continue;
      MendNormal(*entity, normals);
      const int kind = entity->GetEntType() & 0x7F;
      if (kind == ceInsert) {
        const auto* insert = CachedCast<const TkvDXFInsert>(entity);
        if (insert && !insert->GetBlock()) {
          check.LeftOut.insert(entity);
          ++insertsLeftOut;
        }
        // Its attributes.
        for (int k = 0; insert && k < insert->GetCount(); ++k)
          if (TkvDXFEntity* attribute = insert->GetEntity(k); attribute && !IsLinkObject(attribute))
            MendNormal(*attribute, normals);
      } else if (kind == ceEllipse) {
        auto* ellipse = CachedCast<TkvDXFEllipse>(entity);
        bool changed = false;
        if (ellipse && !MendEllipse(*ellipse, ellipses, changed)) check.LeftOut.insert(entity);
        if (changed) ADocument.Loads(ellipse);
      } else if (kind == ceLeader) {
        if (auto* leader = CachedCast<TkvDXFLeader>(entity)) leaders.push_back(leader);
      } else if (kind == ceDimension) {
        // A dimension whose block the drawing lacks: the generator draws it one from its points, else it is left out.
        auto* dimension = CachedCast<TkvDXFDimension>(entity);
        if (!dimension || dimension->GetBlock()) continue;
        dimension->BuildDimensionBlock(&ADocument);
        if (dimension->GetBlock()) {
          ++dimensionsGiven;
        } else {
          check.LeftOut.insert(entity);
          ++dimensionsLeftOut;
        }
      } else if (kind == ceImageEnt) {
        // An image of no definition and no picture of its own (which a save writes as a definition) shows nothing.
        const auto* image = CachedCast<const TkvDXFImageEnt>(entity);
        if (image && !image->ImageDef() && !(image->GetPicture() && image->GetPicture()->HasGraphic())) {
          check.LeftOut.insert(entity);
          ++imagesLeftOut;
        }
      } else if (kind == ceMLine) {
        // A multiline of no style is drawn by the Standard one, or by one of as many elements as it has.
        auto* mline = CachedCast<TkvCADMLine>(entity);
        if (mline && !dynamic_cast<const TkvMLineStyle*>(mline->GetStyle())) {
          if (!mlineStyle) mlineStyle = StandardMLineStyle(ADocument);
          if (!mlineStyle) continue;
          TkvMLineStyle* given = MLineStyleGiven(ADocument, mlineStyle, *mline);
          mline->SetStyle(given);
          ADocument.Loads(mline);
          ++mlinesGiven;
          if (std::find(mlineStylesGiven.begin(), mlineStylesGiven.end(), given) == mlineStylesGiven.end())
            mlineStylesGiven.push_back(given);
        }
      } else if (kind == cePolyline || kind == ceLWPolyline) {
        if (const auto* polyline = CachedCast<const TkvDXFPolyline>(entity); polyline && polyline->VertexCount() == 0) {
          check.LeftOut.insert(entity);
          ++polylinesLeftOut;
        }
      } else if (kind == ceSpline) {
        auto* spline = CachedCast<TkvDXFSpline>(entity);
        if (!spline) continue;
        bool changed = false;
        if (!MendSpline(*spline, splines, changed)) {
          check.LeftOut.insert(entity);
          ++splines.LeftOut;
        }
        if (changed) ADocument.Loads(spline);
      }
    }
  // A leader of an annotation its files cannot name (none, or one left out) is written as a leader of none (3).
  TListed leadersOfNone;
  for (TkvDXFLeader* leader : leaders)
    if (leader->GetAnnotationType() != 3 && !AnnotationWritten(ADocument, *leader, check.LeftOut)) {
      leader->SetAnnotationType(3);
      leadersOfNone.Add(EntityLabel(leader));
    }
  if (normals.Count > 0) {
    UnicodeString kinds;
    for (const auto& [kind, count] : normals.ByKind) kinds += (kinds.empty() ? u"" : u", ") + Count(count) + u" " + kind;
    repairs.push_back(Count(normals.Count) +
                      u" record(s) whose normal (extrusion direction) was of no length or no number were given the "
                      u"normal (0, 0, 1), drawing as they did: " +
                      kinds);
  }
  if (ellipses.Mirrored.Count > 0)
    repairs.push_back(Count(ellipses.Mirrored.Count) +
                      u" ellipse(s) of a negative axis ratio were given its size, their start and end parameters "
                      u"mirrored, drawing the same curve: " +
                      ellipses.Mirrored.Names());
  if (ellipses.Thinnest.Count > 0)
    repairs.push_back(Count(ellipses.Thinnest.Count) +
                      u" ellipse(s) of an axis ratio of 0, or of axes more than a million to one, were given axes of a "
                      u"million to one, drawing the line they drew within a millionth of its length: " +
                      ellipses.Thinnest.Names());
  if (leadersOfNone.Count > 0)
    repairs.push_back(Count(leadersOfNone.Count) +
                      u" leader(s) of an annotation type whose annotation the drawing lacks were given the type of no "
                      u"annotation (3): " +
                      leadersOfNone.Names());
  if (splines.Unwrapped.Count > 0)
    repairs.push_back(Count(splines.Unwrapped.Count) +
                      u" closed periodic spline(s) given by the knots of one period were given the clamped knots and "
                      u"control points of the same closed curve: " +
                      splines.Unwrapped.Names());
  if (dimensionsGiven > 0)
    repairs.push_back(Count(dimensionsGiven) +
                      u" dimension(s) whose block the drawing lacks were given a block drawn from their points");
  if (mlinesGiven > 0) {
    UnicodeString names;
    for (const TkvMLineStyle* style : mlineStylesGiven)
      names += (names.empty() ? u"\"" : u", \"") + style->GetName() + u"\"";
    repairs.push_back(Count(mlinesGiven) + u" multiline(s) of no style were given the style" +
                      (mlineStylesGiven.size() > 1 ? u"s " : u" ") + names);
  }
  if (splines.SplinesWithRepeats > 0)
    repairs.push_back(Count(splines.RepeatedFitPoints) + u" repeated fit point(s) of " +
                      Count(splines.SplinesWithRepeats) + u" spline(s) were taken once");
  if (splines.Degrees > 0)
    repairs.push_back(Count(splines.Degrees) +
                      u" spline(s) of a degree they cannot have were given the degree they are drawn with");
  if (splines.Knots > 0)
    repairs.push_back(Count(splines.Knots) +
                      u" spline(s) whose knots did not fit their control points and degree were given clamped "
                      u"uniform knots");
  if (splines.Weights > 0)
    repairs.push_back(Count(splines.Weights) +
                      u" spline(s) with weights missing, of 0 or below were given weights of 1 there");

  // What is left out is warned on each save anew (the drawing keeps it).
  check.Warnings = repairs;
  if (insertsLeftOut > 0)
    check.Warnings.push_back(Count(insertsLeftOut) + u" insert(s) of a block the drawing lacks were left out");
  if (dimensionsLeftOut > 0)
    check.Warnings.push_back(Count(dimensionsLeftOut) +
                             u" dimension(s) whose block the drawing lacks and that no block could be drawn for were "
                             u"left out");
  if (imagesLeftOut > 0)
    check.Warnings.push_back(Count(imagesLeftOut) + u" image(s) of no image definition were left out");
  if (polylinesLeftOut > 0)
    check.Warnings.push_back(Count(polylinesLeftOut) + u" polyline(s) of no vertices were left out");
  if (ellipses.LeftOut.Count > 0)
    check.Warnings.push_back(Count(ellipses.LeftOut.Count) +
                             u" ellipse(s) of a major axis of no length, or of values that are no numbers, draw nothing "
                             u"and were left out: " +
                             ellipses.LeftOut.Names());
  if (splines.LeftOut > 0)
    check.Warnings.push_back(Count(splines.LeftOut) +
                             u" spline(s) of fewer than two distinct fit points and no curve of control points (or "
                             u"of points that are no numbers) were left out");
  return check;
}
