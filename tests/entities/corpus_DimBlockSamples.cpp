// Generated dimension blocks against the authoring programs' own: every DIMENSION of the sample drawings that comes
// with its block (the companions and DXFs of dwg-dxf, ezdxf-examples, outside/) gets a block of our making as if its
// block were missing, and the two are compared piece by piece within a tolerance: the lines (dimension line,
// extension lines, leaders), the arcs, the arrows (tip and direction) and the middle of the text; and the text itself,
// character for character as it shows (DimTextCompare.h). The figures (per kind: compared, matching, differing by
// piece; texts compared, equal, differing by cause) are printed; a difference passes only where the table below
// states why. The texts are compared a second time with the blocks taken out of the files, as the reader makes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "document/DXFConv.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvCircles.h"
#include "dxf/DXF.h"
#include "entities/DXFConvDimBlocks.h"
#include "entities/DXFConvDimensions.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvSysUtils.h"
#include "DimTextCompare.h"
#include "support/TestSupport.h"
#include "text/DXFConvText.h"
#include "text/MText.h"

namespace dimsamples {

namespace fs = std::filesystem;

struct TSeg {
  TFPoint A, B;
};
struct TArrowMark {
  TFPoint Tip;
  double Direction;  // degrees
};
struct TArcMark {
  TFPoint Centre;
  double Radius, Start, End;
};

// What a dimension block draws, as the comparison sees it.
struct TPieces {
  std::vector<TSeg> Lines;
  std::vector<TArcMark> Arcs;
  std::vector<TArrowMark> Arrows;
  bool HasText = false;
  TFPoint TextMiddle{};
  double TextReach = 0;  // half the diagonal of the text's box
  UnicodeString Text;    // as it shows (dimtext::Shown)
};

double Dist(const TFPoint& A, const TFPoint& B) { return std::hypot(A.X - B.X, A.Y - B.Y); }

TFPoint BoxMiddle(const TFRect& ABox) { return FPointXY((ABox.Left + ABox.Right) / 2, (ABox.Top + ABox.Bottom) / 2); }

TPieces PiecesOf(const TkvDXFBlock* ABlock)
{
  TPieces pieces;
  for (int i = 0; ABlock && i < ABlock->GetCount(); ++i) {
    TkvDXFEntity* e = ABlock->GetEntity(i);
    if (!e->GetVisibility()) continue;
    if (IsExactClass(e, TkvDXFLine::StaticClass())) {
      const auto* line = static_cast<TkvDXFLine*>(e);
      if (Dist(line->GetPoint(), line->GetPoint1()) > 1e-9) pieces.Lines.push_back({line->GetPoint(), line->GetPoint1()});
    } else if (IsExactClass(e, TkvDXFSolid::StaticClass())) {
      // A closed filled head drawn in place: a triangle whose last two corners are its tip.
      const auto* solid = static_cast<TkvDXFSolid*>(e);
      if (Dist(solid->GetPoint2(), solid->GetPoint3()) < 1e-9) {
        const TFPoint base = MidPoint(solid->GetPoint(), solid->GetPoint1());
        const TFPoint tip = solid->GetPoint2();
        pieces.Arrows.push_back({tip, RadiansToDegrees(std::atan2(tip.Y - base.Y, tip.X - base.X))});
      }
    } else if (IsExactClass(e, TkvDXFArc::StaticClass())) {
      const auto* arc = static_cast<TkvDXFArc*>(e);
      pieces.Arcs.push_back({arc->GetPoint(), arc->GetRadius(), arc->GetStartAngle(), arc->GetEndAngle()});
    } else if (IsExactClass(e, TkvDXFInsert::StaticClass())) {
      const auto* insert = static_cast<TkvDXFInsert*>(e);
      // A block of text in place (R12 files hold the text of later releases so): the text; else an arrow.
      const TkvDXFBlock* inner = insert->GetBlock();
      const TkvDXFText* text = nullptr;
      for (int k = 0; inner && k < inner->GetCount() && !text; ++k) text = dynamic_cast<const TkvDXFText*>(inner->GetEntity(k));
      if (text && !IsInvalidBox(insert->GetBox()) && !pieces.HasText) {
        const TFRect box = insert->GetBox();
        pieces.HasText = true;
        // The runs of the text, in order.
        for (int k = 0; k < inner->GetCount(); ++k)
          if (const auto* run = dynamic_cast<const TkvDXFText*>(inner->GetEntity(k)))
            pieces.Text += dimtext::Shown(run->GetText(), false);
        pieces.TextMiddle = BoxMiddle(box);
        pieces.TextReach = std::hypot(box.Right - box.Left, box.Top - box.Bottom) / 2;
      } else if (!text) {
        pieces.Arrows.push_back({insert->GetPoint(), insert->GetAngle()});
      }
    } else if (IsExactClass(e, TkvDXFText::StaticClass()) || IsExactClass(e, TkvDXFMText::StaticClass())) {
      const TFRect box = e->GetBox();
      if (!IsInvalidBox(box) && !pieces.HasText) {
        pieces.HasText = true;
        // The middle the program placed: the point of a middle-centred text, else the middle of its box.
        pieces.TextMiddle = BoxMiddle(box);
        if (const auto* mtext = dynamic_cast<const TkvDXFMText*>(e); mtext && mtext->GetAlign() == 5)
          pieces.TextMiddle = mtext->GetPoint();
        if (const auto* text = dynamic_cast<const TkvDXFText*>(e); text && text->GetHAlign() == 1 && text->GetVAlign() == 2)
          pieces.TextMiddle = text->GetPoint1();
        if (const auto* mtext = dynamic_cast<const TkvDXFMText*>(e))
          pieces.Text = dimtext::Shown(mtext->GetText(), true);
        else if (const auto* text = dynamic_cast<const TkvDXFText*>(e))
          pieces.Text = dimtext::Shown(text->GetText(), false);
        pieces.TextReach = std::hypot(box.Right - box.Left, box.Top - box.Bottom) / 2;
      }
    }
  }
  return pieces;
}

// The tolerance of a point: ANear for a point of the line's break around the text (within AReach of the text's
// middle), else ATol.
struct TTolerance {
  double Tol = 0, Near = 0, Reach = -1;
  TFPoint Middle{};
  double At(const TFPoint& P) const { return Dist(P, Middle) <= Reach ? std::max(Tol, Near) : Tol; }
};

bool SameSeg(const TSeg& S, const TSeg& T, const TTolerance& ATol)
{
  const auto same = [&ATol](const TFPoint& P, const TFPoint& Q) { return Dist(P, Q) <= std::max(ATol.At(P), ATol.At(Q)); };
  return (same(S.A, T.A) && same(S.B, T.B)) || (same(S.A, T.B) && same(S.B, T.A));
}

TFPoint ArcEnd(const TArcMark& A, double AAngle)
{
  const double r = DegreesToRadians(AAngle);
  return FPointXY(A.Centre.X + A.Radius * std::cos(r), A.Centre.Y + A.Radius * std::sin(r));
}

bool SameArc(const TArcMark& A, const TArcMark& B, const TTolerance& ATol)
{
  const auto same = [&ATol](const TFPoint& P, const TFPoint& Q) { return Dist(P, Q) <= std::max(ATol.At(P), ATol.At(Q)); };
  return Dist(A.Centre, B.Centre) <= ATol.Tol && std::fabs(A.Radius - B.Radius) <= ATol.Tol &&
         same(ArcEnd(A, A.Start), ArcEnd(B, B.Start)) && same(ArcEnd(A, A.End), ArcEnd(B, B.End));
}

bool SameArrow(const TArrowMark& A, const TArrowMark& B, double ATol)
{
  if (Dist(A.Tip, B.Tip) > ATol) return false;
  double d = std::fmod(std::fabs(A.Direction - B.Direction), 360.0);
  d = std::min(d, 360 - d);
  return d <= 1.0;
}

// Every piece of one list has its like in the other, both ways.
template <class T, class F>
bool SameSets(const std::vector<T>& A, const std::vector<T>& B, F ASame)
{
  const auto covered = [&](const std::vector<T>& X, const std::vector<T>& Y) {
    return std::all_of(X.begin(), X.end(), [&](const T& x) {
      return std::any_of(Y.begin(), Y.end(), [&](const T& y) { return ASame(x, y); });
    });
  };
  return covered(A, B) && covered(B, A);
}

const char* KindName(int AKind)
{
  static const char* const names[] = {"linear", "aligned", "angular", "diameter", "radius", "angular 3-point", "ordinate", "?"};
  return names[AKind & 7];
}

// Differences accepted, with the reason: the file (a part of its path), the kind ("*" every kind) and the piece that
// differs ("*" any). Two reasons are not rows but rules of the comparison above, counted apart in the figures:
// - font metrics: a line end where the line breaks around the text or reaches it, and the text's middle, within half
//   the text's height (and a fifth of its reach): the text's width and height come from the font's glyphs, which
//   differ between the authoring program's fonts and ours (the SHX fonts of the samples are not on this machine);
// - DIMTOFL: a line between the arrow tips where the arrows stand outside, which DIMTOFL 1 forces; the model does not
//   hold DIMTOFL (we draw as its default 0).
struct TAccepted {
  const char* File;
  const char* Kind;
  const char* Piece;
  const char* Reason;
  // Of a row of texts that differ (piece "characters"): the cause, as the figures count it.
  const char* Cause = nullptr;
};

constexpr const char* kSecondProgramBlocks =
    "the blocks of a second open-source CAD program, by its own rules: a text that does not fit between the extension "
    "lines set below or beside them without a line reaching it (DIMTMOVE 2, which the model does not hold), the text "
    "of a radius or diameter outside set above a landing of its own length";

const TAccepted kAccepted[] = {
    {"js-parser-dxf/api-cw750-details.dxf", "*", "*",
     "its dimension styles set DIMATFIT 0 (text and arrows both outside when they do not both fit), DIMTOFL 1 and "
     "DIMTMOVE 1 (a leader from the dimension line to text placed off it), variables the model does not hold; and its "
     "texts are multi-line texts with stacked fractions, taller than one line"},
    {"cad-program-dwg/dim_sample.dxf", "*", "*",
     "the blocks of an open-source CAD program: its dimension line runs whole from one extension line to the other "
     "with no arrow heads in the block, text lifted by its own rule, ordinate and radial leaders of its own shape"},
    {"cad-program-2/examples/entities.dxf", "*", "*", kSecondProgramBlocks},
    {"cad-program-2/scripts/Draw/Dimension/DimHorizontal/", "*", "*", kSecondProgramBlocks},
    {"cad-program-2/scripts/Draw/Dimension/DimVertical/", "*", "*", kSecondProgramBlocks},
    {"netdxf/sample", "*", "*",
     "the blocks of a .NET DXF library: its own leaders of ordinate, radius and diameter dimensions and its own text "
     "offsets"},
    {"ezdxf-examples/", "*", "*", "the blocks of a Python DXF library's own renderer: its text widths and leaders"},
    {"dwg-dxf/r2.6/", "*", "*",
     "drawings of release 2.6: the blocks hold no text where the dimension's text is none (\" \") yet break the line "
     "for one, and place radius and diameter text on the line through the centre"},
    {"dwg-dxf/r9/", "aligned", "*",
     "the dimension's text is \" \" (none): its block holds no text yet breaks the line for one of that release's "
     "width"},
    {"dwg-dxf/r10/", "aligned", "*", "the dimension's text is \" \" (none): its block holds no text and an unbroken line"},
    {"dwg-dxf/r11/", "aligned", "*", "the dimension's text is \" \" (none): its block holds no text and an unbroken line"},
    {"dwg-dxf/2000/entities-", "aligned", "*",
     "the same drawings saved as R2000: the dimension's text is \" \" (none), which the companion DXF writes empty"},
    {"dwg-dxf/example_r12.dxf", "*", "*",
     "R12 holds the text of the later releases' blocks as a block of its own (*U), placed by its multi-line text's "
     "extents"},
    // The texts themselves (piece "characters"), character for character as they show.
    {"dwg-dxf/example_r12.dxf", "*", "characters",
     "the drawing saved as R12 by a later release, its blocks as that release made them (2 decimals after \",\", a "
     "degree sign the code page of R12 turned into \"?\"): R12 holds neither DIMDEC nor DIMDSEP, so its style reads "
     "as R12 shows it, 4 decimals after \".\"",
     "variables R12 does not hold"},
    {"dwg-dxf/example_r13.dxf", "*", "characters",
     "the drawing saved as R13 by a later release, its blocks as that release made them (\",\" between the decimals): "
     "R13 does not hold DIMDSEP, so its style reads with the \".\" of R13",
     "DIMDSEP, which R13 and R14 do not hold"},
    {"dwg-dxf/example_r14.dxf", "*", "characters",
     "the drawing saved as R14 by a later release, its blocks as that release made them (\",\" between the decimals): "
     "R14 does not hold DIMDSEP, so its style reads with the \".\" of R14",
     "DIMDSEP, which R13 and R14 do not hold"},
    {"dwg-dxf/r2.6/", "*", "characters",
     "release 2.6 writes the diameter sign and the degree sign as the characters 129 and 127 of its fonts (\"%%129\", "
     "\"%%127\"), where later releases write %%c and %%d",
     "the signs of release 2.6's fonts"},
    {"cad-program-dwg/dim_sample.dxf", "*", "characters",
     "the texts of an open-source CAD program: no \"R\" before a radius, no diameter sign before a diameter, and the "
     "angle of two lines measured from one line's ray round to the other's through the arc point (225 degrees, where "
     "the two lines hold 135 degrees on that side)",
     "another program's texts"},
};

// The row of a difference; the texts' characters (piece "characters") are stated by rows of their own only.
const TAccepted* AcceptedFor(const std::string& AFile, const std::string& AKind, const std::string& APiece)
{
  for (const TAccepted& row : kAccepted)
    if (AFile.find(row.File) != std::string::npos && (std::string(row.Kind) == "*" || AKind == row.Kind) &&
        ((std::string(row.Piece) == "*" && APiece != "characters") || APiece == row.Piece))
      return &row;
  return nullptr;
}

struct TKindFigures {
  int Compared = 0, Matching = 0, MatchingButFont = 0;
  std::map<std::string, int> Font;  // pieces within the font tolerance
  int FontDims = 0;
  int Forced = 0;                    // a line between the arrows forced by DIMTOFL
  std::map<std::string, int> Differing;  // by piece
  std::map<std::string, int> Accepted;
  // The texts (where both blocks have one): compared, equal character for character, differing by cause.
  int TextsCompared = 0, TextsEqual = 0;
  std::map<std::string, int> TextCauses;
};

void Collect(const TkvDXFEntity* AContainer, std::vector<TkvDXFDimension*>& AOut)
{
  for (int i = 0; AContainer && i < AContainer->GetCount(); ++i) {
    TkvDXFEntity* e = AContainer->GetEntity(i);
    if (auto* d = dynamic_cast<TkvDXFDimension*>(e))
      if (std::find(AOut.begin(), AOut.end(), d) == AOut.end()) AOut.push_back(d);
  }
}

std::string HandleOf(const TkvDXFEntity* AEntity)
{
  char text[24];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(AEntity->GetHandle()));
  return text;
}


