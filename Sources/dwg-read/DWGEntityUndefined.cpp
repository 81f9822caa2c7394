// Entities whose data the reader passes over, and ACAD_TABLE, drawn as an insert of its block.
#include "document/DXFConv.h"
#include "dwg-read/DWGEntityKinds.h"
#include "dwg-read/DWGEntityKinds2.h"
#include <algorithm>

#include "dwg-read/DWGTables.h"

void TdwgUndefinedEntity::ReadEntityData(TdwgBitStream& ACursor)
{
  ACursor.SetPosition(FObjectBeginning + static_cast<uint64_t>(std::max(GetBitSize(), 0)));
}

void TdwgAcadTable::ReadEntityData(TdwgBitStream& ACursor)
{
  DwgModelAs<TkvDXFInsert>(FEntity).SetPoint(ACursor.Read3BD());
  TdwgUndefinedEntity::ReadEntityData(ACursor);
}

void TdwgAcadTable::ReadData(TdwgBitStream& ACursor)
{
  TdwgEntity::ReadData(ACursor);
  if (!FCorrectData) return;
  FBlockRecord = ReadHandle();
  FTableStyle = ReadHandle();
}

void TdwgAcadTable::ApplyToModel(TdwgReader& AReader)
{
  TdwgEntity::ApplyToModel(AReader);
  DwgModelAs<TkvDXFInsert>(FEntity).SetBlockRecord(
      AReader.ObjectOfClass(TkvDXFBlockRecord::StaticClass(), FBlockRecord));
}
