// Start-up of the complex-entity model.
#include "entities/DXFConvComplexEntities.h"

#include <mutex>

#include "entities/DXFConvACIS.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvFills.h"
#include "entities/DXFConvFlat.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvHelix.h"
#include "entities/DXFConvImageVars.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvLeaders.h"
#include "entities/DXFConvMLines.h"
#include "entities/DXFConvMPolygon.h"
#include "entities/DXFConvOle.h"
#include "entities/DXFConvProxy.h"
#include "entities/DXFConvTolerances.h"
#include "foundation/Properties.h"
#include "text/DXFConvText.h"

// Holds the list of complex-entity classes and puts them into the global class registry.
// ComplexEntityClasses is the one list, and RegisterComplexEntityClasses loops over it after
// calling the registrations of the text, hatch and ACIS classes. A class added to the array is
// therefore registered without another change here.
std::span<const TClass> ComplexEntityClasses()
{
  static const TClass classes[] = {TkvDXFDimension::StaticClass(), TkvDXFLeader::StaticClass(),
                                   TkvDXFTolerance::StaticClass(), TkvCADHelix::StaticClass(),
                                   TkvCADMLine::StaticClass(), TkvMLineStyle::StaticClass(),
                                   TkvCADWipeout::StaticClass(), TkvDXFImageDef::StaticClass(),
                                   TkvDXFImageEnt::StaticClass(), TkvDXFOle2Frame::StaticClass(),
                                   TkvCADMPolygon::StaticClass(), TkvCADFill::StaticClass(),
                                   TkvCADWipeoutVariables::StaticClass(), TkvCADRasterVariables::StaticClass(),
                                   TkvDXFProxy::StaticClass(), TkvDXFSurface::StaticClass(),
                                   TkvDXFSeqend::StaticClass(), TkvFlatPoly::StaticClass(),
                                   TkvFlatPoly3D::StaticClass(), TkvFlatHatch::StaticClass()};
  return classes;
}

void RegisterComplexEntityClasses()
{
  // These three calls stand outside the once flag, so every call of this method repeats them,
  // ahead of the classes below.
  RegisterTextClasses();
  RegisterHatchClasses();
  RegisterACISClasses();
  static std::once_flag once;
  // A concurrent caller waits here until the first one has added and sorted everything. An
  // exception leaves the flag unset, so the next call runs the whole block again.
  std::call_once(once, [] {
    TkvGlobalkvTypes& types = GlobalkvTypes();
    for (const TClass c : ComplexEntityClasses()) types.AddClass(c);
    types.Sort();
  });
}
