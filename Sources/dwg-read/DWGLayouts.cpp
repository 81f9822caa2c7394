// Readers of the page-related objects: LAYOUT (tied to its block record by handle), PLOTSETTINGS (page setups),
// IMAGEDEF (the definitions image entities refer to), RASTERVARIABLES and WIPEOUTVARIABLES.
#include "document/DXFConv.h"
#include "document/DXFConvPlotSettings.h"
#include "dwg-read/DWGEntityKinds.h"
#include "entities/DXFConvImageVars.h"
#include "entities/DXFConvImages.h"
#include "foundation/kvFunctionText.h"

namespace {

// ResolveObjectType refuses 55 when a record stores it directly, so an image definition is reached
// only through a class number that ClassTypeOfNumber maps to this type.
constexpr int DwgImageDefType = 55;
// Class versions from this number on may be the class number of a tagged record.
constexpr int DwgFirstClassNumber = 500;

}  // namespace

// Shared by LAYOUT, which embeds these values ahead of its own, and PLOTSETTINGS. The values carry
// no tags, so the order of the reads is the format. Before R2007 AStrings reads from the same
// cursor as the numbers, which is why each string has to stay at its place between them; from
// R2007 on strings come from a stream of their own.
void ReadPlotSettingsData(TdwgBitStream& ACursor, TdwgStringReader& AStrings, TkvDWGVersion AVersion,
                          TkvPlotSettingsData& ASettings)
{
  ASettings.PageSetupName = AStrings.ReadString();
  ASettings.PrintOrConfigName = AStrings.ReadString();
  ASettings.PlotLayoutFlags = TkvPlotLayoutFlags::FromBits(IntToFlagSet15(ACursor.ReadBS()));
  // The margins are stored left, bottom, right, top.
  ASettings.UnprintableMargin.Left = ACursor.ReadBD();
  ASettings.UnprintableMargin.Bottom = ACursor.ReadBD();
  ASettings.UnprintableMargin.Right = ACursor.ReadBD();
  ASettings.UnprintableMargin.Top = ACursor.ReadBD();
  ASettings.PlotPaperSize.X = ACursor.ReadBD();
  ASettings.PlotPaperSize.Y = ACursor.ReadBD();
  ASettings.PaperSize = AStrings.ReadString();
  ASettings.PlotOrigin.X = ACursor.ReadBD();
  ASettings.PlotOrigin.Y = ACursor.ReadBD();
  // Only the low byte is kept: a stored 0x0102 becomes 2.
  ASettings.PlotPaperUnits = static_cast<TkvPlotPaperUnits>(ACursor.ReadBS() & 0xFF);
  ASettings.PlotRotation = PlotRotationOf(ACursor.ReadBS());
  ASettings.PlotType = static_cast<TkvPlotType>(ACursor.ReadBS() & 0xFF);
  ASettings.PlotWindowAreaMin.X = ACursor.ReadBD();
  ASettings.PlotWindowAreaMin.Y = ACursor.ReadBD();
  ASettings.PlotWindowAreaMax.X = ACursor.ReadBD();
  ASettings.PlotWindowAreaMax.Y = ACursor.ReadBD();
  // Up to R2000 the plot view is a name at this place. From R2004 on it is a handle, which
  // TdwgLayout::ReadData takes among the layout's handles; reading a string here for those
  // versions would shift what follows.
  if (AVersion <= acR2000) ASettings.PlotViewName = AStrings.ReadString();
  ASettings.NumeratorOfCustomPrintScale = ACursor.ReadBD();
  ASettings.DenominatorOfCustomPrintScale = ACursor.ReadBD();
  ASettings.CurrentStyleSheet = AStrings.ReadString();
  ASettings.StandardScaleType = static_cast<uint8_t>(ACursor.ReadBS() & 0xFF);
  ASettings.FloatingPointScaleFactor = ACursor.ReadBD();
  ASettings.PaperImageOrigin.X = ACursor.ReadBD();
  ASettings.PaperImageOrigin.Y = ACursor.ReadBD();
  // Older records end before these three values. Reading them there would consume the start of the
  // layout's name or of the handles, so the fields keep what they held.
  if (AVersion >= acR2004) {
    ASettings.ShadePlotMode = ACursor.ReadBS();
    ASettings.ShadePlotResolutionLevel = ACursor.ReadBS();
    ASettings.ShadePlotCustomDPI = ACursor.ReadBS();
  }
}

