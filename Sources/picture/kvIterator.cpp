/*
 * Visits the entities of all layouts of a picture with a procedure object, and uses that walk to
 * turn image entities upright. Iterate puts its own iteration record into the document, passes
 * each entity to the procedure's BeginProc through a static callback, and restores the document's
 * record at the end. The procedure reaches the document and the current matrix through its owner
 * link, which the iterator sets and clears.
 */
#include "picture/kvIterator.h"

#include <cmath>

#include "entities/DXFConvImages.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionPlane.h"
#include "picture/CADImage.h"
#include "picture/CADImageRender.h"

// ---------------------------------------------------------------------------------------------------------------
// TkvIteratorBase

TkvIteratorBase::TkvIteratorBase(TkvIteratorProc* AProc) : FIterateProc(AProc)
{
  if (AProc) AProc->FOwner = this;
}

TkvIteratorBase::~TkvIteratorBase()
{
  // The link is cleared only if it still points here: a second iterator built on the same
  // procedure has taken it over.
  if (FIterateProc && FIterateProc->FOwner == this) FIterateProc->FOwner = nullptr;
}

const TkvCADIterate& TkvIteratorBase::IterateParams() const
{
  const TkvCADIterate* current = FConverter ? FConverter->GetParams() : nullptr;
  return current ? *current : FIterateParams;
}

void TkvIteratorBase::BeginIterate(TkvCADImage& AImage)
{
  FConverter = AImage.GetConverter();
  // The document's record must be read before the next line replaces it, as EndIterate restores it
  // from this field.
  FDrawParams = FConverter->GetParams();
  FConverter->SetParams(&FIterateParams);
}

void TkvIteratorBase::EndIterate(TkvCADImage&)
{
  if (FConverter) FConverter->SetParams(FDrawParams);
  FDrawParams = nullptr;
  FConverter = nullptr;
}

void TkvIteratorBase::GetStartMatrix(TFMatrix& AMatrix) const
{
  AMatrix = IdentityMatrix;
  // With the Y row negated, the point (3, 5) becomes (3, -5).
  AMatrix.EY = {0, -1, 0};
}

int TkvIteratorBase::EntityProcOf(void* ASelf, TkvDXFEntity* AEntity)
{
  return static_cast<TkvIteratorBase*>(ASelf)->FIterateProc->BeginProc(AEntity);
}

int TkvIteratorBase::FinishProcOf(void*, TkvDXFEntity*) { return 1; }

bool TkvIteratorBase::Iterate(TObject* AImage)
{
  auto* image = dynamic_cast<TkvCADImage*>(AImage);
  if (!image || !FIterateProc) return false;
  BeginIterate(*image);
  const render::TScopeExit end([this, image]() noexcept { EndIterate(*image); });
  // Every layout under the current layout's rotation.
  const TkvDXFLayout* current = image->GetCurrentLayout();
  TFMatrix start;
  GetStartMatrix(start);
  const TFMatrix matrix = MultiplyMatrix(current ? current->GetRotMatrix() : IdentityMatrix, start);
  for (int i = 0; i < image->LayoutsCount(); ++i) {
    TkvDXFLayout* layout = image->GetLayout(i);
    if (!layout) continue;
    // A fresh record for each layout keeps values set during the previous one from carrying over;
    // the matrix is the same for all.
    FIterateParams = TkvCADIterate{};
    FIterateParams.Matrix = matrix;
    FIterateParams.Additional = IsMatrixNotAxisAligned(matrix, false) ? 1 : 0;
    FConverter->SetParams(&FIterateParams);
    layout->Iterate(FConverter, TkvCADEntityProc(&EntityProcOf, this), TkvCADEntityProc(&FinishProcOf, this));
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvIteratorProc

int TkvIteratorProc::BeginProc(TkvDXFEntity*) { return 1; }

int TkvIteratorProc::FinishProc(TkvDXFEntity*) { return 1; }

TkvDXFConverter* TkvIteratorProc::Converter() const { return FOwner ? FOwner->Converter() : nullptr; }

const TkvCADIterate* TkvIteratorProc::IterateParams() const { return FOwner ? &FOwner->IterateParams() : nullptr; }

TFPoint TkvIteratorProc::GetPoint(const TFPoint& APoint) const
{
  const TkvCADIterate* params = IterateParams();
  return params ? TransformPoint(APoint, params->Matrix) : APoint;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvRotateImage

int TkvRotateImage::BeginProc(TkvDXFEntity* AEntity)
{
  // Other entities get the base answer of 1, so the blocks of inserts are entered and the images
  // inside them are reached too.
  auto* image = AEntity && AEntity->GetEntType() == ceImageEnt ? EntityAs<TkvDXFImageEnt>(AEntity) : nullptr;
  if (!image) return TkvIteratorProc::BeginProc(AEntity);
  // The three points go through the current matrix first, so the angles include the turns of the
  // layout and of enclosing inserts.
  const TFPoint origin = GetPoint(image->GetPoint());
  double a = GetAngleOfVector(origin, GetPoint(image->GetPoint1()), auDegrees, 1e-9, 1, -1);
  double b = GetAngleOfVector(origin, GetPoint(image->GetPoint2()), auDegrees, 1e-9, 1, -1);
  // NormalizeAngles: an upright image (U at 0, V at 90) is left alone.
  if (std::fabs(a) <= 1e-9) a = 0;
  if (std::fabs(b - 90) <= 1e-9) b = 90;
  if (a == 0 && b == 90) return 1;
  // Rounding before the division makes 89.9999999999 give 90 rather than 0. An angle of 135 also
  // gives 90, fails the comparison and is left alone; 180 gives 180 and turns the image by 360 -
  // 180 = 180.
  const double quarter = std::trunc(static_cast<double>(Round(a)) / 90) * 90;
  if (IsNearlyEqualRel(a, quarter, 1e-9)) image->RotateImage(Converter(), 360 - a);
  return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// The picture's operation.

void TkvCADImage::RotateImageEntities()
{
  // The procedure is declared first so that it outlives the iterator, whose destructor still
  // writes to it.
  TkvRotateImage proc;
  TkvIteratorBase iterator(&proc);
  iterator.Iterate(this);
}
