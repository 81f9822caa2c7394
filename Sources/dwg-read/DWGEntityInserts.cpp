// Readers of INSERT (also the class "ACIDBLOCKREFERENCE"), MINSERT and the seven DIMENSION kinds. A dimension is
// read as an insert of its anonymous block with its style and definition points.
#include "document/DXFConv.h"
#include "dwg-read/DWGEntityKinds.h"
#include "entities/DXFConvDimStyles.h"
#include "entities/DXFConvDimensions.h"

// ---------------------------------------------------------------------------------------------------------------
// INSERT, MINSERT.

void TdwgInsert::ReadData(TdwgBitStream& ACursor)
{
  // The base step also runs ReadEntityData, which sets FComplex; the test below relies on that.
  // The block record handle comes before those of the attributes.
  TdwgEntity::ReadData(ACursor);
  if (!FCorrectData) return;
  FBlockRecord = ReadHandle();
  if (FComplex) ReadChildHandles(ACursor, 0);
}

void TdwgInsert::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& insert = DwgModelAs<TkvDXFInsert>(FEntity);
  const TkvDWGVersion version = FReader->FVersion;
  insert.SetPoint(ACursor.Read3BD());
  // Up to R14 the scale is three full values. Later files use a two-bit code that leaves out
  // factors equal to 1 or to X.
  if (version <= acR14) {
    insert.SetScale(ACursor.Read3BD());
  } else {
    TFPoint scale{1, 1, 1};
    switch (ACursor.Read2Bits()) {
      case 0:
        // X is stored in full and serves as the default for Y and Z, so it must be read first.
        scale.X = ACursor.ReadRD();
        scale.Y = ACursor.ReadDD(scale.X);
        scale.Z = ACursor.ReadDD(scale.X);
        break;
      // X is 1 and is not stored; Y and Z are given against a default of 1.
      case 1:
        scale.Y = ACursor.ReadDD(1.0);
        scale.Z = ACursor.ReadDD(1.0);
        break;
      case 2:
        // One value for all three: 2.5 gives (2.5, 2.5, 2.5).
        scale.X = ACursor.ReadRD();
        scale.Y = scale.Z = scale.X;
        break;
      // Code 3 stores nothing, and the scale stays (1, 1, 1).
      default:
        break;
    }
    insert.SetScale(scale);
  }
  insert.SetAngle(ACursor.ReadBD() * DwgRadToDegrees);
  insert.SetExtrusion(ACursor.Read3BD());
  FComplex = ACursor.ReadBit() != 0;
  // From R2004 on the record says how many attributes it owns. The count has to be known before
  // ReadData reads the child handles.
  if (FComplex && version >= acR2004) FSubEnts = ACursor.ReadBL();
}

// Turns the handle kept by ReadData into the block record object. This waits until now because the
// block record may stand later in the file than the insert.
void TdwgInsert::ApplyToModel(TdwgReader& AReader)
{
  TdwgEntity::ApplyToModel(AReader);
  auto* insert = EntityAs<TkvDXFInsert>(FEntity);
  if (!insert) return;
  TkvDXFEntity* record = AReader.ObjectOfClass(TkvDXFBlockRecord::StaticClass(), FBlockRecord);
  insert->SetBlockRecord(record);
  // An insert of a block the drawing does not hold (its record could not be read) draws nothing: it is left out.
  // A dimension draws from its own data.
  if (!record && !dynamic_cast<const TdwgDimension*>(this)) {
    // GetOwnerGroup reads this flag, so it gives the right answer only after this step has run.
    FLeftOut = true;
    AReader.NoteInsertWithoutBlock(FHandle, FBlockRecord);
  }
}

// With no owner group the insert is not placed in the drawing, though its object still exists.
TkvDXFEntity* TdwgInsert::GetOwnerGroup(TdwgReader& AReader)
{
  return FLeftOut ? nullptr : TdwgEntity::GetOwnerGroup(AReader);
}

void TdwgMInsert::ReadEntityData(TdwgBitStream& ACursor)
{
  TdwgInsert::ReadEntityData(ACursor);
  auto& insert = DwgModelAs<TkvCADMInsert>(FEntity);
  // Read into a variable first, as C++ does not fix the order in which arguments are evaluated;
  // two reads inside the call could swap columns and rows.
  const int cols = ACursor.ReadBS();
  insert.SetCountsAsRead(*FReader->FConverter, cols, ACursor.ReadBS());
  insert.SetColSpacing(ACursor.ReadBD());
  insert.SetRowSpacing(ACursor.ReadBD());
}

