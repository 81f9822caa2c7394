// The style given to a multiline of no style: see DXFConvMLineStyleGiven.h.
#include "document/DXFConvMLineStyleGiven.h"

#include "document/DXFConv.h"
#include "entities/DXFConvMLines.h"
#include "foundation/kvFunctionText.h"

TkvMLineStyle* MLineStyleGiven(TkvDXFConverter& ADocument, TkvMLineStyle* AStandard, const TkvCADMLine& AMLine)
{
  // Only the first vertex is asked for its number of element values; the other vertices are not
  // compared with it.
  const int elements = AMLine.ItemsCount() > 0 ? AMLine.GetItem(0)->ParamsCount() : 0;
  if (!AStandard || elements <= 0 || AStandard->GetCount() == elements) return AStandard;
  const UnicodeString base = u"Standard_" + IntToStr(elements);
  // Tries "Standard_3", "Standard_3_2", "Standard_3_3" and so on for three elements. The search
  // ends at the first name that is free or belongs to a style with the right number of elements,
  // so multilines of equal count share one style.
  for (int n = 1;; ++n) {
    const UnicodeString name = n == 1 ? base : base + u"_" + IntToStr(n);
    const TkvDXFGroup* styles = ADocument.GetSection(csMLineStyles);
    if (TkvDXFEntity* found = styles ? styles->FindEntByName(name) : nullptr) {
      if (auto* style = dynamic_cast<TkvMLineStyle*>(found); style && style->GetCount() == elements) return style;
      continue;
    }
    auto* style = dynamic_cast<TkvMLineStyle*>(ADocument.GetOrCreateNamedItem(name, csMLineStyles));
    if (!style) return AStandard;
    const TkvDXFGroup* lineTypes = ADocument.GetSection(csLTypes);
    TkvDXFEntity* byLayer = lineTypes ? lineTypes->FindEntByName(u"BYLAYER") : nullptr;
    style->SetColorCAD(ColorCADByLayer);
    // Three elements get the offsets 0.5, 0 and -0.5. A single element is put at 0, since the
    // formula would divide by elements - 1, which is 0.
    for (int i = 0; i < elements; ++i)
      style->NewEntry(ColorCADByLayer, byLayer, elements == 1 ? 0.0 : 0.5 - static_cast<double>(i) / (elements - 1));
    return style;
  }
}
