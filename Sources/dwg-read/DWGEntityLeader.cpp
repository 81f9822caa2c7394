// LEADER, TOLERANCE and MLINE records of R13-and-later files.
#include "document/DXFConv.h"
#include "document/DXFConvReadRepairs.h"
#include "dwg-read/DWGEntityKinds.h"
#include "dwg-read/DWGEntityKinds2.h"
#include "entities/DXFConvDimStyles.h"
#include "entities/DXFConvLeaders.h"
#include "entities/DXFConvMLines.h"
#include "entities/DXFConvTolerances.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionColors.h"
#include "text/DXFConvTextStyles.h"

namespace {

// The least bits of a 3BD.
constexpr uint64_t DwgLeader3BDBits = 6;

// The dimension-style override variables of the DSTYLE block.
constexpr int DwgDStyleTAD = 77;
// Scale and gap are taken by both LEADER and TOLERANCE, the arrow size by LEADER alone, the frame
// colour and height by TOLERANCE alone. In the block each code is a 1070 item and its value is the
// item after it.
constexpr int DwgDStyleScale = 40;
constexpr int DwgDStyleArrowSize = 41;
constexpr int DwgDStyleGap = 147;
constexpr int DwgDStyleFrameColor = 176;
constexpr int DwgDStyleHeight = 140;

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// LEADER.

bool TdwgLeader::NeedsExtendedData(uint64_t AAppHandle)
{
  return FReader->IsACADAppID(AAppHandle) || TdwgEntity::NeedsExtendedData(AAppHandle);
}

// An empty name changes nothing. An unknown one is noted in upper case in FArrows and the slot
// stays as it was, so callers can't take the slot to be filled afterwards.
void TdwgLeader::SetArrowByName(const UnicodeString& AName, int ASlot)
{
  auto& leader = DwgModelAs<TkvDXFLeader>(FEntity);
  TkvDXFBlock* block = FReader->FConverter->BlockByName(AName);
  if (!block) {
    if (!AName.empty()) FReader->FArrows.insert(UpperCase(AName));
    return;
  }
  leader.GetDimensionProperties()->SetArrowBlock(ASlot, block);
}

bool TdwgLeader::ApplyExtendedData(TkvCADExtendedData* AData, uint64_t AAppHandle)
{
  if (!FReader->IsACADAppID(AAppHandle)) return TdwgEntity::ApplyExtendedData(AData, AAppHandle);
  // While the record is read the block is only acknowledged; ApplyToModel walks the stored blocks
  // again with the flag set.
  if (!FCanApplyEED) return true;
  auto& leader = DwgModelAs<TkvDXFLeader>(FEntity);
  bool inside = false;
  int code = 0;
  static constexpr TkvDimNameVal ArrowVars[] = {vnDIMLRBLK, vnDIMBLK, vnDIMBLK1, vnDIMBLK2};
  // Item 0 holds the application's handle, so the pairs start at 1.
  for (int i = 1; i < AData->DataCount(); ++i) {
    switch (AData->GetGroupCode(i)) {
      case 1070:
        // A control string comes under group code 1070 too and is told apart by its data code, so
        // it must be tested before the item is taken as a number. Each one flips inside.
        if (AData->GetDataCode(i) == 1002) {
          inside = !inside;
        } else {
          const int value = AData->GetDataInt16(i);
          // Every 1070 number becomes the code for the next item, even when it is itself a value.
          // For the items 77, 1 the first sets code to 77; the second sets FTAD to 1 and then code
          // to 1.
          if (inside && code == DwgDStyleTAD) FTAD = value;
          code = value;
        }
        break;
      case 1005: {
        const auto handle = static_cast<uint64_t>(AData->GetDataInt64(i));
        if (code == 340) {
          if (TkvDXFEntity* style = FReader->ObjectOfClass(TkvDXFStyle::StaticClass(), handle))
            leader.SetTextStyle(style);
        } else if (code >= 341 && code <= 344) {
          const int slot = code == 341 ? 4 : code - 341;  // 341 DIMLDRBLK, 342 DIMBLK, 343 DIMBLK1, 344 DIMBLK2
          // ArrowVars is ordered by the codes 341 to 344: code 343 gives slot 2 and entry 2,
          // DIMBLK1. The override is recorded before the handle is looked up, so ApplyToModel
          // knows of it even if no block is found.
          FOverrides.Include(ArrowVars[code - 341]);
          // A handle that finds nothing leaves the slot to the document's default arrow.
          if (TkvDXFEntity* block = FReader->ObjectOfClass(nullptr, handle)) leader.GetDimensionProperties()->SetArrowBlock(slot, block);
        }
        break;
      }
      case 1040:
        if (!inside) break;
        if (code == DwgDStyleScale) {
          // Scale and size are only stored here. ApplyToModel sets them after the whole walk, so
          // the order of the pairs in the block doesn't matter.
          FArrowScaleOverrides = AData->GetDataDouble(i);
          FOverrides.Include(vnDIMSCALE);
        } else if (code == DwgDStyleArrowSize) {
          FArrowSizeOverrides = AData->GetDataDouble(i);
          FOverrides.Include(vnDIMASZ);
        } else if (code == DwgDStyleGap) {
          // This replaces the gap that an R13 or R14 record gave in ReadEntityData.
          FGAP = AData->GetDataDouble(i);
        }
        break;
      case 1000:
        if (!inside || code < 5 || code > 7) break;
        // Codes 5, 6 and 7 name the arrow blocks as text and go to slots 1, 2 and 3; code 6, for
        // example, gives 6 - 4 = 2, DIMBLK1.
        SetArrowByName(AData->GetDataString(i), code == 5 ? 1 : code - 4);
        FOverrides.Include(code == 5 ? vnDIMBLK : code == 6 ? vnDIMBLK1 : vnDIMBLK2);
        break;
      default:
        break;
    }
  }
  return true;
}

// The fields have no markers between them, so even an unused value must be read to keep the cursor
// in step, and each version test must match the layout of that release.
void TdwgLeader::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& leader = DwgModelAs<TkvDXFLeader>(FEntity);
  const TkvDWGVersion version = FReader->FVersion;
  (void)ACursor.ReadBit();
  FAnnotationType = ACursor.ReadBS();
  leader.SetAnnotationType(FAnnotationType);
  leader.SetIsSpline(ACursor.ReadBS() == 1);
  const int32_t count = ACursor.ReadBL();
  // With at least 6 bits to a point, a count of 1000 needs 6000 bits left in the object.
  ACursor.RequireCount(count, DwgLeader3BDBits);
  for (int32_t i = 0; i < count; ++i) leader.Controls().Add(ACursor.Read3BD());
  (void)ACursor.Read3BD();  // origin
  leader.SetNormal(ACursor.Read3BD());  // the points stand in world coordinates
  // The vector is also kept in a field because ApplyToModel needs it for the slant test and the
  // hook.
  FHooklineVector = ACursor.Read3BD();
  leader.SetBlockOffset(ACursor.Read3BD());
  if (version >= acR14) leader.SetAnnotationOffset(ACursor.Read3BD());  // the end-point projection
  // R14 has both the projection and the gap, R13 only the gap, and R2000 and later only the
  // projection.
  if (version <= acR14) FGAP = ACursor.ReadBD();
  // From R2010 these two are not in the record, so the width handed to AddHookLine stays 0.
  if (version < acR2010) {
    leader.SetTextAnnotationHeight(ACursor.ReadBD());
    FTextAnnotationWidth = ACursor.ReadBD();
    leader.SetTextAnnotationWidth(FTextAnnotationWidth);
  }
  FHooklineDirectional = ACursor.ReadBit();
  leader.SetHookDirection(FHooklineDirectional);
  leader.SetHorizontalDirection(FHooklineVector);
  leader.SetArrowhead(ACursor.ReadBit() != 0);
  if (version <= acR14) {
    (void)ACursor.ReadBS();  // arrowhead type
    // Kept until ApplyToModel, where a DIMASZ override can still replace it.
    FArrowSize = ACursor.ReadBD();
    (void)ACursor.Read2Bits();
    (void)ACursor.ReadBS();
  }
  const int32_t blockColor = ACursor.ReadBS();
  // An index outside 0 to 256, such as -1 or 257, becomes 0.
  leader.SetBlockColor(blockColor >= 0 && blockColor <= 256 ? blockColor : 0);
  leader.SetHookLine(ACursor.ReadBit() != 0);
  (void)ACursor.ReadBit();
}