// ---------------------------------------------------------------------------------------------------------------
// LAYOUT.

void TdwgLayout::ReadData(TdwgBitStream& ACursor)
{
  const TkvDWGVersion version = FReader->FVersion;
  if (!FStringReader) RaiseDwgUnexpectedEnd();
  auto& layout = DwgModelAs<TkvDXFLayout>(FEntity);
  ReadObjectCommon(ACursor);
  // A layout without plot settings still has the values in its record: they are read into this
  // scratch copy so that the cursor arrives at the layout's name.
  TkvPlotSettingsData scratch;
  TkvDXFPlotSettings* settings = layout.GetPlotSettings();
  ReadPlotSettingsData(ACursor, *FStringReader, version, settings ? settings->GetPlotSettingsData() : scratch);
  layout.SetName(FStringReader->ReadString());
  TkvLayoutValues& values = layout.Values();
  values.TabOrder = ACursor.ReadBS();
  values.Flags = static_cast<int16_t>(ACursor.ReadBS());
  layout.SetUCSOrigin(ACursor.Read3BD());
  values.LimMin = ACursor.Read2RDPoint();
  values.LimMax = ACursor.Read2RDPoint();
  values.InsBase = ACursor.Read3BD();
  layout.SetUCSXDir(ACursor.Read3BD());
  layout.SetUCSYDir(ACursor.Read3BD());
  (void)ACursor.ReadBD();  // elevation
  values.UCSOrthoType = static_cast<int16_t>(ACursor.ReadBS());
  values.ExtMin = ACursor.Read3BD();
  values.ExtMax = ACursor.Read3BD();
  values.HasLimits = values.HasExtents = true;
  // The count stands in the data, but the handles it counts come last in the record. Before R2004
  // it is 0, and the layout lists no viewports.
  const int32_t viewports = version >= acR2004 ? ACursor.ReadBS() : 0;
  // Before R2007 FPHnds is the record's own cursor, so data and handles share one position and the
  // handles can only be read once the data is done. The owner's handles come before the layout's
  // own.
  ReadOwnerHandles(ACursor);
  // Handles the model does not use are still read, since each one skipped would make the next
  // field take the wrong handle.
  if (version >= acR2004) (void)ReadHandle();  // plot view
  if (version >= acR2007) (void)ReadHandle();  // visual style
  FPaperSpaceHandle = ReadHandle();
  FActiveViewport = ReadHandle();
  values.LastViewport = FActiveViewport;
  (void)ReadHandle();  // base UCS
  (void)ReadHandle();  // named UCS
  if (viewports > 0) {
    // The count is checked before memory is reserved for it; a handle takes at least 8 bits.
    FPHnds->RequireCount(viewports, 8);
    FViewports.reserve(static_cast<size_t>(viewports));
    for (int32_t i = 0; i < viewports; ++i) FViewports.push_back(ReadHandle());
  }
}

