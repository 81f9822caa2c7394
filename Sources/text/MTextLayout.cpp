// The multi-line text layout: wrapping runs to the reference width, placing lines and runs (indents, tab stops,
// stacks), aligning lines by the attachment, the bars of diagonal fractions and the cell frames of cell mode.
#include <algorithm>
#include <cmath>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvPolylines.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionPlane.h"
#include "foundation/kvFunctionText.h"
#include "text/MText.h"
#include "text/MTextParser.h"
#include "text/MVFont.h"

namespace {

TkvDXFTextPos Role(const TkvDXFText* ARun) { return ARun ? ARun->GetTextParse()->TextPos : csNone; }

bool IsNumeratorRole(TkvDXFTextPos APos) { return APos == csFraction || APos == csIndexes; }

bool IsDiagonalRole(TkvDXFTextPos APos)
{
  return APos == csDivision || APos == csDivHi || APos == csDivLow || APos == csDivend;
}

double BoxHeight(const TkvDXFText* ARun)
{
  const TFRect box = ARun->GetBox();
  return IsInvalidBox(box) ? 0 : box.Top - box.Bottom;
}

double BoxRight(const TkvDXFText* ARun)
{
  const TFRect box = ARun->GetBox();
  return IsInvalidBox(box) ? ARun->GetPoint1().X : box.Right;
}

double BoxLeft(const TkvDXFText* ARun)
{
  const TFRect box = ARun->GetBox();
  return IsInvalidBox(box) ? ARun->GetPoint1().X : box.Left;
}

// The end of the character that starts at APos (a surrogate pair is one character).
size_t NextCharEnd(std::u16string_view S, size_t APos)
{
  if (APos >= S.size()) return S.size();
  if (S[APos] >= 0xD800 && S[APos] <= 0xDBFF && APos + 1 < S.size() && S[APos + 1] >= 0xDC00 && S[APos + 1] <= 0xDFFF)
    return APos + 2;
  return APos + 1;
}

// The end of the word that follows APos (spaces skipped); npos when no word follows.
size_t NextWordEnd(std::u16string_view S, size_t APos)
{
  const size_t start = S.find_first_not_of(u' ', APos);
  if (start == std::u16string_view::npos) return start;
  return std::min(S.find(u' ', start), S.size());
}

// The end of the character that starts at APos; npos at the end of the text.
size_t NextCharBoundary(std::u16string_view S, size_t APos)
{
  return APos >= S.size() ? std::u16string_view::npos : NextCharEnd(S, APos);
}

// The places where a text may break, found one after another only as far as they are asked for: the ends of its
// words, or the ends of its characters.
class TBreakPlaces {
public:
  using TNext = size_t (*)(std::u16string_view, size_t);
  TBreakPlaces(std::u16string_view AText, size_t AFirst, TNext ANext) : FText(AText), FNext(ANext)
  {
    FPlaces.push_back(AFirst);
  }
  // The place of index AIndex (0: the first one given); npos past the last.
  size_t At(size_t AIndex)
  {
    while (FPlaces.size() <= AIndex) {
      const size_t next = FNext(FText, FPlaces.back());
      if (next == std::u16string_view::npos) return next;
      FPlaces.push_back(next);
    }
    return FPlaces[AIndex];
  }

private:
  std::u16string_view FText;
  TNext FNext;
  std::vector<size_t> FPlaces;
};

// The largest index from AKnown on whose place AFits accepts; AKnown counts as accepted. A longer prefix of a run
// never measures shorter (its box only grows as characters are added), so the places that fit come first. The
// search starts at AGuess (when above AKnown) and moves away from it by steps of 1, 2, 4, ... until it has an index
// that fits and one that does not (or none is left), then halves the gap. Every prefix it measures is at most about
// twice the one it finds, so breaking a run costs time in proportion to its lines, not to the square of them; a
// good guess (the previous line's) finds the place in two measures.
template <class TFits>
size_t LastFitting(TBreakPlaces& APlaces, size_t AKnown, size_t AGuess, TFits AFits)
{
  auto accepted = [&](size_t AIndex) {
    const size_t place = APlaces.At(AIndex);
    return place != std::u16string_view::npos && AFits(place);
  };
  size_t low = AKnown, high = AKnown;
  if (AGuess > AKnown && !accepted(AGuess)) {
    high = AGuess;
    for (size_t step = 1; high - low > 1; step *= 2) {
      const size_t below = high - low > step ? high - step : low;
      if (below == low) break;
      if (accepted(below)) {
        low = below;
        break;
      }
      high = below;
    }
  } else {
    low = std::max(AGuess, AKnown);
    for (size_t step = 1;; step *= 2) {
      high = low + step;
      if (!accepted(high)) break;
      low = high;
    }
  }
  while (high - low > 1) {
    const size_t middle = low + (high - low) / 2;
    if (accepted(middle))
      low = middle;
    else
      high = middle;
  }
  return low;
}

bool EndsWithSpace(const TkvDXFText* ARun) { return ARun && !ARun->GetText().empty() && ARun->GetText().back() == u' '; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Moving runs.

void TkvMTextParser::SetRunText(TkvDXFText* ARun, const UnicodeString& AText)
{
  ARun->FText = AText;
  ARun->FUnicodeText = AText;
}

void TkvMTextParser::ShiftRun(TkvDXFText* ARun, double DX, double DY)
{
  if (DX == 0 && DY == 0) return;
  const TFPoint d{DX, DY, 0};
  ARun->FPoint = SumFPoints(ARun->FPoint, d);
  if (ARun->HasPoint1()) ARun->SetPoint1(SumFPoints(ARun->GetPoint1(), d));
  ARun->FStartPoint = SumFPoints(ARun->FStartPoint, d);
  if (!IsInvalidBox(ARun->FBox)) OffsetBox(ARun->FBox, d);
  ARun->FMatrix.E0 = SumFPoints(ARun->FMatrix.E0, d);
}

void TkvMTextParser::PlaceRun(TkvDXFText* ARun, double X, double Y)
{
  const TFPoint p1 = ARun->GetPoint1();
  ShiftRun(ARun, X - p1.X, Y - p1.Y);
  ARun->FPoint = {};
  ARun->SetPoint1({X, Y, 0});
}

void TkvMTextParser::StartLine(TkvDXFText* ARun) const
{
  ARun->SetPoint({0, ARun->GetPoint().Y, 0});
  ARun->SetPoint1({0, ARun->GetPoint1().Y, 0});
  Reload(ARun);
}

double TkvMTextParser::Advance(const TkvDXFText* ARun) const
{
  const TFRect box = ARun->GetBox();
  return IsInvalidBox(box) ? 0 : box.Right - ARun->GetPoint().X;
}

bool TkvMTextParser::AddContinuationRun(TkvDXFText* ARun, std::u16string_view ARest, std::u16string_view AFirst,
                                        int AIndex)
{
  TObjectPtr<TkvDXFText> next(new TkvDXFText());
  next->SetInsideMText(true);
  CopyRunFormat(ARun, next.get());
  SetRunText(next.get(), UnicodeString(AFirst));
  next->GetTextParse()->ParagraphParams.IsFirstText = true;
  next->GetTextParse()->ParagraphParams.T = 0;
  // Blank as its whole text is (the text and the wide text of a run are the same).
  next->GetTextParse()->IsEmpty = ARest.find_first_not_of(u' ') == std::u16string_view::npos;
  next->SetPoint({0, 0, 0});
  next->SetPoint1({0, 0, 0});
  return AddRun(std::move(next), AIndex);
}

bool TkvMTextParser::TakeIfFits(const TkvDXFText* ARun, double& AAdvance)
{
  if (ARun->GetPoint().X == 0) FLenByRow = 0;
  FLenByRow = TabbedStart(ARun, FLenByRow);
  AAdvance = Advance(ARun);
  if (!(FLenByRow + AAdvance <= FDestWidth)) return false;
  FLenByRow += AAdvance;
  return true;
}

double TkvMTextParser::TabbedStart(const TkvDXFText* ARun, double ALen) const
{
  const TkvParagraphParams& params = ARun->GetTextParse()->ParagraphParams;
  return params.T > 0 ? std::max(ALen, TabStopPosition(params, ALen, params.T)) : ALen;
}

// ---------------------------------------------------------------------------------------------------------------
// Tab stops.

double TkvMTextParser::TabStopPosition(const TkvParagraphParams& ARecord, double X, int ATabs) const
{
  // The default spacing, kept in single precision as drawings store it.
  const float s = static_cast<float>(4 * (FSource ? FSource->GetHeight() : 0));
  if (!(s > 0) || !std::isfinite(s) || !std::isfinite(X)) return X;
  std::vector<double> stops;
  int p = 0;
  if (ARecord.I < 0) {
    stops.push_back(std::fabs(ARecord.I));
    p = 1;
  } else if (ARecord.L != 0) {
    stops.push_back(std::fabs(ARecord.L));
    p = 1;
  }
  const int count = std::clamp(ARecord.TabsCount, 0, 16);
  for (int i = 0; i < count; ++i) stops.push_back(ARecord.Tabs[i]);
  if (stops.empty()) stops.push_back(s);
  for (size_t i = 0; i < stops.size(); ++i) {
    if (stops[i] < X) continue;
    const size_t target = i + static_cast<size_t>(std::max(ATabs, 1)) - 1;
    if (target < stops.size()) return stops[target];
    break;
  }
  if (count == 0 || ARecord.Tabs[count - 1] <= X) return (std::floor(X / s) + ATabs) * s;
  const double last = ARecord.Tabs[count - 1];
  const int m = ATabs - count - p;
  return (m == 0 ? (m + 1) * static_cast<double>(s) : m * static_cast<double>(s)) +
         static_cast<double>(Round(last / s)) * s;
}

// ---------------------------------------------------------------------------------------------------------------
// Wrapping.

void TkvMTextParser::WrapWords()
{
  int k = RunCount() - 1;
  // A run made for the rest of a broken run is added holding its first word only; its whole text is the rest of
  // source from pending on, measured here a prefix at a time (never whole unless it fits).
  UnicodeString source;
  size_t pending = UnicodeString::npos;
  size_t lineWords = 0;  // the words after the first of the last line broken
  while (k >= 0 && k < RunCount()) {
    TkvDXFText* run = RunAt(k);
    if (!run) {
      pending = UnicodeString::npos;
      ++k;
      continue;
    }
    std::u16string_view text;
    bool atStart = true;
    if (pending != UnicodeString::npos) {
      // At the start of a line, without tabs, beginning with a word.
      text = std::u16string_view(source).substr(pending);
      pending = UnicodeString::npos;
      FLenByRow = 0;
      if (text.find(u' ') == std::u16string_view::npos) {
        // One word stays on its line, however wide.
        SetRunText(run, UnicodeString(text));
        Reload(run);
        FLenByRow += Advance(run);
        ++k;
        continue;
      }
    } else {
      const TkvTextParse& record = *run->GetTextParse();
      double advance = 0;
      if (TakeIfFits(run, advance)) {
        ++k;
        continue;
      }
      atStart = run->GetPoint().X == 0;
      source = run->GetText();
      text = source;
      const size_t lead = text.find_first_not_of(u' ');
      const bool breakable = record.TwiddleCount == 0 && lead != std::u16string_view::npos &&
                             text.find(u' ', lead) != std::u16string_view::npos;
      if (!breakable) {
        // No space to break at: the run starts the next line; at a line start it stays (one word at least per line).
        if (!atStart && lead != std::u16string_view::npos) {
          StartLine(run);
          FLenByRow = 0;
          continue;
        }
        FLenByRow += advance;
        ++k;
        continue;
      }
    }
    auto fits = [&](size_t AEnd) {
      SetRunText(run, UnicodeString(text.substr(0, AEnd)));
      Reload(run);
      return FLenByRow + Advance(run) <= FDestWidth;
    };
    const size_t lead = text.find_first_not_of(u' ');
    const size_t firstEnd = std::min(text.find(u' ', lead), text.size());
    if (!fits(firstEnd) && !atStart && (EndsWithSpace(RunAt(k - 1)) || lead > 0 || firstEnd < text.size())) {
      StartLine(run);
      FLenByRow = 0;
    }
    // The first word stays; then as many words as fit.
    TBreakPlaces ends(text, firstEnd, NextWordEnd);
    lineWords = LastFitting(ends, 0, lineWords, fits);
    size_t keep = ends.At(lineWords);
    size_t withSpaces = text.find_first_not_of(u' ', keep);
    if (withSpaces == std::u16string_view::npos) withSpaces = text.size();
    if (withSpaces > keep && fits(withSpaces))
      keep = withSpaces;
    else
      fits(keep);
    if (withSpaces == text.size()) {
      // Everything fits after all: the run keeps its whole text and the sum goes on.
      if (keep != text.size()) {
        SetRunText(run, UnicodeString(text));
        Reload(run);
      }
      FLenByRow += Advance(run);
      ++k;
      continue;
    }
    const std::u16string_view rest = text.substr(withSpaces);
    FLenByRow = 0;
    if (AddContinuationRun(run, rest, rest.substr(0, NextWordEnd(rest, 0)), k + 1))
      pending = static_cast<size_t>(rest.data() - source.data());
    ++k;
  }
}

void TkvMTextParser::WrapChars()
{
  const int first = RunCount() - 1;
  TkvDXFText* newest = RunAt(first);
  if (!newest) return;
  // The newest run is split after every group of spaces.
  if (newest->GetTextParse()->TwiddleCount == 0) {
    const UnicodeString text = newest->GetText();
    std::vector<UnicodeString> parts;
    size_t start = 0;
    while (start < text.size()) {
      size_t space = text.find(u' ', start);
      if (space == UnicodeString::npos) {
        parts.push_back(text.substr(start));
        break;
      }
      const size_t after = std::min(text.find_first_not_of(u' ', space), text.size());
      parts.push_back(text.substr(start, after - start));
      start = after;
    }
    if (parts.size() > 1) {
      SetRunText(newest, parts[0]);
      Reload(newest);
      for (size_t i = 1; i < parts.size(); ++i) {
        TObjectPtr<TkvDXFText> part(new TkvDXFText());
        part->SetInsideMText(true);
        CopyRunFormat(newest, part.get());
        SetRunText(part.get(), parts[i]);
        part->GetTextParse()->ParagraphParams.T = 0;
        part->GetTextParse()->IsEmpty = part->GetIsEmpty();
        const double x = BoxRight(RunAt(RunCount() - 1));
        part->SetPoint({x, 0, 0});
        part->SetPoint1({x, 0, 0});
        AddRun(std::move(part));
      }
    }
  }
  // As in WrapWords, a run made for the rest of a broken run holds its first character only until it is measured.
  UnicodeString source;
  size_t pending = UnicodeString::npos;
  size_t guess = 0;  // where the search for a break starts: by the share of the width left, or the last line's
  for (int k = first; k >= 0 && k < RunCount();) {
    TkvDXFText* run = RunAt(k);
    if (!run) {
      pending = UnicodeString::npos;
      ++k;
      continue;
    }
    std::u16string_view text;
    bool atStart = true;
    if (pending != UnicodeString::npos) {
      text = std::u16string_view(source).substr(pending);
      pending = UnicodeString::npos;
      FLenByRow = 0;
    } else {
      if (k > first && run->GetPoint().X != 0) {
        const double x = BoxRight(RunAt(k - 1));
        if (x != run->GetPoint().X) {
          run->SetPoint({x, run->GetPoint().Y, 0});
          run->SetPoint1({x, run->GetPoint1().Y, 0});
          Reload(run);
        }
      }
      double advance = 0;
      if (TakeIfFits(run, advance)) {
        ++k;
        continue;
      }
      atStart = run->GetPoint().X == 0;
      source = run->GetText();
      text = source;
      const double share = advance > 0 ? std::max(0.0, (FDestWidth - FLenByRow) / advance) : 1;
      guess = static_cast<size_t>(std::min(share, 1.0) * static_cast<double>(text.size()));
      if (!atStart && EndsWithSpace(RunAt(k - 1)) && run->GetTextParse()->TwiddleCount == 0) {
        // After a space the run loses its leading spaces and starts a line.
        const size_t lead = text.find_first_not_of(u' ');
        if (lead == std::u16string_view::npos) {
          RemoveRun(k);
          continue;
        }
        if (lead > 0) SetRunText(run, UnicodeString(text.substr(lead)));
        StartLine(run);
        FLenByRow = 0;
        continue;
      }
    }
    // The longest prefix that fits (none at all: 0).
    auto fits = [&](size_t AEnd) {
      SetRunText(run, UnicodeString(text.substr(0, AEnd)));
      Reload(run);
      return FLenByRow + Advance(run) <= FDestWidth;
    };
    TBreakPlaces ends(text, 0, NextCharBoundary);
    guess = LastFitting(ends, 0, guess, fits);
    size_t keep = ends.At(guess);
    if (keep == 0) {
      if (!atStart) {
        // Not even one character fits after what the line holds: the whole run starts the next line.
        SetRunText(run, UnicodeString(text));
        StartLine(run);
        FLenByRow = 0;
        continue;
      }
      keep = NextCharEnd(text, 0);  // one character stays, however wide
    }
    SetRunText(run, UnicodeString(text.substr(0, keep)));
    Reload(run);
    FLenByRow += Advance(run);
    const std::u16string_view rest = text.substr(keep);
    if (!rest.empty() && AddContinuationRun(run, rest, rest.substr(0, NextCharEnd(rest, 0)), k + 1))
      pending = static_cast<size_t>(rest.data() - source.data());
    ++k;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Lines.

void TkvMTextParser::LayoutLines()
{
  const int count = RunCount();
  if (count == 0) return;
  const double g = FConverter && !FConverter->GetIsCrossoverMatrix() ? -1 : 1;
  const bool r14 = FConverter && FConverter->HeadVarStruct().Version == acR14;
  const double cellGap = r14 ? FCellSize * 2 : FCellSize * 0.5;
  const double inset = r14 ? FCellSize : FCellSize * 0.25;
  const bool exact = FSource->GetLineSpacingStyle() == 2;
  const double f = FSource->GetLineSpacingFactor();
  auto isNumerator = [&](int AIndex) {
    return IsNumeratorRole(Role(RunAt(AIndex))) && Role(RunAt(AIndex + 1)) == csDenominator;
  };
  // The lower part of a stack belongs to its upper part's line, even at the start of a line.
  auto isSecondPart = [&](int AIndex) {
    const TkvDXFTextPos role = Role(RunAt(AIndex));
    return (role == csDenominator && AIndex > 0 && IsNumeratorRole(Role(RunAt(AIndex - 1)))) || role == csDivLow;
  };
  // A tolerance stack without its upper part ("\S^1;") after a text of its line is a subscript of that text: it
  // adds nothing to the line's height above, and hangs from the text's middle.
  auto isSubscript = [&](int AIndex, int ALineStart) {
    const TkvDXFText* run = RunAt(AIndex);
    if (Role(run) != csDenominator || AIndex <= ALineStart || Role(RunAt(AIndex - 1)) != csNone) return false;
    const TkvDXFText* base = RunAt(AIndex - 1);
    return base && !IsInvalidBox(base->GetBox()) && !IsInvalidBox(run->GetBox());
  };
  std::vector<std::pair<int, int>> lines;
  int start = -1;
  for (int i = 0; i < count; ++i) {
    const TkvDXFText* run = RunAt(i);
    if (!run) continue;
    if (start < 0 || (run->GetPoint().X == 0 && !isSecondPart(i))) {
      if (start >= 0) lines.emplace_back(start, i);
      start = i;
    }
  }
  if (start < 0) return;
  lines.emplace_back(start, count);
  FPos.Y = 0;
  for (const auto& [a, b] : lines) {
    // 1. The line's measures.
    TkvDXFText* tallest = nullptr;
    TkvDXFText* firstRun = nullptr;
    double tallestMeasure = -1, maxDY = 0, H = -1;
    int maxVAlign = 0;
    bool stacks = false;
    for (int k = a; k < b; ++k) {
      TkvDXFText* run = RunAt(k);
      if (!run) continue;
      TkvTextParse& record = *run->GetTextParse();
      record.ParagraphParams.IsFirstText = false;
      if (!firstRun) firstRun = run;
      const TkvFontParams& fp = record.FontParams;
      maxDY = std::max(maxDY, fp.DY);
      maxVAlign = std::max<int>(maxVAlign, run->GetVAlign());
      double h = -1;
      switch (record.TextPos) {
        case csNone:
          if (fp.Above + fp.Below > tallestMeasure) {
            tallestMeasure = fp.Above + fp.Below;
            tallest = run;
          }
          break;
        case csFraction:
        case csIndexes:
          if (isNumerator(k)) {
            const TkvDXFText* den = RunAt(k + 1);
            h = run->GetBox().Top - den->GetBox().Bottom + BoxHeight(den) + fp.Below;
            if (record.TextPos == csFraction) {
              TmvFontStyles styles = run->FontStyles();
              run->SetFontStyles(styles.Include(fmUnderline));
            }
          } else {
            h = 2 * BoxHeight(run) + fp.Below;
          }
          break;
        case csDenominator:
          if (!isSecondPart(k) && !isSubscript(k, a)) h = 2 * BoxHeight(run) + fp.Below;
          break;
        case csLowWord:
        case csHiWord:
          h = 2 * BoxHeight(run) + fp.Below;
          break;
        case csDivision:
        case csDivend:
          h = fp.Above;
          break;
        case csDivHi:
        case csDivLow:
          h = 2 * BoxHeight(run);
          break;
        default:
          break;
      }
      if (record.TextPos != csNone) stacks = true;
      H = std::max(H, h);
    }
    if (!firstRun) continue;
    firstRun->GetTextParse()->ParagraphParams.IsFirstText = true;
    // 2. The paragraph offset.
    FTextParse = *firstRun->GetTextParse();
    FPos.Y -= g * FTextParse.Offset.Y;
    // 3. Horizontal places.
    for (int k = a; k < b; ++k) {
      TkvDXFText* run = RunAt(k);
      if (!run) continue;
      const TkvTextParse& record = *run->GetTextParse();
      const TkvFontParams& fp = record.FontParams;
      TkvDXFText* prev = run != firstRun ? RunAt(k - 1) : nullptr;
      double x = run->GetPoint1().X;
      if (prev) {
        const TkvDXFText* ref = prev;
        if (Role(prev) == csDenominator && k - 2 >= a && isNumerator(k - 2) && BoxRight(RunAt(k - 2)) > BoxRight(prev))
          ref = RunAt(k - 2);
        if (CellMode() && record.HasLine)
          x = BoxRight(ref) + cellGap - fp.Left;
        else
          x = BoxRight(ref) + ref->GetTextParse()->FontParams.DX;
      } else if (CellMode()) {
        x += inset;
      }
      if (record.TextPos == csDivend) {
        x += fp.DX;
      } else if (prev && Role(prev) == csDivision) {
        x += prev->GetTextParse()->FontParams.DX;
      } else if (record.TextPos == csDenominator && prev && isNumerator(k - 1)) {
        x = prev->GetPoint1().X;
      } else if (!CellMode()) {
        const TkvParagraphParams& pp = record.ParagraphParams;
        if (pp.IsFirstText) {
          double indent = (pp.IsFirstLine ? pp.I : 0) + pp.L;
          if (pp.IsFirstLine && pp.I < 0 && indent < 0) indent = 0;
          x = indent;
        }
        if (pp.T > 0) x = TabStopPosition(pp, x, pp.T);
      }
      if (run == firstRun) x -= FTextParse.FontParams.Left;
      PlaceRun(run, x, run->GetPoint1().Y);
    }
    auto setY = [&](TkvDXFText* ARun, double Y) {
      if (ARun->GetVAlign() != 3) {
        ARun->SetVAlign(3);
        ARun->SetPoint({});
        ARun->SetPoint1({ARun->GetPoint1().X, Y, 0});
        Reload(ARun);
      } else {
        PlaceRun(ARun, ARun->GetPoint1().X, Y);
      }
    };
    if (!stacks) {
      // 4. Vertical places without stacks.
      if (!tallest) continue;
      const double dy = exact ? 0 : maxDY;
      const double th = tallest->GetHeight();
      for (int k = a; k < b; ++k)
        if (TkvDXFText* run = RunAt(k)) PlaceRun(run, run->GetPoint1().X, FPos.Y - g * f * (th - run->GetHeight() + dy));
      const TkvFontParams& fp = tallest->GetTextParse()->FontParams;
      // 6. The next line.
      FPos.Y = tallest->GetPoint1().Y - g * f * (fp.Above + fp.Below + FFontParams.Below);
      continue;
    }
    // 5. Vertical places with stacks.
    if (H < 1e-6) H = tallest ? tallest->GetHeight() : FSource->GetHeight();
    const double th = tallest ? tallest->GetHeight() : 0;
    const double tallestAbove = tallest ? tallest->GetTextParse()->FontParams.Above : 0;
    const bool stackLed = !tallest || tallestAbove <= H;
    const double adjust = maxVAlign == 3 ? th - H : maxVAlign == 4 ? (th - H) / 2 : 0;
    for (int k = a; k < b; ++k) {
      TkvDXFText* run = RunAt(k);
      if (!run) continue;
      const TkvTextParse& record = *run->GetTextParse();
      const TkvFontParams& fp = record.FontParams;
      if (record.TextPos == csNone) {
        double y = FPos.Y - (tallestAbove - fp.Above + fp.DY);
        if (stackLed) y += adjust;
        setY(run, y);
      } else {
        const double own = IsDiagonalRole(record.TextPos) ? 2 * BoxHeight(run) : 2 * BoxHeight(run) + fp.Below;
        setY(run, stackLed ? FPos.Y - (H - own) / 2 : FPos.Y - adjust);
      }
    }
    for (int k = a; k < b; ++k) {
      TkvDXFText* run = RunAt(k);
      if (!run) continue;
      const TkvTextParse& record = *run->GetTextParse();
      if (record.TextPos == csDenominator && k > a && isNumerator(k - 1)) {
        const TkvDXFText* num = RunAt(k - 1);
        const double top = num->GetBox().Bottom - num->GetTextParse()->FontParams.Below;
        if (!IsInvalidBox(run->GetBox())) ShiftRun(run, 0, top - run->GetBox().Top);
      } else if (isSubscript(k, a)) {
        const TFRect base = RunAt(k - 1)->GetBox();
        ShiftRun(run, 0, (base.Top + base.Bottom) / 2 - run->GetBox().Top);
      } else if (record.TextPos == csDenominator || record.TextPos == csLowWord) {
        ShiftRun(run, 0, -(BoxHeight(run) + record.FontParams.Below));
      } else if (record.TextPos == csDivLow || record.TextPos == csDivend) {
        ShiftRun(run, 0, -BoxHeight(run));
      }
    }
    // 6. The next line: below the run that reaches lowest.
    const TkvDXFText* ref = nullptr;
    double refMeasure = 0, refReach = -1;
    for (int k = a; k < b; ++k) {
      const TkvDXFText* run = RunAt(k);
      if (!run) continue;
      const TkvFontParams& fp = run->GetTextParse()->FontParams;
      const double measure = Role(run) == csNone ? fp.Above + fp.Below : BoxHeight(run);
      const double reach = std::fabs(run->GetPoint1().Y - measure);
      if (reach > refReach) {
        refReach = reach;
        ref = run;
        refMeasure = measure;
      }
    }
    if (ref) FPos.Y = ref->GetPoint1().Y - g * f * (refMeasure + FFontParams.Below);
  }
}

std::vector<std::pair<int, int>> TkvMTextParser::LaidOutLines() const
{
  std::vector<std::pair<int, int>> lines;
  int start = -1;
  const int count = RunCount();
  for (int i = 0; i < count; ++i) {
    const TkvDXFText* run = RunAt(i);
    if (!run) continue;
    if (start < 0 || run->GetTextParse()->ParagraphParams.IsFirstText) {
      if (start >= 0) lines.emplace_back(start, i);
      start = i;
    }
  }
  if (start >= 0) lines.emplace_back(start, count);
  return lines;
}

void TkvMTextParser::AlignLines()
{
  const uint8_t align = FSource->GetAlign();
  const TkvParagraphAlign byAttachment = align == 2 || align == 5 || align == 8   ? paCentre
                                         : align == 3 || align == 6 || align == 9 ? paRight
                                                                                  : paLeft;
  // Spreading a line needs the text's own width: without one, justified and distributed lines stay left.
  const bool spread = FSource->ColumnLayoutWidth() > 0;
  const auto lines = LaidOutLines();
  // Whether each line begins a paragraph: the line before it ends one.
  std::vector<bool> starts;
  for (const auto& [a, b] : lines) starts.push_back(RunAt(a) && RunAt(a)->GetTextParse()->ParagraphParams.IsFirstLine);
  // From the last line up, so that the runs a spread line adds move none of the lines still to come.
  for (size_t i = lines.size(); i-- > 0;) {
    const auto [a, b] = lines[i];
    const TkvDXFText* first = RunAt(a);
    if (!first) continue;
    const TkvParagraphAlign given = first->GetTextParse()->ParagraphParams.Align;
    const TkvParagraphAlign mode = given == paByAttachment ? byAttachment : given;
    if (mode == paJustified || mode == paDistributed) {
      const bool paragraphEnd = i + 1 == lines.size() || starts[i + 1];
      if (spread && (mode == paDistributed || !paragraphEnd)) SpreadLine(a, b);
      continue;
    }
    if (mode != paCentre && mode != paRight) continue;
    // The line ends at its last character that is not a space: a wrapped line keeps the space it broke at.
    TkvDXFText* last = nullptr;
    for (int k = b - 1; k >= a && !last; --k)
      if (TkvDXFText* run = RunAt(k); run && (k == a || !run->GetIsEmpty())) last = run;
    if (!last || IsInvalidBox(last->GetBox())) continue;
    double move = FDestWidth - InkRight(last);
    if (mode == paCentre) move /= 2;
    if (!(move > 0)) continue;
    for (int k = a; k < b; ++k)
      if (TkvDXFText* run = RunAt(k)) ShiftRun(run, move, 0);
  }
}

double TkvMTextParser::InkRight(TkvDXFText* ARun) const
{
  const UnicodeString text = ARun->GetText();
  const size_t keep = text.find_last_not_of(u' ');
  if (!EndsWithSpace(ARun) || keep == UnicodeString::npos || ARun->GetTextParse()->TwiddleCount != 0)
    return BoxRight(ARun);
  const UnicodeString wide = ARun->FUnicodeText;
  SetRunText(ARun, text.substr(0, keep + 1));
  Reload(ARun);
  const double right = BoxRight(ARun);
  ARun->FText = text;
  ARun->FUnicodeText = wide;
  Reload(ARun);
  return right;
}

void TkvMTextParser::SpreadLine(int AFirst, int AEnd)
{
  int end = AEnd;
  // Each plain run is cut after every group of spaces (a run of non-breaking spaces stays whole), so that every word
  // can move: the words after the first each a run of their own, where the whole run placed them.
  for (int k = AFirst; k < end; ++k) {
    TkvDXFText* run = RunAt(k);
    if (!run || Role(run) != csNone || run->GetTextParse()->TwiddleCount != 0) continue;
    const UnicodeString text = run->GetText();
    std::vector<size_t> cuts;
    for (size_t p = 1; p < text.size(); ++p)
      if (text[p - 1] == u' ' && text[p] != u' ') cuts.push_back(p);
    if (cuts.empty()) continue;
    cuts.push_back(text.size());
    const double y = run->GetPoint1().Y;
    SetRunText(run, text.substr(0, cuts[0]));
    Reload(run);
    for (size_t n = 0; n + 1 < cuts.size(); ++n) {
      const double x = BoxRight(RunAt(k));
      TObjectPtr<TkvDXFText> word(new TkvDXFText());
      word->SetInsideMText(true);
      CopyRunFormat(run, word.get());
      SetRunText(word.get(), text.substr(cuts[n], cuts[n + 1] - cuts[n]));
      word->GetTextParse()->ParagraphParams.IsFirstText = false;
      word->GetTextParse()->ParagraphParams.T = 0;
      word->SetPoint({});
      word->SetPoint1({});
      if (!AddRun(std::move(word), k + 1)) {
        // The destination took no further run: the rest stays with the run before.
        TkvDXFText* before = RunAt(k);
        SetRunText(before, before->GetText() + text.substr(cuts[n]));
        Reload(before);
        break;
      }
      ++k;
      ++end;
      PlaceRun(RunAt(k), x, y);
    }
  }
  // The spaces that end the line stand beyond the width: they go.
  while (end - 1 > AFirst && RunAt(end - 1) && Role(RunAt(end - 1)) == csNone && RunAt(end - 1)->GetIsEmpty())
    RemoveRun(--end);
  if (TkvDXFText* last = RunAt(end - 1); last && Role(last) == csNone && EndsWithSpace(last)) {
    const UnicodeString text = last->GetText();
    const size_t keep = text.find_last_not_of(u' ');
    SetRunText(last, text.substr(0, keep == UnicodeString::npos ? 0 : keep + 1));
    Reload(last);
  }
  // The gaps: a word after a plain run that ends with a (breaking) space; never between the parts of a stack.
  std::vector<int> gapsBefore;
  int gaps = 0;
  double right = -1e300;
  for (int k = AFirst; k < end; ++k) {
    const TkvDXFText* run = RunAt(k);
    const TkvDXFText* prev = k > AFirst ? RunAt(k - 1) : nullptr;
    const TkvDXFTextPos role = Role(run);
    const bool secondPart =
        (role == csDenominator && IsNumeratorRole(Role(prev))) || role == csDivLow || role == csDivend;
    if (run && prev && Role(prev) == csNone && prev->GetTextParse()->TwiddleCount == 0 && EndsWithSpace(prev) &&
        !secondPart && !run->GetIsEmpty())
      ++gaps;
    gapsBefore.push_back(gaps);
    if (run) right = std::max(right, BoxRight(run));
  }
  const double extra = FDestWidth - right;
  if (gaps == 0 || !(extra > 0) || !std::isfinite(extra)) return;
  for (int k = AFirst; k < end; ++k)
    if (TkvDXFText* run = RunAt(k)) ShiftRun(run, extra * gapsBefore[static_cast<size_t>(k - AFirst)] / gaps, 0);
}

void TkvMTextParser::TrimLineEnds()
{
  const auto lines = LaidOutLines();
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    int a = it->first, b = it->second;
    auto blank = [&](int AIndex) {
      const TkvDXFText* run = RunAt(AIndex);
      return run && run->GetIsEmpty();
    };
    while (b > a && blank(b - 1)) RemoveRun(--b);
    while (a < b && blank(a)) {
      const bool first = RunAt(a)->GetTextParse()->ParagraphParams.IsFirstText;
      const bool paragraph = RunAt(a)->GetTextParse()->ParagraphParams.IsFirstLine;
      const TF2DPoint offset = RunAt(a)->GetTextParse()->Offset;
      const uint32_t breaks = RunAt(a)->GetTextParse()->ColumnBreaks;
      RemoveRun(a);
      --b;
      if (a < b && first) {
        RunAt(a)->GetTextParse()->ParagraphParams.IsFirstText = true;
        RunAt(a)->GetTextParse()->ParagraphParams.IsFirstLine |= paragraph;
        RunAt(a)->GetTextParse()->Offset = offset;
        RunAt(a)->GetTextParse()->ColumnBreaks += breaks;
      }
    }
    if (a >= b) continue;
    auto trim = [&](TkvDXFText* ARun, bool ALeading, bool ATrailing) {
      UnicodeString text = ARun->GetText();
      if (ATrailing) {
        const size_t end = text.find_last_not_of(u' ');
        text.resize(end == UnicodeString::npos ? 0 : end + 1);
      }
      if (ALeading) {
        const size_t lead = text.find_first_not_of(u' ');
        text.erase(0, lead == UnicodeString::npos ? text.size() : lead);
      }
      if (text == ARun->GetText()) return;
      SetRunText(ARun, text);
      Reload(ARun);
    };
    if (TkvDXFText* run = RunAt(a)) trim(run, true, a == b - 1);
    if (b - 1 > a)
      if (TkvDXFText* run = RunAt(b - 1)) trim(run, false, true);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Columns.

double TkvMTextParser::ColumnHeight(size_t AIndex) const
{
  const TkvMTextColumns& columns = FSource->GetColumns();
  double height = 0;
  if (!columns.AutoHeight && AIndex < columns.Heights.size()) height = columns.Heights[AIndex];
  if (!(height > 0) || !std::isfinite(height)) height = FSource->GetDefinedHeight();
  return height > 0 && std::isfinite(height) ? height : 0;
}

void TkvMTextParser::FlowColumns()
{
  const TkvMTextColumns& columns = FSource->GetColumns();
  if (columns.Type == 0) return;
  struct TLine {
    int First = 0, End = 0;
    double Y = 0;              // where its runs hang from (their second points)
    double Low = 0, High = 0;  // its extent across the lines
    double Right = 0;
    size_t Breaks = 0;  // the column breaks before it
    size_t Column = 0;
  };
  std::vector<TLine> lines;
  double widest = 0;
  for (const auto& [a, b] : LaidOutLines()) {
    TLine line{a, b, 0, 1e300, -1e300, -1e300, 0, 0};
    bool first = true;
    for (int k = a; k < b; ++k) {
      const TkvDXFText* run = RunAt(k);
      if (!run) continue;
      // A blank run that began the line may have been trimmed away: the breaks of every run of the line count.
      line.Breaks += run->GetTextParse()->ColumnBreaks;
      const double y = run->GetPoint1().Y;
      if (first) line.Y = y;
      first = false;
      const TFRect box = run->GetBox();
      line.Low = std::min({line.Low, y, IsInvalidBox(box) ? y : box.Bottom});
      line.High = std::max({line.High, y, IsInvalidBox(box) ? y : box.Top});
      line.Right = std::max(line.Right, BoxRight(run));
    }
    if (first) continue;
    widest = std::max(widest, line.Right);
    lines.push_back(line);
  }
  if (lines.empty()) return;
  // The columns of the lines: a column break moves on as many columns as it counts; a line that would make its
  // column taller than the column's height starts the next one (a column holds one line at least).
  const size_t count = columns.Count > 0 ? static_cast<size_t>(columns.Count) : SIZE_MAX;
  size_t column = 0;
  double low = 0, high = 0;
  std::vector<double> columnY;  // the Y of each column's first line; NaN for a column left empty
  for (size_t i = 0; i < lines.size(); ++i) {
    TLine& line = lines[i];
    const size_t breaks = line.Breaks;
    size_t next = column + std::min(breaks, count);
    if (breaks == 0 && i > 0) {
      const double height = ColumnHeight(column);
      const double span = std::max(high, line.High) - std::min(low, line.Low);
      if (height > 0 && span > height + 1e-9 * std::max(1.0, height)) next = column + 1;
    }
    next = std::min(next, count - 1);
    if (i == 0 || next != column) {
      column = next;
      low = line.Low;
      high = line.High;
    } else {
      low = std::min(low, line.Low);
      high = std::max(high, line.High);
    }
    line.Column = column;
    if (columnY.size() <= column) columnY.resize(column + 1, std::nan(""));
    if (std::isnan(columnY[column])) columnY[column] = line.Y;
  }
  // Side by side: each column's first line where the text's first line is.
  const double width = columns.Width > 0 && std::isfinite(columns.Width) ? columns.Width
                       : FDestWidth > 0                                  ? FDestWidth
                                                                         : widest;
  const double gutter = columns.Gutter > 0 && std::isfinite(columns.Gutter) ? columns.Gutter : 0;
  const size_t placed = std::max(columnY.size(), columns.Count > 0 ? static_cast<size_t>(columns.Count) : 0);
  const double top = lines.front().Y;
  for (const TLine& line : lines) {
    const size_t place = columns.FlowReversed ? placed - 1 - line.Column : line.Column;
    const double dx = static_cast<double>(place) * (width + gutter);
    const double dy = top - columnY[line.Column];
    if (!std::isfinite(dx) || !std::isfinite(dy)) continue;
    for (int k = line.First; k < line.End; ++k)
      if (TkvDXFText* run = RunAt(k)) ShiftRun(run, dx, dy);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Diagonal bars and cell frames.

void TkvMTextParser::DrawDiagonalBars()
{
  const int count = RunCount();
  std::vector<TObjectPtr<TkvDXFLine>> bars;
  for (int k = 0; k < count; ++k) {
    const TkvDXFText* run = RunAt(k);
    if (!run || IsInvalidBox(run->GetBox())) continue;
    const TFRect box = run->GetBox();
    const TkvFontParams& fp = run->GetTextParse()->FontParams;
    TFPoint centre{};
    switch (Role(run)) {
      case csDivHi: {
        const TkvDXFText* low = RunAt(k + 1);
        if (Role(low) != csDivLow || IsInvalidBox(low->GetBox())) continue;
        centre = {(box.Right + low->GetBox().Left) / 2, (box.Bottom + low->GetBox().Top) / 2, 0};
        break;
      }
      case csDivision:
        centre = {box.Right + fp.DX / 2, (box.Top + box.Bottom) / 2, 0};
        break;
      case csDivend:
        centre = {box.Left - fp.DX / 2, (box.Top + box.Bottom) / 2, 0};
        break;
      default:
        continue;
    }
    TObjectPtr<TkvDXFLine> bar(new TkvDXFLine());
    bar->SetPoint(PolarPoint(centre, false, 55, run->GetHeight()));
    bar->SetPoint1(PolarPoint(centre, false, 235, run->GetHeight()));
    bar->SetColorCAD(run->GetColorCAD());
    bar->SetLayer(run->GetLayer());
    bar->SetLineWeight(run->GetLineWeight());
    bars.push_back(std::move(bar));
  }
  for (auto& bar : bars) {
    TkvDXFLine* line = bar.get();
    if (FConverter) FConverter->DoCreate(line);
    if (FDest->AddEntity(line) < 0) continue;
    bar.release();
    if (FConverter) FConverter->Loads(line);
  }
}

void TkvMTextParser::BuildCellFrames()
{
  const double c = FCellSize;
  const bool r14 = FConverter && FConverter->HeadVarStruct().Version == acR14;
  auto keep = [&](TObjectPtr<TkvDXFEntity> AEntity) {
    AEntity->SetColorCAD(FCellColor);
    AEntity->Loaded(FConverter);
    FCells->push_back(std::move(AEntity));
  };
  double previousBottom = 0;
  int row = 0;
  for (const auto& [a, b] : LaidOutLines()) {
    double h = 0;
    for (int k = a; k < b; ++k)
      if (const TkvDXFText* run = RunAt(k)) h = std::max(h, BoxHeight(run));
    double top, bottom;
    if (r14) {
      top = row == 0 ? h / 2 + c - FSource->GetHeight() : previousBottom;
      const double textLine = top - c - h / 2;
      bottom = top - 2 * c - h;
      for (int k = a; k < b; ++k)
        if (TkvDXFText* run = RunAt(k); run && !IsInvalidBox(run->GetBox()))
          ShiftRun(run, 0, textLine - (run->GetBox().Top + run->GetBox().Bottom) / 2);
    } else {
      top = -row * c;
      bottom = top - c;
      for (int k = a; k < b; ++k)
        if (TkvDXFText* run = RunAt(k)) PlaceRun(run, run->GetPoint1().X, top - c / 4);
    }
    for (int k = a + 1; k < b; ++k) {
      const TkvDXFText* run = RunAt(k);
      const TkvDXFText* prev = RunAt(k - 1);
      if (!run || !prev || !run->GetTextParse()->HasLine) continue;
      const double x = (BoxRight(prev) + BoxLeft(run)) / 2;
      TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
      line->SetPoint({x, top, 0});
      line->SetPoint1({x, bottom, 0});
      keep(TObjectPtr<TkvDXFEntity>(line.release()));
    }
    const TkvDXFText* last = nullptr;
    for (int k = b - 1; k >= a && !last; --k) last = RunAt(k);
    const double right = (last ? BoxRight(last) : 0) + (r14 ? c : c / 4);
    TObjectPtr<TkvDXFPolyline> frame(new TkvDXFPolyline());
    frame->SetFlags(PolylineFlagClosed | PolylineFlag3D);
    for (const TFPoint& p : {TFPoint{0, top, 0}, TFPoint{right, top, 0}, TFPoint{right, bottom, 0},
                             TFPoint{0, bottom, 0}}) {
      TObjectPtr<TkvDXFVertex> vertex(new TkvDXFVertex());
      vertex->SetPoint(p);
      if (frame->AddEntity(vertex.get()) >= 0) vertex.release();
    }
    keep(TObjectPtr<TkvDXFEntity>(frame.release()));
    previousBottom = bottom;
    ++row;
  }
}
