// The shape entity.
#include "text/DXFConvShape.h"

#include <cmath>

#include "document/DXFConvDocument.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvTextStyles.h"
#include "text/SHX.h"

KV_IMPLEMENT_CLASS(TkvDXFShape, TkvDXFText)

TkvDXFShape::TkvDXFShape()
{
  OwnFontName().clear();
  SetWinFont(false);
}

TkvCADEntities TkvDXFShape::GetEntType() const { return ceShape; }

void TkvDXFShape::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFText::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvDXFShape*>(ASource)) {
    FShapeName = source->FShapeName;
    FShapeNumber = source->FShapeNumber;
  }
}

AnsiString TkvDXFShape::TextToCodePage(const UnicodeString& AText, int) const
{
  AnsiString bytes(AText.size(), '\0');
  for (size_t i = 0; i < AText.size(); ++i) bytes[i] = static_cast<char>(AText[i] & 0xFF);
  return bytes;
}

UnicodeString TkvDXFShape::GetSHXFont() const
{
  if (const TkvDXFStyle* style = RealStyle()) return UpperCase(style->GetPrimaryFontName());
  return TkvDXFText::GetSHXFont();
}

bool TkvDXFShape::GetIsEmpty() const { return FText.empty(); }

void TkvDXFShape::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFCustomVertex::Loaded(AConverter);
  FBox = BadRectSentinel;
  FStartPoint = FPoint;
  if (IsExtrusionNotDefault(Extrusion())) OCSToWCS(FStartPoint, Extrusion());
  FMatrix = IdentityMatrix;
  const double oblique = GetObliqueAngle();
  if (oblique != 0 && NormalizeObliqueAngle(oblique) != 90) {
    // Without a finite shear (a width factor of 0, a lean of 90) the shape has none.
    const double shear = std::tan(DegreesToRadians(oblique)) / GetScale();
    if (std::isfinite(shear)) FMatrix.EY.X = shear;
  }
  const TkvDXFStyle* style = RealStyle();
  UnicodeString path = style ? UpperCase(style->GetPrimaryFont()) : UnicodeString();
  TkvSHXFontList* list = AConverter ? AConverter->SHXFonts() : nullptr;
  if (list) list->FindShape(FShapeNumber, FShapeName, path);
  // The font that holds the shape: an SHX file (or a name without extension) is the shape's own font.
  const UnicodeString ext = UpperCase(ExtractExtensionPart(u"\\/:", path));
  if (ext.empty() || ext == u".SHX") {
    SetWinFont(false);
    OwnFontName() = path.substr(0, path.size() - ext.size());
  }
  if (FShapeNumber != 0) FText = UnicodeString(1, static_cast<char16_t>(FShapeNumber));
  FSHXText = FText;
  if (!list || GetOwnFontName().empty()) return;
  const int codePage = AConverter->GetCodePage();
  TkvSHXVertexList vertices;
  TkvFontParams params;
  GetSHXLines(FSHXText, UnicodeString(), params, vertices, list, codePage);
  if (vertices.empty()) return;
  TkvFontParams metrics;
  const AnsiString bytes = TextToCodePage(FSHXText, codePage);
  list->MeasureTextByFontName(GetSHXFont(), bytes, UnicodeString(), {}, false, codePage, metrics);
  // Shape units to the drawing: a shape file (no ascent) is drawn one unit to the height, a shape of a text font so
  // that its ascent is the height. The strokes come scaled by height / ascent in the second case (GetSHXLinesEx), so
  // the matrix then scales by the width factor only; the box is scaled as the strokes are.
  const double height = GetHeight();
  const bool byAscent = params.Above != 0;
  const double unit = byAscent ? height / params.Above : 1;
  FBox = {unit * metrics.Left, unit * metrics.Top, 0, unit * metrics.Right, unit * metrics.Bottom, 0};
  const double scaleY = byAscent ? 1 : height;
  FMatrix = MultiplyMatrix(FMatrix, ScaleMatrix(scaleY * GetScale(), scaleY, 1));
  FMatrix = MultiplyMatrix(FMatrix, ExtrusionRotationMatrix(Extrusion(), GetRotation()));
  FMatrix = MultiplyMatrix(FMatrix, ScaleOriginMatrix({1, 1, 1}, FStartPoint));
  TransformBox(FBox, FMatrix);
  DropUnmeasurable();
}
