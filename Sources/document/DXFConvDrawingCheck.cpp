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
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvMLines.h"
#include "foundation/kvFunctionText.h"

namespace {

// The highest degree a spline may have; a spline held by its fit points of a degree above 9 is drawn as the cubic
// through them, and one of no degree (0) or above this one as the cubic too.
constexpr int MaxSplineDegree = 25;

// The names a kind of repair lists in its warning at most.
constexpr size_t NamesListed = 5;

UnicodeString Count(size_t AValue) { return IntToStr(static_cast<int64_t>(AValue)); }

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

struct TRenamed {
  size_t Count = 0;
  UnicodeString Listed;
};

// Renames the entries of AEntries whose names hold characters no name may hold ("_2", "_3" ... added where the
// table holds the name already); AByOldKey gets the new name of each by its old upper-cased one, for the
// references by name to follow.
void RenameEntries(const std::vector<TkvDXFEntity*>& AEntries, bool ALeadingStar, TRenamed& ARenamed,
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
    if (++ARenamed.Count <= NamesListed)
      ARenamed.Listed += (ARenamed.Listed.empty() ? u"" : u", ") + (u"\"" + name + u"\" as \"" + given + u"\"");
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
};

bool IsFinite(const TFPoint& APoint)
{
  return std::isfinite(APoint.X) && std::isfinite(APoint.Y) && std::isfinite(APoint.Z);
}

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
  if (!KnotsFit(ASpline)) {
    ASpline.Knots().Clear();
    ASpline.RebuildMissingKnots();
    ++ARepairs.Knots;
    AChanged = true;
  }
  const int weights = ASpline.WeightCount();
  bool weightsMended = weights != 0 && weights != controls;
  if (weights > controls) ASpline.Weights().Delete(controls, weights - controls);
  if (weights != 0)
    for (int i = 0; i < controls; ++i) {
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
  for (int i = 0; i < controls; ++i)
    if (!IsFinite(ASpline.GetControlPoint(i))) return false;
  return true;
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

  // Unique block names.
  if (const size_t renumbered = blocks ? RenumberAnonymousBlocks(*blocks) : 0)
    repairs.push_back(Count(renumbered) +
                      u" anonymous block(s) were numbered anew: their names lacked their number or named another "
                      u"block as well");

  // Names the format allows, table by table; the header's names of current entries follow.
  TkvHeadVarStruct& header = ADocument.HeadVarStructRef();
  const auto renameIn = [&](const TkvDXFEntity* ATable, const UnicodeString& ALabel, bool ALeadingStar,
                            std::initializer_list<UnicodeString*> AHeaderNames) {
    TRenamed renamed;
    std::map<UnicodeString, UnicodeString> byOldKey;
    std::vector<TkvDXFEntity*> entries = EntriesOf(ATable);
    RenameEntries(entries, ALeadingStar, renamed, byOldKey);
    if (renamed.Count == 0) return byOldKey;
    for (UnicodeString* headerName : AHeaderNames) FollowRename(byOldKey, *headerName);
    repairs.push_back(Count(renamed.Count) + u" " + ALabel +
                      u" name(s) held characters a name cannot hold and were renamed: " + renamed.Listed +
                      (renamed.Count > NamesListed ? u", ..." : u""));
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
  for (const TkvDXFEntity* block : EntriesOf(blocks))
    for (int i = 0; i < block->GetCount(); ++i) {
      TkvDXFEntity* entity = block->GetEntity(i);
      if (!entity || IsLinkObject(entity)) continue;
      const int kind = entity->GetEntType() & 0x7F;
      if (kind == ceInsert) {
        if (const auto* insert = CachedCast<const TkvDXFInsert>(entity); insert && !insert->GetBlock()) {
          check.LeftOut.insert(entity);
          ++insertsLeftOut;
        }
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
  if (splines.LeftOut > 0)
    check.Warnings.push_back(Count(splines.LeftOut) +
                             u" spline(s) of fewer than two distinct fit points and no curve of control points (or "
                             u"of points that are no numbers) were left out");
  return check;
}
