// MLineStyleGiven: the style the check before writing (CheckDrawingForWrite) gives a multiline of no style. A reader
// takes a multiline's elements from its style (their number, python3-ezdxf's audit redraws one whose vertices hold
// another number), so the style given holds as many elements as the multiline's vertices.
#pragma once

class TkvCADMLine;
class TkvDXFConverter;
class TkvMLineStyle;

// AStandard (the drawing's "Standard" style) where it holds as many elements as AMLine's vertices hold lists of
// element values (or AMLine holds no vertex); else the drawing's style "Standard_N" of that many elements N, made
// where the drawing has none: the elements by layer, spread evenly from 0.5 to -0.5 as the two of the authoring
// program's default are ("Standard_N_2" ... where a style of another number of elements holds the name).
TkvMLineStyle* MLineStyleGiven(TkvDXFConverter& ADocument, TkvMLineStyle* AStandard, const TkvCADMLine& AMLine);