void TdwgLeader::ReadData(TdwgBitStream& ACursor)
{
  TdwgEntity::ReadData(ACursor);
  // The handles follow the entity's data, so they are read only if that was read correctly, and in
  // this order: annotation, then style.
  if (!FCorrectData) return;
  DwgModelAs<TkvDXFLeader>(FEntity).SetAnnotationHandle(ReadHandle());
  FDimStyle = ReadHandle();
}

// The order matters: the style is set first, the overrides are walked next, the arrows are settled
// from both, and the hook line comes last because it uses the final gap and text position.
void TdwgLeader::ApplyToModel(TdwgReader& AReader)
{
  TdwgEntity::ApplyToModel(AReader);
  auto& leader = DwgModelAs<TkvDXFLeader>(FEntity);
  TkvDXFConverter& document = *AReader.FConverter;
  TkvDXFEntity* style = AReader.ObjectOfClass(TkvDXFDimensionStyle::StaticClass(), FDimStyle);
  if (!style) style = document.DimensionStyleByName(u"STANDARD");
  leader.SetDimStyle(style);
  if (!FEEDataList.empty()) {
    // The flag is up only for this loop. Each stored block that has items passes through, and
    // those of other applications go on to the base class.
    FCanApplyEED = true;
    for (const auto& block : FEEDataList)
      if (block && block->DataCount() > 0) ApplyExtendedData(block.get(), static_cast<uint64_t>(block->GetDataInt64(0)));
    FCanApplyEED = false;
  }
  // An override of a size below 0 is read as its size, as the DXF reader reads it.
  for (auto [value, name] : {std::pair{&FArrowSizeOverrides, u"DIMASZ"}, std::pair{&FArrowScaleOverrides, u"DIMSCALE"}})
    if (*value < 0) {
      document.ReadRepairs().Note(rrDimensionOverride, &leader, name + (u" " + ReadRepairNumber(*value)),
                                  ReadRepairNumber(-*value));
      *value = -*value;
    }
  const bool r2000 = AReader.FVersion >= acR2000;
  // Taken before any size is set, so that the size override below can put the same scale back.
  const double scale = leader.GetArrowScale();
  if (!r2000) leader.SetArrowSize(FArrowSize);
  // With DIMASZ 2.5 and DIMSCALE 2 the arrow gets size 2.5 and scale 2. DIMSCALE without DIMASZ
  // counts only from R2000; in older files the scale then stays as it was.
  if (FOverrides.Contains(vnDIMASZ)) {
    leader.SetArrowSize(FArrowSizeOverrides);
    leader.SetArrowScale(scale);
  }
  // A scale of 0 (fitted to the layout) draws the arrow at the style's scale; the pair itself is written as read.
  if (FOverrides.Contains(vnDIMSCALE) && (FOverrides.Contains(vnDIMASZ) || r2000) && FArrowScaleOverrides != 0)
    leader.SetArrowScale(FArrowScaleOverrides);
  // Without an override of its own the leader's arrow is derived. If slot 4 is filled, an
  // overridden DIMBLK replaces it up to R2000. If it is empty and DIMBLK1 and DIMBLK2 are the same
  // block, the leader takes that block or the closed filled arrow. When the two differ or are
  // missing, slot 4 stays empty.
  if (!FOverrides.Contains(vnDIMLRBLK)) {
    TkvDXFDimensionProperties& props = *leader.GetDimensionProperties();
    if (props.GetArrowBlock(4)) {
      if (FOverrides.Contains(vnDIMBLK) && AReader.FVersion <= acR2000) props.SetDIMLDRBLK(props.GetDIMBLK());
    } else if (props.GetDimBlk1() && props.GetDimBlk1() == props.GetDimBlk2()) {
      const auto* dimStyle = dynamic_cast<const TkvDXFDimensionStyle*>(style);
      if (props.GetDIMBLK() || (FOverrides.Contains(vnDIMBLK1) && FOverrides.Contains(vnDIMBLK2)) ||
          (dimStyle && dimStyle->GetCommonArrowKind() == 255)) {
        props.SetDIMLDRBLK(props.GetDimBlk1());
      } else {
        SetArrowByName(u"_CLOSEDFILLED", 4);
        // Marked as overridden even if no block of that name exists yet and the name was only
        // noted in FArrows.
        FOverrides.Include(vnDIMLRBLK);
      }
    }
  }
  // Still -1 means that no 77 pair was found, so the dimension style decides.
  if (FTAD < 0)
    if (const auto* dimStyle = dynamic_cast<const TkvDXFDimensionStyle*>(style))
      FTAD = static_cast<int>(dimStyle->GetTextPosVert());
  // Type 3 gets no hook line at all.
  if (FAnnotationType != 3) {
    // The record leaves a leader's hook line implicit: one whose last segment slants more than 15 degrees off the
    // horizontal ends in a hook of one arrow length towards its annotation, which the release's own program draws and
    // gives its DXF files as a vertex with the hook-line flag. It becomes a vertex here, as the file gave it.
    if (!leader.GetHookLine() && leader.LastSegmentSlants(FHooklineVector)) {
      leader.AddHookVertex(FHooklineDirectional, FHooklineVector);
      leader.SetHookLine(true);
    }
    leader.AddHookLine(true, FHooklineDirectional, FTextAnnotationWidth, FGAP, FTAD, FHooklineVector);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// TOLERANCE.

TdwgTolerance::TdwgTolerance() { FDimlineColor = ColorCADOf(acIndexColor, 0); }

std::unique_ptr<TdwgStringReader> TdwgTolerance::CreateStringReader(TdwgBitStream& ACursor, TkvDWGVersion AVersion)
{
  const int codePage = FReader->FConverter->GetCodePage();
  // From R2007 texts come from the separate string stream; before that they stand among the other
  // fields and are read at the cursor itself.
  if (AVersion >= acR2007) return std::make_unique<TdwgWideStringReader>(&FStrs, codePage);
  return std::make_unique<TdwgAnsiStringReader>(&ACursor, codePage);
}

bool TdwgTolerance::NeedsExtendedData(uint64_t AAppHandle)
{
  return FReader->IsACADAppID(AAppHandle) || TdwgEntity::NeedsExtendedData(AAppHandle);
}

bool TdwgTolerance::ApplyExtendedData(TkvCADExtendedData* AData, uint64_t AAppHandle)
{
  if (!FReader->IsACADAppID(AAppHandle)) return TdwgEntity::ApplyExtendedData(AData, AAppHandle);
  // Unlike LEADER's, these pairs hold plain numbers and no handles, so they can be applied at
  // once. Colour and gap wait in fields for ApplyToModel.
  auto& tolerance = DwgModelAs<TkvDXFTolerance>(FEntity);
  // Code and value alternate from the opening brace on; the closing brace ends the walk. Control strings are no
  // pair members.
  bool isValue = false;
  int code = 0;
  for (int i = 1; i < AData->DataCount(); ++i) {
    if (AData->GetDataCode(i) == 1002) {
      if (AData->GetDataByte(i) == 1) break;
      isValue = false;
      continue;
    }
    if (!isValue) {
      // An item of another kind in the place of a code gives 0, which matches no pair, so its
      // value is skipped. The items 140, 2.5 set the height to 2.5.
      code = AData->GetGroupCode(i) == 1070 ? AData->GetDataInt16(i) : 0;
    } else if (AData->GetGroupCode(i) == 1070 && code == DwgDStyleFrameColor) {
      FDimlineColor = ColorCADOf(acIndexColor, static_cast<uint32_t>(AData->GetDataInt16(i)));
    } else if (AData->GetGroupCode(i) == 1040) {
      const double value = AData->GetDataDouble(i);
      if (code == DwgDStyleScale) tolerance.SetDimScaleOverall(value);
      else if (code == DwgDStyleHeight) tolerance.SetHeight(value);
      else if (code == DwgDStyleGap) FGAP = value;
    }
    // Flipped for unknown pairs as well, or the next code would be taken for a value.
    isValue = !isValue;
  }
  return true;
}

void TdwgTolerance::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& tolerance = DwgModelAs<TkvDXFTolerance>(FEntity);
  if (FReader->FVersion <= acR14) {
    (void)ACursor.ReadBS();
    const double height = ACursor.ReadBD();
    // A height of 0 leaves the tolerance's present height as it is.
    if (height != 0) tolerance.SetHeight(height);
    (void)ACursor.ReadBD();  // DIMGAP
  }
  tolerance.SetPoint(ACursor.Read3BD());
  tolerance.SetPoint1(ACursor.Read3BD());
  tolerance.SetExtrusion(ACursor.Read3BD());
  tolerance.SetText(ReadText());
}

void TdwgTolerance::ReadData(TdwgBitStream& ACursor)
{
  TdwgEntity::ReadData(ACursor);
  if (FCorrectData) FDimStyle = ReadHandle();
}

void TdwgTolerance::ApplyToModel(TdwgReader& AReader)
{
  TdwgEntity::ApplyToModel(AReader);
  auto& tolerance = DwgModelAs<TkvDXFTolerance>(FEntity);
  // There is no fallback to STANDARD here, as there is for LEADER.
  tolerance.SetDimStyle(AReader.ObjectOfClass(TkvDXFDimensionStyle::StaticClass(), FDimStyle));
  tolerance.SetDimlineColor(FDimlineColor);
  // The gap reaches the model for R14 files only, and it comes from pair 147, since the record's
  // own gap is read past.
  if (AReader.FVersion == acR14) tolerance.SetGAP(FGAP);
}

// ---------------------------------------------------------------------------------------------------------------
// MLINE.

void TdwgMLine::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& mline = DwgModelAs<TkvCADMLine>(FEntity);
  mline.SetScaleFactor(ACursor.ReadBD());
  mline.SetJustify(ACursor.ReadRC());
  mline.SetStartPoint(ACursor.Read3BD());
  mline.SetExtrusion(ACursor.Read3BD());
  mline.SetFlags(ACursor.ReadBS());
  // This one line count holds for every vertex. With 2 lines a vertex takes at least 18 + 8 = 26
  // bits.
  const int lines = ACursor.ReadRC();
  const int32_t vertices = ACursor.ReadBS();
  // A vertex is three 3BD and, per line, two BS counts.
  ACursor.RequireCount(vertices, 3 * DwgLeader3BDBits + static_cast<uint64_t>(lines) * 4);
  for (int32_t v = 0; v < vertices; ++v) {
    // The pointer owns the vertex until it is inserted, so a read that throws halfway frees it.
    TObjectPtr<TkvMVertex> vertex(new TkvMVertex());
    vertex->SetPoint(ACursor.Read3BD());
    vertex->SetDirection(ACursor.Read3BD());
    vertex->SetMiter(ACursor.Read3BD());
    for (int l = 0; l < lines; ++l) {
      const int32_t params = ACursor.ReadBS();
      ACursor.RequireCount(params, 2);
      // Each line has a parameter list of its own, opened before its values are added, even when
      // it has none.
      vertex->NewList();
      for (int32_t p = 0; p < params; ++p) vertex->Add(ACursor.ReadBD());
      const int32_t fills = ACursor.ReadBS();
      ACursor.RequireCount(fills, 2);
      for (int32_t f = 0; f < fills; ++f) vertex->AddFill(ACursor.ReadBD());
    }
    vertex->Complete();
    // Inserting at the current count appends, which keeps the file's vertex order; release passes
    // ownership to the MLINE.
    mline.InsertEntity(mline.ItemsCount(), vertex.release());
  }
}

void TdwgMLine::ReadData(TdwgBitStream& ACursor)
{
  TdwgEntity::ReadData(ACursor);
  // Only the handle is kept here; ApplyToModel resolves it to the style object.
  if (FCorrectData) FStyle = ReadHandle();
}

void TdwgMLine::ApplyToModel(TdwgReader& AReader)
{
  TdwgEntity::ApplyToModel(AReader);
  DwgModelAs<TkvCADMLine>(FEntity).SetStyle(AReader.ObjectOfClass(TkvMLineStyle::StaticClass(), FStyle));
}
