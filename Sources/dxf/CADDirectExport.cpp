/*
 * Drives the saving of a drawing to a stream and holds what the writers of the formats share,
 * while the records themselves are written by descendants through virtual hooks that are empty
 * here. DoExport prepares a save in a fixed order: it clears the state of the last one, raises the
 * handle counter, checks the drawing, settles the target's names and then calls WriteBody. During
 * the writing, the other methods answer which name, handle, colour or substitute entity a record
 * gets in the version written. What that version cannot hold is gathered in counters per kind of
 * loss, which WarnLosses turns into one warning for each kind. Sub-entity groups and handles made
 * on the way belong to the save and are freed or put back when it ends.
 */
#include "dxf/CADDirectExport.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "document/DXFConv.h"
#include "document/DXFConvDrawingCheck.h"
#include "document/DXFConvRoundTrip.h"
#include "document/kvLines.h"
#include "dxf/DXFRecords.h"
#include "entities/DXFConvACIS.h"
#include "entities/DXFConvBoundary.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvDimStyles.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvLeaders.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"
#include "picture/CADImage.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvText.h"
#include "text/MText.h"

// Fills the context one entity is written with. UseEntCode starts false, so AEntDWGCode is passed
// along without being switched on; ExportEntityGroup sets both where a member goes out as a
// different kind of record.
TkvDirectExportData MakeDirectExportData(uint64_t AOwnerHandle, uint8_t AEntMode, uint64_t APrevEntHandle,
                                         uint64_t ANextEntHandle, uint16_t AOwnerDWGCode, TkvDXFEntity* AOwner,
                                         uint16_t AEntDWGCode)
{
  TkvDirectExportData d;
  d.OwnerHandle = AOwnerHandle;
  d.EntMode = AEntMode;
  d.PrevEntHandle = APrevEntHandle;
  d.NextEntHandle = ANextEntHandle;
  d.OwnerDWGCode = AOwnerDWGCode;
  d.Owner = AOwner;
  d.EntDWGCode = AEntDWGCode;
  d.UseEntCode = false;
  return d;
}

TkvDWGExportDataClass::TkvDWGExportDataClass() : ExportData(MakeDirectExportData(0, 2, 0, 0, 0, nullptr, 0)) {}

std::unique_ptr<TkvDWGExportDataClass> TkvDWGExportDataClass::CreateEx(void* ABits, const TkvDirectExportData& AData,
                                                                       TkvDXFGroup* AGroup, TObject* AOwnerObject)
{
  auto result = std::make_unique<TkvDWGExportDataClass>();
  result->Bits = ABits;
  result->ExportData = AData;
  result->Group = AGroup;
  result->OwnerObject = AOwnerObject;
  return result;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvCADDirectExport.

TkvCADDirectExport::TkvCADDirectExport(TkvCADImage* APicture) : TkvCADExport(APicture)
{
  // A constructor does not reach overrides: descendants that extend InitDefaults call it again themselves.
  TkvCADDirectExport::InitDefaults();
}

// FreeGroups reaches into entities of the drawing, so a drawing whose groups are still listed here
// must outlive the exporter.
TkvCADDirectExport::~TkvCADDirectExport()
{
  // Virtual calls in a destructor no longer reach descendants, so the class is named outright:
  // this level's DiscardFiles is the one that runs.
  TkvCADDirectExport::DiscardFiles();
  FreeImageDefs();
  FreeGroups();
}

// Gives null when there is no picture. A converter that is not null therefore also proves that
// FCADImage is set, which several methods below rely on.
TkvDXFConverter* TkvCADDirectExport::GetConverter() const { return FCADImage ? FCADImage->GetConverter() : nullptr; }

// Each of the four properties is replaced, also by an empty string: SetDrwProp then removes the
// entry, so a title set earlier does not survive parameters that give none.
void TkvCADDirectExport::ApplyParams(const TkvExportParams& AParams)
{
  SetVersion(AParams.Version);
  SetDrwProp(DrwPropKeyTitle, AParams.Title);
  SetDrwProp(DrwPropKeyAuthor, AParams.Author);
  SetDrwProp(DrwPropKeyKeywords, AParams.Keywords);
  SetDrwProp(DrwPropKeySubject, AParams.Subjct);
}

UnicodeString TkvCADDirectExport::GetDrwProp(TkvDrwPropKey AKey) const
{
  const auto it = FDrwPropInfo.find(AKey);
  return it == FDrwPropInfo.end() ? UnicodeString() : it->second;
}

void TkvCADDirectExport::SetDrwProp(TkvDrwPropKey AKey, const UnicodeString& AValue)
{
  // An empty value is not stored, so the map holds filled properties alone and GetDrwProp gives
  // the same empty string for a property that was cleared and one that was not set.
  if (AValue.empty())
    FDrwPropInfo.erase(AKey);
  else
    FDrwPropInfo[AKey] = AValue;
}

// Keeps the pairs in the order they were first added, and a name given again replaces its value in
// place. Names are compared with case here and in DeleteCustomSummaryInfo, so "Client" and
// "client" are two entries. An empty value is ignored and does not delete the entry.
void TkvCADDirectExport::AddCustomSummaryInfo(const UnicodeString& AName, const UnicodeString& AValue)
{
  if (AName.empty() || AValue.empty() || FDrwPropCustomSummaryInfo.size() >= 10) return;
  for (auto& entry : FDrwPropCustomSummaryInfo)
    if (entry.first == AName) {
      entry.second = AValue;
      return;
    }
  FDrwPropCustomSummaryInfo.emplace_back(AName, AValue);
}

void TkvCADDirectExport::DeleteCustomSummaryInfo(const UnicodeString& AName)
{
  std::erase_if(FDrwPropCustomSummaryInfo, [&AName](const auto& entry) { return entry.first == AName; });
}

// R12 names take "$" but not "*" (see IsR12NameChar), so the space blocks change their first
// character with the version. IsSpaceBlockName knows both forms.
UnicodeString TkvCADDirectExport::GetModelSpaceName() const
{
  return FVersion <= acR12 ? u"$MODEL_SPACE" : u"*MODEL_SPACE";
}

UnicodeString TkvCADDirectExport::GetPaperSpaceName() const
{
  return FVersion <= acR12 ? u"$PAPER_SPACE" : u"*PAPER_SPACE";
}

// Puts a 0 after "kvDim" and drops whatever stood before it: "*kvDim12" becomes "kvDim012". A
// second pass would add another 0 ("kvDim0012"), so this must be given the document's own name and
// not one that has been through here already.
UnicodeString TkvCADDirectExport::MakeDimBlockName(const UnicodeString& AName) const
{
  const size_t pos = AName.find(u"kvDim");
  if (pos == UnicodeString::npos) return AName;
  return u"kvDim0" + AName.substr(pos + 5);
}

// Replaces what the version does not allow in a name by "_". For R12 "*U1" becomes "_U1"; for R14
// "A#1 B" becomes "A_1_B", while later versions keep it as it is. Two different names can come out
// equal, and nothing here tells them apart again.
UnicodeString TkvCADDirectExport::MakeValidName(const UnicodeString& AName, TkvDWGVersion AVersion)
{
  UnicodeString result = AName;
  if (AVersion <= acR12) {
    // The cut counts UTF-16 units. It may split a surrogate pair, but each half is turned into "_"
    // below, so no lone surrogate is left in the name.
    if (result.size() > R12NameMaxLength) result.resize(R12NameMaxLength);
    for (char16_t& c : result)
      if (!IsR12NameChar(c)) c = u'_';
    return result;
  }
  for (char16_t& c : result)
    if (c == u'?' || c == u'\\' || (AVersion <= acR14 && (c == u'#' || c == u' '))) c = u'_';
  return result;
}

// Beyond ASCII a character is accepted unless a range below lists it, so the gaps between the
// ranges matter: 0xFF10 to 0xFF19, the full-width digits, pass, while their neighbours 0xFF0F and
// 0xFF1A do not.
bool TkvCADDirectExport::IsR12NameChar(char16_t AChar)
{
  if (AChar < 0x80)
    return (AChar >= u'A' && AChar <= u'Z') || (AChar >= u'a' && AChar <= u'z') || (AChar >= u'0' && AChar <= u'9') ||
           AChar == u'$' || AChar == u'-' || AChar == u'_' || AChar == u'|';
  // Latin-1's signs (but the ordinal indicators and the micro sign, which are letters), the multiplication and
  // division signs; general punctuation, symbols, arrows and box drawing; CJK punctuation; surrogates and private
  // characters; the compatibility, small and full-width forms of punctuation; the specials.
  constexpr std::pair<char16_t, char16_t> NoLetters[] = {
      {0x80, 0xA9},     {0xAB, 0xB4},     {0xB6, 0xB9},     {0xBB, 0xBF},     {0xD7, 0xD7},
      {0xF7, 0xF7},     {0x2000, 0x2BFF}, {0x3000, 0x3004}, {0x3008, 0x3020}, {0x3030, 0x3030},
      {0xD800, 0xF8FF}, {0xFE10, 0xFE6F}, {0xFF00, 0xFF0F}, {0xFF1A, 0xFF20}, {0xFF3B, 0xFF40},
      {0xFF5B, 0xFF65}, {0xFFF0, 0xFFFF}};
  for (const auto& [first, last] : NoLetters)
    if (AChar >= first && AChar <= last) return false;
  return true;
}

bool TkvCADDirectExport::IsRedlineName(const UnicodeString& AName) { return UpperCase(AName) == u"REDLINE"; }

// Gives an empty string for an entity that is none of the three kinds.
UnicodeString TkvCADDirectExport::GetEntityText(const TkvDXFEntity* AEntity)
{
  // Attribute definitions are asked first: if such an object also passes as a TkvDXFText, the next
  // test would return its plain text instead of its single-line value.
  if (const auto* attdef = CachedCast<const TkvDXFAttdef>(AEntity)) return attdef->GetSingleLineValue();
  if (const auto* text = CachedCast<const TkvDXFText>(AEntity)) return text->GetText();
  if (const auto* mtext = CachedCast<const TkvDXFMText>(AEntity)) return mtext->GetText();
  return {};
}

// Before R2007 turns the diameter sign and its escape back into "%%c": "\U+220550" becomes
// "%%c50". From R2007 on the text goes out unchanged.
UnicodeString TkvCADDirectExport::GetSingleLineText(const TkvDXFEntity* AEntity) const
{
  const UnicodeString text = GetEntityText(AEntity);
  if (FVersion >= acR2007) return text;
  // A reader holds the code "%%c" as the escape "\U+2205" (7 bytes where the code takes 3): the escape and the sign
  // go back as the code, so that a text of R12's 255 bytes keeps within them. Not after a percent sign, which would
  // make "%%%" (a percent sign) of the two.
  constexpr std::u16string_view escape = u"\\U+2205";
  UnicodeString result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const bool sign = text[i] == u'\u2205';
    const bool escaped = !sign && text[i] == u'\\' && i + escape.size() <= text.size() &&
                         SameText(std::u16string_view(text).substr(i, escape.size()), escape);
    // The test looks at the text already made, not at the source. Two signs in a row both become
    // codes, since the first one leaves a "c" at the end; in "50%" followed by the sign, the sign
    // stays. An escape that is refused here is copied character by character.
    if ((sign || escaped) && (result.empty() || result.back() != u'%')) {
      result += u"%%c";
      i += sign ? 1 : escape.size();
      continue;
    }
    result += text[i++];
  }
  return result;
}

