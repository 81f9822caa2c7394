// The multi-line text parser: reading the formatted text into runs (the layout is in MTextLayout.cpp).
#include "text/MTextParser.h"

#include <algorithm>
#include <cmath>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvTextStyles.h"
#include "text/MText.h"
#include "text/MVFont.h"

namespace {

// A paragraph value is stored scaled by this factor.
constexpr double ParagraphValueFactor = 0.999963199872;
// Stops past this count are read and dropped, because ReadParagraphSettings tests the count before
// it writes into the Tabs array.
constexpr int MaxTabStops = 15;
// A text's italic is drawn as this oblique angle by SHX fonts.
constexpr double ItalicObliqueAngle = 15;

bool IsAsciiDigit(char16_t C) { return C >= u'0' && C <= u'9'; }

bool IsAsciiLetter(char16_t C) { return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z'); }

// Either text counts. ReadRun asks this to decide whether a code may still change the run or has
// to end it.
bool HasText(const TkvDXFText* ARun) { return !ARun->GetText().empty() || !ARun->GetUnicodeText().empty(); }

// An empty string is blank too, since the search then finds nothing; a tab character is not.
bool IsBlank(std::u16string_view S) { return S.find_first_not_of(u' ') == std::u16string_view::npos; }

// "\U+" (either case of U) and four hexadecimal digits at APos.
bool IsUnicodeEscapeAt(const UnicodeString& S, size_t APos)
{
  // The escape is seven characters long: the backslash, the U, the plus and four digits. The
  // length test comes first so that the indexing below stays inside the string.
  if (APos + 7 > S.size() || S[APos] != u'\\' || (S[APos + 1] != u'U' && S[APos + 1] != u'u') || S[APos + 2] != u'+')
    return false;
  for (size_t i = 3; i < 7; ++i)
    if (HexDigitValue(S[APos + i]) < 0) return false;
  return true;
}

// The code of the four hexadecimal digits at APos.
char16_t HexCodeAt(const UnicodeString& S, size_t APos)
{
  // Callers test the place with IsUnicodeEscapeAt first; substr throws if APos is past the end of
  // the string.
  return static_cast<char16_t>(HexDigitsOrZero(std::u16string_view(S).substr(APos, 4)));
}

bool StartsWithNoCase(const UnicodeString& S, size_t APos, std::u16string_view APattern)
{
  if (APos + APattern.size() > S.size()) return false;
  for (size_t i = 0; i < APattern.size(); ++i)
    if (UpperCaseChar(S[APos + i]) != UpperCaseChar(APattern[i])) return false;
  return true;
}

}  // namespace

int WideCharPos(std::u16string_view S, char16_t C)
{
  // The result counts from 1 and 0 means not found: u'b' in "abc" gives 2.
  const size_t at = S.find(C);
  return at == std::u16string_view::npos ? 0 : static_cast<int>(at) + 1;
}

void OffsetBox(TFRect& Box, const TFPoint& P)
{
  Box.Left += P.X;
  Box.Right += P.X;
  Box.Top += P.Y;
  Box.Bottom += P.Y;
  Box.Z1 += P.Z;
  Box.Z2 += P.Z;
}

TkvMTextParser::TkvMTextParser(TkvDXFConverter* AConv) : FConverter(AConv) {}

TkvMTextParser::~TkvMTextParser() = default;

// ---------------------------------------------------------------------------------------------------------------
// Runs in the destination.

TkvDXFText* TkvMTextParser::RunAt(int AIndex) const
{
  // Null is returned for an index out of range, for an entity that is not a text and for a text
  // without a parse record. Parse drops the records at its end, so from then on its runs are not
  // found here.
  if (!FDest || AIndex < 0 || AIndex >= FDest->GetCount()) return nullptr;
  auto* run = TextEntity(FDest->GetEntity(AIndex));
  return run && run->GetTextParse() ? run : nullptr;
}

// This counts the destination's entities, whatever they are. It is therefore the index the next
// appended run will get, which is how PushLevel(RunCount()) can name a run that is still being
// read.
int TkvMTextParser::RunCount() const { return FDest ? FDest->GetCount() : 0; }

void TkvMTextParser::Reload(TkvDXFText* ARun) const { ARun->Loaded(FConverter); }

bool TkvMTextParser::AddRun(TObjectPtr<TkvDXFText> ARun, int AIndex)
{
  // The run belongs to this method until the destination accepts it. If it is refused, the
  // caller's raw pointer dangles, so callers compare it with RunAt before they use it again. A
  // negative index or one past the end appends.
  TkvDXFText* run = ARun.get();
  if (FConverter) FConverter->DoCreate(run);
  const bool added = AIndex < 0 || AIndex >= FDest->GetCount() ? FDest->AddEntity(run) >= 0
                                                               : FDest->InsertEntity(AIndex, run);
  if (!added) return false;  // the destination refused it: the run is freed
  ARun.release();
  if (FConverter)
    FConverter->Loads(run);
  else
    run->Loaded(nullptr);
  return true;
}

void TkvMTextParser::RemoveRun(int AIndex)
{
  if (!FDest || AIndex < 0 || AIndex >= FDest->GetCount()) return;
  TkvDXFEntity* run = FDest->DeleteEntity(AIndex);
  if (!run) return;
  run->SetConverter(nullptr);  // out of the document's handle queue before it goes
  run->Free();
}

double TkvMTextParser::AtHeight(const TkvDXFText* AFormat) const
{
  // The height is measured by loading a temporary "@" in the given format; the probe does not
  // enter the destination. The texts are set after CopyRunFormat because that copies the texts of
  // the source as well.
  TObjectPtr<TkvDXFText> probe(new TkvDXFText());
  probe->SetInsideMText(true);
  CopyRunFormat(AFormat, probe.get());
  probe->FText = u"@";
  probe->FUnicodeText = u"@";
  probe->Loaded(FConverter);
  const TkvFontParams& p = probe->GetTextParse()->FontParams;
  return p.Above + p.Below;
}

// ---------------------------------------------------------------------------------------------------------------
// Parse.

bool TkvMTextParser::Parse(TkvDXFMText* ASource, TkvDXFEntity* ADest)
{
  // The order is: read and wrap the runs one by one, lay out the lines, align them, then flow the
  // columns or build the cell frames. The result is true if at least one run is not marked empty.
  // A blank text gives false, but a destination block has already been emptied by then.
  FSource = ASource;
  FDest = ADest;
  FHasLine = false;
  if (!FSource || !FDest) return false;
  if (auto* block = dynamic_cast<TkvDXFBlock*>(FDest)) {
    for (int i = 0; i < block->GetCount(); ++i) block->GetEntity(i)->SetConverter(nullptr);
    block->Clear(true);
    block->SetIsLoaded(false);
  }
  FDestWidth = FSource->ColumnLayoutWidth();
  // FIndex and FLength refer to this replaced string, not to the source's own text.
  FString = ReplaceSpecialTextCodes(FSource->GetText());
  if (TrimSpaces(FString).empty()) return false;
  FLevels.clear();
  FListCarry.clear();
  FColumnBreaks = 0;
  FIndex = 0;
  FLength = FString.size();
  FLenByRow = 0;
  FPos = {0, 0};
  // FTextParse is the template NewRun copies into each new record, so it must be reset before the
  // first run, the probe below included.
  FTextParse = TkvTextParse();
  {
    // A "0" in the text's own format supplies the font measures that ApplyParagraphBreaks uses for
    // its line steps, whatever heights the runs themselves set.
    TObjectPtr<TkvDXFText> probe = NewRun();
    probe->FText = u"0";
    probe->Loaded(FConverter);
    FFontParams = probe->GetTextParse()->FontParams;
  }
  bool diagonal = false;
  while (FIndex < FLength) {
    const size_t before = FIndex;
    TObjectPtr<TkvDXFText> owned = ReadRun();
    TkvDXFText* run = owned.get();
    // This replaces an angle read from a "\Q" code: an italic SHX run with "\Q10" is still drawn
    // at 15.
    if (!run->GetWinFont() && run->FontStyles().Contains(fmItalic)) run->SetObliqueAngle(ItalicObliqueAngle);
    ApplyParagraphBreaks(run);
    TkvTextParse& record = *run->GetTextParse();
    // The record becomes the template for the next run, so paragraph settings last until a code
    // changes them, even when this run has no text and is not added.
    FTextParse = record;
    FTextParse.TwiddleCount = 0;
    if (!HasText(run)) {
      if (FIndex == before) ++FIndex;  // every turn reads something
      continue;
    }
    // The tab count stays with the run that shows it, as record is a separate copy. A run without
    // text has left the loop turn above, so its tabs pass on to the next run.
    FTextParse.ParagraphParams.T = 0;
    // The mark was set by a "%%v" that ended an earlier run without text; the first run with text
    // takes it and the flag is cleared.
    record.HasLine = FHasLine && CellMode();
    record.IsEmpty = run->GetIsEmpty();
    FHasLine = false;
    const int index = RunCount();
    AddRun(std::move(owned));
    // If the destination refused the run, it has been freed, and neither run nor record may be
    // touched.
    if (RunAt(index) != run) continue;
    // At this point a position other than csNone comes from "\S" alone. SplitStack finds the real
    // position and moves FPos itself; stacks are not wrapped.
    if (record.TextPos != csNone) {
      SplitStack(index, diagonal);
      continue;
    }
    if (FDestWidth > 0) {
      if (FSource->GetHyphenation() && dynamic_cast<TkvDXFBlock*>(FDest))
        WrapChars();
      else
        WrapWords();
    }
    // Wrapping may have changed which run is last, so the last one is fetched and measured again.
    // Its right edge is where NewRun starts the next run.
    if (TkvDXFText* last = RunAt(RunCount() - 1)) {
      Reload(last);
      const TFRect box = last->GetBox();
      if (!IsInvalidBox(box)) FPos.X = box.Right;
    }
  }
  // Breaks at the end of the text have no run to move and are dropped.
  FListCarry.clear();
  LayoutLines();
  // Lines move where the attachment or a paragraph's alignment ("\pq") puts them other than flush left.
  const uint8_t align = FSource->GetAlign();
  bool aligned = align != 0 && align != 1 && align != 4 && align != 7;
  for (int i = 0; i < RunCount() && !aligned; ++i)
    if (const TkvDXFText* run = RunAt(i)) aligned = run->GetTextParse()->ParagraphParams.Align > paLeft;
  if (RunCount() > 0 && aligned) {
    // The limits start crossed over, so with no valid box the test below fails and the width is
    // kept. Otherwise the width grows to the extent of the runs: a width of 10 with runs from 0 to
    // 12 becomes 12, and a text without a width is aligned within its own extent.
    double left = 1e300, right = -1e300;
    for (int i = 0; i < RunCount(); ++i)
      if (const TkvDXFText* run = RunAt(i); run && !IsInvalidBox(run->GetBox())) {
        left = std::min(left, run->GetBox().Left);
        right = std::max(right, run->GetBox().Right);
      }
    if (right >= left && right - left > FDestWidth) FDestWidth = right - left;
    if (FDestWidth > 0) {
      if (FSource->GetHyphenation()) TrimLineEnds();
      AlignLines();
    }
  }
  if (!CellMode()) FlowColumns();
  if (diagonal) DrawDiagonalBars();
  if (CellMode()) BuildCellFrames();
  bool result = false;
  for (int i = FDest->GetCount() - 1; i >= 0; --i) {
    auto* run = TextEntity(FDest->GetEntity(i));
    if (!run || !run->GetTextParse()) continue;
    if (!run->GetTextParse()->IsEmpty) result = true;
    // The record serves the parse alone. Layout, alignment, columns and frames must be finished
    // before this, as RunAt finds a run by its record.
    run->SetTextParse(nullptr);
  }
  FLevels.clear();
  return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Runs and their formats.

TObjectPtr<TkvDXFText> TkvMTextParser::NewRun()
{
  // A new run starts with the format of the whole text, not that of the run before it. ReadRun
  // adds the format of the current level through ApplyLevelFormat.
  TObjectPtr<TkvDXFText> run(new TkvDXFText());
  run->SetInsideMText(true);
  TkvDXFEntity* style = FSource->GetStyle();
  run->SetStyleAndFont(style);
  if (const auto* real = EntityAs<TkvDXFStyle>(style)) run->SetScale(real->GetWidthFactor());
  run->SetLayer(FSource->GetLayer());
  run->SetHeight(FSource->GetHeight());
  run->SetVAlign(3);
  run->SetHAlign(0);
  run->SetPoint({FPos.X, 0, 0});
  run->SetPoint1({FPos.X, 0, 0});
  run->SetColorCAD(FSource->GetColorCAD());
  // Paragraph settings come over from the template, while the offset, the stack position and the
  // column breaks belong to a single run and start afresh.
  auto record = std::make_unique<TkvTextParse>(FTextParse);
  record->Offset = {0, 0};
  record->TextPos = csNone;
  record->ColumnBreaks = 0;
  run->SetTextParse(std::move(record));
  run->SetLineWeight(FSource->GetLineWeight());
  return run;
}

void TkvMTextParser::CopyRunFormat(const TkvDXFText* AFrom, TkvDXFText* ATo) const
{
  // Both texts are copied along with the format, so a caller that wants other text sets it
  // afterwards. The insertion points are not copied; SplitStack sets them itself.
  ATo->SetStyleAndFont(AFrom->GetStyle());
  ATo->SetScale(AFrom->GetScale());
  ATo->SetLayer(AFrom->GetLayer());
  ATo->SetHeight(AFrom->GetHeight());
  ATo->SetVAlign(AFrom->GetVAlign());
  ATo->SetHAlign(AFrom->GetHAlign());
  ATo->SetColorCAD(AFrom->GetColorCAD());
  ATo->AssignFont(*AFrom);
  ATo->OwnFontName() = AFrom->OwnFontName();
  ATo->FText = AFrom->FText;
  ATo->FUnicodeText = AFrom->FUnicodeText;
  ATo->FTextFlags = AFrom->FTextFlags;
  auto record = std::make_unique<TkvTextParse>(AFrom->GetTextParse() ? *AFrom->GetTextParse() : TkvTextParse());
  // These values belong to the place of the source run, not to its format. Clearing them keeps the
  // lower part of a stack from repeating the paragraph break of the upper part.
  record->TwiddleCount = 0;
  record->Offset = {0, 0};
  record->TextPos = csNone;
  record->ParagraphParams.IsFirstLine = false;
  record->ColumnBreaks = 0;
  ATo->SetTextParse(std::move(record));
  ATo->SetLineWeight(AFrom->GetLineWeight());
  // The angle depends on the font kind and the styles of ATo, so it is set after the font has been
  // copied.
  ATo->SetObliqueAngle(!ATo->GetWinFont() && ATo->FontStyles().Contains(fmItalic) ? ItalicObliqueAngle
                                                                                          : AFrom->GetObliqueAngle());
}

void TkvMTextParser::SetFontStyleFlag(TkvDXFText* ARun, TmvFontStyle AFlag, bool AOn)
{
  TmvFontStyles styles = ARun->FontStyles();
  if (AOn)
    styles.Include(AFlag);
  else
    styles.Exclude(AFlag);
  ARun->SetFontStyles(styles);
}

bool TkvMTextParser::ApplyLevelFormat(TkvDXFText* ARun)
{
  if (FLevels.empty()) return false;
  // A level is the index of a run whose format it stands for. If that run has not been added yet,
  // RunAt gives null and false is returned, so ReadRun can try again at the next code.
  const TkvDXFText* from = RunAt(FLevels.back());
  if (!from || from == ARun) return false;
  ARun->SetHeight(from->GetHeight());
  ARun->SetScale(from->GetScale());
  ARun->SetLayer(from->GetLayer());
  ARun->SetWinFont(from->GetWinFont());
  ARun->SetVAlign(from->GetVAlign());
  ARun->SetHAlign(from->GetHAlign());
  ARun->SetObliqueAngle(from->GetObliqueAngle());
  ARun->SetColorCAD(from->GetColorCAD());
  ARun->SetFontFace(from->FontFace());
  ARun->OwnFontName() = from->OwnFontName();
  if (from->FTextFlags.Contains(itfUseDefaultFont))
    ARun->FTextFlags.Include(itfUseDefaultFont);
  else
    ARun->FTextFlags.Exclude(itfUseDefaultFont);
  ARun->SetFontStyles(from->FontStyles());
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// One run.

TObjectPtr<TkvDXFText> TkvMTextParser::ReadRun()
{
  // Codes change a run only while it has no text; a code after text ends the run and is left for
  // the next one. "ab\H2;cd" gives "ab", which is pushed as the level, then a run that takes the
  // format of "ab", gets height 2 and reads "cd".
  TObjectPtr<TkvDXFText> owned = NewRun();
  TkvDXFText* run = owned.get();
  TkvTextParse& record = *run->GetTextParse();
  bool formatApplied = false;
  // After a "\U+" escape the next run takes its level's format at once. The index test makes sure
  // the level's run is already in the destination.
  if (!FLevels.empty() && FLevels.back() < RunCount() && FNeedSetupOptions) {
    formatApplied = ApplyLevelFormat(run);
    FNeedSetupOptions = false;
  }
  auto applyLevel = [&] {
    if (!formatApplied) formatApplied = ApplyLevelFormat(run);
  };
  bool semicolonPending = false;  // a code ran and no ";" has been dropped since
  bool levelMarked = false;       // this run has set or pushed its level
  auto markLevel = [&] {
    if (levelMarked) return;
    levelMarked = true;
    PushLevel(RunCount());
  };
  auto appendText = [&](char16_t C) {
    run->FText.push_back(C);
    // The Unicode text is kept in step only once it is in use; while it is empty, FText alone
    // holds the text.
    if (!run->FUnicodeText.empty()) run->FUnicodeText.push_back(C);
  };
  bool endRun = false;
  // A stack position ends the loop, so a stack's run holds nothing but the stack's text.
  while (FIndex < FLength && !endRun && record.TextPos == csNone) {
    const char16_t c = FString[FIndex];
    // A run holding the space of a "\~" takes no further characters: "a\~b" becomes the three runs
    // "a", " " and "b".
    const bool twiddle = record.TwiddleCount > 0;
    switch (c) {
      case u'%':
        if (CellMode() && StartsWithNoCase(FString, FIndex, u"%%v")) {
          // With text already read, the run ends in front of the mark and the next run reads it,
          // so the line falls between the two.
          if (!HasText(run)) {
            FHasLine = true;
            FIndex += 3;
          }
          endRun = true;
        } else if (twiddle) {
          endRun = true;
        } else {
          appendText(c);
          ++FIndex;
        }
        break;
      case u';':
        // Codes such as "\L" and "\A1" leave their ";" unread, and it is dropped here: "\L;ab"
        // shows "ab". In "a;b" no code has run, so the character is text.
        if (semicolonPending) {
          semicolonPending = false;
        } else {
          appendText(c);
        }
        ++FIndex;
        break;
      case u'\\':
      case u'|':
        if (!HasText(run)) {
          applyLevel();
          bool executed = false;
          DispatchCode(run, endRun, executed);
          if (executed) semicolonPending = true;
        } else if (c == u'\\' && (FIndex + 1 >= FLength || FString[FIndex + 1] == u'\\')) {
          appendText(u'\\');
          // A doubled backslash gives one character. A single one at the end of the string is text
          // as well, and min keeps FIndex from passing the end.
          FIndex = std::min(FIndex + 2, FLength);
        } else {
          // The run ends before the code; its level is the run itself, or replaces a level of blank text.
          if (!levelMarked) {
            levelMarked = true;
            const TkvDXFText* top = FLevels.empty() ? nullptr : RunAt(FLevels.back());
            if (top && IsBlank(top->GetText()))
              FLevels.back() = RunCount();
            else
              PushLevel(RunCount());
          }
          endRun = true;
        }
        break;
      case u'^': {
        const char16_t next = FIndex + 1 < FLength ? FString[FIndex + 1] : 0;
        // "^I" counts a tab and "^J" takes the run back to X 0. Both apply to a whole run, so text
        // read before them ends the run first. Any other caret is text unless it is the last
        // character.
        if (next == u'I' || next == u'i' || next == u'J' || next == u'j') {
          if (HasText(run)) {
            endRun = true;
          } else {
            if (next == u'J' || next == u'j') {
              run->SetPoint({0, 0, 0});
              run->SetPoint1({0, 0, 0});
            } else {
              ++record.ParagraphParams.T;
            }
            FIndex += 2;
          }
        } else if (twiddle) {
          endRun = true;
        } else {
          if (FIndex + 1 < FLength) appendText(c);  // a caret as the last character is dropped
          ++FIndex;
        }
        break;
      }
      case u'{':
        if (HasText(run)) {
          endRun = true;
        } else {
          // A brace at the very start pushes no level, as there is no earlier format to return to.
          if (FIndex != 0) {
            applyLevel();
            markLevel();
          }
          ++FIndex;
        }
        break;
      case u'}':
        ++FIndex;
        // In "a{\H2;b}c" the brace pushed the level of "b" and this takes it off, so "c" gets the
        // format of the level below or, with none left, that of the whole text. A brace without a
        // partner just ends the run.
        if (!FLevels.empty()) FLevels.pop_back();
        endRun = true;
        break;
      default:
        if (twiddle) {
          endRun = true;
        } else {
          appendText(c);
          ++FIndex;
        }
        break;
    }
  }
  // A run of plain text has met no code, so it gets its level's format here; for a run that
  // already has it this does nothing.
  applyLevel();
  return owned;
}

// ---------------------------------------------------------------------------------------------------------------
// The code table.

void TkvMTextParser::DispatchCode(TkvDXFText* ARun, bool& AEndRun, bool& AExecuted)
{
  // On entry FIndex is at the backslash or the bar, and on return it is past what the code used.
  // AExecuted stays false where the characters turn out to be text, so that a following ";" is
  // kept.
  const bool bar = FString[FIndex] == u'|';
  ++FIndex;
  if (FIndex >= FLength) {
    if (!bar) ARun->FText.push_back(u'\\');
    return;
  }
  const char16_t code = FString[FIndex];
  TkvTextParse& record = *ARun->GetTextParse();
  // The text from FIndex up to (not including) the first of AStops; FIndex moves to the stop.
  auto readUpTo = [&](std::u16string_view AStops) {
    const size_t start = FIndex;
    while (FIndex < FLength && AStops.find(FString[FIndex]) == std::u16string_view::npos) ++FIndex;
    return FString.substr(start, FIndex - start);
  };
  auto oneChar = [&]() -> char16_t {
    if (FIndex >= FLength) return 0;
    return FString[FIndex++];
  };
  AExecuted = true;
  switch (code) {
    case u'$': {
      // The run goes to the X of the level's run, one height lower. The height is copied first
      // because the step down uses it.
      ++FIndex;
      if (const TkvDXFText* from = FLevels.empty() ? nullptr : RunAt(FLevels.back())) {
        ARun->SetHeight(from->GetHeight());
        ARun->SetFontFace(from->FontFace());
        ARun->OwnFontName() = from->OwnFontName();
        TFPoint p = ARun->GetPoint1();
        p.X = from->GetPoint1().X;
        p.Y -= ARun->GetHeight();
        ARun->SetPoint(p);
        ARun->SetPoint1(p);
      }
      break;
    }
    case u'A':
    case u'a': {
      ++FIndex;
      const char16_t v = oneChar();
      // 0, 1 and 2 become the alignments 3, 4 and 5; another character, or the end of the string,
      // gives 3. The "\H" code depends on this value.
      ARun->SetVAlign(v == u'1' ? 4 : v == u'2' ? 5 : 3);
      break;
    }
    case u'B':
    case u'b':
      ++FIndex;
      // Anything but a 1 switches the style off, the end of the string included.
      SetFontStyleFlag(ARun, fmBold, oneChar() == u'1');
      break;
    case u'I':
    case u'i':
      ++FIndex;
      SetFontStyleFlag(ARun, fmItalic, oneChar() == u'1');
      break;
    case u'C':
    case u'c': {
      ++FIndex;
      // The number up to ";" (or a vertical bar); a number followed by text without ";" ("\C1red") ends there, and
      // the text is the run's.
      const size_t start = FIndex;
      while (FIndex < FLength && (IsAsciiDigit(FString[FIndex]) || FString[FIndex] == u'-')) ++FIndex;
      UnicodeString number;
      if (FIndex > start && FIndex < FLength && FString[FIndex] != u';' && FString[FIndex] != u'|') {
        number = FString.substr(start, FIndex - start);
      } else {
        // The digits end at ";", at a bar or at the end of the string, or there are none. Reading
        // again up to the stop also takes in what is not a number: "\Cx;" gives 0 and leaves no
        // stray "x" in the text.
        FIndex = start;
        number = readUpTo(u";|");
        if (FIndex < FLength && FString[FIndex] == u';') ++FIndex;
      }
      if (bar) {
        ARun->SetFontCharset(static_cast<uint8_t>(StrToIntDef(number, 1)));
      } else {
        const int value = StrToIntDef(number, 0);
        ARun->SetColorCAD(ColorCADOf(code == u'C' ? acIndexColor : acRGBColor, static_cast<uint32_t>(value)));
      }
      break;
    }
    case u'F':
    case u'f': {
      ++FIndex;
      const size_t start = FIndex;
      // A bar ends the name and stays unread. In "\fArial|b1|i0|c0|p34;ab" the run has no text
      // yet, so ReadRun passes each "|b1", "|i0", "|c0" and "|p34" back here as a code of its own,
      // and "ab" follows as the text.
      while (FIndex < FLength) {
        const char16_t ch = FString[FIndex];
        if (ch == u';' || ch == u'{' || ch == u'}' || ch == u'|') break;
        // An escape for a character may be part of the name; any other backslash starts the next
        // code.
        if (ch == u'\\' && !StartsWithNoCase(FString, FIndex, u"\\U+") && !StartsWithNoCase(FString, FIndex, u"\\M+"))
          break;
        ++FIndex;
      }
      UnicodeString name = FString.substr(start, FIndex - start);
      if (FIndex < FLength && FString[FIndex] == u';') ++FIndex;
      if (name.find(u"\\U+") != UnicodeString::npos || name.find(u"\\u+") != UnicodeString::npos)
        name = code == u'F' ? UnicodeString(u"simplex.shx") : UnicodeString(u"Arial");
      // "\Ftxt.shx;" gives the SHX font "txt" and "\Ftxt;" is SHX too, as the capital F has no
      // extension to tell otherwise. "\fArial;" is a Windows font.
      const UnicodeString ext = ExtractExtensionPart(u"\\/:", name);
      bool shx = false;
      UnicodeString face = name;
      if (SameText(ext, u".SHX")) {
        shx = true;
        face = name.substr(0, name.size() - ext.size());
      } else if (ext.empty() && code == u'F') {
        shx = true;
      }
      ARun->SetWinFont(!shx);
      ARun->SetFontFace(face);
      ARun->OwnFontName() = face;
      // Bold and italic do not carry over to the new font; a "|b1" or "|i1" after the name sets
      // them again.
      SetFontStyleFlag(ARun, fmBold, false);
      SetFontStyleFlag(ARun, fmItalic, false);
      break;
    }
    case u'H':
    case u'h': {
      ++FIndex;
      const size_t start = FIndex;
      while (FIndex < FLength && (IsAsciiDigit(FString[FIndex]) || FString[FIndex] == u'.' || FString[FIndex] == u','))
        ++FIndex;
      const UnicodeString number = FString.substr(start, FIndex - start);
      bool relative = false;
      if (FIndex < FLength && (FString[FIndex] == u'x' || FString[FIndex] == u'X')) {
        relative = true;
        ++FIndex;
      }
      if (FIndex < FLength && FString[FIndex] == u';') ++FIndex;
      // Without a digit the code is used up but the height stays.
      if (number.find_first_of(u"0123456789") == UnicodeString::npos) break;
      const double old = ARun->GetHeight();
      double value = StrToFloatPrefix(number, 1.0);
      // A value of zero or less counts as 1: "\H0;" gives a height of 1, while "\H0x;" keeps the
      // old one.
      if (!std::isfinite(value) || value <= 0) value = 1.0;
      const double height = relative ? value * old : value;
      ARun->SetHeight(height);
      const double delta = ARun->GetHeight() - old;
      // The point is moved by the whole change for alignment 3, by half for 4 and not at all for
      // 5. From height 5 to 10 that lowers it by 5, 2.5 or 0.
      const double move = ARun->GetVAlign() == 3 ? delta : ARun->GetVAlign() == 4 ? delta / 2 : 0;
      if (move != 0) {
        TFPoint p = ARun->GetPoint(), p1 = ARun->GetPoint1();
        p.Y -= move;
        p1.Y -= move;
        ARun->SetPoint(p);
        ARun->SetPoint1(p1);
      }
      break;
    }
    case u'L':
    case u'l':
      ++FIndex;
      SetFontStyleFlag(ARun, fmUnderline, code == u'L');
      break;
    case u'O':
    case u'o':
      ++FIndex;
      SetFontStyleFlag(ARun, fmStrikeOut, code == u'O');
      break;
    case u'M':
    case u'm': {
      ++FIndex;
      // The six characters are the plus and the five of the escape. A code that gives no character
      // shows "?" instead.
      if (FIndex + 6 <= FLength && FString[FIndex] == u'+') {
        // A kind outside the table takes the default code page (BigFontKindCodePage).
        const bool raw = !ARun->GetWinFont() && FConverter && FConverter->GetUseSHXFonts();
        const char16_t ch = BigFontEscapeChar(std::u16string_view(FString).substr(FIndex + 1, 5), raw);
        FIndex += 6;
        ARun->FUnicodeText = ARun->FText;
        ARun->FUnicodeText.push_back(ch ? ch : u'?');
        ARun->FText = ARun->FUnicodeText;
        // The run ends here and becomes the level, so the text after the escape continues in the
        // same format.
        PushLevel(RunCount());
        AEndRun = true;
      } else {
        ARun->FText = u"\\M";
        AExecuted = false;
      }
      break;
    }
    case u'P':
    case u'N':
      // A paragraph break; a column break ends the paragraph too, and what follows it starts the next column
      // (FlowColumns) where the text has columns.
      ++FIndex;
      // The break neither ends the run nor adds text. It waits in FListCarry with the format in
      // force, so that ApplyParagraphBreaks can give an empty line the height of its own format.
      if (!bar) {
        TObjectPtr<TkvDXFText> carry(new TkvDXFText());
        carry->SetInsideMText(true);
        CopyRunFormat(ARun, carry.get());
        FListCarry.push_back(std::move(carry));
        if (code == u'N') ++FColumnBreaks;
      }
      break;
    case u'p': {
      ++FIndex;
      const char16_t next = FIndex < FLength ? UpperCaseChar(FString[FIndex]) : 0;
      // These letters start paragraph settings; anything else, such as the "34" of a font's
      // "|p34", is skipped. The ";" is left for ReadRun.
      if (next == u'I' || next == u'L' || next == u'T' || next == u'Q' || next == u'X')
        ReadParagraphSettings(ARun);
      else
        readUpTo(u";|");
      break;
    }
    case u'Q':
    case u'q': {
      ++FIndex;
      const size_t start = FIndex;
      while (FIndex < FLength && (IsAsciiDigit(FString[FIndex]) || FString[FIndex] == u'-' || FString[FIndex] == u'.'))
        ++FIndex;
      double value = StrToFloatPrefix(FString.substr(start, FIndex - start), 0);
      if (!std::isfinite(value)) value = 0;
      // Larger angles are reduced by whole turns: 350 becomes -10, but 100 stays 100, as it rounds
      // to no turn.
      if (value < -85 || value > 85) value -= static_cast<double>(Round(value / 360)) * 360;
      ARun->SetObliqueAngle(value);
      break;
    }
    case u'S':
    case u's': {
      ++FIndex;
      const size_t semicolon = FString.find(u';', FIndex);
      // Without a closing ";" the code and the rest of the string are shown as text.
      if (semicolon == UnicodeString::npos) {
        ARun->FText = u"\\S" + FString.substr(FIndex);
        ARun->FUnicodeText.clear();
        FIndex = FLength;
        AExecuted = false;
      } else {
        ARun->FText = FString.substr(FIndex, semicolon - FIndex);
        ARun->FUnicodeText.clear();
        FIndex = semicolon + 1;
        // This is a provisional position: it ends the run in ReadRun and makes Parse call
        // SplitStack, which looks for the separator.
        record.TextPos = csFraction;
        PushLevel(RunCount());
      }
      break;
    }
    case u'T':
    case u't':
    case u'W':
    case u'w': {
      ++FIndex;
      const UnicodeString number = readUpTo(u"\\;");
      if (FIndex < FLength) ++FIndex;  // the terminator, a backslash too
      if ((code == u'W' || code == u'w') && !number.empty()) {
        double value = StrToFloatPrefix(number, 0);
        if (!std::isfinite(value)) value = 0;
        ARun->SetScale(value);
      }
      break;
    }
    case u'U':
    case u'u': {
      // The test starts one character back, at the backslash, so a "|U" fails it. FIndex stays on
      // the U, which is then read as text.
      if (!IsUnicodeEscapeAt(FString, FIndex - 1)) {
        if (!bar) ARun->FText.push_back(u'\\');
        AExecuted = false;
        break;
      }
      const bool importMode = FConverter && FConverter->IsImportModeOrLegacyPlatform();
      auto isDiameter = [](char16_t C) { return C == u'\u2205' || C == u'\u00D8'; };
      UnicodeString wide = ARun->FUnicodeText.empty() ? ARun->FText : ARun->FUnicodeText;
      size_t at = FIndex - 1;
      bool first = true;
      // Escapes in a row are joined in one run: "\U+0041\U+0042" gives "AB". In import mode a
      // diameter sign is kept in a run by itself.
      while (IsUnicodeEscapeAt(FString, at)) {
        const char16_t ch = HexCodeAt(FString, at + 3);
        if (!first && importMode && isDiameter(ch)) break;  // a diameter escape starts a run of its own
        wide.push_back(ch);
        at += 7;
        if (first && importMode && isDiameter(ch)) break;
        first = false;
      }
      FIndex = at;
      ARun->FUnicodeText = wide;
      ARun->FText = wide;
      FNeedSetupOptions = true;
      PushLevel(RunCount());
      AEndRun = true;
      break;
    }
    case u'~':
      ++FIndex;
      ARun->FText.push_back(u' ');
      if (!ARun->FUnicodeText.empty()) ARun->FUnicodeText.push_back(u' ');
      ++record.TwiddleCount;
      break;
    case u'\\':
      ++FIndex;
      ARun->FText.push_back(u'\\');
      AExecuted = false;
      break;
    default:
      // Not a code: after a backslash the backslash is text and the character is read again; after a vertical bar
      // the character is dropped.
      if (bar)
        ++FIndex;
      else
        ARun->FText.push_back(u'\\');
      AExecuted = false;
      break;
  }
}

void TkvMTextParser::ReadParagraphSettings(TkvDXFText* ARun)
{
  TkvParagraphParams& params = ARun->GetTextParse()->ParagraphParams;
  char16_t target = 0;
  UnicodeString number;
  bool tabsRead = false;
  // The value read for the current target goes in: a number for an indent or a tab stop; a tab target without a
  // value ("t;") clears the stops when the code gave none.
  auto take = [&] {
    const UnicodeString given = number;
    number.clear();
    if (target == u'T' && (!given.empty() || !tabsRead)) {
      // The first tab value of a code clears the stops carried over from earlier runs, so a code
      // replaces the list instead of adding to it.
      if (!tabsRead) params.TabsCount = 0;
      tabsRead = true;
    }
    if (given.empty() || target == 0) return;
    double value = StrToFloatPrefix(given, 0);
    if (!std::isfinite(value)) value = 0;
    value *= ParagraphValueFactor;
    if (target == u'I')
      params.I = value;
    else if (target == u'L')
      params.L = value;
    else if (target == u'T' && params.TabsCount < MaxTabStops)
      params.Tabs[params.TabsCount++] = static_cast<float>(value);
  };
  while (FIndex < FLength && FString[FIndex] != u';') {
    const char16_t c = FString[FIndex++];
    const char16_t upper = UpperCaseChar(c);
    if (c == u',') {
      take();
      // Further numbers after a comma are further tab stops; an indent takes one.
      if (target != u'T') target = 0;
    } else if (IsAsciiDigit(c) || c == u'-' || c == u'.') {
      number.push_back(c);
    } else if (c == u'*') {
      // The target back to its default.
      if (target == u'I') params.I = 0;
      if (target == u'L') params.L = 0;
      if (target == u'T') {
        params.TabsCount = 0;
        tabsRead = true;
      }
      number.clear();
      target = 0;
    } else if (upper == u'Q') {
      // The value before the letter is stored first: "l4qc" sets L and then centres.
      take();
      target = 0;
      const char16_t kind = FIndex < FLength ? UpperCaseChar(FString[FIndex]) : 0;
      // The order must match the letters of the search string below, as the position found there
      // is the index here.
      const TkvParagraphAlign aligns[] = {paByAttachment, paLeft, paCentre, paRight, paJustified, paDistributed};
      const size_t at = std::u16string_view(u"*LCRJD").find(kind);
      if (at == std::u16string_view::npos) continue;
      params.Align = aligns[at];
      ++FIndex;
    } else if (IsAsciiLetter(c)) {
      // A letter starts the next setting ("l4t4" gives two); "x" (the extended form) and the settings the layout
      // does not draw (the right indent, the spacing of lines and paragraphs) take no value here.
      take();
      target = upper == u'I' || upper == u'L' || upper == u'T' ? upper : 0;
    }
  }
  // The value before the ";" has no comma or letter after it to store it.
  take();
}

// ---------------------------------------------------------------------------------------------------------------
// Paragraph breaks and stacks.

void TkvMTextParser::ApplyParagraphBreaks(TkvDXFText* ARun)
{
  TkvTextParse& record = *ARun->GetTextParse();
  // True for the first run of the destination and for a run that follows a break.
  record.ParagraphParams.IsFirstLine = (RunCount() == 0 && FListCarry.empty()) || !FListCarry.empty();
  // A run without text leaves the breaks waiting for the next run that has some.
  if (FListCarry.empty() || !HasText(ARun)) return;
  ARun->SetPoint({0, ARun->GetPoint().Y, 0});
  ARun->SetPoint1({0, ARun->GetPoint1().Y, 0});
  const double step = FFontParams.Below + FFontParams.DY;
  // After earlier runs the first break adds DY alone; at the start of the text it adds a full "@"
  // height and a step. Each further break adds the height of its own format and a step, so
  // "a\P\Pb" gives DY + height + Below + DY.
  double offset = RunCount() > 0 ? FFontParams.DY : AtHeight(FListCarry.front().get()) + step;
  for (size_t i = 1; i < FListCarry.size(); ++i) offset += AtHeight(FListCarry[i].get()) + step;
  record.Offset.Y = offset;
  record.ColumnBreaks = FColumnBreaks;
  FColumnBreaks = 0;
  FListCarry.clear();
}

void TkvMTextParser::SplitStack(int AIndex, bool& ADiagonal)
{
  TkvDXFText* run = RunAt(AIndex);
  if (!run) return;
  TkvTextParse& record = *run->GetTextParse();
  const UnicodeString text = run->GetText();
  // The separators are tried in this order, not by their place in the text: "1^2/3" is split at
  // the slash.
  size_t sep = text.find(u'/');
  int kind = 1;
  if (sep == UnicodeString::npos) {
    sep = text.find(u'^');
    kind = 2;
  }
  if (sep == UnicodeString::npos) {
    sep = text.find(u'#');
    kind = 3;
  }
  auto setText = [](TkvDXFText* ARun, const UnicodeString& AText) {
    ARun->FText = AText;
    ARun->FUnicodeText = AText;
  };
  // A stack without a separator becomes an ordinary run with its whole text.
  if (sep == UnicodeString::npos) {
    record.TextPos = csNone;
    if (!IsInvalidBox(run->GetBox())) FPos.X = run->GetBox().Right;
    return;
  }
  UnicodeString lower;
  // A leading slash leaves a single low part, and separators and spaces in front of it go: "/ 2"
  // shows "2".
  if (kind == 1 && sep == 0) {
    record.TextPos = csLowWord;
    const size_t start = text.find_first_not_of(u" #/^");
    setText(run, start == UnicodeString::npos ? UnicodeString() : text.substr(start));
  } else {
    // These positions hold only if the lower part is empty, as in "1/" or "1#"; with two parts
    // they are replaced below.
    record.TextPos = kind == 3 ? csDivision : csHiWord;
    setText(run, text.substr(0, sep));
    lower = text.substr(sep + 1);
    const size_t start = lower.find_first_not_of(u' ');
    lower = start == UnicodeString::npos ? UnicodeString() : lower.substr(start);
  }
  if (run->GetText().empty() && lower.empty()) {
    // Nothing of the stack is shown.
    RemoveRun(AIndex);
    return;
  }
  if (kind == 3) ADiagonal = true;
  // The text has changed, so the box must be measured again before its right edge is used.
  Reload(run);
  if (lower.empty()) {
    if (record.TextPos == csDivision)
      FPos.X = run->GetBox().Right + record.FontParams.DX;
    else if (!IsInvalidBox(run->GetBox()))
      FPos.X = run->GetBox().Right;
    return;
  }
  if (IsBlank(run->GetText())) {
    // No upper part, or a blank one ("\S^1;" is a subscript 1): the lower part alone, below the line.
    record.TextPos = kind == 3 ? csDivend : csDenominator;
    setText(run, lower);
    Reload(run);
    if (!IsInvalidBox(run->GetBox())) FPos.X = run->GetBox().Right;
    return;
  }
  TObjectPtr<TkvDXFText> owned(new TkvDXFText());
  TkvDXFText* low = owned.get();
  low->SetInsideMText(true);
  CopyRunFormat(run, low);
  low->SetPoint(run->GetPoint());
  low->SetPoint1(run->GetPoint1());
  setText(low, lower);
  TkvTextParse& lowRecord = *low->GetTextParse();
  lowRecord.IsEmpty = low->GetIsEmpty();
  lowRecord.HasLine = false;
  if (kind == 2) {
    record.TextPos = csIndexes;
    lowRecord.TextPos = csDenominator;
  } else if (kind == 3) {
    record.TextPos = csDivHi;
    lowRecord.TextPos = csDivLow;
    // The parts of a diagonal stack stand side by side, the lower one starting where the upper one
    // ends. In the other kinds both start at the same point.
    const double right = run->GetBox().Right;
    low->SetPoint({right, low->GetPoint().Y, 0});
    low->SetPoint1({right, low->GetPoint1().Y, 0});
  } else {
    record.TextPos = csFraction;
    lowRecord.TextPos = csDenominator;
  }
  AddRun(std::move(owned), AIndex + 1);
  if (RunAt(AIndex + 1) != low) return;
  if (kind != 3) {
    // A shorter upper part is padded on both sides to bring it over the middle of the lower one:
    // "1/1000" gives (4 - 1) / 2 - 0.5 = 1, so two spaces go on each side of the "1". A longer
    // upper part gives a negative count and stays as it is.
    const int64_t n = Round((static_cast<double>(lower.size()) - static_cast<double>(run->GetText().size())) / 2 - 0.5);
    if (n > 0) {
      const UnicodeString pad(static_cast<size_t>(n + 1), u' ');
      setText(run, pad + run->GetText() + pad);
      Reload(run);
    }
  }
  // The next run starts to the right of the wider part.
  FPos.X = std::max(run->GetBox().Right, low->GetBox().Right);
}
