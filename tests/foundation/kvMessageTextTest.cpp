// Texts from files made fit for messages: what would not show as itself is escaped, nothing else changes.
#include <gtest/gtest.h>

#include "foundation/kvMessageText.h"
#include "foundation/kvSysUtils.h"

namespace {

TEST(MessageText, WhatWouldNotShowAsItselfIsEscaped)
{
  const struct {
    const char* Name;
    std::u16string In;
    std::u16string Out;
  } cases[] = {
      {"plain text and blanks stay", u"LAYER 0-A_b", u"LAYER 0-A_b"},
      {"letters of any script stay", u"\u00C4\u4E2D\u05D0 \U0001F600", u"\u00C4\u4E2D\u05D0 \U0001F600"},
      {"line breaks and tabs", u"a\nb\r\nc\td", u"a\\U+000Ab\\U+000D\\U+000Ac\\U+0009d"},
      {"other C0 controls, DEL and C1", std::u16string(u"x\0y", 3) + u"\x1B\x7F\x85",
       u"x\\U+0000y\\U+001B\\U+007F\\U+0085"},
      {"line and paragraph separators", u"a\u2028b\u2029", u"a\\U+2028b\\U+2029"},
      {"unpaired surrogates", std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)},
       u"a\\U+D800b\\U+DC00"},
      {"a surrogate pair cut at the end", std::u16string{u'z', char16_t(0xD83D)}, u"z\\U+D83D"},
      {"a backslash is doubled, so that an escape is never taken for text", u"C:\\U+000A", u"C:\\\\U+000A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(EscapedForMessage(c.In), c.Out);
  }
  // Kind names are shown in upper case: an escape reads the same after it.
  EXPECT_EQ(UpperCase(EscapedForMessage(u"\n\x85")), EscapedForMessage(u"\n\x85"));
}

}  // namespace
