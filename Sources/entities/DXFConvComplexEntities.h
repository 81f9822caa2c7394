// Start-up of the complex-entity model: the classes of this folder that the XML form creates by element name.
#pragma once

#include <span>

#include "foundation/kvXMLParser.h"

// Registers the dimension, the leader, the tolerance, the helix, the multiline and the multiline style, the wipeout,
// the image definition and the image, the OLE frame, the multi-polygon, the fill, the display variables of images
// and wipeouts, the proxy, surface and SEQEND entities and the flat entities in the class registry, after the text model's classes (RegisterTextClasses, which registers the
// document's first), the hatch family (RegisterHatchClasses) and the ACIS entities (RegisterACISClasses); once per
// process, thread-safe. The dimension style is one of the document's classes (RegisterDocumentClasses).
void RegisterComplexEntityClasses();
// The classes RegisterComplexEntityClasses registers, in its order.
std::span<const TClass> ComplexEntityClasses();
