// Free routines of the document module.
#include "document/DXFConvRoutines.h"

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

TkvLines* SharedEmptyLines() { return nullptr; }

void ClearHandlesTree(TkvDXFEntity* AObject)
{
  if (!AObject) return;
  // A stack of our own: nesting from a file cannot exhaust the call stack.
  struct Frame {
    TkvDXFEntity* Object;
    int Next;
  };
  AObject->SetHandle(0);
  std::vector<Frame> stack{{AObject, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.Next < frame.Object->GetCount()) {
      TkvDXFEntity* child = frame.Object->GetEntity(frame.Next++);
      if (!child) continue;
      child->SetHandle(0);
      stack.push_back({child, 0});
    } else {
      stack.pop_back();
    }
  }
}