// The DXF text AText with the block names (group 2) of its DIMENSION records taken out: every dimension as a writer
// that leaves its drawing to the reader gives it. Lines keep their ends.
std::string WithoutDimensionBlocks(const std::string& AText)
{
  std::vector<std::string> lines;
  for (size_t at = 0; at < AText.size();) {
    const size_t end = AText.find('\n', at);
    const size_t next = end == std::string::npos ? AText.size() : end + 1;
    lines.push_back(AText.substr(at, next - at));
    at = next;
  }
  const auto trimmed = [](const std::string& ALine) {
    const size_t first = ALine.find_first_not_of(" \t\r\n");
    const size_t last = ALine.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : ALine.substr(first, last - first + 1);
  };
  std::string out;
  bool dimension = false;
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    const std::string code = trimmed(lines[i]);
    if (code == "0") dimension = trimmed(lines[i + 1]) == "DIMENSION";
    if (dimension && code == "2") continue;
    out += lines[i] + lines[i + 1];
  }
  if (lines.size() % 2 != 0) out += lines.back();
  return out;
}

// The files of the comparison: the DXF files of the folders that hold a dimension.
std::vector<fs::path> DimensionFiles(const fs::path& ASamples)
{
  std::vector<fs::path> files;
  for (const char* folder : {"dwg-dxf", "ezdxf-examples", "outside"})
    for (const fs::path& file : qtest::FilesWithExtension(ASamples / folder, ".dxf")) files.push_back(file);
  return files;
}

