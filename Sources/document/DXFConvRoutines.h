// Free routines and module-wide objects of the document module.
//
// BUILT SO FAR: the box routines the containers and the viewport cut use, and the tree walks (ClearHandlesTree,
// ForEachPostOrder). STILL TO COME with the document-level routines: the standard line types, the colour, layer and
// line-weight resolution for drawing, the file-extension registry, the layer true colours, the registration of the
// model classes in the class registry.
#pragma once

#include <vector>

#include "document/DXFConvEntity.h"
#include "document/DXFConvTypes.h"
#include "foundation/kvConsts.h"

// Adds the two corners of AOther to ABox, unless AOther is invalid (a NaN coordinate or an inverted box).
void UnionBox(TFRect& ABox, const TFRect& AOther);
// Swaps Left and Right when Left > Right, and Bottom and Top when Bottom > Top.
void NormalizeFRect(TFRect& ABox);
// -1 when either box is invalid; otherwise ABox's two corners transformed by AMatrix and normalised, and
// ClassifyBoxes(ARect, that box): -1 apart, 0 overlapping, 1 ARect holds it.
int TransformedBoxRelation(const TFRect& ABox, const TFRect& ARect, const TFMatrix& AMatrix);

// The library-wide empty dash pattern that objects without a pattern of their own answer (never changed).
TkvLines* SharedEmptyLines();
// Handle 0 for AObject and, depth first, everything under it; nil is skipped.
void ClearHandlesTree(TkvDXFEntity* AObject);

// Runs AStep on everything under AObject, children before their owner, AObject last; nil is skipped. The walk keeps
// its own stack (nesting from a file cannot exhaust the call stack) and takes each child list as it is when the walk
// reaches it (a step may add children).
template <class TStep>
void ForEachPostOrder(TkvDXFEntity* AObject, TStep AStep)
{
  if (!AObject) return;
  struct Frame {
    TkvDXFEntity* Object;
    int Next;
  };
  std::vector<Frame> stack{{AObject, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.Next < frame.Object->GetCount()) {
      if (TkvDXFEntity* child = frame.Object->GetEntity(frame.Next++)) stack.push_back({child, 0});
      continue;
    }
    TkvDXFEntity* object = frame.Object;
    stack.pop_back();
    AStep(object);
  }
}
