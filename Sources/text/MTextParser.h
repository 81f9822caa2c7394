// The multi-line text parser TkvMTextParser: turns the formatted text of an MTEXT into runs, one single-line text
// (TkvDXFText, marked as inside multi-line text) per stretch of uniformly formatted characters, placed into a
// destination container (the MTEXT's own block as a rule). It reads the MTEXT codes (backslash and vertical-bar
// codes, braces, "^I" and "^J"), splits stacks (fractions "/", tolerances "^", diagonal fractions "#"), keeps the
// paragraph settings ("\p": indents, tab stops and the paragraph's alignment) and then lays the runs out: wrapping
// to the reference width (a column's width where the text has columns), lines, tab stops, alignment by paragraph and
// attachment, the columns, the bars of diagonal fractions and, in cell mode, cell frames. The column break "\N" ends
// a paragraph like "\P" and is never drawn; where the text has columns, what follows it starts the next column.
//
// MTextParser.cpp holds the reading (Parse, the runs, the code table, stacks, paragraph breaks); MTextLayout.cpp
// the layout (WrapWords, WrapChars, LayoutLines, TabStopPosition, AlignLines, SpreadLine, TrimLineEnds, FlowColumns,
// DrawDiagonalBars, BuildCellFrames).
//
// Runs are measured by loading them through the document: a run's metrics come back in its layout record
// (TkvTextParse, DXFConvText.h), which each run owns while Parse runs and loses at its end. Runs are reloaded after
// every change of their text. Wrapping looks for the longest prefix that fits by doubling the number of words (or
// characters with hyphenation) it tries and then halving the gap, and never measures the whole rest of a broken
// run before it knows the rest fits: its cost grows with the text, not with the square of a paragraph.
//
// Safety. The level stack holds indexes into the destination, which shrinks while the parser works (stacks that
// show nothing, emptied runs): every use checks the index, and "}" with an empty stack pops nothing. Wrapping always
// keeps one word (WrapWords) or one character (WrapChars) on a line, so a word or a glyph wider than the column
// ends up alone on its line instead of looping. Tab stops of a text of height 0 leave the run where it is. A
// surrogate pair is never cut apart.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "document/DXFConvTypes.h"
#include "foundation/kvConsts.h"
#include "text/DXFConvText.h"

class TkvDXFMText;

// The 1-based position of the first C in S; 0 when absent.
int WideCharPos(std::u16string_view S, char16_t C);
// P.X added to Left and Right, P.Y to Top and Bottom, P.Z to Z1 and Z2.
void OffsetBox(TFRect& Box, const TFPoint& P);

// The entities cell mode makes (frame rectangles and separator lines); the caller owns them.
using TkvCellEntities = std::vector<TObjectPtr<TkvDXFEntity>>;

class TkvMTextParser {
public:
  explicit TkvMTextParser(TkvDXFConverter* AConv);
  ~TkvMTextParser();
  TkvMTextParser(const TkvMTextParser&) = delete;
  TkvMTextParser& operator=(const TkvMTextParser&) = delete;

  // Parses ASource's text into runs in ADest (a block is cleared first). True when at least one run draws something.
  bool Parse(TkvDXFMText* ASource, TkvDXFEntity* ADest);

  // Cell mode (set before Parse): the frames go into ACells in AColor; ASize is the cell size.
  void SetCells(TkvCellEntities* ACells) { FCells = ACells; }
  void SetCellColor(const TkvColorCAD& AColor) { FCellColor = AColor; }
  void SetCellSize(double ASize) { FCellSize = ASize; }

  // --- Layout operations (MTextLayout.cpp); public for tests ---------------------------------------------------
  // The position of a run at X preceded by ATabs tab characters, by the paragraph settings of ARecord and the
  // source's height (a stop every 4 heights). X itself when that spacing is not positive.
  double TabStopPosition(const TkvParagraphParams& ARecord, double X, int ATabs) const;

private:
  // --- Reading ---------------------------------------------------------------------------------------------------
  TObjectPtr<TkvDXFText> NewRun();
  void CopyRunFormat(const TkvDXFText* AFrom, TkvDXFText* ATo) const;
  TObjectPtr<TkvDXFText> ReadRun();
  // The format of the run the top level names; false when there is none.
  bool ApplyLevelFormat(TkvDXFText* ARun);
  // The code at FIndex (a backslash or a vertical bar); AExecuted tells whether a code was carried out.
  void DispatchCode(TkvDXFText* ARun, bool& AEndRun, bool& AExecuted);
  // "\p": items up to ";" (or the end), each a letter and its value ("l4t4" is two): "i" the first-line indent, "l"
  // the left indent, "t" tab stops (further numbers after commas are further stops; the first clears those set
  // before, "t" alone clears them), "q" the alignment (l, c, r, j, d); "*" sets an item back to its default.
  // "x" (the extended form) and the settings the layout does not draw (right indent, spacing) are read past.
  void ReadParagraphSettings(TkvDXFText* ARun);
  void ApplyParagraphBreaks(TkvDXFText* ARun);
  void SplitStack(int AIndex, bool& ADiagonal);
  void PushLevel(int AIndex) { FLevels.push_back(AIndex); }
  // The run at AIndex of the destination; nil for an index outside it or an entity that is no run.
  TkvDXFText* RunAt(int AIndex) const;
  int RunCount() const;
  // The run added to the destination, announced and loaded; false when the destination refused it (it is freed).
  bool AddRun(TObjectPtr<TkvDXFText> ARun, int AIndex = -1);
  // The run at AIndex taken out of the destination and freed.
  void RemoveRun(int AIndex);
  void Reload(TkvDXFText* ARun) const;
  // The height (Above + Below) of AFormat's font measured on "@".
  double AtHeight(const TkvDXFText* AFormat) const;
  bool CellMode() const { return FCells != nullptr; }

