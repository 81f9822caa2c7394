// The XML form of wipeouts, image definitions and images.
#include <utility>

#include "document/DXFConvDocument.h"
#include "document/DXFConvModule.h"
#include "entities/DXFConvBoundary.h"
#include "entities/DXFConvImages.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvXMLParser.h"

// ---------------------------------------------------------------------------------------------------------------
// Wipeout.

int TkvCADWipeout::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  // The base properties go out first, then the wipeout's own. ANode may be null here: the clip
  // point branches below test it before they use it.
  TkvCADBasePolyline::WriteXMLProperties(ANode, AMode);
  XMLWritePoint(ANode, u"UVector", FUVector, AMode);
  XMLWritePoint(ANode, u"VVector", FVVector, AMode);
  XMLWritePoint(ANode, u"Size", FSize, AMode);
  XMLWriteDouble(ANode, u"Width", GetWidth(), AMode);
  XMLWriteDouble(ANode, u"Height", GetHeight(), AMode);
  // When the mode asks for defaults, the six values below are written whatever they hold.
  // Otherwise a value appears only when it differs from 50, 50, 0, false, 0 and false in turn, so
  // a brightness of 50 leaves no attribute and a reader has to take its absence as 50. A changed
  // default must be changed here too.
  const bool defaults = XMLWritesDefaults(AMode);
  if (defaults || FBrightness != 50) XMLWriteInt(ANode, u"Brightness", FBrightness, AMode);
  if (defaults || FContrast != 50) XMLWriteInt(ANode, u"Contrast", FContrast, AMode);
  if (defaults || FFade != 0) XMLWriteInt(ANode, u"Fade", FFade, AMode);
  if (defaults || FClipInverted) XMLWriteBool(ANode, u"ClipInverted", FClipInverted, AMode);
  if (defaults || FClippingBoundaryType != 0)
    XMLWriteInt(ANode, u"ClippingBoundaryType", FClippingBoundaryType, AMode);
  if (defaults || FUseClipping) XMLWriteBool(ANode, u"UseClipping", FUseClipping, AMode);
  // The clip boundary in pixel coordinates.
  if (ANode && XMLHelpMode(AMode)) {
    // Help mode lists the name of the child without any points, even when the wipeout has some.
    ANode->AddChildNV(u"ClipPoints", UnicodeString());
  } else if (ANode && !FClipPoints.empty()) {
    // The points are copied into a list of the type that knows how to write itself. An empty clip
    // boundary writes no child at all.
    TF2DPointList points;
    for (const TF2DPoint& p : FClipPoints) points.Add(p);
    points.ToXML(ANode->AddChildNV(u"ClipPoints", UnicodeString()), u"Point");
  }
  return 0;
}

// Handles one property per call. The wipeout's own names are tried first and a name that none of
// the branches knows goes to the base class, so a name added here hides the same name there.
int TkvCADWipeout::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                   bool AIsChild)
{
  if (IsXMLProperty(AId, u"UVector")) FUVector = XMLReadPoint(ANode);
  else if (IsXMLProperty(AId, u"VVector")) FVVector = XMLReadPoint(ANode);
  else if (IsXMLProperty(AId, u"Size")) FSize = XMLReadPoint(ANode);
  else if (IsXMLProperty(AId, u"ClipInverted"))
    return XMLReadBoolInto(ANode, AResult, [this](bool v) { FClipInverted = v; });
  else if (IsXMLProperty(AId, u"UseClipping"))
    return XMLReadBoolInto(ANode, AResult, [this](bool v) { FUseClipping = v; });
  else if (AIsChild && IsXMLProperty(AId, u"ClipPoints")) {
    // A list that does not read is reported and leaves the clip points as they were.
    TF2DPointList points;
    if (!points.FromXML(ANode)) XMLReportValueError(AResult, ANode);
    else FClipPoints.assign(points.List(), points.List() + points.Count());
  } else if (IsXMLProperty(AId, u"ClippingBoundaryType")) {
    // The value is read as a byte, so only 0 to 255 can reach the field.
    return XMLReadByteInto(ANode, AResult, [this](uint8_t v) { FClippingBoundaryType = v; });
  } else {
    // The display values, 0 to 100 as the files hold them (their setters take a value beyond to the nearer end).
    for (auto [name, setter] : {std::pair{u"Brightness", &TkvCADWipeout::SetBrightness},
                                {u"Contrast", &TkvCADWipeout::SetContrast}, {u"Fade", &TkvCADWipeout::SetFade}})
      if (IsXMLProperty(AId, name))
        return XMLReadByteInto(ANode, AResult, [this, set = setter](uint8_t v) { (this->*set)(v); });
    return TkvCADBasePolyline::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Image definition.

int TkvDXFImageDef::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFOwneredItem::WriteXMLProperties(ANode, AMode);
  XMLWriteStr(ANode, u"FileName", FFileName, AMode);
  return 0;
}

// Only the text of the name is stored. This step loads no picture, and other names go to the base
// class.
int TkvDXFImageDef::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                    bool AIsChild)
{
  if (!IsXMLProperty(AId, u"FileName")) return TkvDXFOwneredItem::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  FFileName = ANode->ValueAsStr();
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Image.

int TkvDXFImageEnt::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvCADWipeout::WriteXMLProperties(ANode, AMode);
  XMLWriteBool(ANode, u"Transparency", GetTransparency(), AMode);
  // The attribute is added in help mode too, but gets a value only outside it.
  if (TkvNodeAttrib* color = XMLAddAttribute(ANode, u"TransparentColor"); color && !XMLHelpMode(AMode))
    color->GetValueData()->SetValueAsColor(FTransparentColor);
  const TkvDXFEntity* definition = GetImageDef();
  // The handle of an attached definition wins. Without one the handle kept from reading is
  // written, so a reference that was never resolved survives a read and a write.
  const uint64_t handle = definition ? definition->GetHandle() : FImageDefHandle;
  if (handle != 0 || XMLWritesDefaults(AMode)) XMLWriteHandle(ANode, u"ImageDef", handle, AMode);
  return 0;
}

