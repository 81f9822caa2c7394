// SVG path data: the tokenizer of "d", the path entity and the loader that flattens the commands into polylines.
#include "formats/SVGPath.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "document/DXFConvDocument.h"
#include "document/DXFConvGeometry.h"
#include "document/DXFConvPolylines.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionTessellator.h"
#include "foundation/kvXMLParser.h"

// Reads the text of an SVG path into fixed-size records, keeps them in an entity, and turns them
// into flat polylines when the geometry is built. SvgReadPathData gathers numbers until the next
// command letter and then stores them, so one letter followed by several groups of values becomes
// several records. The same records travel through extended data as a code followed by its values
// in array order, which the writer and the reader must both keep. TkvPathLoader walks the records
// with a history of visited points, whose last entry is the current point, and sends the curves
// through one shared tessellator and point list.
KV_IMPLEMENT_CLASS(TkvSVGPath, TkvSVGEntity)

namespace {

// The code of a command letter (0 for other characters) and the number of values its record takes from the text.
int SvgPathCode(char16_t c)
{
  switch (c) {
    case u'Z': case u'z': return 1;
    case u'M': return 2; case u'm': return 3;
    case u'L': return 4; case u'l': return 5;
    case u'C': return 6; case u'c': return 7;
    case u'Q': return 8; case u'q': return 9;
    case u'A': return 10; case u'a': return 11;
    case u'H': return 12; case u'h': return 13;
    case u'V': return 14; case u'v': return 15;
    case u'S': return 16; case u's': return 17;
    case u'T': return 18; case u't': return 19;
    default: return 0;
  }
}

int SvgPathValueCount(int ACode)
{
  // Clearing the low bit merges the absolute and relative forms: c (7) is looked up as 6. Z (1)
  // becomes 0 and takes nothing.
  switch (ACode & ~1) {
    case 2: case 4: case 18: return 2;
    case 6: return 6;
    case 8: case 16: return 4;
    case 10: return 7;
    case 12: case 14: return 1;
    default: return 0;
  }
}

// Stores the command with the values gathered; the values it used are removed from AValues.
void SvgStorePathCommand(int& ACode, std::vector<float>& AValues, TsvgPathData& AData)
{
  if (ACode == 0) return;  // values before the first command wait for it
  if (ACode == 1) {
    AData.push_back(TsvgPathRecord{1, {}});
    AValues.clear();
    return;
  }
  const size_t n = static_cast<size_t>(SvgPathValueCount(ACode));
  size_t at = 0;
  int code = ACode;
  // Each full group of n values becomes one record, so L with four values gives two lines and L
  // with one value gives none. The subtraction cannot wrap, because at grows only by groups known
  // to fit.
  while (n > 0 && AValues.size() - at >= n) {
    TsvgPathRecord r;
    r.Code = static_cast<uint8_t>(code);
    const float* v = AValues.data() + at;
    if ((code & ~1) == 10) {
      // File order: rx, ry, rotation, large-arc flag, sweep flag, x, y.
      const float flags = static_cast<float>((v[4] != 0 ? 2 : 0) + (v[3] != 0 ? 1 : 0));
      // The values 5 3 30 1 0 20 10 are stored as flags 1, rotation 30, end point 20 10, radii 5
      // 3. The loader and WriteSVGData index the array by this order.
      r.Values = {flags, v[2], v[5], v[6], v[0], v[1]};
    } else {
      for (size_t i = 0; i < n; ++i) r.Values[i] = v[i];
    }
    AData.push_back(r);
    at += n;
    // Only the first pair is a move: M 0 0 10 0 10 10 gives one M and two L records.
    if (code == 2) code = 4;
    if (code == 3) code = 5;
  }
  AValues.clear();
}

}  // namespace