// Ties the layout to the block record its handle names. The inherited step runs first, as it
// resolves the owner that GetOwnerGroup returns afterwards.
void TdwgLayout::ApplyToModel(TdwgReader& AReader)
{
  TdwgObject::ApplyToModel(AReader);
  auto* layout = EntityAs<TkvDXFLayout>(FEntity);
  if (!layout) return;
  auto recordOf = [](TkvDXFBlock* ABlock) -> TkvDXFEntity* { return ABlock ? ABlock->GetBlockRecord() : nullptr; };
  TkvDXFEntity* paper = recordOf(AReader.PaperBlock());
  TkvDXFEntity* model = recordOf(AReader.ModelBlock());
  TkvDXFEntity* record = nullptr;
  // The reader's own paper and model blocks are compared first; the block of a further layout is
  // looked up by its handle.
  if (paper && FPaperSpaceHandle == paper->GetHandle()) {
    record = paper;
  } else if (model && FPaperSpaceHandle == model->GetHandle()) {
    record = model;
    // Only the model layout hands its active viewport to the reader, and a zero handle leaves the
    // reader's value as it is.
    if (FActiveViewport != 0) AReader.FActiveViewport = FActiveViewport;
  } else {
    record = AReader.ObjectOfClass(TkvDXFBlockRecord::StaticClass(), FPaperSpaceHandle);
  }
  // A handle that names no block record leaves the layout without a block.
  auto* blockRecord = EntityAs<TkvDXFBlockRecord>(record);
  if (!blockRecord) return;
  TkvDXFBlock* block = blockRecord->GetBlock();
  if (!block) return;
  // An ordinary block, or another layout's, stays what it is: the layout takes a block of its own.
  if (!MayTakeLayoutBlock(*layout, *block)) {
    // The refused pair is kept as layout handle, then block record handle. The return also passes
    // over the viewport list below.
    AReader.FRefusedLayouts.emplace_back(FHandle, blockRecord->GetHandle());
    return;
  }
  layout->SetPaperSpaceBlock(blockRecord);
  // The key is the block record's handle, not the layout's. An empty list makes no entry.
  if (!FViewports.empty()) AReader.FViewports[blockRecord->GetHandle()] = FViewports;
}