// The dimensions of a document: model space's, then those of its blocks.
std::vector<TkvDXFDimension*> DimensionsOf(TkvDXFConverter* ADocument)
{
  std::vector<TkvDXFDimension*> dimensions;
  Collect(ADocument->GetSection(csEntities), dimensions);
  if (const TkvDXFEntity* blocks = ADocument->GetSection(csBlocks))
    for (int i = 0; i < blocks->GetCount(); ++i) Collect(blocks->GetEntity(i), dimensions);
  return dimensions;
}

// The authoring program's block of a dimension: one the file gave, not one of ours.
const TkvDXFBlock* TheirBlock(const TkvDXFDimension* ADimension)
{
  const TkvDXFBlock* own = ADimension->GetBlock();
  if (!own || own->GetCount() == 0 || own->GetName().find(u"kvDim") != UnicodeString::npos) return nullptr;
  return own;
}

}  // namespace dimsamples

TEST(CorpusDimBlocks, OurBlocksDrawWhatTheAuthoringProgramsBlocksDraw)
{
  using namespace dimsamples;
  QV_SAMPLES_DIR_OR_SKIP(samples);
  RegisterDXFReader();
  const std::vector<fs::path> files = DimensionFiles(samples);
  ASSERT_FALSE(files.empty());

  std::map<int, TKindFigures> figures;
  std::vector<std::string> unaccepted;
  std::set<const TAccepted*> used;
  std::string details;
  for (const fs::path& file : files) {
    // Only files that hold a dimension are loaded.
    const std::string bytes = qtest::ReadFileBytes(file);
    if (bytes.find("DIMENSION") == std::string::npos) continue;
    TObjectPtr<TkvCADdxfImage> picture(new TkvCADdxfImage());
    try {
      picture->LoadFromFile(Utf8ToUnicode(file.string()));
    } catch (const Exception&) {
      continue;  // files refused by design are the reader's tests' business
    }
    TkvDXFConverter* doc = picture->GetConverter();
    const std::string name = fs::relative(file, samples).string();
    for (TkvDXFDimension* dimension : DimensionsOf(doc)) {
      const TkvDXFBlock* own = TheirBlock(dimension);
      if (!own) continue;
      // Ours, made as if the block were missing, into a block of its own outside the drawing.
      TObjectPtr<TkvDXFBlock> made(new TkvDXFBlock());
      FillDimensionBlock(dimension, doc, made.get());
      const TPieces theirs = PiecesOf(own), ours = PiecesOf(made.get());

      double scale = dimension->GetDimensionProperties()->GetScale();
      if (!(scale > 0)) scale = 1;
      double height = 0;
      if (dimension->GetActualTextHeight(height)) height *= scale;
      const double size = std::max({std::fabs(dimension->GetArrowSize()) * scale, height, 1e-6});
      const double magnitude = std::max({1.0, std::fabs(dimension->GetDefPoint().X), std::fabs(dimension->GetDefPoint().Y)});
      const double tol = 0.05 * size + 1e-9 * magnitude;

      const int kind = dimension->GetFlags() & 7;
      TKindFigures& f = figures[kind];
      ++f.Compared;
      std::vector<std::string> differing;
      const TTolerance strict{tol, 0, -1, {}};
      TTolerance nearText = strict;
      if (theirs.HasText)
        nearText = {tol, 0.5 * height + 0.2 * theirs.TextReach, theirs.TextReach + height + tol, theirs.TextMiddle};
      const auto sameLines = [&](const TTolerance& T) {
        return SameSets(theirs.Lines, ours.Lines, [&T](const TSeg& a, const TSeg& b) { return SameSeg(a, b, T); });
      };
      std::vector<std::string> font;  // differences that font metrics explain
      bool forced = false;
      if (!sameLines(strict) && !sameLines(nearText)) {
        // A line from arrow tip to arrow tip between extension lines whose arrows stand outside: DIMTOFL, which the
        // model does not hold.
        const auto isForcedLine = [&](const TSeg& S) {
          const auto tip = [&](const TFPoint& P) {
            return std::any_of(theirs.Arrows.begin(), theirs.Arrows.end(), [&](const TArrowMark& A) { return Dist(A.Tip, P) <= tol; });
          };
          return tip(S.A) && tip(S.B);
        };
        TPieces without = theirs;
        std::erase_if(without.Lines, isForcedLine);
        if (without.Lines.size() < theirs.Lines.size() &&
            SameSets(without.Lines, ours.Lines, [&](const TSeg& a, const TSeg& b) { return SameSeg(a, b, nearText); }))
          forced = true;
        else
          differing.push_back("lines");
      } else if (!sameLines(strict)) {
        font.push_back("lines");
      }
      const auto sameArcs = [&](const TTolerance& T) {
        return SameSets(theirs.Arcs, ours.Arcs, [&T](const TArcMark& a, const TArcMark& b) { return SameArc(a, b, T); });
      };
      if (!sameArcs(strict)) (sameArcs(nearText) ? font : differing).push_back("arcs");
      if (!SameSets(theirs.Arrows, ours.Arrows, [tol](const TArrowMark& a, const TArrowMark& b) { return SameArrow(a, b, tol); }))
        differing.push_back("arrows");
      if (theirs.HasText != ours.HasText)
        differing.push_back("text");
      else if (theirs.HasText && Dist(theirs.TextMiddle, ours.TextMiddle) > tol)
        (Dist(theirs.TextMiddle, ours.TextMiddle) <= 0.5 * height + tol ? font : differing).push_back("text");
      // The text itself, character for character as it shows.
      if (theirs.HasText && ours.HasText) {
        ++f.TextsCompared;
        if (theirs.Text == ours.Text) {
          ++f.TextsEqual;
        } else {
          const TAccepted* row = AcceptedFor(name, KindName(kind), "characters");
          ++f.TextCauses[row ? row->Cause : "no stated reason"];
          if (row)
            used.insert(row);
          else
            unaccepted.push_back(name + " " + HandleOf(dimension) + " " + KindName(kind) + ": text \"" +
                                 UnicodeToUtf8(theirs.Text) + "\", ours \"" + UnicodeToUtf8(ours.Text) + "\"");
          details += name + " " + HandleOf(dimension) + " " + KindName(kind) + " text: theirs \"" +
                     UnicodeToUtf8(theirs.Text) + "\" ours \"" + UnicodeToUtf8(ours.Text) + "\"\n";
        }
      }
      for (const std::string& piece : font) ++f.Font[piece];
      if (forced) ++f.Forced;
      if (!font.empty()) ++f.FontDims;
      if (differing.empty()) {
        ++(font.empty() && !forced ? f.Matching : f.MatchingButFont);
        continue;
      }
      const std::string handle = HandleOf(dimension);
      for (const std::string& piece : differing) {
        ++f.Differing[piece];
        if (const TAccepted* row = AcceptedFor(name, KindName(kind), piece)) {
          ++f.Accepted[piece];
          used.insert(row);
        } else {
          unaccepted.push_back(name + " " + handle + " " + KindName(kind) + ": " + piece);
        }
      }
      if (std::getenv("QUORVEX_DIMBLOCK_DUMP")) {
        const auto dump = [](const char* AWho, const TPieces& P) {
          std::string s = std::string("  ") + AWho + ":";
          char b[200];
          for (const TSeg& l : P.Lines) std::snprintf(b, sizeof b, " L(%.4f,%.4f)-(%.4f,%.4f)", l.A.X, l.A.Y, l.B.X, l.B.Y), s += b;
          for (const TArrowMark& a : P.Arrows) std::snprintf(b, sizeof b, " A(%.4f,%.4f)@%.1f", a.Tip.X, a.Tip.Y, a.Direction), s += b;
          for (const TArcMark& a : P.Arcs) std::snprintf(b, sizeof b, " C(%.4f,%.4f)r%.4f %.2f..%.2f", a.Centre.X, a.Centre.Y, a.Radius, a.Start, a.End), s += b;
          if (P.HasText) std::snprintf(b, sizeof b, " T(%.4f,%.4f)", P.TextMiddle.X, P.TextMiddle.Y), s += b;
          return s + "\n";
        };
        details += dump("theirs", theirs) + dump("ours  ", ours);
      }
      char line[400];
      std::snprintf(line, sizeof line, "%s %s %s flags %d: %s (lines %zu/%zu arrows %zu/%zu arcs %zu/%zu)\n",
                    name.c_str(), handle.c_str(), KindName(kind), dimension->GetFlags(), differing[0].c_str(),
                    theirs.Lines.size(), ours.Lines.size(), theirs.Arrows.size(), ours.Arrows.size(),
                    theirs.Arcs.size(), ours.Arcs.size());
      details += line;
    }
  }
  int compared = 0;
  for (const auto& [kind, f] : figures) {
    compared += f.Compared;
    std::printf("%-16s compared %4d, matching %4d, matching within the stated reasons %4d (font %d, DIMTOFL %d)",
                KindName(kind), f.Compared, f.Matching, f.MatchingButFont,
                f.FontDims, f.Forced);
    for (const auto& [piece, n] : f.Differing)
      std::printf(", %s differ %d (accepted %d)", piece.c_str(), n, f.Accepted.count(piece) ? f.Accepted.at(piece) : 0);
    std::printf("\n%-16s texts compared %4d, equal %4d", "", f.TextsCompared, f.TextsEqual);
    for (const auto& [cause, n] : f.TextCauses) std::printf(", %d %s", n, cause.c_str());
    std::printf("\n");
  }
  if (const char* path = std::getenv("QUORVEX_DIMBLOCK_DETAILS")) {
    if (FILE* out = std::fopen(path, "w")) {
      std::fputs(details.c_str(), out);
      std::fclose(out);
    }
  }
  EXPECT_GT(compared, 300);
  // A row no difference needs any more goes (a row of files the corpus's fixed shares leave out is not judged).
  for (const TAccepted& row : kAccepted) {
    const bool taken = std::any_of(files.begin(), files.end(), [&](const fs::path& AFile) {
      return fs::relative(AFile, samples).string().find(row.File) != std::string::npos;
    });
    EXPECT_TRUE(used.count(&row) || !taken) << "an accepted row no difference uses: " << row.File;
  }
  EXPECT_TRUE(unaccepted.empty()) << unaccepted.size() << " differences without a stated reason, the first: "
                                  << (unaccepted.empty() ? "" : unaccepted.front());
}

