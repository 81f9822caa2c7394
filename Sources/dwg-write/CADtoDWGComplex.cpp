// The complex entities of the R2000 writer: INSERT and MINSERT with their attributes, vertices and polylines with
// their SEQEND, dimensions, hatches and MPOLYGON, images and wipeouts with their IMAGEDEF, OLE frames.
#include "dwg-write/CADtoDWG.h"
#include "document/DXFConvDocument.h"
#include "foundation/kvSysUtils.h"

namespace {

[[noreturn]] void ComplexNotYetBuilt(const char16_t* AKind)
{
  throw EkvNotYetBuilt(UnicodeString(AKind) + u" records cannot be written to a DWG file yet");
}

}  // namespace

void TkvCADtoDWG::WriteDWGInsert(TkvDXFEntity*, const TkvDirectExportData&, uint16_t, TkvDWGBits&, uint8_t,
                                 TkvDWGHandleArray&)
{
  ComplexNotYetBuilt(u"INSERT");
}

void TkvCADtoDWG::WriteDWGVertex(TkvDXFEntity*, const TkvDirectExportData&, uint16_t, TkvDWGBits&, uint8_t,
                                 TkvDWGHandleArray&)
{
  ComplexNotYetBuilt(u"VERTEX");
}

void TkvCADtoDWG::WriteDWGPolyline(TkvDXFEntity*, const TkvDirectExportData&, uint16_t, TkvDWGBits&, uint8_t,
                                   TkvDWGHandleArray&)
{
  ComplexNotYetBuilt(u"POLYLINE");
}

void TkvCADtoDWG::WriteDWGDimension(TkvDXFEntity*, const TkvDirectExportData&, uint16_t, TkvDWGBits&, uint8_t,
                                    TkvDWGHandleArray&)
{
  ComplexNotYetBuilt(u"DIMENSION");
}

void TkvCADtoDWG::WriteDWGHatch(TkvDXFEntity*, const TkvDirectExportData&, uint16_t, TkvDWGBits&, uint8_t,
                                TkvDWGHandleArray&)
{
  ComplexNotYetBuilt(u"HATCH");
}

void TkvCADtoDWG::WriteDWGImage(TkvDXFEntity*, const TkvDirectExportData&, uint16_t, TkvDWGBits&, uint8_t,
                                TkvDWGHandleArray&)
{
  ComplexNotYetBuilt(u"IMAGE");
}

void TkvCADtoDWG::WriteDWGOle2Frame(TkvDXFEntity*, const TkvDirectExportData&, uint16_t, TkvDWGBits&, uint8_t,
                                    TkvDWGHandleArray&)
{
  ComplexNotYetBuilt(u"OLE2FRAME");
}