void TkvCADDirectExport::GetLineTypePattern(const TkvDXFEntity* ALineType, const TkvLines* ALines,
                                            UnicodeString& APattern, double& ALength)
{
  APattern.clear();
  ALength = 0;
  if (ALines)
    for (int i = 0; i < ALines->ElementsCount(); ++i) {
      const double dash = ALines->GetElement(i)->Dash;
      APattern += dash > 0 ? u'_' : dash < 0 ? u' ' : u'.';
      ALength += std::fabs(dash);
    }
  // The total length and the description a file gave are kept as they were given.
  if (const auto* type = dynamic_cast<const TkvDXFLineType*>(ALineType)) {
    // The test asks whether a length was given, not whether it differs from 0, so a given 0 also
    // replaces the computed sum. The description is treated the same way.
    if (type->GetTotalLength()) ALength = *type->GetTotalLength();
    if (type->GetDescription()) APattern = *type->GetDescription();
  }
}

// Picks the one layout that is written as the drawing's paper space. The current layout comes
// first unless it is layout 0, then the first layout whose block is named "*PAPER_SPACE" in
// whatever case, then simply layout 1. Null means that the drawing has no layout besides the
// first. EnumExportBlocks and LayoutCorners depend on the same choice.
TkvDXFLayout* TkvCADDirectExport::GetSecondLayout() const
{
  if (!FCADImage) return nullptr;
  TkvDXFLayout* current = FCADImage->GetCurrentLayout();
  if (current && current != FCADImage->GetLayout(0)) return current;
  for (int i = 1; i < FCADImage->LayoutsCount(); ++i)
    if (TkvDXFLayout* layout = FCADImage->GetLayout(i))
      if (const TkvDXFBlock* block = layout->GetPaperSpaceBlockIfAny(); block && SameText(block->GetName(), u"*PAPER_SPACE"))
        return layout;
  return FCADImage->LayoutsCount() >= 2 ? FCADImage->GetLayout(1) : nullptr;
}

// A current layout other than layout 0 decides the answer before TileMode is looked at. TileMode 0
// then means paper space, but not in a drawing without a second layout, where there is no paper
// space to be current.
bool TkvCADDirectExport::IsModelSpaceCurrent() const
{
  if (!FCADImage) return true;
  const TkvDXFLayout* current = FCADImage->GetCurrentLayout();
  if (current && current != FCADImage->GetLayout(0)) return false;
  const TkvDXFConverter* document = GetConverter();
  return !document || document->HeadVarStruct().TileMode != 0 || !GetSecondLayout();
}

// Hands the callback the blocks to be written besides the model space and the main paper space:
// first the ordinary blocks with index -1, then the paper spaces of the further layouts with the
// layout's index. The names passed are final, so a block that needs a made-up name receives it
// here at the latest.
void TkvCADDirectExport::EnumExportBlocks(const TkvExportBlockProc& AProc)
{
  TkvDXFConverter* document = GetConverter();
  // No document also covers a missing picture, which the layout loop below uses without a test of
  // its own.
  if (!document) return;
  if (TkvDXFGroup* blocks = document->GetSection(csBlocks)) {
    for (int i = 0; i < blocks->GetCount(); ++i) {
      auto* block = EntityAs<TkvDXFBlock>(blocks->GetEntity(i));
      // A block that belongs to a layout is passed over here, or a further layout's block would be
      // handed out twice, the second time by the loop over the layouts.
      if (!block || block->GetLayout()) continue;
      // A space block without its layout (a reader makes an empty "*PAPER_SPACE" for an R12 file) is written once,
      // under the target's space name, whichever form of the name it has.
      const UnicodeString upper = UpperCase(MakeDimBlockName(block->GetName()));
      if (IsSpaceBlockName(upper) || upper == u"REDLINE") continue;
      AProc(block, BlockWriteName(block), -1);
    }
  }
  // Before R2000 a file has one paper space and no layout objects: a reader drops a "*PAPER_SPACE2" record as a
  // layout's without its layout, with its entities. The further layouts' blocks then go out as ordinary blocks,
  // "$PAPER_SPACE" and the index (our reader takes them for layouts again).
  const TkvDXFLayout* second = GetSecondLayout();
  const UnicodeString prefix = FVersion >= acR2000 ? u"*PAPER_SPACE" : u"$PAPER_SPACE";
  // The number in the name is the layout's index, not a running count: with layouts 0 to 3 and
  // layout 2 as the main paper space, an R2000 file gets "*PAPER_SPACE1" and "*PAPER_SPACE3".
  for (int i = 1; i < FCADImage->LayoutsCount(); ++i) {
    TkvDXFLayout* layout = FCADImage->GetLayout(i);
    if (!layout || layout == second) continue;
    // The block is passed on even when the layout has none yet, so the callback must accept a null
    // block with a valid index.
    AProc(layout->GetPaperSpaceBlockIfAny(), prefix + IntToStr(i), i);
  }
}

// Gives the name under which a block is written, for its definition and for whatever refers to it.
// An ordinary name passes through MakeDimBlockName alone. A block without a name, or one that
// would be taken for a layout's space, receives a new name that is remembered by the block's
// address for the rest of the save.
UnicodeString TkvCADDirectExport::BlockWriteName(const TkvDXFEntity* ABlock)
{
  if (!ABlock) return {};
  const UnicodeString name = MakeDimBlockName(ABlock->GetName());
  // A block named as a layout's space ("*Paper_Space0") that belongs to no layout: a reader takes it for a layout's
  // block and drops it as the block of no layout, with its entities. It goes out as an ordinary block.
  const auto* block = CachedCast<const TkvDXFBlock>(ABlock);
  const UnicodeString upper = UpperCase(name);
  const bool spaceWithoutLayout = block && !block->GetLayout() && !IsSpaceBlockName(upper) &&
                                  (upper.starts_with(u"*PAPER_SPACE") || upper.starts_with(u"*MODEL_SPACE"));
  if (!name.empty() && !spaceWithoutLayout) return name;
  // The second and later requests for a block end here, so its references agree with its
  // definition and the warning below comes once.
  if (const auto it = FUnnamedBlocks.find(ABlock); it != FUnnamedBlocks.end()) return it->second;
  // The first block of the save named here: the names the document's blocks are written under are taken (block
  // names are compared without case), so that no name given here names a block the drawing holds.
  if (FUnnamedBlocks.empty()) {
    // The set is rebuilt here because FUnnamedBlocks is empty at the start of a save:
    // ResetExportData clears that map and leaves this set and the counter to this branch.
    FTakenBlockNames.clear();
    if (const TkvDXFConverter* document = GetConverter())
      if (const TkvDXFGroup* blocks = document->GetSection(csBlocks))
        for (int i = 0; i < blocks->GetCount(); ++i)
          if (const TkvDXFEntity* other = blocks->GetEntity(i))
            FTakenBlockNames.insert(UpperCase(MakeDimBlockName(other->GetName())));
    FLastUnnamedBlock = 0;
  }
  UnicodeString given;
  if (spaceWithoutLayout) {
    // The name without its "*" ("Paper_Space0"), with "_2", "_3" ... when a block has that one.
    const UnicodeString base = name.substr(1);
    // "*Paper_Space0" becomes "Paper_Space0" and, if that is taken, "Paper_Space0_2". The case of
    // the name is kept, and the comparison alone uses upper case.
    given = base;
    for (int n = 2; FTakenBlockNames.contains(UpperCase(given)); ++n) given = base + u"_" + IntToStr(n);
    AddWarning(u"BLOCK " + name + u": a space block without a layout was written as the block " + given);
  } else {
    // Blocks without a name get the next free number: in a drawing with blocks "1" and "3" they
    // become "2" and "4". Digits have no case, so the set can be asked without UpperCase.
    do
      given = IntToStr(++FLastUnnamedBlock);
    while (FTakenBlockNames.contains(given));
  }
  FTakenBlockNames.insert(UpperCase(given));
  FUnnamedBlocks.emplace(ABlock, given);
  return given;
}

// Expects a name already in upper case; the comparison is exact.
bool TkvCADDirectExport::IsSpaceBlockName(const UnicodeString& AUpperName)
{
  return AUpperName == u"*MODEL_SPACE" || AUpperName == u"$MODEL_SPACE" || AUpperName == u"*PAPER_SPACE" ||
         AUpperName == u"$PAPER_SPACE";
}

// ---------------------------------------------------------------------------------------------------------------
// What a target must not be given.

namespace {

// The block an INSERT, MINSERT or table inserts, or a DIMENSION draws with; nil for any other entity.
const TkvDXFEntity* InsertedBlock(const TkvDXFEntity* AEntity)
{
  if (!AEntity || IsLinkObject(AEntity)) return nullptr;
  const int kind = AEntity->GetEntType() & 0x7F;
  if (kind != ceInsert && kind != ceACADTable && kind != ceDimension) return nullptr;
  // All three kinds are read through the insert's interface; an entity of these kinds that is no
  // TkvDXFInsert counts as inserting nothing.
  const auto* insert = CachedCast<const TkvDXFInsert>(AEntity);
  const TkvDXFEntity* block = insert ? insert->GetBlock() : nullptr;
  return block && !IsLinkObject(block) ? block : nullptr;
}

}  // namespace