TsvgPathData SvgReadPathData(std::u16string_view AText)
{
  TsvgPathData data;
  std::vector<float> values;
  int code = 0;
  size_t pos = 0;
  while (pos < AText.size()) {
    const char16_t c = AText[pos];
    if (c == u',' || c <= u' ') {
      ++pos;
      continue;
    }
    // A letter closes the command before it, whose values are complete only now, so they are
    // stored under the old code before it is replaced.
    if (const int letter = SvgPathCode(c)) {
      SvgStorePathCommand(code, values, data);
      code = letter;
      ++pos;
      continue;
    }
    const size_t end = ScanNumberChars(AText, pos);
    if (end > pos) {
      const double v = FloatOfXMLText(AText.substr(pos, end - pos));
      values.push_back(std::isfinite(v) ? static_cast<float>(v) : 0.0f);
      pos = end;
    } else {
      // A character that is neither a letter of a command nor part of a number counts as the value
      // 0. Stepping over it keeps the loop moving forward.
      values.push_back(0.0f);
      ++pos;
    }
  }
  // The last command has no letter after it to trigger the store.
  SvgStorePathCommand(code, values, data);
  return data;
}

void TkvSVGPath::BuildGeometry()
{
  std::vector<TObjectPtr<TkvDXFEntity>> entities;
  TkvPathLoader loader;
  // LoadEntities also returns true for a path that draws nothing, such as a lone M, so the empty
  // list is tested as well.
  if (!loader.LoadEntities(GetConverter(), FData, entities) || entities.empty()) return;
  AddStrokedEntities(entities);
}

void TkvSVGPath::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvSVGEntity::AssignEntity(ASource);
  // A source of another class leaves the records as they are; only the base part is copied then.
  if (const auto* source = dynamic_cast<const TkvSVGPath*>(ASource); source && source != this) FData = source->FData;
}

void TkvSVGPath::WriteSVGData(TkvCADExtendedData& AData) const
{
  TkvSVGEntity::WriteSVGData(AData);
  auto point = [&](int AKey, float AX, float AY) {
    SvgExtKey(AData, AKey);
    AData.AddPoint2D(1010, TF2DPoint{AX, AY}, 1010);
  };
  auto number = [&](int AKey, float AValue) {
    SvgExtKey(AData, AKey);
    AData.AddDouble(1040, AValue, 1040);
  };
  for (const TsvgPathRecord& r : FData) {
    // The code must be written before its values, because key 73 starts a new record on reading.
    // The reader fills the array by order of arrival and not by key, so each case below writes
    // Values from index 0 upwards.
    SvgExtKey(AData, 73);
    AData.AddByte(1070, r.Code, 1070);
    const auto& v = r.Values;
    switch (r.Code & ~1) {
      case 2: case 4: case 18: point(16, v[0], v[1]); break;
      case 6: point(16, v[0], v[1]); point(17, v[2], v[3]); point(18, v[4], v[5]); break;
      case 8: case 16: point(16, v[0], v[1]); point(17, v[2], v[3]); break;
      case 10:
        SvgExtKey(AData, 74);
        AData.AddByte(1070, static_cast<uint8_t>(v[0]), 1070);
        number(130, v[1]);
        point(16, v[2], v[3]);
        point(17, v[4], v[5]);
        break;
      case 12: case 14: number(130, v[0]); break;
      default: break;
    }
  }
}

// Moves the pending record, if there is one, to the end of FData. Values that were never read stay
// 0, and a call with nothing pending adds nothing.
void TkvSVGPath::StorePending()
{
  if (FPending) FData.push_back(*FPending);
  FPending.reset();
  FPendingCount = 0;
}

void TkvSVGPath::ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex)
{
  auto append = [&](double AValue) {
    // Values that arrive with no record pending, or after the sixth one, are ignored.
    if (FPending && FPendingCount < FPending->Values.size())
      FPending->Values[FPendingCount++] = std::isfinite(AValue) ? static_cast<float>(AValue) : 0.0f;
  };
  switch (AKey) {
    case 73: {
      StorePending();
      const int64_t code = SvgExtInt(AData, AIndex);
      // Codes outside 1 to 19 are never stored.
      if (code >= 1 && code <= 19) FPending = TsvgPathRecord{static_cast<uint8_t>(code), {}};
      break;
    }
    case 16: case 17: case 18: {
      const TF2DPoint p = SvgExtPoint2D(AData, AIndex);
      append(p.X);
      append(p.Y);
      break;
    }
    // Keeps the large-arc bit (1) and the sweep bit (2) only, so a stored 7 is read as 3.
    case 74: append(static_cast<double>(SvgExtInt(AData, AIndex) & 3)); break;
    case 130: append(SvgExtFloat(AData, AIndex)); break;
    default: TkvSVGEntity::ReadSVGDataItem(AKey, AData, AIndex); break;
  }
}

