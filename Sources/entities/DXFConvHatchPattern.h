// The pattern of a hatch (TkvCADHatchPatternData): its name, angle and scale and its pattern line families in the
// form of the drawing formats' pattern definitions (angle, base point, offset, dash lengths), and the generation of
// the pattern segments that the renderer draws.
//
// Generation lays out each family's parallel lines over the hatch's box, cuts them against the boundary polylines
// by the even-odd rule (ClipHatchLine), cuts the inside pieces into dashes and appends the segments, two points
// each, to the parsed lines. It is bounded by an estimate of its working memory (33554432 bytes), by the number of
// parsed points (1398101) and by its running time (180000 ms), and raises EkvLimitMemoryUsesException ("Hatch
// Memory Limit") or EkvLimitTimeUsesException ("Hatch Time Limit") when one is exceeded; the hatch catches both
// and loads without pattern segments. The time is read through a clock passed in (the system's steady clock by
// default), so that the budget can be driven without waiting. A piece longer than the repetition limit
// (MaxPatternRepeats, read once by the caller) times the pattern length is drawn solid.
//
// Ownership: the pattern data owns its family records and their dash lists; it is a child object of its hatch,
// not a drawing entity, and is freed through Free.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "document/DXFConvEntity.h"
#include "foundation/kvConsts.h"
#include "foundation/kvHatch.h"
#include "foundation/kvLists.h"

KV_DECLARE_EXCEPTION(EkvLimitMemoryUsesException, Exception);
KV_DECLARE_EXCEPTION(EkvLimitTimeUsesException, Exception);

// The budgets of the generation.
constexpr int64_t HatchMemoryLimit = 33554432;  // estimated bytes
constexpr int HatchPointsLimit = 1398101;       // parsed points after a family
constexpr uint32_t HatchTimeLimit = 180000;     // milliseconds

// A millisecond tick count; differences are taken modulo 2^32, so a wrap of the counter does no harm.
using TkvHatchClock = std::function<uint32_t()>;
// The system's steady clock in milliseconds.
uint32_t HatchSystemTicks();

// One pattern line family.
struct TkvHatchPatternData {
  double LineAngle = 0;   // direction of the lines, degrees
  TFPoint BaseP{};        // a point on one line (the origin of the dash phase)
  TFPoint Offset{};       // from one line's base point to the next line's
  int32_t DashNum = 0;    // the number of dash entries as the file gives it (kept and written, not used here)
  std::unique_ptr<TkvDoubleList> Lines;  // dash entries: >= 0 drawn (0 a dot), < 0 a gap; nil when none
  bool IsDash = false;    // the family is dashed (its Lines are used)
};
using PkvHatchPatternData = TkvHatchPatternData*;

class TkvCADHatchPatternData : public TkvDXFEntity {
public:
  KV_DECLARE_CLASS()
  // "Name", "Angle", "Scale", then one "Pattren" element per family ("LineAngle", "BasePoint", "Offset", "IsSolid"
  // holding IsDash, "Count" holding DashNum, and a "Lines" child of "Dash" elements when it has dash entries); a
  // single empty "Pattren" in help mode. The element itself is named "Pattrens".
  KV_DECLARE_XML_PROPERTIES()

  // Angle 0, empty name, scale 1, no families.
  TkvCADHatchPatternData() = default;
  ~TkvCADHatchPatternData() override;

  UnicodeString GetXMLNodeName() const override { return u"Pattrens"; }

  // The pattern's name (not the entity kind's).
  UnicodeString GetName() const override { return FName; }
  void SetName(const UnicodeString& AValue) override { FName = AValue; }
  double GetAngle() const { return FAngle; }
  void SetAngle(double AValue) { FAngle = AValue; }
  double GetScale() const { return FScale; }
  void SetScale(double AValue) { FScale = AValue; }
  // The pattern is doubled: its lines crossed by as many at right angles (DXF 77). The families hold both already;
  // the flag is only written back.
  bool GetDoubled() const { return FDoubled; }
  void SetDoubled(bool AValue) { FDoubled = AValue; }

  int PatternCount() const { return static_cast<int>(FPatterns.size()); }
  // Checked: EListError outside 0 .. PatternCount - 1.
  PkvHatchPatternData GetPattern(int AIndex) const;
  const std::vector<std::unique_ptr<TkvHatchPatternData>>& Patterns() const { return FPatterns; }

  // Appends a family: LineAngle AAngle, BaseP ABasePoint, Offset (1, ASign, 0), no dashes; answers it.
  PkvHatchPatternData AddPatternData(const TFPoint& ABasePoint, int ASign, double AAngle);
  // Angle 0, empty name, scale 1, not doubled, every family freed.
  void ClearPatterns(bool AClearCapacity = true);
  // Copies name, angle, scale and the doubled flag and appends a copy of every family with its own dash list.
  void CopyPatterns(const TkvCADHatchPatternData* APatterns);
  // Turns every family by ADelta degrees about the origin (line angle, base point, offset); nothing for exactly 0.
  void RotateLines(double ADelta);
  // Scales every family's base point and offset (X and Y; Z becomes 0) and, when dashed, its dash entries;
  // nothing for exactly 1.
  void ScaleLines(double AFactor);
  // The angle reduced to one turn; the families turn by the change. A magnitude from 2147483647 on changes nothing.
  void DoAngle(double AValue);
  // The families scale by AValue / Scale (by AValue while Scale is at most 1e-6); then Scale := AValue.
  void DoScale(double AValue);

  // Empties AParsedLines and fills it with the pattern segments (two points each, Z 0) of the families over ABox
  // clipped by ABoundaryPolylines; answers AHatchStyle as the families' directions update it. Raises the limit
  // exceptions of the budgets (AParsedLines may then hold the segments of the families done so far).
  TkvHatchStyle GeneratePatternLines(TFPointList& AParsedLines, TkvHatchBoundaries ABoundaryPolylines,
                                     const TFRect& ABox, TkvHatchStyle AHatchStyle, const TkvHatchClock& AClock = {},
                                     int AMaxRepeats = LibrarySettings().MaxPatternRepeats);

  // The entity root's copy; from other pattern data ClearPatterns, then CopyPatterns.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // Also clears the patterns.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;

private:
  double FAngle = 0;
  UnicodeString FName;
  double FScale = 1;
  bool FDoubled = false;
  std::vector<std::unique_ptr<TkvHatchPatternData>> FPatterns;
};
