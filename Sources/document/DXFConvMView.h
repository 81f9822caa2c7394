// The MVIEW data of files before R2000: the viewport's "ACAD" extended data, the same in DXF and DWG files, holds the
// view switches and drawing aids that later files keep in fields. After the version (integer 0) the integers 1 to 8
// are the view mode (the status flags 1 to 16), the circle zoom, fast zoom, the UCS icon (on, at the origin), snap,
// grid, snap style and isometric plane, and integer 9, after the reals of the drawing aids, hidden lines when
// plotted; reals 7 to 13 (after the twist, the view height and centre, the lens length and the clip planes) are the
// snap angle, snap base, snap spacing and grid spacing. The readers apply each item by its place, the DXF writer
// writes them from the viewport's flags and aids.
#pragma once

#include <cstdint>

class TkvDXFConverter;
class TkvDXFEntity;
struct TkvViewportAids;

// The integers of the MVIEW data, the version included.
constexpr int MViewIntegerCount = 10;

// The AIndex-th integer (0 the version) into the status flags AFlags or the aids; other places change nothing. A value
// beyond its field (a view mode beyond its flags, 0 to 31; a switch beyond 0 and 1; a circle zoom beyond 1 to 20000)
// is read as the bits its field holds (the circle zoom as 100), noted in AConverter's read repairs of AViewport
// (rrMViewValue).
void ApplyMViewInteger(int AIndex, int32_t AValue, int32_t& AFlags, TkvViewportAids& AAids,
                       TkvDXFConverter& AConverter, const TkvDXFEntity* AViewport);
// The AIndex-th integer as the flags and aids give it.
int32_t MViewInteger(int AIndex, int32_t AFlags, const TkvViewportAids& AAids);
// The AIndex-th real (0 the twist) where it is a drawing aid (7 to 13): false for the others, which it leaves alone.
bool ApplyMViewAid(int AIndex, double AValue, TkvViewportAids& AAids);