// Tells whether writing this insert would make a block contain itself, directly or through others.
// The first call of a save walks the blocks once and collects the offending inserts; later calls
// look them up. If A inserts B and B inserts A, a walk from A marks the insert of A inside B, and
// the insert of B inside A stays.
bool TkvCADDirectExport::ClosesBlockCycle(const TkvDXFEntity* AInsert)
{
  if (!FBlockCyclesFound) {
    FBlockCyclesFound = true;
    FCycleInserts.clear();
    // Depth first with a stack of its own: a chain of blocks as deep as a file makes it costs no call depth. A block
    // on the stack is being walked; one that left it is done.
    enum TState { stNew, stOnStack, stDone };
    std::unordered_map<const TkvDXFEntity*, TState> states;
    struct TFrame {
      const TkvDXFEntity* Block;
      int Next;
    };
    std::vector<TFrame> stack;
    const auto walk = [&](const TkvDXFEntity* ARoot) {
      if (!ARoot || states[ARoot] != stNew) return;
      states[ARoot] = stOnStack;
      stack.push_back({ARoot, 0});
      while (!stack.empty()) {
        // This reference is valid only until the next push_back, which may move the frames. The
        // position is therefore advanced before a new frame is pushed, and the reference is taken
        // afresh on the next turn.
        TFrame& top = stack.back();
        if (top.Next >= top.Block->GetCount()) {
          states[top.Block] = stDone;
          stack.pop_back();
          continue;
        }
        const TkvDXFEntity* child = top.Block->GetEntity(top.Next++);
        const TkvDXFEntity* block = InsertedBlock(child);
        if (!block) continue;
        // References into an unordered_map survive later insertions, so the state can be tested
        // and then set through the same reference.
        TState& state = states[block];
        // A block still on the stack contains the entity being looked at, so this insert closes a
        // loop. A finished block is simply used more than once and needs no second walk.
        if (state == stOnStack) {
          FCycleInserts.insert(child);
        } else if (state == stNew) {
          state = stOnStack;
          stack.push_back({block, 0});
        }
      }
    };
    // Where the walk starts decides which insert of a cycle is marked. The layouts come first, so
    // a cycle reached from a paper space is cut where it returns to a block already entered. The
    // second loop then finds the cycles that no layout leads to.
    if (FCADImage)
      for (int i = 0; i < FCADImage->LayoutsCount(); ++i)
        if (const TkvDXFLayout* layout = FCADImage->GetLayout(i)) walk(layout->GetPaperSpaceBlockIfAny());
    if (const TkvDXFConverter* document = GetConverter())
      if (const TkvDXFGroup* blocks = document->GetSection(csBlocks))
        for (int i = 0; i < blocks->GetCount(); ++i) walk(blocks->GetEntity(i));
  }
  return AInsert && FCycleInserts.contains(AInsert);
}

// A true result means that the caller must skip the insert; the warning has been given by then.
bool TkvCADDirectExport::LeaveOutBlockCycle(const TkvDXFEntity* AInsert)
{
  if (!ClosesBlockCycle(AInsert)) return false;
  const TkvDXFEntity* block = InsertedBlock(AInsert);
  AddWarning(WarningLabel(AInsert) + u" of the block \"" + (block ? block->GetName() : UnicodeString()) +
             u"\" was left out: it closes a cycle of blocks that insert one another");
  return true;
}

// Gives axes whose ratio does not exceed 1 by letting the longer minor axis become the major one.
// A major axis (2, 0) with the ratio 1.5 and an arc from 0 to 90 degrees becomes the axis (0, 3)
// with the ratio 0.667 and an arc from 270 to 0: the same points in the same direction.
TkvCADDirectExport::TkvEllipseAxes TkvCADDirectExport::EllipseAxesForExport(const TkvDXFEllipse& AEllipse)
{
  TkvEllipseAxes axes{AEllipse.GetRadPt(), AEllipse.GetRatio(), AEllipse.GetStartAngle(), AEllipse.GetEndAngle()};
  // Written as a negation so that a ratio that is not a number also returns here, unchanged like
  // an infinite one.
  if (!(axes.Ratio > 1) || !std::isfinite(axes.Ratio)) return axes;
  // The minor axis is the normal (0, 0, 1 in object coordinates) crossed with the major axis, times the ratio.
  const TFPoint major = axes.RadPt;
  axes.RadPt = TFPoint{-major.Y * axes.Ratio, major.X * axes.Ratio, 0};
  axes.Ratio = 1 / axes.Ratio;
  // A point at parameter t of the old axes lies at t - 90 degrees on the new ones.
  const auto turned = [](double AAngle) {
    // fmod keeps the sign of its first operand: 0 gives -90, which the next line lifts to 270.
    const double angle = std::fmod(AAngle - 90, 360);
    return angle < 0 ? angle + 360 : angle;
  };
  axes.StartAngle = turned(axes.StartAngle);
  axes.EndAngle = turned(axes.EndAngle);
  return axes;
}

namespace {

// The kind of record a DXF file holds an object as: the model's name of its class where that names a record, else the
// record the DXF reader makes an object of that class of ("IMAGEENT" is an IMAGE, "LINETYPE" an LTYPE, "PROXY" an
// ACAD_PROXY_ENTITY); the model's name where no record makes the class.
UnicodeString RecordKindOf(const TkvDXFEntity& AObject)
{
  const UnicodeString model = RecordKindName(AObject);
  if (FindRecordRow(model)) return model;
  for (const TdxfRecordRow& row : RecordRows())
    if (row.ModelClass() == AObject.ClassType()) return UnicodeString(row.Name);
  return model;
}

}  // namespace

// Names an object in a warning by its kind and its handle in hexadecimal, such as "INSERT 1A" for
// the handle 26. An object without a handle is named by its kind alone.
UnicodeString TkvCADDirectExport::WarningLabel(const TkvDXFEntity* AObject)
{
  if (!AObject) return u"object";
  const UnicodeString kind = RecordKindOf(*AObject);
  return AObject->GetHandle() != 0 ? kind + u" " + IntToHex(AObject->GetHandle(), 1) : kind;
}

void TkvCADDirectExport::WarnTextCut(const UnicodeString& ALabel)
{
  AddWarning(ALabel + u": a text longer than the target holds was cut to fit");
}

// Can be called for whatever is being written: an object that is no attribute definition of
// several lines gives no warning.
void TkvCADDirectExport::WarnAttributeLinesJoined(const TkvDXFEntity* AObject)
{
  const auto* attdef = CachedCast<const TkvDXFAttdef>(AObject);
  if (!attdef || !attdef->IsMultiLine()) return;
  AddWarning(WarningLabel(AObject) + u": the attribute of several lines was written as an attribute of one line, its "
                                     u"lines joined: the version written holds no attributes of several lines");
}

void TkvCADDirectExport::WarnClipNotInverted(const TkvDXFEntity* AObject)
{
  AddWarning(WarningLabel(AObject) +
             u": the inverted clip was written as a normal clip: the version written holds no clip mode");
}

// Records are counted by handle, so one that is noted several times, for several of its values or
// in several passes, counts once. A record without a handle, and a null one, cannot be recognised
// again and counts at each call.
void TkvCADDirectExport::TkvLossCount::Note(const TkvDXFEntity* ARecord)
{
  if (const uint64_t handle = ARecord ? ARecord->GetHandle() : 0)
    Handles.insert(handle);
  else
    ++WithoutHandle;
}

void TkvCADDirectExport::NoteLoss(TkvExportLoss AKind, const TkvDXFEntity* ARecord) { FLosses[AKind].Note(ARecord); }

// True when the length can be written or there is nothing to lose: it is 0, or the dimension is
// radial or diametric.
bool TkvCADDirectExport::HoldsLeaderLength(const TkvDXFDimension& ADimension)
{
  const TkvDimensionType kind = ADimension.GetDimType();
  return ADimension.GetLeaderLength() == 0 || kind == dmtRadius || kind == dmtDiameter;
}

// Notes which variables of a dimension style the version written cannot hold. A style counts once
// however many variables it loses, and a variable's name is listed once however many styles lose
// it. The names in AAlsoLost are taken as lost without a further test.
void TkvCADDirectExport::NoteDimStyleVarLoss(const TkvDXFEntity* AStyle, const TkvDimStyle& AValues,
                                             const std::vector<UnicodeString>& AAlsoLost)
{
  const auto note = [this](const UnicodeString& AName) {
    if (std::find(FDimStyleVarsLeftOut.begin(), FDimStyleVarsLeftOut.end(), AName) == FDimStyleVarsLeftOut.end())
      FDimStyleVarsLeftOut.push_back(AName);
  };
  bool lost = !AAlsoLost.empty();
  for (const UnicodeString& name : AAlsoLost) note(name);
  for (const TkvDimMoreVar& var : DimMoreVars()) {
    // A value that is the variable's default loses nothing: a style that gives none takes it.
    if (var.HeldBy(FVersion) || !HasDimMoreValue(AValues, var) ||
        (var.Kind != dmkLineType && DimMoreValue(AValues, var) == var.Default))
      continue;
    // (A variable the older release keeps with the style, in its data or its round-trip record, is no loss.)
    if (AStyle && GetConverter() && DimStyleVariableKeptInObjects(*GetConverter(), *AStyle, var, FVersion)) continue;
    lost = true;
    note(UnicodeString(var.Name));
  }
  if (lost) FDimStyleVarLosses.Note(AStyle);
}

// Returns the kind bits to write for one element. From R2010 on they go out whole. Before that
// they are reduced to rotation, text and shape, and this happens even when the round-trip record
// keeps the rest; that record merely spares the warning.
int32_t TkvCADDirectExport::LineTypeElementKind(const TkvLTypeElement& AElement, const TkvDXFEntity* ALineType)
{
  constexpr int32_t named = ltcAbsoluteRotation | ltcText | ltcShape;
  if (FVersion >= acR2010 || (AElement.ComplexType & ~named) == 0) return AElement.ComplexType;
  // The line type's round-trip record, written with it, gives the kind back.
  if (!ALineType || !LineTypeKindKept(XDictionaryToWrite(ALineType), *ALineType, AElement))
    NoteLoss(elLineTypeElementBits, ALineType);
  return AElement.ComplexType & named;
}

namespace {

// Whether the index colour written for a true colour (ColorCADToIndex) is the very colour: the palette's colour there.
bool IndexIsTheColor(const TkvColorCAD& AColor, int32_t AIndex)
{
  return AIndex >= 1 && AIndex <= 255 && StandardPalette[static_cast<size_t>(AIndex)] == AColor.Color;
}

}  // namespace