// A layout whose owner was left out by the reader goes into the LAYOUTS dictionary. With an owner
// missing for another reason the result is null, and FileInGroup then notes the layout as unplaced
// and drops its model.
TkvDXFEntity* TdwgLayout::GetOwnerGroup(TdwgReader& AReader)
{
  if (TkvDXFEntity* owner = TdwgObject::GetOwnerGroup(AReader)) return owner;
  return AReader.IsLeftOut(FOwner) ? AReader.GetDictionary(u"LAYOUTS") : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// PLOTSETTINGS.

void TdwgPlotSettings::ReadData(TdwgBitStream& ACursor)
{
  if (!FStringReader) RaiseDwgUnexpectedEnd();
  auto& settings = DwgModelAs<TkvDXFPlotSettings>(FEntity);
  ReadObjectCommon(ACursor);
  ReadPlotSettingsData(ACursor, *FStringReader, FReader->FVersion, settings.GetPlotSettingsData());
  ReadOwnerHandles(ACursor);
}

// Unlike a layout, a page setup without an owner goes to its dictionary whatever the reason the
// owner is missing.
TkvDXFEntity* TdwgPlotSettings::GetOwnerGroup(TdwgReader& AReader)
{
  if (TkvDXFEntity* owner = TdwgObject::GetOwnerGroup(AReader)) return owner;
  return AReader.GetDictionary(u"PLOTSETTINGS");
}

// ---------------------------------------------------------------------------------------------------------------
// IMAGEDEF.

void TdwgImageDef::ReadData(TdwgBitStream& ACursor)
{
  if (!FStringReader) RaiseDwgUnexpectedEnd();
  auto& definition = DwgModelAs<TkvDXFImageDef>(FEntity);
  ReadObjectCommon(ACursor);
  const int32_t classVersion = ACursor.ReadBL();
  // The first number decides the form. 0 is a plain class version and takes the second branch; 503
  // takes the tagged one only if class 503 maps to type 55, and is otherwise a version too.
  if (classVersion >= DwgFirstClassNumber && FReader->ClassTypeOfNumber(classVersion) == DwgImageDefType) {
    ACursor.Skip(103);
    // Tagged values up to the end of the data or code 0; codes without a value here consume nothing.
    int32_t code = -1;
    // The start value -1 lets the loop begin, as 0 is the end mark. The limit ends a record that
    // has no such mark.
    while (ACursor.IsBefore(ACursor.Limit()) && code != 0) {
      code = ACursor.ReadBS();
      // Tags carry no length, so each case has to consume exactly its value, also one the model
      // does not use: after code 90 an unread number would be taken for the next code.
      switch (code) {
        case 1: definition.SetFileName(FStringReader->ReadString()); break;
        case 10: definition.SetImageSize(ACursor.Read3BD()); break;
        case 11: definition.SetPixelSize(ACursor.Read3BD()); break;
        case 90: (void)ACursor.ReadBL(); break;
        case 100:
          (void)FStringReader->ReadString();
          (void)FStringReader->ReadString();
          break;
        case 280: (void)ACursor.ReadBS(); break;
        case 281: definition.SetResolutionUnits(static_cast<uint8_t>(ACursor.ReadBS())); break;
        default: break;
      }
    }
  } else {
    // The image size is stored first but set last, after the pixel size.
    const TFPoint size = ACursor.Read2RDPoint();
    // The file name is kept as stored: the image definition decides whether and how it is opened.
    definition.SetFileName(FStringReader->ReadString());
    (void)ACursor.ReadBit();  // loaded
    // A single raw byte here, while the tagged form stores a short and keeps its low byte.
    definition.SetResolutionUnits(ACursor.ReadRC());
    definition.SetPixelSize(ACursor.Read2RDPoint());
    definition.SetImageSize(size);
  }
  ReadOwnerHandles(ACursor);
}

void TdwgImageDef::ApplyToModel(TdwgReader& AReader)
{
  // The owner dictionary is read by now (resolving the owner reads it): the definition takes its entry's name, also
  // when its image asked for it first; one no dictionary names is named after its file.
  TdwgObject::ApplyToModel(AReader);
  if (!FEntity) return;
  TkvDXFEntity& definition = *FEntity;
  // A dictionary entry replaces a name the definition already has; without an entry, only an empty
  // name is filled in.
  if (const auto entry = AReader.FEntryNames.find(FHandle); entry != AReader.FEntryNames.end())
    definition.SetName(entry->second);
  else if (definition.GetName().empty())
    definition.SetName(DwgModelAs<TkvDXFImageDef>(FEntity).EntName());
}

// The fallback is the image definitions' section, so a definition whose owner cannot be resolved
// still has a place to be filed.
TkvDXFEntity* TdwgImageDef::GetOwnerGroup(TdwgReader& AReader)
{
  if (TkvDXFEntity* owner = TdwgObject::GetOwnerGroup(AReader)) return owner;
  return AReader.FConverter->GetSection(csImageDefs);
}

// ---------------------------------------------------------------------------------------------------------------
// RASTERVARIABLES, WIPEOUTVARIABLES.

void TdwgRasterVariables::ReadData(TdwgBitStream& ACursor)
{
  auto& variables = DwgModelAs<TkvCADRasterVariables>(FEntity);
  ReadObjectCommon(ACursor);
  (void)ACursor.ReadBL();  // class version
  // Only 1 switches the frame on; a stored 2 counts as off. The wipeout variables below take any
  // nonzero value as on.
  variables.SetDisplayFrame(ACursor.ReadBS() == 1);
  variables.SetImageDisplayQuality(ACursor.ReadBS() == 1);
  variables.SetUnitsForInsertingImages(ACursor.ReadBS());
  ReadOwnerHandles(ACursor);
}

TkvDXFEntity* TdwgRasterVariables::GetOwnerGroup(TdwgReader& AReader)
{
  if (TkvDXFEntity* owner = TdwgObject::GetOwnerGroup(AReader)) return owner;
  return AReader.FConverter->GetSection(csObjects);
}

void TdwgWipeoutVar::ReadData(TdwgBitStream& ACursor)
{
  auto& variables = DwgModelAs<TkvCADWipeoutVariables>(FEntity);
  ReadObjectCommon(ACursor);
  // A long here, where the raster variables store their frame switch as a short; reading the other
  // width would misplace the handles that follow before R2007.
  variables.SetDisplayFrame(ACursor.ReadBL() != 0);
  ReadOwnerHandles(ACursor);
}

TkvDXFEntity* TdwgWipeoutVar::GetOwnerGroup(TdwgReader& AReader)
{
  if (TkvDXFEntity* owner = TdwgObject::GetOwnerGroup(AReader)) return owner;
  return AReader.FConverter->GetSection(csObjects);
}