// Works out FUVector and FVVector from the attributes of a "Calc" child instead of taking them
// directly. It uses FSize, and in mode 0 also FPoint, as they stand at the call, so both must be
// read before it. A missing Mode changes nothing.
void TkvDXFImageEnt::ReadXMLCalc(TkvNodeSample* ANode)
{
  auto attribute = [ANode](std::u16string_view AName) { return ANode->GetAttributeByName(AName); };
  TkvNodeSample* mode = attribute(u"Mode");
  if (!mode) return;
  // The product is 0 as soon as either side is 0, so one test guards both divisions below.
  const double area = FSize.X * FSize.Y;
  switch (XMLReadInt(mode)) {
    case 0: {
      // Mode 0 gives the far ends of the two edges that start at FPoint. With FPoint (10, 20),
      // FSize 200 by 100 and Point1 (50, 20), the U vector is (40, 0) / 200 = (0.2, 0). When a
      // point is missing or a side is 0, both vectors stay as they were.
      TkvNodeSample* point1 = attribute(u"Point1");
      TkvNodeSample* point2 = attribute(u"Point2");
      if (!point1 || !point2 || area == 0) return;
      FUVector = ScalePoint(SubtractPoint(XMLReadPoint(point1), FPoint), 1 / FSize.X);
      FVVector = ScalePoint(SubtractPoint(XMLReadPoint(point2), FPoint), 1 / FSize.Y);
      return;
    }
    case 1: {
      TkvNodeSample* width = attribute(u"Width");
      TkvNodeSample* height = attribute(u"Height");
      if (!width || !height) return;
      // Mode 1 starts from the unit axes. They are set before the area test, so an image without a
      // size ends with unit vectors, neither turned nor scaled, and not with its earlier ones.
      FUVector = {1, 0, 0};
      FVVector = {0, 1, 0};
      if (area == 0) return;
      if (TkvNodeSample* angleNode = attribute(u"Angle")) {
        const double angle = XMLReadDouble(angleNode);
        if (angle != 0) {
          FUVector = RotatePointXY(FUVector, angle);
          FVVector = RotatePointXY(FVVector, angle);
        }
      }
      // A Width of 40 over an FSize.X of 200 gives a U vector of length 0.2, along the direction
      // the angle turned it to. Multiplied by FSize.X again, it spans the 40 asked for.
      FUVector = ScalePoint(FUVector, XMLReadDouble(width) / FSize.X);
      FVVector = ScalePoint(FVVector, XMLReadDouble(height) / FSize.Y);
      return;
    }
    default: return;
  }
}

// The image's own names come before those of the wipeout, so they must be tested ahead of the base
// call at the end.
int TkvDXFImageEnt::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                    bool AIsChild)
{
  if (IsXMLProperty(AId, u"Transparency")) {
    return XMLReadBoolInto(ANode, AResult, [this](bool v) { SetTransparency(v); });
  }
  if (IsXMLProperty(AId, u"TransparentColor")) {
    FTransparentColor = ColorOfXMLText(ANode->ValueAsStr());
    return 0;
  }
  if (IsXMLProperty(AId, u"FileName")) {
    auto picture = std::make_unique<TkvPicture>();
    // The document's folder is passed along with the name as the place to load from.
    LoadPictureFile(*picture, ANode->ValueAsStr(), DocumentFolder(GetConverter()));
    // The size is then taken from FPicture, not from the local picture, and only when FPicture
    // holds a graphic. A picture that did not load leaves FSize alone, while a loaded one replaces
    // a Size read earlier.
    SetImage(picture->GetGraphic());
    if (FPicture && FPicture->GetGraphic())
      FSize = {static_cast<double>(FPicture->Width()), static_cast<double>(FPicture->Height()), 0};
    return 0;
  }
  if (IsXMLProperty(AId, u"ImageDef")) {
    uint64_t handle = 0;
    if (!XMLTryReadHandle(ANode, handle)) {
      // A handle that does not read is reported, and the definition attached so far stays
      // attached.
      XMLReportValueError(AResult, ANode);
      return 0;
    }
    TkvDXFImageDef* definition = FindImageDef(GetConverter(), handle);
    // Attaching comes before the handle is stored, so whatever attaching a null definition does to
    // FImageDefHandle, the value just read is what remains.
    AttachStoredImageDef(definition);
    // A definition the read has not reached yet is looked up again when the image loads.
    if (!definition) FImageDefHandle = handle;
    // The size read stays when there is no picture to take it from: a missing file loses no placement.
    if (definition && definition->GetPicture() && definition->GetPicture()->HasGraphic()) FSize = definition->GetSize();
    return 0;
  }
  // Only a child node counts as "Calc"; an attribute of that name goes on to the base class.
  if (AIsChild && IsXMLProperty(AId, u"Calc")) {
    ReadXMLCalc(ANode);
    return 0;
  }
  return TkvCADWipeout::ReadXMLProperty(AId, ANode, AResult, AIsChild);
}
