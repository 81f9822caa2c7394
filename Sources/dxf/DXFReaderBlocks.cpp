// The record readers of blocks and what refers to them: BLOCK, INSERT (and multiple inserts), DIMENSION with the
// dimension-style overrides of its extended data, and LEADER; and the dimension variables by group code that DIMSTYLE
// entries and the override pairs share. Each record's groups are listed in its ReadGroup and Apply in the order the
// format stores them.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvModule.h"
#include "dxf/DXF.h"
#include "dxf/DXFRecords.h"
#include "entities/DXFConvDimStyles.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvLeaders.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"

namespace {

TkvColorCAD DxfBlocksIndexColor(int32_t AValue) { return ColorCADOf(acIndexColor, static_cast<uint32_t>(AValue)); }

double DxfBlocksLineWeight(double AValue) { return AValue <= 0 ? AValue : AValue * 0.01; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Dimension variables by group code.

TdxfDimValueKind DimVariableKind(int ACode)
{
  switch (ACode) {
    case 40: case 41: case 42: case 44: case 140: case 141: case 144: case 147: return dvkDouble;
    case 73: case 74: case 75: case 76: case 77: case 173: case 174: case 176: case 177: case 178: case 271:
    case 281: case 282: case 371: case 372:
      return dvkInteger;
    case 340: case 341: case 342: case 343: case 344: return dvkHandle;
    default: return dvkNone;
  }
}

namespace {

// The values an integer dimension variable takes, and the one it reads instead of any other.
struct TDimRange {
  int32_t Min, Max, Default;
};

TDimRange DimIntegerRange(int ACode)
{
  switch (ACode) {
    case 77: return {0, 4, 0};                      // DIMTAD: centred, above, outside, JIS, below
    case 176: case 177: case 178: return {0, 256, 0};  // colours: by block, 1 to 255, by layer
    case 271: return {0, 8, 4};                     // DIMDEC
    case 371: case 372: return {-3, 211, -2};       // line weights: default, by block, by layer, hundredths of a mm
    default: return {0, 1, 0};                      // the switches
  }
}

}  // namespace

bool SetDimVariable(TdxfReader& AReader, TkvDXFDimensionStyle& AStyle, const TdxfDimValue& AValue, bool AOverride)
{
  const double d = AValue.Double;
  int32_t n = AValue.Integer;
  if (DimVariableKind(AValue.Code) == dvkInteger)
    if (const TDimRange range = DimIntegerRange(AValue.Code); n < range.Min || n > range.Max) {
      // An override pair gives the value in a 1070.
      AReader.NoteBeyondRange(AValue.Where, AOverride ? 1070 : AValue.Code, n, range.Min, range.Max, range.Default);
      n = range.Default;
    }
  // An override of a size below 0 is read as its size (the dimension names it, NoteNegativeOverride).
  const auto absolute = [AOverride](double AValue) { return AOverride ? std::fabs(AValue) : AValue; };
  switch (AValue.Code) {
    case 40: AStyle.SetScale(d); break;
    case 41: AStyle.SetArrowSize(absolute(d)); break;
    case 42: AStyle.SetExtLineOffset(d); break;
    case 44: AStyle.SetExtLineExt(d); break;
    case 140: AStyle.SetTextHeight(absolute(d)); break;
    case 141: AStyle.SetSizeCenterMark(d); break;
    case 144: AStyle.SetDimLFac(absolute(d)); break;
    case 147: AStyle.SetTextOffset(d); break;
    case 73: AStyle.SetDIMTIH(n); break;
    case 74: AStyle.SetDIMTOH(n); break;
    case 75: AStyle.SetDIMSE1(n == 1); break;
    case 76: AStyle.SetDIMSE2(n == 1); break;
    case 77: AStyle.SetTextPosVert(static_cast<TkvDimTextPosVert>(n)); break;
    case 173: AStyle.SetDIMSAH(n == 1); break;
    case 174: AStyle.SetDIMTIX(n); break;
    case 176: AStyle.SetDIMCLRD(DxfBlocksIndexColor(n)); break;
    case 177: AStyle.SetDIMCLRE(DxfBlocksIndexColor(n)); break;
    case 178: AStyle.SetDIMCLRT(DxfBlocksIndexColor(n)); break;
    case 271: AStyle.SetDIMDEC(n); break;
    case 281: AStyle.SetDIMSD1(n == 1); break;
    case 282: AStyle.SetDIMSD2(n == 1); break;
    case 371: AStyle.SetDIMLWD(DxfBlocksLineWeight(n)); break;
    case 372: AStyle.SetDIMLWE(DxfBlocksLineWeight(n)); break;
    case 340: AStyle.SetTextStyle(AReader.GetHStyles(AValue.Handle)); break;
    case 341: AStyle.SetDIMLDRBLK(AReader.GetHBlockRecords(AValue.Handle)); break;
    case 342: AStyle.SetDIMBLK(AReader.GetHBlockRecords(AValue.Handle)); break;
    case 343: AStyle.SetDimBlk1(AReader.GetHBlockRecords(AValue.Handle)); break;
    case 344: AStyle.SetDimBlk2(AReader.GetHBlockRecords(AValue.Handle)); break;
    default: return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// BLOCK

TdxfBlock::TdxfBlock() { FComplex = true; }

bool TdxfBlock::IsTerminator(const TdxfObject& AChild) const
{
  return dynamic_cast<const TdxfEndBlock*>(&AChild) || dynamic_cast<const TdxfBlock*>(&AChild);
}

bool TdxfBlock::AddChild(TdxfObject& AChild)
{
  if (dynamic_cast<const TdxfBlock*>(&AChild)) return FOwner && FOwner->AddChild(AChild);
  return TdxfEntity::AddChild(AChild);
}

bool TdxfBlock::ReadChild(TdxfReader& AReader, const UnicodeString& AName)
{
  if (SameText(TrimSpaces(AName), u"BLOCK"))
    AReader.AddWarning(u"the block '" + EscapeForMessage(TrimSpaces(FTexts[2 - 1]), 64) +
                       u"' has no ENDBLK: it ends where the BLOCK " + AReader.Where() + u" begins");
  return TdxfEntity::ReadChild(AReader, AName);
}

void TdxfBlock::TakeRecordBlock(TkvDXFEntity* ARecord)
{
  auto* record = EntityAs<TkvDXFBlockRecord>(ARecord);
  TkvDXFBlock* block = record ? record->GetBlock() : nullptr;
  if (!block) return;
  // The record owns its block: the reader's own new block goes, and the record's block is filled instead.
  SetEnt(block, false);
  MarkAdded();
}

void TdxfBlock::ReadGroup(TdxfReader& AReader)
{
  TdxfEntity::ReadGroup(AReader);
  if (FAdded) return;
  const TkvDXFGroup* records = AReader.Conv()->GetSection(csBlockRecords);
  if (!records) return;
  switch (AReader.Code()) {
    case 2: TakeRecordBlock(records->FindEntByName(TrimSpaces(FTexts[2 - 1]))); break;
    case 330:
      if (!FReactorsRead && FSoftOwnerIDs.Count() > 0)
        if (const auto owner = static_cast<uint64_t>(FSoftOwnerIDs.Last()); owner != 0)
          TakeRecordBlock(AReader.BlockRecordByHandle(owner));
      break;
    default: break;
  }
}

void TdxfBlock::Apply(TdxfReader& AReader)
{
  TdxfEntity::Apply(AReader);
  FComplex = true;
  auto* block = EntityAs<TkvDXFBlock>(FEnt);
  if (!block) return;
  block->SetXrefPath(TrimSpaces(FTexts[1 - 1]));
  block->SetDescription(FTexts[4 - 1]);
  const UnicodeString name = TrimSpaces(FTexts[2 - 1]);
  // A record read as "*U" took the number of the blocks before it to stay apart from its siblings; a BLOCK of that
  // bare name keeps the record's name.
  const bool bareAnonymous = name.size() == 2 && name[0] == u'*';
  // The record of the block (found by its owner handle) names it otherwise: one of the two names is damaged. The
  // BLOCK's name stays, as it always did, and the warning names both.
  if (FAdded && !bareAnonymous && !block->GetName().empty() && !SameText(TrimSpaces(block->GetName()), name))
    AReader.AddWarning(RecordLabel() + u" names its block '" + EscapeForMessage(name, 64) + u"', its BLOCK_RECORD '" +
                       EscapeForMessage(block->GetName(), 64) + u"': one of the names is damaged");
  // Group 3 repeats the name (an anonymous block's may hold its kind alone, "*D" for "*D2"): a BLOCK whose two names
  // differ is damaged in one of them. Group 2 stays.
  const UnicodeString again = TrimSpaces(FTexts[3 - 1]);
  const auto bareKindOf = [](const UnicodeString& ABare, const UnicodeString& AName) {
    return ABare.size() == 2 && ABare[0] == u'*' && AName.size() > 2 && SameText(AName.substr(0, 2), ABare);
  };
  if (!again.empty() && !SameText(again, name) && !bareKindOf(again, name) && !bareKindOf(name, again))
    AReader.AddWarning(RecordLabel() + u" names its block '" + EscapeForMessage(name, 64) + u"' in group 2 and '" +
                       EscapeForMessage(again, 64) + u"' in group 3: one of the names is damaged");
  if (!(FAdded && bareAnonymous && !block->GetName().empty())) block->SetName(name);
  block->SetOffset(FPoints[0]);
  block->SetFlags(FInts[70 - 60]);
  // A second BLOCK of a name fills the block of the first: its entities join the first's.
  if (AReader.FilledBlocks().Mark(block))
    AReader.AddWarning(u"the block '" + EscapeForMessage(name, 64) +
                       u"' is given twice: the entities of both BLOCK records were read into one block");
  // A block read before the TABLES section gave its record: a record of its name read later takes it over.
  if (!FAdded) AReader.ProvisionalBlocks().Mark(block);
  AReader.Papers().Enter(block);
  // A block whose owner names no block record: a LAYOUT that names the same owner is its layout's.
  if (!FAdded && FSoftOwnerIDs.Count() > 0) AReader.NoteBlockOwner(block, static_cast<uint64_t>(FSoftOwnerIDs.Last()));
}

// ---------------------------------------------------------------------------------------------------------------
// INSERT

TdxfInsert::TdxfInsert()
{
  FFloats[41 - 40] = 1.0;
  FFloats[42 - 40] = 1.0;
  FFloats[43 - 40] = 1.0;
}

TdxfInsert::~TdxfInsert() = default;

TkvCADExtendedData& TdxfInsert::ExtData()
{
  if (!FExtData) FExtData = std::make_unique<TkvCADExtendedData>();
  return *FExtData;
}

bool TdxfInsert::ReadInsertExtData(TdxfReader& AReader)
{
  const int32_t code = AReader.Code();
  const auto pending = [this](int32_t ALow, int32_t AHigh) { return FCodeValue >= ALow && FCodeValue <= AHigh; };
  const auto code16 = [this] { return static_cast<int16_t>(FCodeValue); };
  switch (code) {
    case 1001: FXDataAppName = UpperCase(AReader.UValue()); return true;
    case 1070: {
      const int32_t value = AReader.IntValue();
      if (pending(60, 69) || pending(71, 74)) {
        ExtData().AddByte(code16(), static_cast<uint8_t>(value), 1070);
        FCodeValue = 0;
      } else if (FCodeValue == 70) {
        FEntTypeNum = value;
        FCodeValue = 0;
      } else {
        FCodeValue = value;
      }
      return true;
    }
    case 1071:
      if (pending(440, 448)) ExtData().AddInt(code16(), AReader.IntValue(), 1071);
      return true;
    case 1000: case 1003:
      if (FCodeValue == 0)
        FEntGroup = UpperCase(AReader.UValue());
      else if (FCodeValue == 3)
        FConstructionStyle = AReader.StrValue();
      else if (pending(470, 474))
        ExtData().AddString(code16(), AReader.UValue(), 1000);
      return true;
    case 1010: case 1020: case 1030: {
      if (!pending(10, 19)) return true;
      const double value = AReader.FloatValue();
      TkvCADExtendedData& data = ExtData();
      const bool twoD = FCodeValue >= 16;
      int last = data.DataCount() - 1;
      const bool current = last >= 0 && data.GetDataCode(last) == FCodeValue &&
                           (data.GetDataType(last) == edtF3DPoint || data.GetDataType(last) == edtF2DPoint);
      if (code == 1010 || !current) {
        last = twoD ? data.AddPoint2D(code16(), TF2DPoint{}, 1010) : data.AddPoint(code16(), TFPoint{}, 1010);
      }
      if (data.GetDataType(last) == edtF2DPoint) {
        TF2DPoint p = data.GetDataPoint2D(last);
        if (code == 1030) {
          // A Z makes the plane point a point in space.
          data.ChangeType(last, edtF3DPoint);
          data.SetDataPoint(last, TFPoint{p.X, p.Y, value});
        } else {
          (code == 1010 ? p.X : p.Y) = value;
          data.SetDataPoint2D(last, p);
        }
      } else {
        TFPoint p = data.GetDataPoint(last);
        (code == 1010 ? p.X : code == 1020 ? p.Y : p.Z) = value;
        data.SetDataPoint(last, p);
      }
      return true;
    }
    case 1040:
      if (pending(120, 127))
        ExtData().AddSingle(code16(), static_cast<float>(AReader.FloatValue()), 1040);
      else if (FCodeValue == 130 || FCodeValue == 131)
        ExtData().AddDouble(code16(), AReader.FloatValue(), 1040);
      return true;
    case 1005: case 1041: case 1042: return true;
    default: return false;
  }
}

void TdxfInsert::ReadGroup(TdxfReader& AReader)
{
  if (!ReadInsertExtData(AReader)) TdxfEntity::ReadGroup(AReader);
}

void TdxfInsert::ApplyInsert(TdxfReader& AReader)
{
  TdxfEntity::Apply(AReader);
  auto* insert = EntityAs<TkvDXFInsert>(FEnt);
  if (!insert) return;
  insert->SetPoint(FPoints[0]);
  insert->SetExtrusion(FExtrusion);
  insert->SetScale(TFPoint{FFloats[41 - 40], FFloats[42 - 40], FFloats[43 - 40]});
  insert->SetAngle(FFloats[50 - 40]);
  insert->AssignBlockRecord(AReader.GetInsertedBlock(FTexts[2 - 1]));
}

bool TdxfInsert::RecreateRegisteredEntity(TdxfReader& AReader)
{
  // Entities of this library that were written as inserts carry their kind in extended data of the library's own
  // application, or of an application the file's last comment names.
  if (FXDataAppName.empty() || !FExtData || FExtData->DataCount() == 0 || FEntGroup != u"SVG") return false;
  if (FXDataAppName != UpperCase(OwnAppIDName()) && AReader.FileInfo().find(FXDataAppName) == UnicodeString::npos)
    return false;
  TkvDXFConverter* doc = AReader.Conv();
  TObjectPtr<TkvDXFEntity> created = CreateEntityByRegistry(FEntGroup, FEntTypeNum, doc, FExtData.get());
  if (!created) return false;
  auto* insert = EntityAs<TkvDXFInsert>(created.get());
  if (insert)
    if (TkvDXFBlock* generated = insert->GetBlock()) doc->DeleteBlock(generated, true);
  created->Clone(FEnt);
  // The block read from the file becomes the entity's own (the one it made goes): a group finds its members there, a
  // shape builds its geometry into it again (clearing only plain geometry; see TkvSVGEntity). A layout's block is
  // never taken.
  auto* read = EntityAs<TkvDXFInsert>(FEnt);
  TkvDXFBlock* readBlock = read ? read->GetBlock() : nullptr;
  if (insert && readBlock && !readBlock->GetLayout() && !AReader.Papers().Contains(readBlock))
    insert->SetBlock(readBlock);
  SetEnt(created.release(), true);
  // The entity stands for that application's data: it is not kept a second time.
  if (FXData) FXData->DeleteXDataApplication(FXDataAppName);
  return true;
}

void TdxfInsert::Apply(TdxfReader& AReader)
{
  // An array of inserts by its counts (only the INSERT record itself: dimensions and tables keep their classes,
  // whose 70 and 71 mean other things). A count the record does not give is 1; one it gives is 1 at least: another
  // is damage, read as 1.
  const bool insert = typeid(*this) == typeid(TdxfInsert);
  const auto count = [&](int AGroup) { return std::max(1, IntIn(AReader, AGroup, 1, INT16_MAX, 1, true)); };
  const int32_t cols = insert ? count(70) : 1, rows = insert ? count(71) : 1;
  if (insert && EntityAs<TkvDXFInsert>(FEnt) && (cols > 1 || rows > 1)) {
    TkvDXFConverter* doc = AReader.Conv();
    TObjectPtr<TkvDXFEntity> array(new TkvCADMInsert());
    array->SetConverter(doc);
    array->Clone(FEnt);
    doc->DoCreate(array.get());
    SetEnt(array.release(), true);
  }
  ApplyInsert(AReader);
  RecreateRegisteredEntity(AReader);
  if (auto* array = EntityAs<TkvCADMInsert>(FEnt)) {
    array->SetNumCols(cols);
    array->SetNumRows(rows);
    array->SetColSpacing(FFloats[44 - 40]);
    array->SetRowSpacing(FFloats[45 - 40]);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// DIMENSION

bool TdxfDimension::DecodeOverride(TdxfReader& AReader)
{
  const int32_t code = AReader.Code();
  const TdxfDimValueKind kind = DimVariableKind(FExtCode);
  TdxfDimValue value;
  value.Code = FExtCode;
  switch (code) {
    case 1070:
      if (kind != dvkInteger) {
        FExtCode = AReader.IntValue();
        return true;
      }
      value.Integer = AReader.IntValue();
      value.Where = AReader.Position();
      break;
    case 1040:
      if (kind != dvkDouble) return false;
      value.Double = AReader.FloatValue();
      break;
    case 1005:
      if (kind != dvkHandle) return false;
      value.Handle = AReader.HandleValue();
      break;
    default: return false;
  }
  FOverrides.push_back(value);
  FExtCode = 0;
  FExtHandled = true;
  return true;
}

void TdxfDimension::ReadGroup(TdxfReader& AReader)
{
  if (DecodeOverride(AReader)) return;
  TdxfInsert::ReadGroup(AReader);
}

TdxfDimension::TdxfDimension()
{
  // Not given: the text's attachment point middle centre, its line spacing at least (the factor, 41, is the
  // insert's 1), no recorded measurement.
  FInts[71 - 60] = 5;
  FInts[72 - 60] = 1;
  FFloats[42 - 40] = -1;
}

void TdxfDimension::Apply(TdxfReader& AReader)
{
  // The block of a dimension stands in world coordinates: the insert's rotation is group 54 (none). Group 50 is the
  // direction a rotated dimension measures along, kept apart.
  const double rotation = FFloats[50 - 40];
  FFloats[50 - 40] = FFloats[54 - 40];
  ApplyInsert(AReader);
  auto* dim = EntityAs<TkvDXFDimension>(FEnt);
  if (!dim) return;
  UnicodeString style = TrimSpaces(FTexts[3 - 1]);
  if (style.empty()) style = AReader.Conv()->HeadVarStruct().DimStyle;
  dim->SetStyle(AReader.GetNamedDimStyle(style));
  dim->SetScale(TFPoint{1, 1, 1});
  dim->SetDefPoint(FPoints[0]);
  dim->SetMiddlePoint(FPoints[1]);
  dim->SetPoint(FPoints[2]);
  dim->SetClonePoint(FPoints[2]);
  dim->SetLinDefPoint1(FPoints[3]);
  dim->SetLinDefPoint2(FPoints[4]);
  dim->SetRadDefPoint(FPoints[5]);
  dim->SetArcDefPoint(FPoints[6]);
  dim->SetFlags(FInts[70 - 60]);
  dim->SetTextOverride(FTexts[1 - 1]);
  dim->SetTextRotation(FFloats[53 - 40]);
  // A radial or diameter dimension's 40 is its leader length; an R12 file, whose record has no subclasses, may give
  // it to a dimension of any kind.
  dim->SetLeaderLength(FFloats[40 - 40]);
  dim->SetDimRotation(rotation);
  dim->SetObliqueAngle(FFloats[52 - 40]);
  // The text's attachment point: 1 (top left) to 9 (bottom right).
  dim->SetAttachmentPoint(IntIn(AReader, 71, 0, 9, 5));
  dim->SetLineSpacingStyle(IntIn(AReader, 72, 0, 2, 1));
  dim->SetLineSpacingFactor(FFloats[41 - 40]);
  dim->SetActualMeasurement(FFloats[42 - 40]);
  dim->SetFlipArrow1(SwitchIn(AReader, 74));
  dim->SetFlipArrow2(SwitchIn(AReader, 75));
  // The overrides go into the dimension's own set after its style: what the file does not override reads through
  // the style.
  if (FExtHandled)
    if (TkvDXFDimensionProperties* set = dim->GetDimensionProperties())
      for (const TdxfDimValue& value : FOverrides) {
        SetDimVariable(AReader, *set, value, true);
        const char16_t* name = value.Code == 41    ? u"DIMASZ"
                               : value.Code == 140 ? u"DIMTXT"
                               : value.Code == 144 ? u"DIMLFAC"
                                                   : nullptr;
        if (name) NoteNegativeOverride(AReader, name, value.Double);
      }
}

// ---------------------------------------------------------------------------------------------------------------
// LEADER

TdxfLeader::TdxfLeader() { FInts[71 - 60] = 1; }

void TdxfLeader::ReadGroup(TdxfReader& AReader)
{
  switch (AReader.Code()) {
    // The extended data: (1070 77, 1070 text position), (1070 40, 1040 arrow scale), (1070 41, 1040 arrow size),
    // (1070 147, 1040 gap), (1070 341, 1005 arrow block).
    case 1070:
      if (FLeaderCode == 77) {
        FTAD = AReader.IntValue();
        FLeaderCode = 0;
      } else {
        FLeaderCode = AReader.IntValue();
      }
      return;
    case 1040:
      if (FLeaderCode == 40)
        FArrowScale = AReader.FloatValue();
      else if (FLeaderCode == 41)
        FArrowSize = AReader.FloatValue();
      else if (FLeaderCode == 147)
        FGAP = AReader.FloatValue();
      return;
    case 1005:
      if (FLeaderCode == 341) FBlockRefHandle = AReader.HandleValue();
      return;
    // The annotation's height and width (no knots or weights here).
    case 40:
      TdxfEntity::ReadGroup(AReader);
      FTextAnnotationHeight = FFloats[40 - 40];
      FTextAnnotationHeightRead = true;
      return;
    case 41:
      TdxfEntity::ReadGroup(AReader);
      FTextAnnotationWidth = FFloats[41 - 40];
      FTextAnnotationWidthRead = true;
      return;
    // The annotation: a text, a tolerance, a block's insert, none; the hook line against the direction or along it;
    // no hook line or one.
    case 73: FAnnotationType = AReader.IntValueIn(0, 3, 3); break;
    case 74: FHooklineDirectional = AReader.IntValueIn(0, 1, 1); break;
    case 75: FHookline = AReader.IntValueIn(0, 1, 0); break;
    case 211: FHooklineVector.X = AReader.FloatValue(); break;
    case 221: FHooklineVector.Y = AReader.FloatValue(); break;
    case 231: FHooklineVector.Z = AReader.FloatValue(); break;
    // The block annotation's colour and the last vertex's offsets from the block and the annotation.
    case 77: FBlockColor = AReader.IntValueIn(0, 256, 0); return;
    case 212: FBlockOffset.X = AReader.FloatValue(); return;
    case 222: FBlockOffset.Y = AReader.FloatValue(); return;
    case 232: FBlockOffset.Z = AReader.FloatValue(); return;
    case 213: FAnnotationOffset.X = AReader.FloatValue(); return;
    case 223: FAnnotationOffset.Y = AReader.FloatValue(); return;
    case 233: FAnnotationOffset.Z = AReader.FloatValue(); return;
    case 340: FHRefAsAnnotation = AReader.HandleValue(); break;
    default: break;
  }
  TdxfSpline::ReadGroup(AReader);
}

void TdxfLeader::FinishRecord(TdxfReader& AReader)
{
  if (auto* leader = EntityAs<TkvDXFLeader>(FEnt)) leader->SetArrowhead(SwitchIn(AReader, 71));
}

void TdxfLeader::Apply(TdxfReader& AReader)
{
  TdxfSpline::Apply(AReader);
  auto* leader = EntityAs<TkvDXFLeader>(FEnt);
  if (!leader) return;
  // A leader without vertices has no path to draw, nor one a writer could write: it is left out.
  if (leader->ControlCount() == 0) {
    FLeftOutForValues = true;
    AReader.AddWarning(u"the " + RecordLabel() + u" has no vertices: it was left out");
    return;
  }
  // Its path: straight line segments (0) or a spline (1).
  leader->SetIsSpline(IntIn(AReader, 72, 0, 1, 0, true) == 1);
  leader->SetHookLine(FHookline != 0);
  leader->SetHookDirection(FHooklineDirectional);
  leader->SetHorizontalDirection(FHooklineVector);
  leader->SetBlockColor(FBlockColor);
  leader->SetBlockOffset(FBlockOffset);
  leader->SetAnnotationOffset(FAnnotationOffset);
  leader->SetAnnotationType(FAnnotationType);
  leader->SetAnnotationHandle(FHRefAsAnnotation);
  AReader.NoteAnnotationLink(RecordLabel(), FHRefAsAnnotation);
  if (FTextAnnotationHeightRead) leader->SetTextAnnotationHeight(FTextAnnotationHeight);
  if (FTextAnnotationWidthRead) leader->SetTextAnnotationWidth(FTextAnnotationWidth);
  leader->SetDimStyle(AReader.GetNamedDimStyle(TrimSpaces(FTexts[3 - 1])));
  if (FBlockRefHandle == 0)
    leader->SetDIMLDRBLK(AReader.GetBlockRecords(u"_CLOSEDFILLED"));
  else if (FBlockRefHandle != 1)
    leader->SetDIMLDRBLK(AReader.GetHBlockRecords(FBlockRefHandle));
  // Each override as the file gives it: an arrow size overrides DIMASZ alone (the overall scale stays the style's).
  // A size below 0 is read as its size.
  FArrowSize = NoteNegativeOverride(AReader, u"DIMASZ", FArrowSize);
  FArrowScale = NoteNegativeOverride(AReader, u"DIMSCALE", FArrowScale);
  if (FArrowSize != 0) leader->GetDimensionProperties()->SetArrowSize(FArrowSize);
  if (FArrowScale != 0) leader->SetArrowScale(FArrowScale);
  if (FTAD < 0)
    if (const auto* style = EntityAs<TkvDXFDimensionStyle>(leader->GetDimStyle())) FTAD = style->GetTextPosVert();
  if (FAnnotationType != 3)
    leader->AddHookLine(true, FHooklineDirectional, FTextAnnotationWidth, FGAP, FTAD, FHooklineVector);
}
