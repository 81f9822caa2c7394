// Free routines of the document module.
#include "document/DXFConvRoutines.h"

#include "document/kvLines.h"

#include <utility>
#include <vector>

#include "document/DXFConvEntity.h"
#include "foundation/kvFunctionGeometry.h"

void UnionBox(TFRect& ABox, const TFRect& AOther)
{
  if (IsInvalidBox(AOther)) return;
  GrowBox(ABox, AOther.TopLeft());
  GrowBox(ABox, AOther.BottomRight());
}

void NormalizeFRect(TFRect& ABox)
{
  if (ABox.Left > ABox.Right) std::swap(ABox.Left, ABox.Right);
  if (ABox.Bottom > ABox.Top) std::swap(ABox.Bottom, ABox.Top);
}

int TransformedBoxRelation(const TFRect& ABox, const TFRect& ARect, const TFMatrix& AMatrix)
{
  if (IsInvalidBox(ABox) || IsInvalidBox(ARect)) return -1;
  TFRect box = FRectOfPoints(TransformPoint(ABox.TopLeft(), AMatrix), TransformPoint(ABox.BottomRight(), AMatrix));
  NormalizeFRect(box);
  return ClassifyBoxes(ARect, box);
}

TkvLines* SharedEmptyLines()
{
  // Built on first use; nothing ever adds elements to it.
  static TkvLines empty;
  return &empty;
}

void ClearHandlesTree(TkvDXFEntity* AObject)
{
  ForEachPostOrder(AObject, [](TkvDXFEntity* AEntity) { AEntity->SetHandle(0); });
}