// Compares a colour with what the target can hold, as told by ATrueColors and ABookNames, and
// counts the colour and its book name as separate losses. Index colours return at once.
void TkvCADDirectExport::NoteColorLoss(const TkvColorCAD& AColor, const TkvDXFEntity* ARecord, bool ATrueColors,
                                       bool ABookNames)
{
  if (!IsTrueColor(AColor)) return;
  // A true colour that is the palette's colour of the index written loses nothing.
  const bool colorLost = !ATrueColors && !IndexIsTheColor(AColor, ColorCADToIndex(AColor));
  const bool bookLost = !ABookNames && !AColor.AlbumString.empty();
  if (!colorLost && !bookLost) return;
  // Nor does the record's own colour that its round-trip data gives back.
  if (ARecord) {
    const TkvColorCAD own = ARecord->GetColorCAD();
    const std::optional<TkvColorCAD> kept = KeptRoundTripValues(ARecord).Color;
    const auto same = [&](const TkvColorCAD& AOther) {
      return AOther.Active == AColor.Active && AOther.Color == AColor.Color && AOther.AlbumString == AColor.AlbumString;
    };
    // The round-trip data keeps the record's own colour. A different colour noted for the same
    // record, such as that of one of its parts, is still counted as lost, which is why both
    // comparisons are needed.
    if (same(own) && kept && same(*kept)) return;
  }
  if (colorLost) NoteLoss(elTrueColor, ARecord);
  if (bookLost) NoteLoss(elColorBook, ARecord);
}

// A mask counts as kept only if its flags, scale, transparency and colour all match the round-trip
// data. Flags of 0 mean that there is no mask to lose.
void TkvCADDirectExport::NoteBackgroundLoss(const TkvDXFMText& AText)
{
  const TkvMTextBackground& mask = AText.GetBackground();
  if (mask.Flags == 0) return;
  const std::optional<TkvMTextBackground> kept = KeptRoundTripValues(&AText).Background;
  if (kept && kept->Flags == mask.Flags && kept->Scale == mask.Scale && kept->Transparency == mask.Transparency &&
      kept->Color.Active == mask.Color.Active && kept->Color.Color == mask.Color.Color &&
      kept->Color.AlbumString == mask.Color.AlbumString)
    return;
  NoteLoss(elMTextBackground, &AText);
}

TkvRoundTripValues TkvCADDirectExport::KeptRoundTripValues(const TkvDXFEntity* ARecord) const
{
  return ARecord ? RoundTripValuesKept(*ARecord, XDictionaryToWrite(ARecord), FVersion) : TkvRoundTripValues{};
}

// Returns the index to write for the header's current colour. There is no record to count here, so
// the warnings are given at once instead of going through NoteLoss.
int32_t TkvCADDirectExport::CurrentColorIndex(const TkvColorCAD& AColor)
{
  const int32_t index = ColorCADToIndex(AColor);
  if (!IsTrueColor(AColor)) return index;
  if (!IndexIsTheColor(AColor, index))
    AddWarning(u"the true colour of the current colour ($CECOLOR) was written as its index colour " + IntToStr(index) +
               u": the version written holds the current colour as an index colour alone");
  if (!AColor.AlbumString.empty())
    AddWarning(u"the colour-book name of the current colour ($CECOLOR) was left out: the version written holds the "
               u"current colour as an index colour alone");
  return index;
}

// Negative weights are not counted as losses. A weight that is not the record's own is counted
// even if the round-trip data keeps the record's own one.
void TkvCADDirectExport::NoteWeightLoss(double AWeight, const TkvDXFEntity* ARecord)
{
  if (AWeight < 0) return;
  // The record's own weight that its round-trip data gives back is no loss.
  if (ARecord && ARecord->GetLineWeight() == AWeight && KeptRoundTripValues(ARecord).LineWeight == AWeight) return;
  NoteLoss(elLineWeight, ARecord);
}

void TkvCADDirectExport::NoteBlockLoss(const TkvDXFBlock* ABlock)
{
  if (!ABlock || FVersion >= acR2007) return;
  if (ABlock->GetUniformScaling()) NoteLoss(elUniformScaling, ABlock);
  if (!ABlock->GetExplodable()) NoteLoss(elBlockExplodable, ABlock);
}

// Kind and reason together form the key, so one kind drawn for two reasons gives two warnings. An
// empty reason makes WarnLosses say that the version holds no such kind.
void TkvCADDirectExport::NoteKindDrawn(std::u16string_view AKind, const TkvDXFEntity* AEntity,
                                       std::u16string_view AReason)
{
  FKindsDrawn[{UnicodeString(AKind), UnicodeString(AReason)}].Note(AEntity);
}

void TkvCADDirectExport::NoteKindLeftOut(std::u16string_view AKind, const TkvDXFEntity* AEntity)
{
  FKindsLeftOut[UnicodeString(AKind)].Note(AEntity);
}

// Turns what was counted during the save into warnings. It must run after the last record has been
// written, since what is noted later is not reported. The general counters keep their values until
// ResetExportData, so it is meant to run once per save.
void TkvCADDirectExport::WarnLosses()
{
  const auto records = [](int64_t ACount) { return IntToStr(ACount) + (ACount == 1 ? u" record" : u" records"); };
  // The holders of application data are gathered apart from the other losses and join the counters
  // here, which has to happen before the loop reads them.
  for (const TkvDXFEntity* holder : FAppDataHolders) NoteLoss(elAppData, holder);
  FAppDataHolders.clear();
  for (int kind = 0; kind < elLossKinds; ++kind) {
    const int64_t count = FLosses[kind].Count();
    if (count == 0) continue;
    const bool one = count == 1;
    // "the WHAT of N NOUN(S) was left out: TAIL", "were" for several records or for a WHAT that is plural itself.
    const auto leftOut = [&](const char16_t* AWhat, const char16_t* ANoun, const char16_t* ANouns, bool APlural,
                             const char16_t* ATail = u"the version written holds none") {
      // One block without its description gives "the description of 1 block was left out: the
      // version written holds none". APlural forces "were" even for one record, as in "the
      // insertion units of 1 block were left out".
      AddWarning(u"the " + UnicodeString(AWhat) + u" of " + IntToStr(count) + u" " + (one ? ANoun : ANouns) +
                 (one && !APlural ? u" was" : u" were") + u" left out: " + ATail);
    };
    switch (static_cast<TkvExportLoss>(kind)) {
      case elTrueColor:
        AddWarning((one ? u"the true colour of " : u"the true colours of ") + records(count) +
                   (one ? u" was written as its index colour" : u" were written as their index colours") +
                   u": the version written holds no true colours");
        break;
      case elColorBook:
        AddWarning((one ? u"the colour-book name of " : u"the colour-book names of ") + records(count) +
                   (one ? u" was" : u" were") + u" left out: the version written holds no colour books");
        break;
      case elLineWeight:
        AddWarning((one ? u"the line weight of " : u"the line weights of ") + records(count) +
                   (one ? u" was" : u" were") + u" left out: the version written holds no line weights");
        break;
      case elUniformScaling:
        leftOut(u"uniform scaling", u"block", u"blocks", false);
        break;
      case elBlockExplodable:
        leftOut(u"explodability", u"block", u"blocks", false,
                u"the version written holds none (a block that cannot be exploded becomes one that can)");
        break;
      case elSplineNormal:
        leftOut(u"normal", u"spline", u"splines", false,
                u"the version written holds none (the points keep their places)");
        break;
      case elSplineTolerances:
        leftOut(u"knot and control point tolerances", u"spline", u"splines", true,
                u"the version written holds them only for a spline written by its control points");
        break;
      case elPolylineFit3D:
        AddWarning(u"the spline fit of " + IntToStr(count) + (one ? u" 3D polyline was" : u" 3D polylines were") +
                   u" left out: the version written holds it by a curve type alone, and the polyline" +
                   (one ? u" gives" : u"s give") +
                   u" a spline fit without a curve type or a curve type without a spline fit");
        break;
      case elComplexLineType:
        leftOut(u"texts and shapes", u"line type", u"line types", true,
                u"the version written holds no complex line types");
        break;
      case elAppData:
        AddWarning(u"the application data (groups 102 of other applications) of " + records(count) +
                   (one ? u" was" : u" were") + u" left out: the version written holds none");
        break;
      case elBlockUnits:
        leftOut(u"insertion units", u"block", u"blocks", true);
        break;
      case elBlockDescription:
        leftOut(u"description", u"block", u"blocks", false);
        break;
      case elMTextBackground:
        leftOut(u"background mask", u"MTEXT", u"MTEXTs", false);
        break;
      case elShadePlot:
        leftOut(u"shade plot settings", u"layout", u"layouts", true);
        break;
      case elViewportUCS:
        leftOut(u"render mode and UCS", u"viewport", u"viewports", true);
        break;
      case elPlotStyle:
        leftOut(u"plot styles", u"layer", u"layers", true);
        break;
      case elTableStyleData:
        AddWarning(u"the R2007 and later data of " + IntToStr(count) + (one ? u" table style" : u" table styles") +
                   u" (object version, the cell styles' data types, unit types and value formats) was left out: "
                   u"the version written holds none");
        break;
      case elDimensionAttachment:
        leftOut(u"text attachment point", u"dimension", u"dimensions", false);
        break;
      case elDimensionFlippedArrows:
        leftOut(u"flipped arrows", u"dimension", u"dimensions", true);
        break;
      case elDimensionLeaderLength:
        AddWarning(u"the leader length of " + IntToStr(count) + (one ? u" dimension" : u" dimensions") +
                   u" other than radial and diameter ones was left out: the version written holds it for those "
                   u"alone");
        break;
      case elDimensionClonePointZ:
        AddWarning(u"the clones' insertion point (12) of " + IntToStr(count) +
                   (one ? u" dimension was" : u" dimensions were") +
                   u" written at the dimension's elevation: the version written holds no Z of its own for it");
        break;
      case elLeaderHookImplied:
        AddWarning(u"the absence of a hook line was not kept for " + IntToStr(count) +
                   (one ? u" leader" : u" leaders") +
                   u" (an annotation at the end of a slanting last segment): the version written implies one, "
                   u"which a reader adds");
        break;
      case elSplineFlags:
        leftOut(u"flags", u"spline", u"splines", true,
                u"the version written holds none, and a reader takes them from the spline's form and points");
        break;
      case elPolylineFlags:
        leftOut(u"flag bits above 255", u"polyline", u"polylines", true,
                u"the version written holds none of them for a polyline of that kind");
        break;
      case elLineTypeElementBits:
        AddWarning(u"the bits of line type elements' kinds beyond absolute rotation, text and shape (group 74) of " +
                   IntToStr(count) + (one ? u" line type was" : u" line types were") +
                   u" left out: the version written holds none of them");
        break;
      case elLayerPlot:
        AddWarning(u"the plot flag of " + IntToStr(count) + (one ? u" layer that is" : u" layers that are") +
                   u" not plotted " + (one ? u"was" : u"were") + u" left out: the version written holds none");
        break;
      case elBlockRecordData:
        leftOut(u"extended data", u"block record", u"block records", false,
                u"the version written holds no block records");
        break;
      case elXDataHandles:
        AddWarning(u"the values of extended data that name a table entry or block by handle (a dimension's leader "
                   u"arrow or text style, a line type) were left out of " + records(count) +
                   u": the version written holds handles of entities alone");
        break;
      case elMPolygonGradient:
        leftOut(u"gradient data", u"MPOLYGON", u"MPOLYGONs", true);
        break;
      case elMPolygonPixelSize:
        leftOut(u"pixel size", u"MPOLYGON", u"MPOLYGONs", false);
        break;
      case elMPolygonPathFlags:
        leftOut(u"path flags", u"MPOLYGON", u"MPOLYGONs", true,
                u"the version written holds none, and a reader takes each path as an outer polyline path");
        break;
      case elMPolygonAnnotated:
        leftOut(u"annotated boundary switch", u"MPOLYGON", u"MPOLYGONs", false);
        break;
      // This is the number of kinds and no kind itself, so the loop does not reach it. The switch
      // has no default, which lets a compiler point out a new kind that has no text yet; without a
      // case such a loss would pass in silence.
      case elLossKinds: break;
    }
  }
  for (const auto& [kindAndReason, entities] : FKindsDrawn) {
    const auto& [kind, reason] = kindAndReason;
    const int64_t count = entities.Count();
    AddWarning(IntToStr(count) + u" " + kind +
               (count == 1 ? u" entity was written as what it draws" : u" entities were written as what they draw") +
               u": " + (reason.empty() ? u"the version written holds no " + kind : reason));
  }
  for (const auto& [kind, entities] : FKindsLeftOut) {
    const int64_t count = entities.Count();
    AddWarning(IntToStr(count) + u" " + kind + (count == 1 ? u" entity was" : u" entities were") +
               u" left out: the version written holds no " + kind);
  }
  if (const int64_t count = FDimStyleVarLosses.Count(); count > 0) {
    UnicodeString names;
    for (const UnicodeString& name : FDimStyleVarsLeftOut) names += (names.empty() ? u"" : u", ") + name;
    AddWarning(u"the dimension variables of " + IntToStr(count) +
               (count == 1 ? u" dimension style were" : u" dimension styles were") +
               u" left out: the version written holds none of them (" + names + u")");
  }
  // Unlike the general counters, the dimension style lists are emptied as soon as they are
  // reported.
  FDimStyleVarLosses = {};
  FDimStyleVarsLeftOut.clear();
  WarnHeaderVariablesLeftOut();
}

