// Texts taken from a file, made fit to stand in a message (a load warning, a refusal): a damaged file may put any
// byte into a name, and a message is one line of readable text in a log, a tooltip or a terminal.
#pragma once

#include <string_view>

#include "foundation/kvSysUtils.h"

// AText with every character that would not show as itself written as "\U+" and four upper-case hexadecimal digits,
// as drawing text writes a character by its code: the control characters (C0 with line feed and tab, DEL, C1), the
// line and paragraph separators and unpaired surrogates. A backslash is doubled, so that an escape and the text it
// stands for never look alike. Everything else (letters of any script, punctuation, blanks) stays. The result reads
// the same after an upper-case mapping, as kind names are often compared and shown in upper case.
UnicodeString EscapedForMessage(std::u16string_view AText);