// The same texts with the blocks taken out of the files: each file is read a second time with its DIMENSIONs naming
// no block, as a writer that leaves their drawing to the reader gives them, so the reader makes every block as it does
// for such a file (the variables of a style that leaves them out at their defaults, whatever the header says); each
// made block's text is compared with the text of the authoring program's block of the same dimension.
// A difference passes only where a row of the table above states why (piece "characters").
TEST(CorpusDimBlocks, TextsOfDimensionsWhoseBlocksAreTakenOutAreTheAuthoringProgramsTexts)
{
  using namespace dimsamples;
  QV_SAMPLES_DIR_OR_SKIP(samples);
  RegisterDXFReader();
  const std::vector<fs::path> files = DimensionFiles(samples);
  ASSERT_FALSE(files.empty());
  qtest::TempDir temp;
  int compared = 0, equal = 0;
  std::map<std::string, int> causes;
  std::vector<std::string> unaccepted;
  for (const fs::path& file : files) {
    const std::string bytes = qtest::ReadFileBytes(file);
    if (bytes.find("DIMENSION") == std::string::npos || bytes.rfind("AutoCAD Binary DXF", 0) == 0) continue;
    TObjectPtr<TkvCADdxfImage> original(new TkvCADdxfImage()), stripped(new TkvCADdxfImage());
    const fs::path copy = temp / "stripped.dxf";
    {
      std::ofstream out(copy, std::ios::binary);
      out << WithoutDimensionBlocks(bytes);
    }
    try {
      original->LoadFromFile(Utf8ToUnicode(file.string()));
      stripped->LoadFromFile(Utf8ToUnicode(copy.string()));
    } catch (const Exception&) {
      continue;  // files refused by design are the reader's tests' business
    }
    // The same dimensions in the same order (handles do not tell them apart in files of releases without them).
    const std::vector<TkvDXFDimension*> originals = DimensionsOf(original->GetConverter());
    const std::vector<TkvDXFDimension*> made = DimensionsOf(stripped->GetConverter());
    const std::string name = fs::relative(file, samples).string();
    EXPECT_EQ(originals.size(), made.size()) << name;
    for (size_t i = 0; i < std::min(originals.size(), made.size()); ++i) {
      const TkvDXFBlock* block = TheirBlock(originals[i]);
      const TPieces their = block ? PiecesOf(block) : TPieces{};
      if (!their.HasText) continue;
      const TkvDXFDimension* dimension = made[i];
      const TPieces ours = PiecesOf(dimension->GetBlock());  // no text of ours: an empty one, a difference
      ++compared;
      if (ours.Text == their.Text) {
        ++equal;
        continue;
      }
      const char* kind = KindName(dimension->GetFlags() & 7);
      const TAccepted* row = AcceptedFor(name, kind, "characters");
      ++causes[row ? row->Cause : "no stated reason"];
      if (!row)
        unaccepted.push_back(name + " " + HandleOf(dimension) + " " + kind + ": text \"" +
                             UnicodeToUtf8(their.Text) + "\", ours \"" + UnicodeToUtf8(ours.Text) + "\"");
    }
  }
  std::printf("blocks taken out: texts compared %d, equal %d", compared, equal);
  for (const auto& [cause, n] : causes) std::printf(", %d %s", n, cause.c_str());
  std::printf("\n");
  EXPECT_GT(compared, 300);
  EXPECT_TRUE(unaccepted.empty()) << unaccepted.size() << " differences without a stated reason, the first: "
                                  << (unaccepted.empty() ? "" : unaccepted.front());
}