// ---------------------------------------------------------------------------------------------------------------
// DIMENSION.

namespace {

// Flags of a dimension: the text stands where the user put it; the ordinate measures X.
constexpr int32_t DwgDimUserText = 128;
constexpr int32_t DwgDimFlag32 = 32;
constexpr int32_t DwgDimOrdinateX = 64;

// For points stored without a Z. The middle point precedes the elevation in the record, so its Z
// can only be put in afterwards.
TFPoint Read2RDFlat(TdwgBitStream& ACursor) { return ACursor.Read2RDPoint(0); }

}  // namespace

// Calls the TdwgEntity step, not the TdwgInsert one: a dimension has its style handle before the
// block's, and no attributes. Going through TdwgInsert would take the style handle for the block
// record.
void TdwgDimension::ReadData(TdwgBitStream& ACursor)
{
  TdwgEntity::ReadData(ACursor);
  if (!FCorrectData) return;
  FStyle = ReadHandle();
  FBlockRecord = ReadHandle();
}

// Adds to the flags already there, so the bits set by ReadEntityData survive: user text 128 and
// kind 4 give 132.
void TdwgDimension::AddFlags(int32_t AValue)
{
  auto& dimension = DwgModelAs<TkvDXFDimension>(FEntity);
  dimension.SetFlags(dimension.GetFlags() | AValue);
}

void TdwgDimension::ReadEntityData(TdwgBitStream& ACursor)
{
  const TkvDWGVersion version = FReader->FVersion;
  auto& dimension = DwgModelAs<TkvDXFDimension>(FEntity);
  // The text override needs the string reader; the check comes before the cursor moves.
  if (!FStringReader) RaiseDwgUnexpectedEnd();
  if (version >= acR2010) (void)ACursor.ReadRC();  // class version
  dimension.SetExtrusion(ACursor.Read3BD());
  // The text middle point lies at the dimension's elevation (the Z of its points in the plane: 11 and 16).
  const TFPoint middle = Read2RDFlat(ACursor);
  FElevation = ACursor.ReadBD();
  dimension.SetMiddlePoint(TFPoint{middle.X, middle.Y, FElevation});
  const uint8_t flags = ACursor.ReadRC();
  // Bit 1 works the other way round: the user's text position is meant when it is clear. A byte of
  // 0 sets 128, and a byte of 2 gives 128 | 32 = 160.
  if (!(flags & 1)) dimension.SetFlags(DwgDimUserText);
  if (flags & 2) dimension.SetFlags(dimension.GetFlags() | DwgDimFlag32);
  dimension.SetTextOverride(FStringReader->ReadString());
  dimension.SetTextRotation(ACursor.ReadBD() * DwgRadToDegrees);
  (void)ACursor.ReadBD();  // horizontal direction
  dimension.SetScale(ACursor.Read3BD());
  dimension.SetAngle(ACursor.ReadBD() * DwgRadToDegrees);
  if (version >= acR2000) {
    dimension.SetAttachmentPoint(ACursor.ReadBS());
    dimension.SetLineSpacingStyle(LineSpacingStyle(ACursor.ReadBS(), u"DIMENSION"));
    dimension.SetLineSpacingFactor(ACursor.ReadBD());
    dimension.SetActualMeasurement(ACursor.ReadBD());
  }
  if (version >= acR2007) {
    (void)ACursor.ReadBit();  // unknown (DXF 73)
    dimension.SetFlipArrow1(ACursor.ReadBit() != 0);
    dimension.SetFlipArrow2(ACursor.ReadBit() != 0);
  }
  // The clones' insertion point lies at the dimension's elevation too.
  const TFPoint clones = Read2RDFlat(ACursor);
  dimension.SetPoint(clones);
  dimension.SetClonePoint(TFPoint{clones.X, clones.Y, FElevation});
  // Comes last because the kind's points follow the common part, and because the kind's step ORs
  // into the flags set above and may use FElevation.
  ReadDimensionData(ACursor);
}

// The insert step sets the anonymous block's record and does not leave a dimension out when that
// is missing. The style is resolved here for the same reason as the block: its object may be read
// later than the dimension.
void TdwgDimension::ApplyToModel(TdwgReader& AReader)
{
  TdwgInsert::ApplyToModel(AReader);
  if (auto* dimension = EntityAs<TkvDXFDimension>(FEntity))
    dimension->SetStyle(AReader.ObjectOfClass(TkvDXFDimensionStyle::StaticClass(), FStyle));
}

