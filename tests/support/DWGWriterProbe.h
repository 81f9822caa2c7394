// Helpers of the DWG writer tests (and of the tests that check files the writer writes): a picture to build drawings in (its DrawEntity draws lines, so a preview shows
// them), a writer whose object records and header variables the test builds, framed as real files frame them, and
// a clock fixed by the test.
#pragma once

#include <string>
#include <vector>

#include "document/DXFConv.h"
#include "dwg-write/CADtoDWG.h"
#include "picture/CADImage.h"

namespace qtest {

// A picture whose document makes its own handles; lines are drawn as solid polylines.
class TDWGTestPicture : public TkvVectorImage {
public:
  KV_DECLARE_CLASS()
  TDWGTestPicture() = default;
  int DrawEntity(TkvDXFEntity* AEntity) override;
};

// A new picture (document and text classes registered), extents computed.
TObjectPtr<TDWGTestPicture> NewDWGPicture();
// A line in model space, loaded; the extents are computed again.
TkvDXFLine* AddDWGLine(TkvCADImage& APicture, const TFPoint& AP1, const TFPoint& AP2);
// AEntity added to model space (the document takes it) and loaded.
template <class T>
T* AddEntityToModel(TkvCADImage& APicture, T* AEntity)
{
  TObjectPtr<T> owned(AEntity);
  TkvDXFConverter* document = APicture.GetConverter();
  if (document->GetSection(csEntities)->AddEntity(owned.get()) < 0) throw Exception(u"The test entity was refused");
  T* result = owned.release();
  document->Loads(result);
  return result;
}
// A paper layout of that name (its index).
TkvDXFLayout* AddDWGLayout(TkvCADImage& APicture, const UnicodeString& AName);

// 2024-03-01 08:30:15.250, local wall clock.
TkvDateTime DWGTestTime();

// The real writer saving at a fixed time (DWGTestTime unless given), so that the same drawing always gives the same
// file.
class TDWGClockedWriter : public TkvCADtoDWG {
public:
  explicit TDWGClockedWriter(TkvCADImage* APicture, TkvDateTime ATime = DWGTestTime())
      : TkvCADtoDWG(APicture), FTime(ATime)
  {
  }

protected:
  TkvDateTime CurrentDateTime() const override { return FTime; }

private:
  TkvDateTime FTime;
};

// A writer that writes, as its object records, one non-entity record per created object and control object (type
// code, handle, the owner and a null extension dictionary as references), then ExtraRecords more with new handles,
// then one record per entity of GiveHandles (which gets a handle for the save when it has none, as polyline vertices
// do); and as header variables a short stream of a few values in the section's frame.
class TDWGTestWriter : public TkvCADtoDWG {
public:
  explicit TDWGTestWriter(TkvCADImage* APicture) : TkvCADtoDWG(APicture) {}

  TkvDateTime FixedTime = DWGTestTime();
  int ExtraRecords = 0;
  std::vector<TkvDXFEntity*> GiveHandles;
  // The handles of the records written by the last save, in writing order.
  std::vector<uint64_t> Written;

  TkvDWGCreatedElements& ObjectsMap() { return FObjectsMap; }
  TkvDWGCreatedElements& Created() { return FCreatedElements; }
  plat::TStringList& Classes() { return FClasses; }
  std::array<TkvDWGLocator, 6>& Locators() { return FLocators; }
  std::array<uint64_t, 14>& HeaderHandles() { return FHeaderHandles; }
  // The bytes of the objects section the last save set aside in a temporary file.
  size_t SpilledObjectBytes() const { return FSections[dsObjects].SpilledBytes(); }
  void SetStamps(TkvDateTime ACreation, TkvDateTime AUpdate, uint64_t AHandSeed)
  {
    FCreationTime = ACreation;
    FUpdateTime = AUpdate;
    FHandSeed = AHandSeed;
  }
  // Section AIndex replaced by ASize zero bytes (to give the sections in front of another their sizes).
  void SetSectionSize(int AIndex, size_t ASize)
  {
    FSections[static_cast<size_t>(AIndex)].clear();
    FSections[static_cast<size_t>(AIndex)].AppendZeros(ASize);
  }

  using TkvCADtoDWG::FillLocators;
  using TkvCADtoDWG::FinishObjectRecord;
  using TkvCADtoDWG::GetClassNumber;
  using TkvCADtoDWG::GetControlObjectHandle;
  using TkvCADtoDWG::GetNextEntityHandle;
  using TkvCADtoDWG::GetPrevEntityHandle;
  using TkvCADtoDWG::MapTypeCode;
  using TkvCADtoDWG::PrepareCreatedElements;
  using TkvCADtoDWG::ResetExportData;
  using TkvCADtoDWG::WriteDWGAuxHeader;
  using TkvCADtoDWG::WriteDWGClasses;
  using TkvCADtoDWG::WriteDWGFileHeader;
  using TkvCADtoDWG::WriteDWGObjectMap;
  using TkvCADtoDWG::WriteDWGPreview;
  using TkvCADtoDWG::WriteDWGSecondHeader;
  using TkvCADtoDWG::WriteDWGSection;

protected:
  TkvDateTime CurrentDateTime() const override { return FixedTime; }
  void WriteDWGObjects() override;
  void WriteDWGHeaderVariables() override;

private:
  void WriteTestRecord(uint16_t ACode, uint64_t AHandle, uint64_t AOwner, const UnicodeString& AName);
};

// The file a save writes.
std::vector<uint8_t> SaveDWG(TkvCADtoDWG& AWriter);

}  // namespace qtest