// Reports the two lists of header variables, those the version does not hold and those that point
// to an object the file does not hold, and empties each one once it has been reported, so that a
// second call repeats nothing.
void TkvCADDirectExport::WarnHeaderVariablesLeftOut()
{
  const auto variables = [this](std::vector<UnicodeString>& ANames, const char16_t* AOne, const char16_t* AMany) {
    if (ANames.empty()) return;
    // The first names alone: a hostile file may give a hundred thousand variables.
    constexpr size_t kNamed = 20;
    UnicodeString names;
    for (size_t i = 0; i < ANames.size() && i < kNamed; ++i) names += (i == 0 ? u"" : u", ") + ANames[i];
    // With 23 variables the warning names the first 20 and ends in "and 3 more", while the count
    // at its start stays the full 23.
    if (ANames.size() > kNamed) names += u" and " + IntToStr(int64_t(ANames.size() - kNamed)) + u" more";
    const bool one = ANames.size() == 1;
    AddWarning(IntToStr(int64_t(ANames.size())) + (one ? u" header variable was" : u" header variables were") +
               u" left out: " + (one ? AOne : AMany) + u" (" + names + u")");
    ANames.clear();
  };
  variables(FHeaderVarsLeftOut, u"the version written does not hold it", u"the version written holds none of them");
  variables(FHeaderHandlesLeftOut, u"it names an object by handle, and the file written does not hold that object",
            u"they name objects by handle, and the file written does not hold those objects");
}

// Lists the variables whose old values are not reported as a loss: versions, the handle seed,
// extents, times and identifiers. A writer that starts to carry one of them over from the document
// needs no change here, since NoteHeaderVariablesLeftOut asks AWritten first.
bool TkvCADDirectExport::IsHeaderVariableWrittenAnew(std::u16string_view AName)
{
  static constexpr std::u16string_view anew[] = {
      u"$ACADVER",  u"$ACADMAINTVER", u"$DWGCODEPAGE", u"$HANDSEED", u"$HANDLING",   u"$REQUIREDVERSIONS",
      u"$EXTMIN",   u"$EXTMAX",       u"$PEXTMIN",     u"$PEXTMAX",  u"$TDCREATE",   u"$TDUCREATE",
      u"$TDUPDATE", u"$TDUUPDATE",    u"$TDINDWG",     u"$TDUSRTIMER", u"$FINGERPRINTGUID", u"$VERSIONGUID",
      u"$LASTSAVEDBY"};
  return std::any_of(std::begin(anew), std::end(anew), [AName](std::u16string_view A) { return SameText(A, AName); });
}

// Goes through the variables the document kept and sorts those not written into the two lists that
// WarnHeaderVariablesLeftOut reports. AWritten must be callable; AHandles may be empty, and then
// no variable is treated as a handle.
void TkvCADDirectExport::NoteHeaderVariablesLeftOut(const std::function<bool(const TkvHeaderVariable&)>& AWritten,
                                                    const std::function<bool(const TkvHeaderVariable&)>& AHandles)
{
  const TkvDXFConverter* document = GetConverter();
  if (!document) return;
  for (const TkvHeaderVariable& variable : document->HeaderVariables().Items()) {
    // (A variable the older release keeps among the objects written is no loss.)
    if (AWritten(variable) || HeaderVariableKeptInObjects(*document, variable, FVersion)) continue;
    // The test for handles comes first, so a variable that names an object is reported even if it
    // is among those written anew.
    if (AHandles && AHandles(variable))
      FHeaderHandlesLeftOut.push_back(variable.Name);
    else if (!IsHeaderVariableWrittenAnew(variable.Name))
      FHeaderVarsLeftOut.push_back(variable.Name);
  }
}

// True means that the entity must be written as a solid fill of AColor. On false AColor is
// untouched: the version holds gradients or the entity has none.
bool TkvCADDirectExport::GradientAsSolidColor(const TkvDXFEntity* AEntity, TkvColorCAD& AColor)
{
  if (FVersion >= acR2004 || !IsGradientPolygon(AEntity)) return false;
  const auto& gradient = *static_cast<const TkvCADGradientPolygon*>(AEntity);
  AColor = gradient.GetGradientColorCAD(0);
  // A gradient the round-trip record of the hatch's extension dictionary keeps, which goes out with a HATCH (from R14
  // on), is no loss.
  const TkvDXFEntity* dictionary = FVersion >= acR14 ? XDictionaryToWrite(AEntity) : nullptr;
  // Below R14 there is no dictionary to look in, so the warning is given for each gradient. From
  // R14 on it is spared if the record is found and really gives this gradient back.
  auto* record = dictionary ? EntityAs<TkvDXFXRecord>(dictionary->FindEntByName(u"ACAD_XREC_ROUNDTRIP")) : nullptr;
  if (!record || !RoundTripKeepsGradient(gradient, record->GetData()))
    AddWarning(u"gradients were written as solid fills of their first colours: the version written holds no gradients");
  return true;
}

// Lends the entity another colour for as long as this object lives. The entity's own colour is
// read in the initialiser list, before the body overwrites it, and the destructor puts it back
// also when the writing raises. The entity must not be null and must outlive this object.
TkvWrittenColor::TkvWrittenColor(TkvDXFEntity* AEntity, const TkvColorCAD& AColor) :
    FEntity(AEntity), FOwn(AEntity->GetColorCAD())
{
  FEntity->SetColorCAD(AColor);
}

TkvWrittenColor::~TkvWrittenColor() { FEntity->SetColorCAD(FOwn); }

// Makes a dimension style for a file that needs one, from the document's header variables or from
// the defaults without a document. The style is not added to the document; the returned pointer
// owns it.
TObjectPtr<TkvDXFDimensionStyle> TkvCADDirectExport::CreateDefaultDimStyle(uint64_t AHandle) const
{
  TObjectPtr<TkvDXFDimensionStyle> style(new TkvDXFDimensionStyle());
  style->SetHandle(AHandle);
  TkvDXFConverter* document = GetConverter();
  const TkvHeadVarStruct header = document ? document->HeadVarStruct() : DefaultHeadVars;
  // The header is a local copy, so InitProps must not keep its address. The fixed values below
  // have to come after this call, or the header's values could replace them.
  style->InitProps(&header);
  TkvDimStyle& props = style->DimPropsRef();
  props.Tih = true;
  props.Toh = true;
  props.SE1 = props.SE2 = false;
  props.SD1 = props.SD2 = false;
  props.Cen = 0;
  if (document)
    if (TkvDXFGroup* styles = document->GetSection(csStyles))
      style->SetTextStyle(styles->FindEntByName(header.TextStyle));
  return style;
}

// Brings an oblique angle into the range above -90 and up to 90 degrees, as a slant repeats after
// 180: 350 becomes 170 and then -10, 100 becomes -80, and -100 becomes 80. An angle that is not
// finite becomes 0.
double TkvCADDirectExport::FileObliqueAngle(double ADegrees)
{
  if (!std::isfinite(ADegrees)) return 0;
  double a = std::fmod(ADegrees, 180.0);
  if (a >= 90.0) a -= 180.0;
  if (a <= -90.0) a += 180.0;
  return a;
}

