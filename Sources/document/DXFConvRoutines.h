// Free routines and module-wide objects of the document module.
//
// BUILT SO FAR: the box routines the containers and the viewport cut use. STILL TO COME with the document-level
// routines: the standard line types, the colour, layer and line-weight resolution for drawing, the file-extension
// registry, the layer true colours, the registration of the model classes in the class registry, and the shared
// empty dash pattern (SharedEmptyLines answers nil until the dash-pattern engine exists).
#pragma once

#include "document/DXFConvTypes.h"
#include "foundation/kvConsts.h"

// Adds the two corners of AOther to ABox, unless AOther is invalid (a NaN coordinate or an inverted box).
void UnionBox(TFRect& ABox, const TFRect& AOther);
// Swaps Left and Right when Left > Right, and Bottom and Top when Bottom > Top.
void NormalizeFRect(TFRect& ABox);
// -1 when either box is invalid; otherwise ABox's two corners transformed by AMatrix and normalised, and
// ClassifyBoxes(ARect, that box): -1 apart, 0 overlapping, 1 ARect holds it.
int TransformedBoxRelation(const TFRect& ABox, const TFRect& ARect, const TFMatrix& AMatrix);

// The library-wide empty dash pattern that objects without a pattern of their own answer (never changed). Nil until
// the dash-pattern engine (TkvLines) is built.
TkvLines* SharedEmptyLines();
// Handle 0 for AObject and, depth first, everything under it; nil is skipped.
void ClearHandlesTree(TkvDXFEntity* AObject);