  // --- Layout (MTextLayout.cpp) -------------------------------------------------------------------------------------
  void WrapWords();
  void WrapChars();
  void LayoutLines();
  // Each line moved as its paragraph's alignment says ("\pq"; one not given is the attachment's): centred or right
  // within the reference width (or the widest line where the text has none), justified or distributed lines spread
  // (SpreadLine), left ones where they are.
  void AlignLines();
  // The runs [AFirst, AEnd) of a line (their number grows) spread to the reference width: the words cut into runs of
  // their own, the spaces that end the line left out, and the room left shared out between the gaps between words.
  void SpreadLine(int AFirst, int AEnd);
  // The right of the last character of ARun that is not a space (its box's right where it ends with none, or holds
  // non-breaking spaces or spaces alone).
  double InkRight(TkvDXFText* ARun) const;
  void TrimLineEnds();
  void DrawDiagonalBars();
  void BuildCellFrames();
  // The laid-out lines moved into the source's columns (nothing for a text without columns): a line starts the next
  // column after a column break, or when it would make its column taller than the column's height; the last column
  // of a text with a column count takes the rest. Each column's first line takes the place of the text's first line,
  // the columns side by side by their width and gutter (from right to left when the flow is reversed).
  void FlowColumns();
  // The height of column AIndex: its own (dynamic columns of given heights; static columns with heights per column),
  // else the text's defined height; 0 for none (the column takes every line).
  double ColumnHeight(size_t AIndex) const;
  // The runs [first, end) of each line after LayoutLines (a line begins at a run marked IsFirstText).
  std::vector<std::pair<int, int>> LaidOutLines() const;
  // The text and the wide text of a run (a run draws its wide text).
  static void SetRunText(TkvDXFText* ARun, const UnicodeString& AText);
  // A flag of the run's font style set or cleared.
  static void SetFontStyleFlag(TkvDXFText* ARun, TmvFontStyle AFlag, bool AOn);
  // Moves a run's point, second point, start point, box and matrix by (DX, DY).
  static void ShiftRun(TkvDXFText* ARun, double DX, double DY);
  // Puts a run's second point at (X, Y) and its point at the origin, moving its geometry along.
  static void PlaceRun(TkvDXFText* ARun, double X, double Y);
  // Starts a run at the beginning of a line: point X and second point X 0, reloaded.
  void StartLine(TkvDXFText* ARun) const;
  double Advance(const TkvDXFText* ARun) const;
  double TabbedStart(const TkvDXFText* ARun, double ALen) const;
  // The row's length at the run's start (0 at a line start, then its tabs); when the run fits in the column the
  // row's length grows by its advance (AAdvance) and the answer is true.
  bool TakeIfFits(const TkvDXFText* ARun, double& AAdvance);
  // A new run at AIndex in ARun's format for ARest, the rest of ARun's text, starting the next line: it is added
  // holding AFirst, the start of ARest, and wrapping measures the rest a prefix at a time. False when the
  // destination refused it.
  bool AddContinuationRun(TkvDXFText* ARun, std::u16string_view ARest, std::u16string_view AFirst, int AIndex);

  TkvDXFConverter* FConverter = nullptr;
  TkvDXFEntity* FDest = nullptr;
  double FDestWidth = 0;
  TkvFontParams FFontParams;
  bool FHasLine = false;
  size_t FIndex = 0;  // 0-based read position in FString
  double FLenByRow = 0;
  size_t FLength = 0;
  std::vector<int> FLevels;
  std::vector<TObjectPtr<TkvDXFText>> FListCarry;
  bool FNeedSetupOptions = false;
  uint32_t FColumnBreaks = 0;  // column breaks read since the last run with text
  TF2DPoint FPos{};
  TkvDXFMText* FSource = nullptr;
  UnicodeString FString;
  TkvTextParse FTextParse;
  TkvCellEntities* FCells = nullptr;
  TkvColorCAD FCellColor{};
  double FCellSize = 0;
};
