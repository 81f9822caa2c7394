/*
 * Backs the insert tests with drawable test objects, builders that place blocks and inserts in a
 * document, and a recorder of what an iteration passes on. A test builds its model, then runs an
 * iteration with the recorder's procedure, which copies the document's current parameters at each
 * call. Tests then read the stored calls or the attributes' own draw counters.
 */
#include "InsertTestClasses.h"

#include <cmath>
#include <stdexcept>

namespace instest {

KV_IMPLEMENT_CLASS(TTestAttrib, TkvDXFCustomVertex)
KV_IMPLEMENT_CLASS(TTestXref, TkvDXFOwneredItem)
KV_IMPLEMENT_CLASS(TWatchBlock, TkvDXFBlock)

void TTestAttrib::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFCustomVertex::AssignEntity(ASource);
  // A source of another class gives only its base part. HasChanging and Drawn are not copied, so a
  // copy keeps its own skip flag and count.
  if (const auto* source = dynamic_cast<const TTestAttrib*>(ASource)) {
    Kind = source->Kind;
    Tag = source->Tag;
    Height = source->Height;
    WidthFactor = source->WidthFactor;
    Rotation = source->Rotation;
    Point1Set = source->Point1Set;
    Point1 = source->Point1;
  }
}

int TTestAttrib::DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc)
{
  // A definition marked by an attribute skips this drawing once.
  if (HasChanging) {
    HasChanging = false;
    return 0;
  }
  ++Drawn;
  return TkvDXFCustomVertex::DoIterate(AConverter, AProc, AFinishProc);
}

int TRecorder::Count(const TkvDXFEntity* AEntity) const
{
  int n = 0;
  for (const TCall& call : Calls) n += call.Entity == AEntity ? 1 : 0;
  return n;
}

int TRecorder::Record(void* Self, TkvDXFEntity* AEntity)
{
  auto* recorder = static_cast<TRecorder*>(Self);
  // These defaults stay when there is no document or it has no iteration parameters.
  TCall call{AEntity, IdentityMatrix, IdentityMatrix, nullptr, 0, nullptr, IdentityMatrix};
  if (const TkvCADIterate* params = recorder->Doc ? recorder->Doc->GetParams() : nullptr) {
    call.Matrix = params->Matrix;
    call.ToWCS = params->ConvertMatrixCurrentIndertToWCS;
    call.Insert = params->Insert;
    call.Color = params->Color;
    if (params->Insert) call.InsertOwner = params->Insert->GetOwnerInsert();
  }
  if (recorder->Doc) call.Transform3D = recorder->Doc->GetRootConverter()->GetTransform3D();
  // Stored before the throw, so the failing call is recorded too: with ThrowAt 2, Calls holds two
  // entries afterwards. ThrowAt 0 never throws.
  recorder->Calls.push_back(call);
  if (recorder->ThrowAt > 0 && static_cast<int>(recorder->Calls.size()) == recorder->ThrowAt)
    throw std::runtime_error("stop");
  return recorder->Answer;
}

dtest::TTestEntity* NewPointEntity(const TFPoint& P, uint64_t AHandle)
{
  auto* entity = dtest::NewEntity(AHandle, ceLine);
  entity->Box = {P.X, P.Y, P.Z, P.X, P.Y, P.Z};
  return entity;
}

TTestAttrib* NewAttrib(const UnicodeString& ATag, const TFPoint& APoint, TkvCADEntities AKind)
{
  auto* attribute = new TTestAttrib();
  attribute->Kind = AKind;
  attribute->Tag = ATag;
  attribute->SetPoint(APoint);
  return attribute;
}

TkvDXFBlock* AddBlock(TkvDXFConverter* ADoc, const UnicodeString& AName, bool* ADestroyed)
{
  auto* block = new TWatchBlock();
  block->SetName(AName);
  // The block keeps this pointer, so the caller's flag must outlive it.
  block->W.Destroyed = ADestroyed;
  ADoc->GetSection(csBlocks)->AddEntity(block);
  return block;
}

TkvDXFInsert* AddInsert(TkvDXFConverter* ADoc, TkvDXFEntity* AOwner, TkvDXFBlock* ABlock, const TFPoint& APoint)
{
  auto* insert = new TkvDXFInsert();
  insert->SetBlock(ABlock);
  insert->SetPoint(APoint);
  if (!AOwner) AOwner = ADoc->GetSection(csEntities);
  // A negative index means the owner refused the insert, so it is freed here and the caller gets
  // null.
  if (AOwner->AddEntity(insert) < 0) {
    FreeObject(insert);
    return nullptr;
  }
  return insert;
}

bool Near(const TFPoint& A, const TFPoint& B, double Eps)
{
  // Each axis is compared separately, with Eps itself still counting as near; a NaN coordinate is
  // never near.
  return std::abs(A.X - B.X) <= Eps && std::abs(A.Y - B.Y) <= Eps && std::abs(A.Z - B.Z) <= Eps;
}

}  // namespace instest