void TkvSVGPath::SetExtData(const TkvCADExtendedData& AData)
{
  // State left from an earlier read is dropped first, otherwise old records would stay in front of
  // the new ones.
  FData.clear();
  FPending.reset();
  FPendingCount = 0;
  TkvSVGEntity::SetExtData(AData);
  // A record is stored when the next key 73 arrives; the last one has none after it and is stored
  // here.
  StorePending();
}

// --- The loader ---------------------------------------------------------------------------------------------------------

namespace {

// Callback of the tessellator. The cast is unchecked, so AList must be the vector that was given
// to SetListAndProc.
void SvgPathAddPoint(void* AList, const TFPoint& P) { static_cast<std::vector<TFPoint>*>(AList)->push_back(P); }

// The parametric angle in degrees of a point on an ellipse (centre, major-axis vector, minor/major ratio).
double SvgEllipseParameter(const TFPoint& APoint, const TFPoint& ACentre, const TFPoint& AMajor, double ARatio)
{
  const double a = std::hypot(AMajor.X, AMajor.Y);
  if (a <= 1e-12 || ARatio <= 1e-12) return 0;
  const double ux = AMajor.X / a, uy = AMajor.Y / a;
  const double dx = APoint.X - ACentre.X, dy = APoint.Y - ACentre.Y;
  // The offset is projected on the major axis and its perpendicular, and each part is divided by
  // its half axis. With centre (0, 0), major axis (10, 0) and ratio 0.5, the point (0, 5) gives u
  // = 0, v = 1 and so 90 degrees.
  const double u = (dx * ux + dy * uy) / a, v = (-dx * uy + dy * ux) / (a * ARatio);
  return std::atan2(v, u) * 180 / M_PI;
}

}  // namespace

