// Texts of R12 files that later releases saved with characters outside the drawing's code page: the "\U+" and "\M+"
// escapes stand for them in table names as in texts, and are decoded on reading.
#include <string>

#include <gtest/gtest.h>

#include "Dwg12TestSupport.h"
#include "document/DXFConv.h"
#include "support/DWG12Writer.h"
#include "text/DXFConvTextStyles.h"

namespace dwg12test {

TEST(Dwg12Escapes, TableNamesAreDecoded)
{
  qtest::DWG12Writer w = Dwg12Basic();
  w.AddLayer("\\U+4E2D\\U+05D0", 1);
  w.AddStyle("S\\U+00C4");
  w.AddLayer("PLAIN\\P", 2);  // a backslash that starts no escape stays
  w.Entities.push_back(qtest::DWG12Line(0, 0, 1, 1));
  w.Entities.back().Layer = 1;
  Dwg12Read r(w);
  const TkvDXFGroup* layers = r.Doc().GetSection(csLayers);
  const TkvDXFEntity* layer = layers->FindEntByName(u"\u4E2D\u05D0");
  ASSERT_NE(layer, nullptr);
  EXPECT_NE(layers->FindEntByName(u"PLAIN\\P"), nullptr);
  EXPECT_NE(r.Doc().GetSection(csStyles)->FindEntByName(u"S\u00C4"), nullptr);
  ASSERT_EQ(r.Model().GetCount(), 1);
  EXPECT_EQ(r.Model().GetEntity(0)->GetLayer(), layer);
}

}  // namespace dwg12test