// The definition point comes first here, the reverse of the linear and aligned kinds. With user
// text and X measured the flags end as 128 | 64 | 6 = 198.
void TdwgDimOrdinate::ReadDimensionData(TdwgBitStream& ACursor)
{
  auto& dimension = DwgModelAs<TkvDXFDimension>(FEntity);
  dimension.SetDefPoint(ACursor.Read3BD());
  dimension.SetLinDefPoint1(ACursor.Read3BD());
  dimension.SetLinDefPoint2(ACursor.Read3BD());
  if (ACursor.ReadRC() & 1) AddFlags(DwgDimOrdinateX);
  AddFlags(6);
}

void TdwgDimLinear::ReadDimensionData(TdwgBitStream& ACursor)
{
  auto& dimension = DwgModelAs<TkvDXFDimension>(FEntity);
  dimension.SetLinDefPoint1(ACursor.Read3BD());
  dimension.SetLinDefPoint2(ACursor.Read3BD());
  dimension.SetDefPoint(ACursor.Read3BD());
  dimension.SetObliqueAngle(ACursor.ReadBD() * DwgRadToDegrees);  // the extension lines' rotation
  dimension.SetDimRotation(ACursor.ReadBD() * DwgRadToDegrees);
  // The linear kind is the value zero, so the OR changes nothing and only states the kind.
  AddFlags(0);
}

// Same order as the linear kind but without the rotation field; reading one here would run past
// this kind's data.
void TdwgDimAligned::ReadDimensionData(TdwgBitStream& ACursor)
{
  auto& dimension = DwgModelAs<TkvDXFDimension>(FEntity);
  dimension.SetLinDefPoint1(ACursor.Read3BD());
  dimension.SetLinDefPoint2(ACursor.Read3BD());
  dimension.SetDefPoint(ACursor.Read3BD());
  dimension.SetObliqueAngle(ACursor.ReadBD() * DwgRadToDegrees);  // the extension lines' rotation
  AddFlags(1);
}

void TdwgDimAngular3P::ReadDimensionData(TdwgBitStream& ACursor)
{
  auto& dimension = DwgModelAs<TkvDXFDimension>(FEntity);
  dimension.SetDefPoint(ACursor.Read3BD());
  dimension.SetLinDefPoint1(ACursor.Read3BD());
  dimension.SetLinDefPoint2(ACursor.Read3BD());
  dimension.SetRadDefPoint(ACursor.Read3BD());
  AddFlags(5);
}

void TdwgDimAngular2L::ReadDimensionData(TdwgBitStream& ACursor)
{
  auto& dimension = DwgModelAs<TkvDXFDimension>(FEntity);
  // Stored with X and Y only, so the Z is the elevation that ReadEntityData has already read.
  dimension.SetArcDefPoint(ACursor.Read2RDPoint(FElevation));
  dimension.SetLinDefPoint1(ACursor.Read3BD());
  dimension.SetLinDefPoint2(ACursor.Read3BD());
  dimension.SetRadDefPoint(ACursor.Read3BD());
  // The definition point closes the record here, while the three-point kind starts with it.
  dimension.SetDefPoint(ACursor.Read3BD());
  AddFlags(2);
}

void TdwgDimRadius::ReadDimensionData(TdwgBitStream& ACursor)
{
  auto& dimension = DwgModelAs<TkvDXFDimension>(FEntity);
  dimension.SetDefPoint(ACursor.Read3BD());
  dimension.SetRadDefPoint(ACursor.Read3BD());
  dimension.SetLeaderLength(ACursor.ReadBD());
  SetDimensionKind();
}

// Virtual so that a descendant can give its own value. It must add only one kind, since the OR
// could not take a 4 back out: 4 | 3 would be 7.
void TdwgDimRadius::SetDimensionKind() { AddFlags(4); }

void TdwgDimDiameter::ReadDimensionData(TdwgBitStream& ACursor)
{
  // The far end of the chord (15) comes first, unlike a radius's points (AutoCAD's files and their DXF companions).
  auto& dimension = DwgModelAs<TkvDXFDimension>(FEntity);
  dimension.SetRadDefPoint(ACursor.Read3BD());
  dimension.SetDefPoint(ACursor.Read3BD());
  dimension.SetLeaderLength(ACursor.ReadBD());
  SetDimensionKind();
}

void TdwgDimDiameter::SetDimensionKind() { AddFlags(3); }
