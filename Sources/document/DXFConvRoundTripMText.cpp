// The round-trip data of an MTEXT that a later release keeps in a file of an older one it saves: the text as the later
// release gives it (its record ACAD_MTEXT_RT) and the line spacing (its ACAD data MTEXTBEGIN). Both stay as the file
// gives them: the writers of the older releases write none of their own.
#include <cmath>
#include <cstdint>

#include "document/DXFConvDictionaries.h"
#include "document/DXFConvRoundTrip.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionText.h"
#include "text/MText.h"

uint64_t MTextCheckValue(std::u16string_view AText)
{
  uint64_t sum = 0;
  for (size_t i = 0; i < AText.size(); ++i) sum += (i + 1) * AText[i];
  return sum;
}

// The record ACAD_MTEXT_RT: the check value (40) of the text the older file gives the MTEXT, then the later
// release's text (1, in pieces of at most 250 characters, in order). The later release compares the check value
// with the file's text to see whether an older release edited the text since it saved the file: a record whose value
// is not that of the MTEXT's text is stale, and the MTEXT keeps its own. (Each record of the authoring program's
// files holds the value of the file's own text: 85705 for "this is a Mtext\Pwith multiple lines in it".) The text's
// line breaks stand as the MTEXT's own do, a line feed as "^J" and a tab as "^I".
bool TakeMTextRoundTripText(TkvDXFMText& AText, const TkvDXFEntity& ADictionary)
{
  auto* record = EntityAs<TkvDXFXRecord>(ADictionary.FindEntByName(u"ACAD_MTEXT_RT"));
  if (!record) return false;
  TkvCADExtendedData& data = record->GetData();
  const TUseCodeScope byPosition(data, false);
  const std::optional<double> check = data.DataCount() >= 2 && data.GetDataCode(0) == 40 ? data.GetDataNumber(0)
                                                                                          : std::nullopt;
  if (!check || !std::isfinite(*check) || *check < 0 || *check != std::floor(*check) ||
      *check != static_cast<double>(MTextCheckValue(AText.GetText())))
    return false;
  UnicodeString text;
  for (int i = 1; i < data.DataCount(); ++i) {
    if (data.GetDataCode(i) != 1 || data.GetDataType(i) != edtString) return false;
    text += TabsAndLineFeedsAsCarets(data.GetDataString(i));
  }
  AText.SetText(text);
  return true;
}

int TakeMTextLineSpacing(TkvDXFMText& AText, const TItems& AItems, int AIndex, int AEnd)
{
  std::optional<int64_t> style;
  std::optional<double> factor;
  for (int i = AIndex + 1; i < AEnd; i += 2) {
    if (AItems.IsText(i, u"MTEXTEND")) {
      if (!style && !factor) return 0;
      if (style) AText.SetLineSpacingStyle(static_cast<uint8_t>(*style));
      if (factor) AText.SetLineSpacingFactor(*factor);
      return i - AIndex + 1;
    }
    const std::optional<int64_t> code = AItems.Whole(i, 1070);
    if (code == 73) {
      style = AItems.Whole(i + 1, 1070);
      if (!style || (*style != 1 && *style != 2)) return 0;
    } else if (code == 44) {
      factor = AItems.Has(i + 1, 1040) ? AItems.Data.GetDataNumber(i + 1) : std::nullopt;
      // The factor of a line spacing lies between 0.25 and 4.
      if (!factor || !(*factor >= 0.25 && *factor <= 4)) return 0;
    } else if (code != 74 || !AItems.Whole(i + 1, 1070)) {
      return 0;
    }
  }
  return 0;
}
