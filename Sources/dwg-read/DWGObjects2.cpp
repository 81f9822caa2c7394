// MLINESTYLE, SORTENTSTABLE and SCALE of R13-and-later files.
#include <algorithm>
#include <cmath>

#include "document/DXFConv.h"
#include "document/DXFConvDictionaries.h"
#include "document/DXFConvEntityGroups.h"
#include "document/DXFConvSortEnts.h"
#include "dwg-read/DWGDictionaries.h"
#include "dwg-read/DWGEntityKinds.h"
#include "dwg-read/DWGEntityKinds2.h"
#include "entities/DXFConvMLines.h"
#include "foundation/kvFunctionColors.h"

namespace {

// The flag bits of a multiline style that files keep in the other bit of each pair.
int32_t SwapMLStyleFlagPairs(int32_t AValue)
{
  int32_t out = AValue & ~(0x0001 | 0x0002 | 0x0020 | 0x0040 | 0x0200 | 0x0400);
  constexpr int32_t pairs[][2] = {{0x0001, 0x0002}, {0x0020, 0x0040}, {0x0200, 0x0400}};
  for (const auto& pair : pairs) {
    if (AValue & pair[0]) out |= pair[1];
    if (AValue & pair[1]) out |= pair[0];
  }
  return static_cast<int16_t>(out);
}

// The least bits of one multiline style element: BD offset, CMC, BS index.
constexpr uint64_t DwgMLStyleElementBits = 6;

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// MLINESTYLE.

void TdwgMLStyle::ReadData(TdwgBitStream& ACursor)
{
  if (!FStringReader) RaiseDwgUnexpectedEnd();
  auto& style = DwgModelAs<TkvMLineStyle>(FEntity);
  ReadObjectCommon(ACursor);
  style.SetName(ReadText());
  style.SetDescription(ReadText());
  style.SetFlags(SwapMLStyleFlagPairs(ACursor.ReadBS()));
  style.SetColorCAD(ReadCMC(ACursor, *FStringReader));
  // The cap angles are stored in radians.
  style.SetStartAngle(ACursor.ReadBD() * 180 / M_PI);
  style.SetEndAngle(ACursor.ReadBD() * 180 / M_PI);
  const int count = ACursor.ReadRC();
  ACursor.RequireCount(count, DwgMLStyleElementBits);
  for (int i = 0; i < count; ++i) {
    const double offset = ACursor.ReadBD();
    const TkvColorCAD color = ReadCMC(ACursor, *FStringReader);
    style.NewEntry(color, nullptr, offset);
    FLTypes.push_back(ACursor.ReadBS());
  }
  ReadOwnerHandles(ACursor);
}

void TdwgMLStyle::ApplyToModel(TdwgReader& AReader)
{
  TdwgObject::ApplyToModel(AReader);
  auto& style = DwgModelAs<TkvMLineStyle>(FEntity);
  // An element names its line type by its place in the LTYPE control's list (32766 BYBLOCK, 32767 BYLAYER); where the
  // control could not be read, by its place among the line types as the table orders them.
  const std::vector<uint64_t>& entries = AReader.FLTypeEntries;
  for (int i = 0; i < style.GetCount() && i < static_cast<int>(FLTypes.size()); ++i) {
    const int index = FLTypes[i];
    TkvDXFEntity* lineType = nullptr;
    if (index == 32766 || index == 32767)
      lineType = AReader.LineTypeByIndex(index == 32766 ? -2 : -1);
    else if (entries.empty())
      lineType = AReader.LineTypeByIndex(index);
    else if (index >= 0 && index < static_cast<int>(entries.size()))
      lineType = AReader.ObjectOfClass(TkvDXFLineType::StaticClass(), entries[static_cast<size_t>(index)]);
    style.GetEntry(i)->SetLineType(lineType);
  }
}

TkvDXFEntity* TdwgMLStyle::GetOwnerGroup(TdwgReader& AReader)
{
  if (TkvDXFEntity* owner = TdwgObject::GetOwnerGroup(AReader)) return owner;
  return AReader.FConverter->GetSection(csMLineStyles);
}

// ---------------------------------------------------------------------------------------------------------------
// SORTENTSTABLE.

void TdwgSortEntsTable::ReadData(TdwgBitStream& ACursor)
{
  auto& table = DwgModelAs<TkvDXFSortEntsTable>(FEntity);
  ReadObjectCommon(ACursor);
  const int32_t count = ACursor.ReadBL();
  // A handle reference is at least eight bits, in the data stream and again in the handles.
  ACursor.RequireCount(count, 8);
  for (int32_t i = 0; i < count; ++i) table.HandlesNew().Add(static_cast<int64_t>(ACursor.ReadHandle(FHandle).Handle));
  ReadOwnerHandles(ACursor);
  FObject = ReadHandle();
  FPHnds->RequireCount(count, 8);
  for (int32_t i = 0; i < count; ++i) table.HandlesOld().Add(static_cast<int64_t>(ReadHandle()));
}

void TdwgSortEntsTable::ApplyToModel(TdwgReader& AReader)
{
  TdwgObject::ApplyToModel(AReader);
  DwgModelAs<TkvDXFSortEntsTable>(FEntity).SetSortObject(AReader.ObjectOfClass(nullptr, FObject));
}

TkvDXFEntity* TdwgSortEntsTable::GetOwnerGroup(TdwgReader& AReader) { return AReader.GetDictionary(u"SORTENTS"); }

// ---------------------------------------------------------------------------------------------------------------
// GROUP.

void TdwgGroup::ReadData(TdwgBitStream& ACursor)
{
  if (!FStringReader) RaiseDwgUnexpectedEnd();
  auto& group = DwgModelAs<TkvCADGroup>(FEntity);
  ReadObjectCommon(ACursor);
  group.SetDescription(ReadText());
  group.SetUnnamed(ACursor.ReadBS() != 0);
  group.SetSelectable(ACursor.ReadBS() != 0);
  const int32_t count = ACursor.ReadBL();
  ReadOwnerHandles(ACursor);
  if (count <= 0) return;
  FPHnds->RequireCount(count, 8);
  for (int32_t i = 0; i < count; ++i) group.AddMemberHandle(ReadHandle());
}

TkvDXFEntity* TdwgGroup::GetOwnerGroup(TdwgReader& AReader)
{
  if (TkvDXFEntity* owner = TdwgObject::GetOwnerGroup(AReader)) return owner;
  return AReader.GetDictionary(u"GROUPS");
}

// ---------------------------------------------------------------------------------------------------------------
// SCALE.

void TdwgScale::ReadData(TdwgBitStream& ACursor)
{
  if (!FStringReader) RaiseDwgUnexpectedEnd();
  auto& scale = DwgModelAs<TkvDXFScale>(FEntity);
  ReadObjectCommon(ACursor);
  (void)ACursor.Read2Bits();
  scale.SetDescription(ReadText());
  scale.SetLayoutScale(ACursor.ReadBD());
  scale.SetModelScale(ACursor.ReadBD());
  scale.SetFlags(ACursor.ReadBit());
  ReadOwnerHandles(ACursor);
}