bool TkvPathLoader::LoadEntities(TkvDXFConverter* AConverter, const TsvgPathData& AData,
                                 std::vector<TObjectPtr<TkvDXFEntity>>& AOut)
{
  if (!AConverter) return false;
  TkvGeneratorShapeEdge generator;
  generator.SetQualityApproximation(4);
  std::vector<TFPoint> emitted;
  generator.SetListAndProc(&emitted, &SvgPathAddPoint);
  // Holds end points and also the control points of Bezier curves, because S and T need the point
  // before the current one. Every command must push its end point last.
  std::vector<TFPoint> visited;
  // The first point of the subpath being drawn: where the current point goes back to after Z.
  std::optional<TFPoint> subpathStart;
  std::set<int> drawn;
  TObjectPtr<TkvDXFLWPolyline> polyline;
  // Needs a polyline to exist; the loop creates one before any drawing command reaches its case.
  auto vertex = [&](const TFPoint& P) { AddPolylineVertex(*polyline, TFPoint{P.X, P.Y, 0}, 0); };
  // Ends the polyline being built and passes it to AOut, returning whether there was one with
  // vertices. The next drawing command then starts a new one.
  auto finish = [&](bool AClosed) {
    if (!polyline) return false;
    if (polyline->GetCount() == 0) {
      polyline.reset();
      return false;
    }
    polyline->SetClosed(AClosed);
    AConverter->DoCreate(polyline.get());
    AOut.emplace_back(polyline.release());
    return true;
  };
  auto current = [&]() { return visited.empty() ? TFPoint{} : visited.back(); };
  // A relative offset is added to the current point; with nothing visited yet it is taken as
  // absolute, so a leading m works like M.
  auto point = [&](bool ARelative, float AX, float AY) {
    TFPoint p{AX, AY, 0};
    if (ARelative && !visited.empty()) {
      p.X += visited.back().X;
      p.Y += visited.back().Y;
    }
    return p;
  };
  // The reflection of the point before the current one through the current one; nil with fewer than two.
  auto reflected = [&](TFPoint& AOut) {
    if (visited.size() < 2) return false;
    const TFPoint& c = visited.back();
    const TFPoint& b = visited[visited.size() - 2];
    AOut = TFPoint{2 * c.X - b.X, 2 * c.Y - b.Y, 0};
    return true;
  };
  // The list is emptied after use, or the next curve would repeat these points.
  auto emitInto = [&]() {
    for (const TFPoint& p : emitted) vertex(p);
    emitted.clear();
  };
  for (const TsvgPathRecord& r : AData) {
    const int code = r.Code > 19 ? 0 : r.Code;
    if (code == 0) continue;
    const bool relative = (code & 1) != 0 && code != 1;
    // Z keeps its own kind, since clearing its low bit would give 0.
    const int kind = code == 1 ? 1 : code & ~1;
    if (kind != 1 && kind != 2) {
      if (!polyline) polyline.reset(new TkvDXFLWPolyline());
      drawn.insert(kind);
    }
    const auto& v = r.Values;
    switch (kind) {
      case 2:
        // A move ends the open polyline but starts none, so an M with no drawing command after it
        // leaves no entity.
        if (finish(false)) drawn.clear();
        visited.push_back(point(relative, v[0], v[1]));
        subpathStart = visited.back();
        break;
      case 4: {
        const TFPoint p = point(relative, v[0], v[1]);
        // M only records its point, so the line has to add its own start before its end.
        if (!visited.empty()) vertex(current());
        vertex(p);
        visited.push_back(p);
        break;
      }
      case 12:
      case 14: {
        TFPoint p = current();
        if (!visited.empty()) vertex(p);
        // The reference picks the one coordinate that changes. From (10, 20), h 5 goes to (15, 20)
        // and H 5 to (5, 20).
        double& axis = kind == 12 ? p.X : p.Y;
        axis = relative ? axis + v[0] : v[0];
        vertex(p);
        visited.push_back(p);
        break;
      }
      case 6: {
        const TFPoint start = current();
        // All three points are computed before visited grows, so relative control points are
        // measured from the start of the curve and not from each other.
        const TFPoint p1 = point(relative, v[0], v[1]), p2 = point(relative, v[2], v[3]), p3 = point(relative, v[4], v[5]);
        generator.CreateCubicSpline(start, p1, p2, p3);
        emitInto();
        visited.insert(visited.end(), {p1, p2, p3});
        break;
      }
      case 16: {
        const TFPoint start = current();
        const TFPoint p2 = point(relative, v[0], v[1]), p3 = point(relative, v[2], v[3]);
        // Without an earlier point to reflect, the first control point falls together with the
        // second.
        TFPoint p1 = p2;
        reflected(p1);
        generator.CreateCubicSpline(start, p1, p2, p3);
        emitInto();
        visited.insert(visited.end(), {p2, p3});
        break;
      }
      case 8: {
        const TFPoint start = current();
        const TFPoint p1 = point(relative, v[0], v[1]), p2 = point(relative, v[2], v[3]);
        vertex(start);
        generator.CreateQuadraticSpline(start, p1, p2);
        emitInto();
        vertex(p2);
        visited.insert(visited.end(), {p1, p2});
        break;
      }
      case 18: {
        const TFPoint start = current();
        const TFPoint p2 = point(relative, v[0], v[1]);
        TFPoint p1;
        // The mirrored control point is pushed too, so a chain of T commands keeps reflecting.
        // After Q 10 10 20 0 from the origin, T 40 0 uses the control point (30, -10).
        if (reflected(p1)) {
          vertex(start);
          generator.CreateQuadraticSpline(start, p1, p2);
          emitInto();
          vertex(p2);
          visited.insert(visited.end(), {p1, p2});
        } else {
          if (!visited.empty()) vertex(start);
          vertex(p2);
          visited.push_back(p2);
        }
        break;
      }
      case 10: {
        const int flags = static_cast<int>(v[0]);
        const double rotation = v[1];
        const TFPoint start = current();
        const TFPoint end = point(relative, v[2], v[3]);
        double rx = v[4], ry = v[5];
        // Written as a negated comparison so that a NaN radius also falls back to the straight
        // line.
        bool straight = !(rx > 1e-9) || !(ry > 1e-9);
        if (!straight) {
          const double phi = rotation * M_PI / 180;
          const double dx = (start.X - end.X) / 2, dy = (start.Y - end.Y) / 2;
          // Half the chord, turned into the axes of the ellipse, where the centre can be solved
          // without the rotation.
          const double x1 = dx * std::cos(phi) + dy * std::sin(phi), y1 = -dx * std::sin(phi) + dy * std::cos(phi);
          // Radii too small to reach the end point grow, keeping their ratio, until the arc just does: its centre
          // is then the chord's midpoint.
          if (const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry); lambda > 1) {
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
          }
          const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
          // Coinciding end points make den 0, which leaves the centre undetermined and would
          // divide by zero below.
          if (std::fabs(den) <= 1e-9) {
            straight = true;
          } else {
            const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
            double c = num / den > 1e-9 ? std::sqrt(num / den) : 0;
            // Two centres fit the chord; the root is positive when exactly one of the two flags is
            // set. From (0, 0) to (10, 10) with radii 10, flags 2 give the centre (0, 10) and
            // flags 0 the centre (10, 0).
            if (flags != 1 && flags != 2) c = -c;
            const double cx1 = c * rx * y1 / ry, cy1 = -c * ry * x1 / rx;
            const TFPoint centre{std::cos(phi) * cx1 - std::sin(phi) * cy1 + (start.X + end.X) / 2,
                                 std::sin(phi) * cx1 + std::cos(phi) * cy1 + (start.Y + end.Y) / 2, 0};
            // The longer radius becomes the major axis, which keeps the ratio at 1 or below.
            const bool alongX = rx >= ry;
            const double major = alongX ? rx : ry, ratio = (alongX ? ry : rx) / major;
            TFPoint axis = alongX ? TFPoint{major, 0, 0} : TFPoint{0, major, 0};
            axis = TFPoint{axis.X * std::cos(phi) - axis.Y * std::sin(phi), axis.X * std::sin(phi) + axis.Y * std::cos(phi), 0};
            double a = std::fmod(SvgEllipseParameter(start, centre, axis, ratio) + 360, 360);
            double b = std::fmod(SvgEllipseParameter(end, centre, axis, ratio) + 360, 360);
            // The arc is passed with rising angles. In the example above, flags 2 give 270 and 0,
            // raised to 360; flags 0 give 180 and 90, swapped to 90 and 180.
            if ((flags & 2) == 0) std::swap(a, b);
            if (b <= a) b += 360;
            generator.CreateEllipticArc(centre, axis, ratio, a, b);
            if (!emitted.empty()) {
              const auto d2 = [&](const TFPoint& p) {
                return (p.X - start.X) * (p.X - start.X) + (p.Y - start.Y) * (p.Y - start.Y);
              };
              // After a swap the points may run from the end to the start. The end of the list
              // nearer the start point must come first, so that the polyline continues from the
              // current point.
              if (d2(emitted.front()) > d2(emitted.back())) std::reverse(emitted.begin(), emitted.end());
              emitInto();
            }
          }
        }
        if (straight) {
          if (!visited.empty()) vertex(start);
          vertex(end);
        }
        visited.push_back(end);
        break;
      }
      case 1:
        // Only a path that has drawn something can be closed, so Z directly after an opening M
        // makes no polyline.
        if (!drawn.empty()) {
          if (!finish(true)) {
            drawn.clear();
            visited.clear();
          }
        }
        // The current point goes back to the subpath's start, where the next subpath also starts when no M follows.
        if (subpathStart) visited.push_back(*subpathStart);
        break;
      default: break;
    }
  }
  visited.clear();
  // A last subpath without Z is still pending here and is handed over as an open polyline.
  finish(false);
  return true;
}
