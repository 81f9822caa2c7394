// The readers of the OBJECTS section: dictionaries (as lists of placeholder entries that the post-read steps
// replace by the objects), dictionary variables, image definitions, layouts with their plot settings, extended
// records, multiline styles, draw-order tables, the display variables of images and wipeouts, fields, field lists and
// dimension associations.
#include <algorithm>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDictionaries.h"
#include "document/DXFConvEntityGroups.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvPlotSettings.h"
#include "document/DXFConvSortEnts.h"
#include "document/DXFConvViewports.h"
#include "dxf/DXF.h"
#include "dxf/DXFRecords.h"
#include "entities/DXFConvImageVars.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvMLines.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvFields.h"

namespace {

// A placeholder entry of a dictionary: a name and a handle.
TObjectPtr<TkvDXFEntity> NewDictionaryEntry(const UnicodeString& AName, uint64_t AHandle)
{
  // The returned pointer owns the entry. A caller that puts it into a group has to release it once
  // the group has taken it; otherwise the entry is freed with the pointer.
  TObjectPtr<TkvDXFEntity> entry(new TkvDXFOwneredItem());
  entry->SetName(AName);
  entry->SetHandle(AHandle);
  return entry;
}

// The value is trimmed before the comparison, so a marker padded with spaces still matches; the
// case of its letters has to agree.
bool IsMarker(TdxfReader& AReader, std::u16string_view AMarker) { return TrimSpaces(AReader.UValue()) == AMarker; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// DICTIONARY, DICTIONARYVAR, IMAGEDEF

void TdxfDictionary::ReadGroup(TdxfReader& AReader)
{
  TdxfObject::ReadGroup(AReader);
  switch (AReader.Code()) {
    // A name is stored only when its handle group arrives, so name i stands beside handle i of the
    // list that Apply pairs it with. Texts are kept at their group code minus one: the name of
    // group 3 is FTexts[2].
    case 350: FNamesLinkSoftIDs.push_back(FTexts[3 - 1]); break;
    // A 360 between the brackets is the dictionary's own extension dictionary.
    case 360:
      if (!FReactorsRead) FNamesHardOwnerIDs.push_back(FTexts[3 - 1]);
      break;
    case 280:
      if (auto* dictionary = EntityAs<TkvDXFDictionary>(FEnt)) dictionary->SetHardOwner(AReader.SwitchValue());
      break;
    case 281:
      if (auto* dictionary = EntityAs<TkvDXFDictionary>(FEnt))
        dictionary->SetCloning(static_cast<int16_t>(AReader.IntValueIn(0, 5, 1)));
      break;
    default: break;
  }
}

void TdxfDictionary::Apply(TdxfReader& AReader)
{
  ApplyHandle(Converter(AReader));
  // The owner is noted before the test for an entity, so the reader learns of it even when there
  // is nothing to fill. An owner of 0 means that the record named none.
  if (FHandle != 0) AReader.NoteDictionaryOwner(FHandle, FSoftOwnerIDs.Count() > 0 ? FSoftOwnerIDs[0] : 0);
  if (!FEnt) return;
  FEnt->SetName(u"DICTIONARY");
  // Pairs names and handles by index. A name with no handle at its index still gives an entry,
  // with handle 0: three names and two handles make three entries, the third of them with 0.
  const auto addEntries = [this](const std::vector<UnicodeString>& ANames, const TkvInt64List& AHandles) {
    for (size_t i = 0; i < ANames.size(); ++i) {
      const uint64_t handle = i < static_cast<size_t>(AHandles.Count()) ? static_cast<uint64_t>(AHandles[static_cast<int>(i)]) : 0;
      TObjectPtr<TkvDXFEntity> entry = NewDictionaryEntry(ANames[i], handle);
      // A negative result means the dictionary did not take the entry. The pointer then keeps it
      // and frees it at the end of this turn; releasing it regardless would leak it.
      if (FEnt->AddEntity(entry.get()) >= 0) entry.release();
    }
  };
  // The soft entries go in before the hard ones, so a dictionary that mixes groups 350 and 360
  // does not keep the order of the file.
  addEntries(FNamesLinkSoftIDs, FLinkSoftIDs);
  addEntries(FNamesHardOwnerIDs, FHardOwnerIDs);
}

void TdxfPlotStyleDictionary::ReadGroup(TdxfReader& AReader)
{
  TdxfDictionary::ReadGroup(AReader);
  if (AReader.Code() == 340) FDefault = AReader.HandleValue();
}

void TdxfPlotStyleDictionary::Apply(TdxfReader& AReader)
{
  // The base dictionary's Apply is not called here: the entries go to the reader as pairs of name
  // and handle, and no placeholder entities are made.
  ApplyHandle(Converter(AReader));
  std::vector<std::pair<UnicodeString, uint64_t>> entries;
  const auto add = [&entries](const std::vector<UnicodeString>& ANames, const TkvInt64List& AHandles) {
    // Unlike the ordinary dictionary, this one stops at the shorter list: a name without a handle
    // is left out instead of getting handle 0.
    for (size_t i = 0; i < ANames.size() && i < static_cast<size_t>(AHandles.Count()); ++i)
      entries.emplace_back(ANames[i], static_cast<uint64_t>(AHandles[static_cast<int>(i)]));
  };
  add(FNamesLinkSoftIDs, LinkSoftIDs());
  add(FNamesHardOwnerIDs, HardOwnerIDs());
  // The entries are moved out, so the local list must not be used after this call. The default is
  // the last handle that group 340 gave.
  AReader.AddPlotStyleDictionary(GetHandle(), std::move(entries), FDefault);
}

void TdxfDictionaryVar::Apply(TdxfReader& AReader)
{
  ApplyHandle(Converter(AReader));
  if (auto* variable = EntityAs<TkvDXFDictionaryVar>(FEnt)) variable->SetValue(FTexts[1 - 1]);
}

// The empty body means that a layer name in the record has no effect on this object. The other
// empty overrides below do the same for their records.
void TdxfDbColor::SetLayerByName(TdxfReader&, const UnicodeString&) {}

void TdxfImageDef::ReadGroup(TdxfReader& AReader)
{
  TdxfObject::ReadGroup(AReader);
  auto* definition = EntityAs<TkvDXFImageDef>(FEnt);
  if (!definition) return;
  const int32_t code = AReader.Code();
  if (code == 10 || code == 20 || code == 11 || code == 21) {
    // Each group brings one coordinate, so the size is fetched, changed in one place and stored
    // again. The last digit picks the size and the tens pick the axis: 21 % 10 is 1, hence the
    // pixel size, and 21 is not below 20, hence its Y.
    TFPoint size = code % 10 == 0 ? definition->GetImageSize() : definition->GetPixelSize();
    (code < 20 ? size.X : size.Y) = AReader.FloatValue();
    if (code % 10 == 0)
      definition->SetImageSize(size);
    else
      definition->SetPixelSize(size);
  } else if (code == 281) {
    definition->SetResolutionUnits(static_cast<uint8_t>(AReader.IntValueIn(0, 5, 0)));
  }
}

void TdxfImageDef::Apply(TdxfReader& AReader)
{
  ApplyHandle(Converter(AReader));
  if (auto* definition = EntityAs<TkvDXFImageDef>(FEnt)) definition->SetFileName(FTexts[1 - 1]);
}

// ---------------------------------------------------------------------------------------------------------------
// LAYOUT, PLOTSETTINGS

TdxfLayout::TdxfLayout() = default;
TdxfLayout::~TdxfLayout() = default;

void TdxfLayout::SetLayerByName(TdxfReader&, const UnicodeString&) {}

void TdxfLayout::ReadGroup(TdxfReader& AReader)
{
  const int32_t code = AReader.Code();
  // Testing FPlotSettings lets only the first such marker start the nested reader; a later one is
  // read as an ordinary group.
  if (code == 100 && !FPlotSettings && IsMarker(AReader, u"AcDbPlotSettings")) {
    // The layout's plot settings come first: a reader of their own takes them up to the layout's marker.
    FPlotSettings = CreateChild(AReader, u"PLOTSETTINGS");
    if (auto* settings = dynamic_cast<TdxfPlotSettings*>(FPlotSettings.get())) {
      // This has to be set before ReadGroups: EndsBefore stops at a foreign marker only when the
      // settings are embedded. Without it the nested reader would also take the layout's own
      // groups.
      settings->SetEmbedded(true);
      settings->ReadGroups(AReader);
      // The plot settings end at the layout's own marker.
      FLayoutData = AReader.Code() == 100 && IsMarker(AReader, u"AcDbLayout");
    }
    return;
  }
  TdxfEntity::ReadGroup(AReader);
  // This serves a layout whose marker comes through the ordinary path, for instance one without
  // plot settings. Once set, the flag stays set, whatever markers follow.
  if (code == 100) FLayoutData = FLayoutData || IsMarker(AReader, u"AcDbLayout");
  // Only a 330 after the layout's marker and outside the reactors counts, and the last one wins.
  // Apply hands it on when the owner handle leads to no block record.
  if (code == 330 && FLayoutData && !FReactorsRead) FRecordNamed = AReader.HandleValue();
  auto* layout = EntityAs<TkvDXFLayout>(FEnt);
  if (!layout) return;
  // Takes the current point by value, replaces the one coordinate the group carries and returns
  // the result for storing. Code 13 changes X, 23 changes Y and 33 changes Z; the other two
  // coordinates stay as they were.
  const auto coordinate = [&AReader, code](TFPoint AValue) {
    const double value = AReader.FloatValue();
    (code < 20 ? AValue.X : code < 30 ? AValue.Y : AValue.Z) = value;
    return AValue;
  };
  switch (code) {
    case 1: layout->SetName(FTexts[1 - 1]); break;
    case 13: case 23: case 33: layout->SetUCSOrigin(coordinate(layout->GetUCSOrigin())); break;
    case 16: case 26: case 36: layout->SetUCSXDir(coordinate(layout->GetUCSXDir())); break;
    case 17: case 27: case 37: layout->SetUCSYDir(coordinate(layout->GetUCSYDir())); break;
    default: break;
  }
  // The groups below count only after the layout's marker, because codes such as 70 and 76 have
  // another meaning among the plot settings. The name and the coordinate system above are taken
  // without it.
  if (!FLayoutData) return;
  TkvLayoutValues& values = layout->Values();
  switch (code) {
    // One coordinate is enough to mark the limits as given; the extents below work the same way. A
    // coordinate the file leaves out keeps its earlier value.
    case 10: case 20: values.LimMin = coordinate(values.LimMin); values.HasLimits = true; break;
    case 11: case 21: values.LimMax = coordinate(values.LimMax); values.HasLimits = true; break;
    case 12: case 22: case 32: values.InsBase = coordinate(values.InsBase); break;
    case 14: case 24: case 34: values.ExtMin = coordinate(values.ExtMin); values.HasExtents = true; break;
    case 15: case 25: case 35: values.ExtMax = coordinate(values.ExtMax); values.HasExtents = true; break;
    case 70: values.Flags = static_cast<int16_t>(AReader.IntValueIn(0, 0x7FFF, 1)); break;
    case 71: values.TabOrder = AReader.IntValueIn(0, 0x7FFF, -1); break;
    case 76: values.UCSOrthoType = static_cast<int16_t>(AReader.IntValueIn(0, 6, 0)); break;
    case 331: values.LastViewport = AReader.HandleValue(); break;
    default: break;
  }
}

void TdxfLayout::Apply(TdxfReader& AReader)
{
  auto* layout = EntityAs<TkvDXFLayout>(FEnt);
  if (layout && FPlotSettings)
    if (const auto* settings = EntityAs<TkvDXFPlotSettings>(FPlotSettings->GetEnt())) layout->SetPlotSettings(settings);
  TdxfEntity::Apply(AReader);
  if (!layout) return;
  // An axis of no length is none: the world's axis stands for it, as the writers give a layout without one.
  if (NoDirection(AReader, 6, u"(1, 0, 0)")) layout->SetUCSXDir(AxisX);
  if (NoDirection(AReader, 7, u"(0, 1, 0)")) layout->SetUCSYDir(AxisY);
  TkvDXFConverter* doc = AReader.Conv();
  // A record can give several 330 groups; the last soft owner is the one looked up as the block
  // record. With none the handle is 0.
  const uint64_t owner = FSoftOwnerIDs.Count() > 0 ? static_cast<uint64_t>(FSoftOwnerIDs.Last()) : 0;
  auto* record = EntityAs<TkvDXFBlockRecord>(AReader.BlockRecordByHandle(owner));
  if (!record) {
    // Its block is found once the file is read, by the other links the file has (the block record it names, 0 for
    // none).
    AReader.NoteLayoutOwner(FHandle, FRecordNamed);
    return;
  }
  // An ordinary block, or another layout's, stays what it is: the layout takes a block of its own once the file is
  // read.
  if (const TkvDXFBlock* block = record->GetBlock(); block && !MayTakeLayoutBlock(*layout, *block)) {
    AReader.NoteLayoutRefused(FHandle, record->GetHandle());
    return;
  }
  // Reached only when the record was found and its block is either absent or one this layout may
  // take.
  layout->SetPaperSpaceBlock(record);
  // The model layout names the view record that was active last.
  if (record->GetBlock() && record->GetBlock() == AReader.Papers().Get(0) && FPointerIDs.Count() > 0)
    if (const TkvDXFGroup* vports = doc->GetSection(csVPorts))
      if (auto* vport = EntityAs<TkvDXFVport>(vports->FindEntByHandle(static_cast<uint64_t>(FPointerIDs.Last()))))
        AReader.SetActiveVPort(vport);
}

void TdxfPlotSettings::SetLayerByName(TdxfReader&, const UnicodeString&) {}

// A marker other than the plot settings' own ends an embedded run, so their own marker can pass
// through ReadGroup. For settings that stand as a record of their own this returns false at every
// group.
bool TdxfPlotSettings::EndsBefore(TdxfReader& AReader) const
{
  // Inside a layout the layout's own marker ends them.
  return FEmbedded && AReader.Code() == 100 && !IsMarker(AReader, u"AcDbPlotSettings");
}

void TdxfPlotSettings::ReadGroup(TdxfReader& AReader)
{
  TdxfEntity::ReadGroup(AReader);
  auto* settings = EntityAs<TkvDXFPlotSettings>(FEnt);
  if (!settings) return;
  // A reference into the entity: each case below writes straight to it, so these settings need no
  // Apply step to copy them.
  TkvPlotSettingsData& d = settings->GetPlotSettingsData();
  switch (AReader.Code()) {
    case 1: d.PageSetupName = AReader.StrValue(); break;
    case 2: d.PrintOrConfigName = AReader.StrValue(); break;
    case 4: d.PaperSize = AReader.StrValue(); break;
    // The plot view's name, which no line type is (the entity slot of group 6 is left empty).
    case 6:
      d.PlotViewName = AReader.StrValue();
      FTexts[6 - 1].clear();
      break;
    case 7: d.CurrentStyleSheet = AReader.StrValue(); break;
    // Groups 40 to 43 go round the sheet counterclockwise from the left: left, bottom, right, top.
    // Swapping bottom and top here would shift the printable area.
    case 40: d.UnprintableMargin.Left = AReader.FloatValue(); break;
    case 41: d.UnprintableMargin.Bottom = AReader.FloatValue(); break;
    case 42: d.UnprintableMargin.Right = AReader.FloatValue(); break;
    case 43: d.UnprintableMargin.Top = AReader.FloatValue(); break;
    case 44: d.PlotPaperSize.X = AReader.FloatValue(); break;
    case 45: d.PlotPaperSize.Y = AReader.FloatValue(); break;
    case 46: d.PlotOrigin.X = AReader.FloatValue(); break;
    case 47: d.PlotOrigin.Y = AReader.FloatValue(); break;
    // The window's corners are split over two code ranges: the minimum is in 48 and 49, the
    // maximum in 140 and 141.
    case 48: d.PlotWindowAreaMin.X = AReader.FloatValue(); break;
    case 49: d.PlotWindowAreaMin.Y = AReader.FloatValue(); break;
    case 140: d.PlotWindowAreaMax.X = AReader.FloatValue(); break;
    case 141: d.PlotWindowAreaMax.Y = AReader.FloatValue(); break;
    case 142: d.NumeratorOfCustomPrintScale = AReader.FloatValue(); break;
    case 143: d.DenominatorOfCustomPrintScale = AReader.FloatValue(); break;
    case 147: d.FloatingPointScaleFactor = AReader.FloatValue(); break;
    case 148: d.PaperImageOrigin.X = AReader.FloatValue(); break;
    case 149: d.PaperImageOrigin.Y = AReader.FloatValue(); break;
    case 70:
      // Only the low 16 bits are kept, so a value written as a negative 16-bit number gives the
      // same flags as its unsigned form: -32768 becomes 0x8000, with no sign bits above it.
      d.PlotLayoutFlags = TkvPlotLayoutFlags::FromBits(static_cast<uint32_t>(AReader.IntValue()) & 0xFFFF);
      break;
    // Inches, millimetres, pixels; a quarter turn 0 to 3; last screen, extents, limits, view, window, layout; the
    // standard scales 0 (fit) to 32.
    case 72: d.PlotPaperUnits = static_cast<TkvPlotPaperUnits>(AReader.IntValueIn(0, 2, 0)); break;
    case 73: d.PlotRotation = PlotRotationOf(AReader.IntValueIn(0, 3, 0)); break;
    case 74: d.PlotType = static_cast<TkvPlotType>(AReader.IntValueIn(0, 5, 0)); break;
    case 75: d.StandardScaleType = static_cast<uint8_t>(AReader.IntValueIn(0, 32, 0)); break;
    case 76: d.ShadePlotMode = AReader.IntValue(); break;
    case 77: d.ShadePlotResolutionLevel = AReader.IntValue(); break;
    case 78: d.ShadePlotCustomDPI = AReader.IntValue(); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// XRECORD

void TdxfXRecord::ReadGroups(TdxfReader& AReader)
{
  // The cloning flag (280) may stand right after the marker.
  bool afterMarker = false;
  // The record passes through three stages: ordinary groups up to its marker, then its data, then
  // extended data from 1001 on. Extended data is tested first because it ends the data stage,
  // where the same group would otherwise be stored as an item.
  do {
    AReader.Next();
    const int32_t code = AReader.Code();
    // Code 0 begins the next record. It is left as the reader's current group and is not consumed
    // as part of this one.
    if (code == 0) break;
    // The flag lives for exactly one group: it is copied and cleared before the group is handled.
    // After the marker, a 280 that comes at once is the cloning flag, while a 280 that follows
    // some other group is data.
    const bool first = afterMarker;
    afterMarker = false;
    if (FXData || code == 1001) {
      // The data ends at the record's extended data (1001 and what follows it).
      ReadXDataGroup(AReader);
    } else if (FStartData) {
      // The cloning flag, read as its field.
      if (first && code == 280) {
        const int32_t cloning = AReader.IntValueIn(0, 5, 1, true);
        if (auto* record = EntityAs<TkvDXFXRecord>(FEnt)) record->SetCloning(static_cast<int16_t>(cloning));
      } else {
        ReadData(AReader);
      }
    } else if (!ReadAppDataGroup(AReader)) {
      // Before the marker, groups outside application data take the ordinary route, which gathers
      // the handle and owner that Apply needs.
      ReadGroup(AReader);
      if (code == 100 && IsMarker(AReader, u"AcDbXrecord")) FStartData = afterMarker = true;
    }
  } while (AReader.Code() != 0);
}

void TdxfXRecord::ReadData(TdxfReader& AReader)
{
  if (auto* record = EntityAs<TkvDXFXRecord>(FEnt)) AddGroupItem(AReader, record->GetData(), true);
}

void TdxfXRecord::Apply(TdxfReader& AReader)
{
  ApplyHandle(Converter(AReader));
  if (!FEnt) return;
  const auto owner = FSoftOwnerIDs.Count() > 0 ? static_cast<uint64_t>(FSoftOwnerIDs[0]) : 0;
  // Stays null when there is no owner, when the handle is unknown so far, or when the object is
  // not a dictionary. AddToOwner then falls back to the base.
  FSoftOwner = owner != 0 ? EntityAs<TkvDXFDictionary>(AReader.ObjectByHandle(owner)) : nullptr;
  // A record no dictionary read before it owns: kept only when a dictionary lists it, which the post-read steps
  // find.
  if (!FSoftOwner) AReader.NoteXRecordOwner(FHandle, owner);
  if (!FSoftOwner) return;
  // The owner's entry of this record gives the record its name; the record takes the entry's place.
  int index = -1;
  TkvDXFEntity* entry = AReader.DictionaryEntry(owner, FHandle, index);
  // The slot at this index is about to be overwritten, so it must still hold the very entry that
  // was found. If not, FSoftOwner stays set and AddToOwner can append the record instead.
  if (!entry || FSoftOwner->GetEntity(index) != entry) return;
  // The name has to be copied while the entry still exists; it is freed a few steps below.
  FEnt->SetName(entry->GetName());
  FSoftOwner->SetEntity(index, FEnt);
  // The exchange is checked before anything is freed. If the slot does not hold the record, the
  // entry is left alone and this reader keeps the record.
  if (FSoftOwner->GetEntity(index) != FEnt) return;
  // The reader's note of the entry goes before the entry itself, so that a later search by owner
  // and handle does not lead to freed memory.
  AReader.ForgetDictionaryEntry(owner, FHandle);
  FreeObject(entry);
  // The dictionary holds the record now. Giving up ownership here keeps it from being freed a
  // second time with this reader, and marking it added records that it has its place.
  DisownEnt();
  MarkAdded();
}

// Tries the dictionary found by Apply first; a negative index from it, or no dictionary, leaves
// the record to the base class.
bool TdxfXRecord::AddToOwner()
{
  if (FSoftOwner && FEnt && FSoftOwner->AddEntity(FEnt) >= 0) return true;
  return TdxfObject::AddToOwner();
}

// ---------------------------------------------------------------------------------------------------------------
// MLINESTYLE

void TdxfMLStyle::SetLayerByName(TdxfReader&, const UnicodeString&) {}

// An element is stored only when the next one starts or the record ends, since its colour and line
// type follow its offset. With the groups 49, 62, 6, 49, 62, 6 the first 49 stores nothing because
// FCount is 0, the second stores element one, and Apply stores element two.
void TdxfMLStyle::CompleteElement(TdxfReader& AReader)
{
  auto* style = EntityAs<TkvMLineStyle>(FEnt);
  if (!style || FCount == 0) return;
  style->NewEntry(SlotColor(), AReader.GetLTypes(FTexts[6 - 1]), FOffset);
}

void TdxfMLStyle::ReadGroup(TdxfReader& AReader)
{
  const int32_t code = AReader.Code();
  if (code == 49) {
    // Each element starts with its offset: the element before it is complete.
    CompleteElement(AReader);
    // Colour and line type are cleared so that an element which names neither does not inherit
    // those of the element before it. This has to come after CompleteElement, which still reads
    // them.
    FTexts[6 - 1].clear();
    FInts[62 - 60] = 0;
    FIntsRGBColor = 0x1FFFFFFF;
    FColorName.clear();
  }
  TdxfEntity::ReadGroup(AReader);
  switch (code) {
    case 49:
      // The offset is kept in a field of its own until the element is stored. Floats sit at their
      // code minus 40, so group 49 is FFloats[9].
      FOffset = FFloats[49 - 40];
      ++FCount;
      break;
    // The element count follows the style's fill colour.
    case 71:
      // The colour must be taken now: the first 49 clears the colour slots, and from then on they
      // hold the colours of the elements.
      if (FEnt) FEnt->SetColorCAD(SlotColor());
      break;
    case 51:
    case 52:
      if (auto* style = EntityAs<TkvMLineStyle>(FEnt)) {
        if (code == 51)
          style->SetStartAngle(AReader.FloatValue());
        else
          style->SetEndAngle(AReader.FloatValue());
      }
      break;
    default: break;
  }
}

void TdxfMLStyle::Apply(TdxfReader& AReader)
{
  ApplyHandle(Converter(AReader));
  // No further 49 follows the last element, so it is stored here.
  CompleteElement(AReader);
  // With the count back at 0, another CompleteElement would add nothing, so the last element
  // cannot be stored twice.
  FCount = 0;
  if (!FEnt) return;
  FEnt->SetName(TrimSpaces(FTexts[2 - 1]));
  FEnt->SetFlags(FInts[70 - 60]);
  if (auto* style = EntityAs<TkvMLineStyle>(FEnt)) style->SetDescription(FTexts[3 - 1]);
}

// ---------------------------------------------------------------------------------------------------------------
// SORTENTSTABLE

void TdxfSortEntsTable::ReadGroup(TdxfReader& AReader)
{
  auto* table = EntityAs<TkvDXFSortEntsTable>(FEnt);
  switch (AReader.Code()) {
    // After the marker the 5 groups are sort handles, not the record's own handle.
    case 5:
      if (FStartTable) {
        // Returning before the base class sees the group keeps a sort handle from replacing the
        // record's own handle.
        if (table) table->HandlesNew().Add(static_cast<int64_t>(AReader.HandleValue()));
        return;
      }
      break;
    case 100:
      if (IsMarker(AReader, u"AcDbSortentsTable")) FStartTable = true;
      break;
    case 331:
      // The entity handles of group 331 and the sort handles of group 5 go into two lists in file
      // order. The groups 331 A, 5 B, 331 C, 5 D give A, C in the old list and B, D in the new
      // one, so partners share an index.
      if (table && !FReactorsRead) table->HandlesOld().Add(static_cast<int64_t>(AReader.HandleValue()));
      break;
    default: break;
  }
  TdxfObject::ReadGroup(AReader);
}

void TdxfSortEntsTable::Apply(TdxfReader& AReader)
{
  ApplyHandle(Converter(AReader));
  auto* table = EntityAs<TkvDXFSortEntsTable>(FEnt);
  if (!table) return;
  // The owning dictionary and the block record both come as 330 groups, the block record after the
  // dictionary, so the last handle is the one to use.
  if (FSoftOwnerIDs.Count() > 0)
    table->SetSortObject(AReader.GetHBlockRecords(static_cast<uint64_t>(FSoftOwnerIDs.Last())));
  table->SetName(u"ACAD_SORTENTS");
}

// ---------------------------------------------------------------------------------------------------------------
// GROUP

void TdxfEntityGroup::ReadGroup(TdxfReader& AReader)
{
  switch (AReader.Code()) {
    case 300: FDescription = AReader.UValue(); break;
    case 70: FUnnamed = AReader.SwitchValue(); break;
    case 71: FSelectable = AReader.SwitchValue(); break;
    case 340: FMembers.push_back(AReader.HandleValue()); break;
    default: break;
  }
  TdxfObject::ReadGroup(AReader);
}

void TdxfEntityGroup::Apply(TdxfReader& AReader)
{
  ApplyHandle(Converter(AReader));
  auto* group = EntityAs<TkvCADGroup>(FEnt);
  if (!group) return;
  group->SetDescription(FDescription);
  group->SetUnnamed(FUnnamed);
  group->SetSelectable(FSelectable);
  // Members are passed on as handles in file order, so their entities need not be looked up here.
  for (const uint64_t member : FMembers) group->AddMemberHandle(member);
}

// ---------------------------------------------------------------------------------------------------------------
// WIPEOUTVARIABLES, RASTERVARIABLES

void TdxfWipeoutVars::SetLayerByName(TdxfReader&, const UnicodeString&) {}

void TdxfWipeoutVars::Apply(TdxfReader& AReader)
{
  TdxfEntity::Apply(AReader);
  FComplex = false;
  if (auto* variables = EntityAs<TkvCADWipeoutVariables>(FEnt)) variables->SetDisplayFrame(SwitchIn(AReader, 70));
}

void TdxfRasterVariables::SetLayerByName(TdxfReader&, const UnicodeString&) {}

void TdxfRasterVariables::Apply(TdxfReader& AReader)
{
  TdxfEntity::Apply(AReader);
  FComplex = false;
  auto* variables = EntityAs<TkvCADRasterVariables>(FEnt);
  if (!variables) return;
  variables->SetDisplayFrame(SwitchIn(AReader, 70));
  // Draft (0) or high (1).
  variables->SetImageDisplayQuality(SwitchIn(AReader, 71));
  variables->SetUnitsForInsertingImages(FInts[72 - 60]);
}

// ---------------------------------------------------------------------------------------------------------------
// FIELD, FIELDLIST, DIMASSOC

TkvCADExtendedData* TdxfField::Target() const
{
  auto* field = EntityAs<TkvDXFField>(FEnt);
  if (!field) return nullptr;
  // The cache is asked first and wins when both flags are set: after a group 7, a later 93 sets
  // FReadDataSet again, but values still go to the cache. Null means that neither has started, and
  // callers have to test for it.
  if (FReadCache) return &field->Cache();
  if (FReadDataSet) return &field->DataSet();
  return nullptr;
}

void TdxfField::FlushBuffer()
{
  if (!FHasBuffer) return;
  // Bytes gathered while there is no target are dropped. The state below is reset either way, so a
  // second call does nothing.
  if (TkvCADExtendedData* target = Target()) target->AddBinaryBytes(310, FData, 1004);
  FData.clear();
  FHasBuffer = false;
  FBuffSize = FBytesRead = 0;
}

void TdxfField::ReadGroup(TdxfReader& AReader)
{
  // The base class runs first because the cases below read what it stores from this same group,
  // such as the texts and the handle lists.
  TdxfObject::ReadGroup(AReader);
  auto* field = EntityAs<TkvDXFField>(FEnt);
  if (!field) return;
  const int32_t code = AReader.Code();
  const auto item = static_cast<int16_t>(code);
  // Chosen before the switch, so a 93 or a 7 redirects only the groups after it. FlushBuffer asks
  // for the target again at the moment it runs.
  TkvCADExtendedData* target = Target();
  switch (code) {
    case 100: FReadFieldObject = IsMarker(AReader, u"AcDbField"); break;
    case 1:
      // Group 1 has two meanings: before the data set or cache starts it is the evaluator's name,
      // afterwards it is a string value.
      if (target)
        target->AddString(item, AReader.UValue(), 1000);
      else
        field->SetEvaluatorID(FTexts[1 - 1]);
      break;
    case 2: field->SetFieldCode(TrimSpaces(FTexts[2 - 1])); break;
    case 3: case 4: field->SetOverflowFieldCode(FTexts[code - 1]); break;
    case 6: field->DataSet().AddString(item, AReader.UValue(), 1000); break;
    case 7:
      // The flush must come before the flags change. Otherwise bytes read for the data set would
      // land in the cache.
      FlushBuffer();
      FReadCache = true;
      FReadDataSet = false;
      field->Cache().AddString(item, AReader.UValue(), 1000);
      break;
    case 9: case 301:
      if (FReadCache) field->Cache().AddString(item, AReader.UValue(), 1000);
      break;
    case 90: case 91:
      if (target) target->AddInt(item, AReader.IntValue(), 1071);
      break;
    case 98: field->Cache().AddInt(item, AReader.IntValue(), 1071); break;
    case 92: {
      if (!target) break;
      FlushBuffer();
      const int32_t size = AReader.IntValue();
      // Without a positive size no buffer opens, and the 310 groups that follow are ignored.
      if (size <= 0) break;
      // A buffer of the size the file gives, when the rest of the file can hold that many bytes.
      AReader.CheckCount(size, 1);
      FBuffSize = size;
      FBytesRead = 0;
      FData.reserve(static_cast<size_t>(size));
      FHasBuffer = true;
      break;
    }
    case 310: {
      if (!FHasBuffer) break;
      AnsiString chunk;
      AReader.AppendHexBytes(chunk);
      // Bytes beyond the announced size are dropped.
      const auto room = static_cast<size_t>(FBuffSize - FBytesRead);
      // With an announced size of 5 and chunks of 3 and 4 bytes, the first adds 3 and the second
      // only 2. The buffer is then full and flushed at once, and later chunks are ignored until
      // another 92 opens a new one.
      FData.append(chunk, 0, std::min(room, chunk.size()));
      FBytesRead = static_cast<int64_t>(FData.size());
      if (FBytesRead >= FBuffSize) FlushBuffer();
      break;
    }
    case 93:
      if (AReader.IntValue() > 0) FReadDataSet = true;
      break;
    case 140:
      if (FReadCache)
        field->Cache().AddDouble(item, AReader.FloatValue(), 1040);
      else
        field->DataSet().AddDouble(item, AReader.FloatValue(), 1040);
      break;
    case 330:
      // A 330 is read by where it stands: inside the reactors it names the dictionary, before the
      // field's marker it is an owner and is discarded, and after the marker it is a handle value
      // for the current target.
      if (FReactorsRead) {
        if (FRctrsSoftIDs.Count() > 0) FDictionary = static_cast<uint64_t>(FRctrsSoftIDs.Last());
      } else if (!FReadFieldObject) {
        FSoftOwnerIDs.Clear();
      } else if (target && FSoftOwnerIDs.Count() > 0) {
        target->AddInt64(item, FSoftOwnerIDs.Last(), 1005);
      }
      break;
    default: break;
  }
}

void TdxfField::Apply(TdxfReader& AReader)
{
  // A buffer that the chunks did not fill keeps what they gave.
  FlushBuffer();
  ApplyHandle(Converter(AReader));
  auto* field = EntityAs<TkvDXFField>(FEnt);
  if (!field) return;
  field->SetName(u"FIELD");
  for (int i = 0; i < FPointerIDs.Count(); ++i) field->ObjectIDs().Add(FPointerIDs[i]);
}

void TdxfFieldList::ReadGroup(TdxfReader& AReader)
{
  TdxfObject::ReadGroup(AReader);
  if (AReader.Code() != 100 || FAcDbIdSet || !IsMarker(AReader, u"AcDbIdSet")) return;
  // The owners read so far end with the list's dictionary; the 330 groups after the marker are the fields.
  FAcDbIdSet = true;
  FOwnerDictionary = FSoftOwnerIDs.Count() > 0 ? static_cast<uint64_t>(FSoftOwnerIDs.Last()) : 0;
  // Without this the owning dictionary would stay in the list, and Apply would make a field entry
  // of it.
  FSoftOwnerIDs.Clear();
}

void TdxfFieldList::Apply(TdxfReader& AReader)
{
  ApplyHandle(Converter(AReader));
  if (!FEnt) return;
  FEnt->SetName(u"FIELDLIST");
  // If the marker did not come, the list still holds the record's owners and not fields, so no
  // entries are made.
  if (!FAcDbIdSet) return;
  for (int i = 0; i < FSoftOwnerIDs.Count(); ++i) {
    // The entries share one name, so only the handle tells the fields apart.
    TObjectPtr<TkvDXFEntity> entry = NewDictionaryEntry(u"FIELD", static_cast<uint64_t>(FSoftOwnerIDs[i]));
    if (FEnt->AddEntity(entry.get()) >= 0) entry.release();
  }
}

void TdxfDimAssoc::Apply(TdxfReader& AReader)
{
  ApplyHandle(Converter(AReader));
  if (FSoftOwnerIDs.Count() == 0 || FPointerIDs.Count() == 0) return;
  // The record's owner comes as a 330 too, ahead of the dimension, so the last handle is taken. Of
  // several object pointers likewise only the last one is linked.
  const auto dimension = static_cast<uint64_t>(FSoftOwnerIDs.Last());
  const auto object = static_cast<uint64_t>(FPointerIDs.Last());
  // A handle of 0 refers to no object, so a pair with one on either side is not noted.
  if (dimension != 0 && object != 0) AReader.AddDimAssoc(dimension, object);
}