// Makes the viewport that stands for the whole sheet of a layout. A box from 0 to 420 across and 0
// to 297 up gives the centre (210, 148.5), the width 420 and the height 297. The caller owns the
// result, and neither the layout nor its block is changed.
TObjectPtr<TkvDXFViewport> TkvCADDirectExport::CreateLayoutViewport(const TkvDXFLayout* ALayout, uint64_t AHandle)
{
  TObjectPtr<TkvDXFViewport> viewport(new TkvDXFViewport());
  viewport->SetHandle(AHandle);
  TFRect box = ALayout ? ALayout->GetBox() : TFRect{};
  if (!(box.Left <= box.Right)) box = TFRect{};  // a layout whose box was never set
  const TFPoint centre{(box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2, 0};
  const double width = std::fabs(box.Right - box.Left);
  const double height = std::fabs(box.Top - box.Bottom);
  viewport->SetPSpaceCenter(centre);
  viewport->SetPSpaceWidth(width);
  viewport->SetPSpaceHeight(height);
  viewport->SetStatusField(1);
  viewport->SetThisID(1);
  // The view shows the same centre and, below, the same height as the viewport has on the sheet,
  // so the scale between the two is 1.
  viewport->SetMSpaceCenter(centre);
  viewport->SetViewDirection(TFPoint{0, 0, 1});
  viewport->SetViewTarget(TFPoint{0, 0, 0});
  viewport->SetFlags(0x8020);
  viewport->SetFrontClipPlane(0);
  viewport->SetBackClipPlane(0);
  viewport->SetMSpaceHeight(height);
  viewport->SetViewTwistAngle(0);
  return viewport;
}

// Needs a picture: FCADImage is used without a test, here and in CreateActiveVPort.
TObjectPtr<TkvDXFViewport> TkvCADDirectExport::CreateModelViewport(uint64_t AHandle) const
{
  return FCADImage->CreateModelViewport(AHandle);
}

TObjectPtr<TkvDXFVport> TkvCADDirectExport::CreateActiveVPort(uint64_t AHandle) const
{
  return FCADImage->CreateActiveVPort(AHandle);
}

// Lists the viewport records to write, each with the document's entry, the values to write and the
// handle, and makes sure that there is an *ACTIVE one. The values may point to viewports made
// here, which AMade owns, so the caller must keep AMade as long as it uses the list.
std::vector<TkvCADDirectExport::TkvVPortToWrite> TkvCADDirectExport::VPortsToWrite(
    std::vector<TObjectPtr<TkvDXFVport>>& AMade)
{
  std::vector<TkvVPortToWrite> written;
  const TkvDXFConverter* document = GetConverter();
  const TkvDXFGroup* vports = document ? document->GetSection(csVPorts) : nullptr;
  const auto isActive = [](const TkvDXFVport* AEntry) { return SameText(AEntry->GetName(), u"*ACTIVE"); };
  FActiveVPortHandle = 0;
  for (int i = 0; vports && i < vports->GetCount(); ++i) {
    auto* entry = EntityAs<TkvDXFVport>(vports->GetEntity(i));
    if (!entry) continue;
    // This changes the document's own entry, so that other records can refer to the viewport by
    // the same handle.
    if (entry->GetHandle() == 0) entry->SetHandle(NextHandle());
    const TkvDXFVport* values = entry;
    // The condition is negated as a whole so that a height that is 0, negative, infinite or not a
    // number is caught alike.
    if (isActive(entry) && !(entry->GetViewHeight() > 0 && std::isfinite(entry->GetViewHeight()))) {
      // The view's height (and its width, where it gives none) as the view that frames the drawing gives them.
      const TObjectPtr<TkvDXFVport> framing = CreateActiveVPort(entry->GetHandle());
      // The values are corrected in a copy, and the drawing keeps the height it was read with. The
      // handle in the list comes from the original entry, so it does not depend on what
      // AssignEntity copies.
      TObjectPtr<TkvDXFVport> mended(new TkvDXFVport());
      mended->AssignEntity(entry);
      mended->SetViewHeight(framing->GetViewHeight());
      if (!(entry->GetViewAspectRatio() > 0 && std::isfinite(entry->GetViewAspectRatio())))
        mended->SetViewAspectRatio(framing->GetViewAspectRatio());
      AddWarning(u"the *ACTIVE viewport " + IntToHex(entry->GetHandle(), 1) + u" gave a view of no height (" +
                 FloatToStr(entry->GetViewHeight()) + u"): it was written with the height that frames the drawing (" +
                 FloatToStr(mended->GetViewHeight()) + u")");
      // The address has to be taken before the move; it stays valid afterwards, because the move
      // hands over the pointer and not the object.
      values = mended.get();
      AMade.push_back(std::move(mended));
    }
    // A drawing with several tiled viewports has several *ACTIVE entries; the first one in the
    // table gives the handle.
    if (isActive(entry) && FActiveVPortHandle == 0) FActiveVPortHandle = entry->GetHandle();
    written.push_back({entry, values, entry->GetHandle()});
  }
  if (FActiveVPortHandle == 0) {
    AMade.push_back(CreateActiveVPort(NextHandle()));
    FActiveVPortHandle = AMade.back()->GetHandle();
    // A viewport made here has no entry in the document, which the null in the first field tells,
    // and it goes to the front of the list.
    written.insert(written.begin(), {nullptr, AMade.back().get(), FActiveVPortHandle});
  }
  return written;
}

namespace {

// The picture's extents as a low and a high corner (the extents keep the larger Y in Top).
void PictureCorners(const TkvCADImage& APicture, TFPoint& ALow, TFPoint& AHigh)
{
  // Extents that were never set have their left above their right; they give two zero corners
  // instead of the swapped start values. The negated comparison treats values that are not numbers
  // in the same way.
  const TFRect& e = APicture.GetExtentsRect();
  if (!(e.Left <= e.Right)) {
    ALow = AHigh = TFPoint{};
    return;
  }
  ALow = TFPoint{std::min(e.Left, e.Right), std::min(e.Top, e.Bottom), std::min(e.Z1, e.Z2)};
  AHigh = TFPoint{std::max(e.Left, e.Right), std::max(e.Top, e.Bottom), std::max(e.Z1, e.Z2)};
}

}  // namespace

// For the model layout the corner comes from the picture's extents, turned by the layout's
// rotation matrix; another layout gives the extents it stores. GetLayoutExtMax does the same for
// the opposite corner.
TFPoint TkvCADDirectExport::GetLayoutExtMin(const TkvDXFLayout* ALayout) const
{
  if (!ALayout) return TFPoint{};
  if (ALayout->GetIsModel()) {
    TFPoint low, high;
    PictureCorners(*FCADImage, low, high);
    TFMatrix m;
    FCADImage->GetLayoutRotMatrix(m);
    return TransformPoint(low, m);
  }
  return ALayout->GetExtMin();
}

// Sorts a box into its low and high corner whichever way Top and Bottom lie, with Z at 0. A box
// that was never set gives two zero corners.
void TkvCADDirectExport::BoxCorners(const TFRect& ABox, TFPoint& ALow, TFPoint& AHigh)
{
  if (!(ABox.Left <= ABox.Right)) {
    ALow = AHigh = TFPoint{};
    return;
  }
  ALow = TFPoint{std::min(ABox.Left, ABox.Right), std::min(ABox.Top, ABox.Bottom), 0};
  AHigh = TFPoint{std::max(ABox.Left, ABox.Right), std::max(ABox.Top, ABox.Bottom), 0};
}

// An axis of zero length means that the layout gave none, and the world axis takes its place. The
// two axes are judged separately.
TkvCADDirectExport::TLayoutUCS TkvCADDirectExport::LayoutUCS(const TkvDXFLayout* ALayout)
{
  if (!ALayout) return {ZeroPoint, AxisX, AxisY};
  const auto axis = [](const TFPoint& AGiven, const TFPoint& AWorld) { return AGiven == ZeroPoint ? AWorld : AGiven; };
  return {ALayout->GetUCSOrigin(), axis(ALayout->GetUCSXDir(), AxisX), axis(ALayout->GetUCSYDir(), AxisY)};
}

// Fills in the limits and extents a layout lacks, after which both flags are true. The layout's
// own values come first, then the header variables that describe this space, then the layout's
// box, and zeros if that box was never set. Without a layout AValues keeps what the caller put
// into it.
void TkvCADDirectExport::LayoutCorners(const TkvDXFLayout* ALayout, TkvLayoutValues& AValues) const
{
  if (ALayout) AValues = ALayout->GetValues();
  const TFRect box = ALayout ? ALayout->GetBox() : TFRect{};
  const bool valid = ALayout && box.Left <= box.Right;
  const TFPoint low = valid ? ALayout->GetExtMin() : TFPoint{};
  const TFPoint high = valid ? ALayout->GetExtMax() : TFPoint{};
  const TkvDXFConverter* document = GetConverter();
  const bool model = ALayout && ALayout->GetIsModel();
  // The header describes the model space and one paper space. A further layout must not take the
  // values of that one, so it falls back to its own box.
  const bool header = document && ALayout && (model || ALayout == GetSecondLayout());
  const UnicodeString prefix = model ? u"$" : u"$P";
  // Both corners must be present for the pair to count. Otherwise nothing is assigned, and one
  // corner from the header is not mixed with one from the box. The prefix makes "LIMMIN" into
  // "$LIMMIN" for the model and "$PLIMMIN" for paper.
  const auto headerPair = [&](const char16_t* AMin, const char16_t* AMax, TFPoint& AFrom, TFPoint& ATo) {
    const TkvHeaderVariables& kept = document->HeaderVariables();
    if (!kept.Find(prefix + AMin) || !kept.Find(prefix + AMax)) return false;
    AFrom = kept.Point(prefix + AMin, low);
    ATo = kept.Point(prefix + AMax, high);
    return true;
  };
  if (!AValues.HasLimits) {
    if (!header || !headerPair(u"LIMMIN", u"LIMMAX", AValues.LimMin, AValues.LimMax)) {
      AValues.LimMin = low;
      AValues.LimMax = high;
    }
    AValues.HasLimits = true;
  }
  if (!AValues.HasExtents) {
    const TkvHeadVarStruct* h = model ? &document->HeadVarStruct() : nullptr;
    // Two zero points count as extents that were not given. A single zero corner is a real value:
    // (0, 0) to (100, 50) is kept.
    if (h && !(h->ExtMim == TFPoint{} && h->ExtMax == TFPoint{})) {
      AValues.ExtMin = h->ExtMim;
      AValues.ExtMax = h->ExtMax;
    } else if (model || !header || !headerPair(u"EXTMIN", u"EXTMAX", AValues.ExtMin, AValues.ExtMax)) {
      AValues.ExtMin = low;
      AValues.ExtMax = high;
    }
    AValues.HasExtents = true;
  }
}

// Returns the name, or the name with the first free number if it is taken without regard to case:
// after "Plan", the name "PLAN" becomes "PLAN (2)". The key is added to ATaken here, so the same
// vector must be passed for a whole dictionary, and the first to ask keeps its name.
UnicodeString TkvCADDirectExport::UniqueKey(const UnicodeString& AName, std::vector<UnicodeString>& ATaken)
{
  const auto taken = [&ATaken](const UnicodeString& AKey) {
    return std::any_of(ATaken.begin(), ATaken.end(), [&AKey](const UnicodeString& A) { return SameText(A, AKey); });
  };
  UnicodeString key = AName;
  for (int n = 2; taken(key); ++n) key = AName + u" (" + IntToStr(n) + u")";
  ATaken.push_back(key);
  return key;
}

// Adds a warning to UniqueKey when the key had to change. The dictionary's handle serves the text
// of that warning alone.
UnicodeString TkvCADDirectExport::DictionaryKey(uint64_t ADictionary, const UnicodeString& AName,
                                                std::vector<UnicodeString>& ATaken)
{
  UnicodeString key = UniqueKey(AName, ATaken);
  if (key != AName)
    AddWarning(u"DICTIONARY " + IntToHex(ADictionary, 1) + u": the entry \"" + AName + u"\" was written as \"" + key +
               u"\": the dictionary holds that key already");
  return key;
}

// Gives the dictionary keys in the order of the layouts, so that keys[i] belongs to layout i. A
// missing layout still takes a key, made from an empty name, or the later ones would shift.
std::vector<UnicodeString> TkvCADDirectExport::LayoutKeys(uint64_t ADictionary, const UnicodeString& AModelName)
{
  std::vector<UnicodeString> keys, taken;
  for (int i = 0; FCADImage && i < FCADImage->LayoutsCount(); ++i) {
    const TkvDXFLayout* layout = FCADImage->GetLayout(i);
    // The model layout goes first and so gets its given name unchanged; a paper layout of the same
    // name becomes "... (2)".
    if (i == 0 && !AModelName.empty())
      keys.push_back(DictionaryKey(ADictionary, AModelName, taken));
    else
      keys.push_back(DictionaryKey(ADictionary, layout ? layout->GetName() : UnicodeString(), taken));
  }
  return keys;
}

// Resolves the stored handle within the layout's own paper space block, so a handle that belongs
// to an entity elsewhere gives null. The search ends at the first entity with that handle, and
// null also results if that one is no viewport.
const TkvDXFEntity* TkvCADDirectExport::LastActiveViewport(const TkvDXFLayout* ALayout)
{
  const uint64_t handle = ALayout ? ALayout->GetValues().LastViewport : 0;
  const TkvDXFBlock* block = handle != 0 ? ALayout->GetPaperSpaceBlockIfAny() : nullptr;
  for (int i = 0; block && i < block->GetCount(); ++i)
    if (TkvDXFEntity* entity = block->GetEntity(i); entity && entity->GetHandle() == handle)
      return EntityAs<TkvDXFViewport>(entity);
  return nullptr;
}

TFPoint TkvCADDirectExport::GetLayoutExtMax(const TkvDXFLayout* ALayout) const
{
  if (!ALayout) return TFPoint{};
  if (ALayout->GetIsModel()) {
    TFPoint low, high;
    PictureCorners(*FCADImage, low, high);
    TFMatrix m;
    FCADImage->GetLayoutRotMatrix(m);
    return TransformPoint(high, m);
  }
  return ALayout->GetExtMax();
}

// Asks the document for a new handle by passing a 0 to be filled. It needs a document. DoExport
// raises the counter before the writing and puts it back afterwards.
uint64_t TkvCADDirectExport::NextHandle()
{
  uint64_t handle = 0;
  GetConverter()->EnsureHandle(handle);
  return handle;
}

// Gives the handle back if another record may refer to it: the document has an entity of that
// handle, its kind is among AKinds, and it is written as that kind. Otherwise the result is 0,
// which tells the caller to write no reference.
uint64_t TkvCADDirectExport::WrittenEntityHandle(uint64_t AHandle, std::initializer_list<TkvCADEntities> AKinds) const
{
  TkvDXFConverter* document = GetConverter();
  const TkvDXFEntity* entity = AHandle != 0 && document ? document->FindObjByHandle(AHandle) : nullptr;
  if (!entity) return 0;
  const int kind = entity->GetEntType() & 0x7F;
  if (std::none_of(AKinds.begin(), AKinds.end(), [kind](TkvCADEntities AKind) { return AKind == kind; })) return 0;
  // An insert without a block, or of the REDLINE block, is not written as one.
  if (kind == ceInsert) {
    const auto* insert = CachedCast<const TkvDXFInsert>(entity);
    const TkvDXFBlock* block = insert ? insert->GetBlock() : nullptr;
    if (!block || IsRedlineName(block->GetName())) return 0;
  }
  return AHandle;
}

// A result of 0 means that the leader has to be written without an annotation.
uint64_t TkvCADDirectExport::LeaderAnnotationHandle(const TkvDXFLeader& ALeader) const
{
  return WrittenEntityHandle(ALeader.GetAnnotationHandle(), {ceMText, ceTolerance, ceInsert});
}

// A hatch stays associative only if it has at least one source entity and all of its sources can
// be referred to. One missing source makes the whole hatch non-associative, so that no boundary
// path points to an absent object.
bool TkvCADDirectExport::WritesAssociativeHatch(const TkvCADCurvePolygon* APolygon) const
{
  if (!APolygon || !APolygon->GetAssociative()) return false;
  bool any = false;
  for (const Tkv2DBoundaryList* path : APolygon->WrittenPaths())
    for (const uint64_t handle : path->SourceHandles()) {
      if (WrittenEntityHandle(handle, {ceLine, ceArc, ceCircle, ceEllipse, ceSpline, ceLWPolyline, cePolyline,
                                       ceText, ceMText}) == 0)
        return false;
      any = true;
    }
  return any;
}

// A negative stored type counts as not given, and the type is then derived from the pattern's
// name: 0 for "USER" in whatever case, otherwise 1.
int32_t TkvCADDirectExport::HatchPatternType(const TkvCADPolyPolygon& APolygon)
{
  if (const auto* curve = dynamic_cast<const TkvCADCurvePolygon*>(&APolygon); curve && curve->GetPatternType() >= 0)
    return curve->GetPatternType();
  return UpperCase(APolygon.GetHatchName()) == u"USER" ? 0 : 1;
}

// Makes sure that the entity has the group of simpler entities it is drawn with. A group that is
// there already is left alone and is not listed for freeing. One made here is listed in
// FGroupsToFree, also when the rebuilding reports failure, so that FreeGroups finds it.
bool TkvCADDirectExport::PrepareEntityGroup(TkvDXFEntity* AEntity)
{
  if (!AEntity) return false;
  if (const TkvDXFGroup* group = AEntity->GetSubEntityGroup()) return group->GetCount() > 0;
  const bool made = AEntity->RebuildSubEntityGroup(GetConverter());
  // A group made here (even an empty one) is this save's to free.
  if (AEntity->GetSubEntityGroup()) FGroupsToFree.push_back(AEntity);
  return made;
}

namespace {

// True for a proxy without a group whose members, down through nested proxies, draw nothing; a
// proxy with no members at all is such a case. A null or an entity of another kind counts as
// drawing.
bool DrawsNothing(const TkvDXFEntity* AEntity, int ADepth)
{
  if (!AEntity || (AEntity->GetEntType() & 0x7F) != ceProxy || AEntity->HasSubEntityGroup()) return false;
  // (The drawing a proxy carries nests proxies a few levels at most: deeper ones count as drawing.)
  if (ADepth > 8) return false;
  for (int i = 0; i < AEntity->GetCount(); ++i)
    if (!DrawsNothing(AEntity->GetEntity(i), ADepth + 1)) return false;
  return true;
}

}  // namespace

bool TkvCADDirectExport::WritesNothing(const TkvDXFEntity* AEntity) { return DrawsNothing(AEntity, 0); }

// Gives the container whose members are written in place of the entity. A proxy without a group
// holds its drawing as its own members and is its own container. For other entities the result is
// null when no group could be made.
TkvDXFEntity* TkvCADDirectExport::ExportMembersOf(TkvDXFEntity* AEntity)
{
  if (!AEntity) return nullptr;
  if ((AEntity->GetEntType() & 0x7F) == ceProxy && !AEntity->HasSubEntityGroup()) return AEntity;
  PrepareEntityGroup(AEntity);
  return AEntity->GetSubEntityGroup();
}

// Writes an entity as the simpler entities it consists of, passing each one to WriteEntity with
// the owner and mode of the original. It raises if the entity has no group and returns false if
// the group is empty.
bool TkvCADDirectExport::ExportEntityGroup(TkvDXFEntity* AEntity, uint16_t ADWGCode,
                                           const TkvDirectExportData& AData)
{
  if (!AEntity) return false;
  TkvDXFEntity* members = ExportMembersOf(AEntity);
  RaiseErrorIf(members == nullptr, u"Group is not supported");
  // Frees the group when the function ends, by return or by an exception, and takes the entity off
  // the list first so that FreeGroups does not free it again. The members must not be used after
  // this function.
  struct TFreeGroup {
    TkvCADDirectExport& Self;
    TkvDXFEntity* Entity;
    ~TFreeGroup()
    {
      std::erase(Self.FGroupsToFree, Entity);
      Entity->FreeSubEntityGroup();
    }
  } freeGroup{*this, AEntity};
  const bool brep = CachedCast<const TkvBrepEntity>(AEntity) != nullptr;
  const int n = members->GetCount();
  // No writer writes a body's ACIS data: a body, region or solid goes out as the lines of its wireframe.
  if (brep && n > 0)
    NoteKindDrawn(EntNameOfClassName(AEntity->ClassType()->Name), AEntity, u"the writer writes no ACIS data");
  for (int i = 0; i < n; ++i) {
    // The neighbours among the members written (GetPrevEntityHandle and GetNextEntityHandle pass over those that
    // write nothing), else those of the entity.
    const uint64_t prevMember = GetPrevEntityHandle(members, i), nextMember = GetNextEntityHandle(members, i);
    // The members take the entity's place in the chain of handles. Between P and N the members a,
    // b and c get the neighbours P and b, a and c, and b and N.
    const uint64_t prev = prevMember != 0 ? prevMember : AData.PrevEntHandle;
    const uint64_t next = nextMember != 0 ? nextMember : AData.NextEntHandle;
    TkvDirectExportData data = MakeDirectExportData(AData.OwnerHandle, AData.EntMode, prev, next, AData.OwnerDWGCode,
                                                    AData.Owner, AData.EntDWGCode);
    // A missing member gets the kind -1, which matches no curve, and is passed on, so WriteEntity
    // has to accept a null entity.
    TkvDXFEntity* member = members->GetEntity(i);
    const int kind = member ? member->GetEntType() & 0x7F : -1;
    if (brep && (kind == ceCircle || kind == ceArc || kind == ceEllipse)) {
      // The curves of a body go out as 3D polylines of their points (freed after the write, also when it raises).
      TObjectPtr<TkvDXFPolyline> polyline = CurveAsPolyline(*EntityAs<TkvCADBasePolyline>(member));
      // The context carries the original's code, but the record is now a polyline; UseEntCode
      // tells the writer to take the code given here.
      data.EntDWGCode = ADWGCode;
      data.UseEntCode = true;
      WriteEntity(polyline.get(), data, true);
      continue;
    }
    WriteEntity(member, data, false);
  }
  return n > 0;
}

// Makes a 3D polyline through the points a curve is drawn with. The vertices take new handles from
// the document, so this belongs between the raising and the restoring of the counter in DoExport.
// The caller owns the result.
TObjectPtr<TkvDXFPolyline> TkvCADDirectExport::CurveAsPolyline(const TkvCADBasePolyline& ACurve)
{
  TObjectPtr<TkvDXFPolyline> polyline(new TkvDXFPolyline());
  // The common properties: layer, colour, line type, weight and scale, visibility.
  polyline->TkvDXFPenLine::AssignEntity(&ACurve);
  // The polyline takes the curve's place in the file under the same handle, which the neighbouring
  // records may already name.
  polyline->SetHandle(ACurve.GetHandle());
  polyline->SetPoint(TFPoint{});
  polyline->SetZThick(ACurve.GetZThick());
  polyline->SetExtrusion(TFPoint{0, 0, 1});
  const TFPointList& points = ACurve.PolyPoints();
  const int count = points.Count();
  bool closed = false;
  if (count > 1) {
    const TFPoint first = points.GetItem(0), last = points.GetItem(count - 1);
    // First and last point count as equal within 1e-9 on each axis, because computed end points of
    // a full circle seldom match to the last bit. A single point is not closed.
    closed = std::fabs(first.X - last.X) <= 1e-9 && std::fabs(first.Y - last.Y) <= 1e-9 &&
             std::fabs(first.Z - last.Z) <= 1e-9;
  }
  polyline->SetFlags(PolylineFlag3D | (closed ? PolylineFlagClosed : 0));
  for (int i = 0; i < count; ++i) {
    TObjectPtr<TkvDXFVertex> vertex(new TkvDXFVertex());
    vertex->SetFlags(VertexFlag3D);
    vertex->SetPoint(points.GetItem(i));
    vertex->SetHandle(NextHandle());
    // An index of 0 or more means that the polyline has taken the vertex over, so the pointer lets
    // go of it. Otherwise the vertex is freed at the end of the turn.
    if (polyline->AddEntity(vertex.get()) >= 0) vertex.release();
  }
  return polyline;
}

// Runs one save from start to end. The order counts: the counters are cleared before the first
// warning or handle, the drawing is scanned before it is checked, and the names of the target are
// settled before the body is written. It raises if there is no drawing.
void TkvCADDirectExport::DoExport(plat::TStream& AStream)
{
  TkvDXFConverter* document = GetConverter();
  RaiseErrorIf(document == nullptr, u"No drawing to write");
  const uint64_t maxHandle = document->GetMaxHandle();
  // Puts the document's handle counter back on every way out, so that saving does not use up
  // handles of the drawing.
  struct TRestoreHandle {
    TkvDXFConverter* Document;
    uint64_t Value;
    ~TRestoreHandle() { Document->SetMaxHandle(Value); }
  } restore{document, maxHandle};
  ResetExportData();
  // The handles given during the save start above every handle the drawing holds, whatever its counter says (a
  // damaged file's seed may lie below them): no record written takes a handle another one has.
  document->SetMaxHandle(std::max(maxHandle, ScanDrawing()));
  // What a reading handed on that breaks a rule of the formats is mended, or left out, before anything is written.
  TkvDrawingCheck check = CheckDrawingForWrite(*document);
  for (const UnicodeString& warning : check.Warnings) AddWarning(warning);
  // The applications the drawing's data names were gathered before the check renamed any (a new name the data gave
  // already goes once).
  if (!check.RenamedApplications.empty()) {
    std::vector<UnicodeString> applications;
    // Each name is copied, since it may be replaced. If "A?" was renamed to "A_" and "A_" is
    // present as well, the list keeps a single "A_"; the comparison ignores case.
    for (UnicodeString name : FXDataApplications) {
      if (const auto it = check.RenamedApplications.find(UpperCase(name)); it != check.RenamedApplications.end())
        name = it->second;
      if (std::none_of(applications.begin(), applications.end(),
                       [&](const UnicodeString& AName) { return SameText(AName, name); }))
        applications.push_back(std::move(name));
    }
    FXDataApplications = std::move(applications);
  }
  FLeftOutByCheck = std::move(check.LeftOut);
  // The name given to the exporter comes first. Without one, a file stream tells its own name, and
  // the files for images are named after it.
  std::filesystem::path target = TargetFileName();
  if (target.empty())
    if (const auto* file = CachedCast<const plat::TFileStream>(&AStream)) target = file->FileName();
  if (!target.empty()) {
    FPathDir = Utf8ToUnicode(target.parent_path().string());
    // The stem cuts the extension from the file name alone: a dot in a folder name cuts nothing.
    FFileName = Utf8ToUnicode(target.stem().string());
    FExportImageFileIndex = 1;
  } else {
    FPathDir.clear();
    FFileName.clear();
    // A stream that is no file offers neither a folder nor a name to derive image files from; the
    // index -1 marks this.
    FExportImageFileIndex = -1;
  }
  PrepareExtraBlock();
  // A file stream given straight to SaveToStream has no later step that keeps its image files: they take their names
  // when the body is written.
  const bool commitHere = TargetFileName().empty() && !target.empty();
  // If the body raises, the image files of a save without a later step are discarded here and the
  // exception goes on. With a target name from TargetFileName they are left alone, as keeping or
  // dropping them is then decided outside this method.
  try {
    WriteBody(AStream);
  } catch (...) {
    if (commitHere) DiscardFiles();
    throw;
  }
  if (commitHere) CommitFiles(nullptr);
}

// To be called once for each hatch written without its fit data: the spline edges are added up,
// and the hatch itself counts once if it has at least one such edge. Null paths are passed over.
void TkvCADDirectExport::CountFitDataLeftOut(const std::vector<const Tkv2DBoundaryList*>& APaths)
{
  int edges = 0;
  for (const Tkv2DBoundaryList* path : APaths)
    for (int i = 0; path && i < path->Count(); ++i)
      if (const auto* spline = dynamic_cast<const Tkv2DSpline*>(path->GetItem(i)); spline && spline->HasFitData())
        ++edges;
  if (edges == 0) return;
  FFitEdgesLeftOut += edges;
  ++FHatchesWithFitLeftOut;
}

// AVersionHolds becomes the subject of "holds none" and "holds a spline by ...", so it must be a
// singular phrase that names the version. The counters are not cleared here but by
// ResetExportData.
void TkvCADDirectExport::WarnFitDataLeftOut(const UnicodeString& AVersionHolds)
{
  const UnicodeString what = u"the fit data (fit points and end tangents) of ";
  if (FFitEdgesLeftOut > 0)
    AddWarning(what + IntToStr(FFitEdgesLeftOut) + u" spline edge(s) of " + IntToStr(FHatchesWithFitLeftOut) +
               u" hatch(es) was left out: " + AVersionHolds + u" holds none (the edges keep their control points and knots)");
  if (FSplinesWithFitLeftOut > 0)
    AddWarning(what + IntToStr(FSplinesWithFitLeftOut) + u" spline(s) was left out: " + AVersionHolds +
               u" holds a spline by its fit data or by its control points, not both (the splines keep their control "
               u"points and knots)");
}

// Clears what an earlier save left, also one that broke off halfway. Several of these containers
// are keyed by the addresses of entities, which may since have been freed or used again. The
// drawing properties are not touched, because they are set before the save begins.
void TkvCADDirectExport::ResetExportData()
{
  DiscardFiles();
  FreeImageDefs();
  FOleFrameCount = 0;
  FExportImageFileIndex = 1;
  FreeGroups();
  // Emptying this map also makes BlockWriteName gather the taken names anew, and clearing the flag
  // below makes ClosesBlockCycle walk the blocks again.
  FUnnamedBlocks.clear();
  FBlockCyclesFound = false;
  FFitEdgesLeftOut = FHatchesWithFitLeftOut = FSplinesWithFitLeftOut = 0;
  FLosses = {};
  FKindsDrawn.clear();
  FKindsLeftOut.clear();
  FDimStyleVarLosses = {};
  FDimStyleVarsLeftOut.clear();
  FHeaderVarsLeftOut.clear();
  FHeaderHandlesLeftOut.clear();
  FCycleInserts.clear();
  FLeftOutByCheck.clear();
  FStandardHandles.clear();
  FPlotStyles.reset();
  FImageReactors.clear();
}

// The entities must still exist at this point, as their groups are freed through them.
void TkvCADDirectExport::FreeGroups()
{
  std::vector<TkvDXFEntity*> groups;
  // The list is emptied before the first group is freed, so a call made meanwhile finds nothing to
  // free a second time.
  groups.swap(FGroupsToFree);
  for (TkvDXFEntity* entity : groups) entity->FreeSubEntityGroup();
}

int TkvCADDirectExport::LineWeightToCode(bool, double) const { return 5; }

// Throws away the properties and custom entries set so far and keeps only who saved the file, if
// the picture knows it. ApplyParams therefore has to come after it.
void TkvCADDirectExport::InitDrawingProperties()
{
  FDrwPropInfo.clear();
  FDrwPropCustomSummaryInfo.clear();
  if (FCADImage) SetDrwProp(DrwPropKeySavedBy, FCADImage->FileInfo);
}

// Does nothing here, so a descendant that writes records has to override it; ExportEntityGroup
// sends each member through this hook.
void TkvCADDirectExport::WriteEntity(TkvDXFEntity*, const TkvDirectExportData&, bool) {}

// 0 means that there is no neighbour within the container, and ExportEntityGroup then uses the
// neighbour of the entity itself. Without an override the members thus get the neighbours of their
// entity.
uint64_t TkvCADDirectExport::GetNextEntityHandle(TkvDXFEntity*, int) const { return 0; }

uint64_t TkvCADDirectExport::GetPrevEntityHandle(TkvDXFEntity*, int) const { return 0; }

// May run more than once while an object is constructed; this has no ill effect, because the
// properties are cleared before they are set.
void TkvCADDirectExport::InitDefaults() { InitDrawingProperties(); }

// DoExport calls this once the drawing has been checked and the target's names are known; what an
// override raises ends the save.
void TkvCADDirectExport::WriteBody(plat::TStream&) {}

void TkvCADDirectExport::NoteImagesAsOle(int) {}
