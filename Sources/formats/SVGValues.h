// The value syntax of SVG attributes: keyword lists, colours and url() references, transform lists, points lists,
// dash arrays, style texts (declarations), style sheets (selectors and declarations) and view boxes. Everything here
// works on text only; the reader's nodes turn the results into properties of their entities.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/kvConsts.h"
#include "foundation/kvSysUtils.h"
#include "text/MVFontStyles.h"

// The text without leading and trailing blanks and control characters.
UnicodeString SvgTrimmed(std::u16string_view AValue);

// The index of the trimmed, lower-cased value in the keyword list, -1 when absent.
int SvgKeywordIndex(std::u16string_view AValue, std::initializer_list<std::u16string_view> AKeywords);

// The keyword readers of the presentation attributes (unknown keywords give the value named in each comment).
uint8_t SvgDisplayOf(std::u16string_view AValue);        // "inline" 0 ... "none" 16; absent -1 in 5 bits (31)
uint8_t SvgFontStretchOf(std::u16string_view AValue);    // "normal" 0 ... "ultra-expanded" 10; absent -1 (255)
uint8_t SvgLineCapOf(std::u16string_view AValue);        // "round" 1, "square" 2, else 0
uint8_t SvgLineJoinOf(std::u16string_view AValue);       // "round" 1, "bevel" 2, else 0
uint8_t SvgTextAnchorOf(std::u16string_view AValue);     // "middle" 1, "end" 2, else 0
uint8_t SvgVisibilityOf(std::u16string_view AValue);     // "hidden" 1, "collapse" 2, else 0
uint8_t SvgTextDecorationOf(std::u16string_view AValue); // bits: underline, overline, line-through, blink
TmvFontStyles SvgFontStylesOf(std::u16string_view AValue);
float SvgFontWeightOf(std::u16string_view AValue);       // "normal" 400, "bold" 700, "bolder" 900, "lighter" 1000
// The first comma-separated family, trimmed, double quotes stripped at both ends, XML entities replaced.
UnicodeString SvgFontFamilyOf(std::u16string_view AValue);

// A colour value: rgb(), #rgb, #rrggbb or a name; "none" gives 0x1FFFFFFF; anything else (currentColor, a damaged
// "#" form) gives 0, black.
uint32_t SvgColorOf(std::u16string_view AValue);
// The reference inside "url(...)", trimmed and without a leading "#"; nullopt when the value has no url().
std::optional<UnicodeString> SvgUrlReference(std::u16string_view AValue);

// The items of a list separated by commas, or by blanks when it has no comma; empty items dropped, items trimmed.
std::vector<UnicodeString> SvgSplitList(std::u16string_view AValue);

// A transform list as one matrix: the rightmost function acts first. Functions with an unknown name or a wrong
// argument count are skipped; the scan ends where no further ")" follows.
TFMatrix SvgTransformOf(std::u16string_view AValue);

// The points of a polyline or polygon: numbers alternate X and Y, a trailing X is dropped.
std::vector<TF2DPoint> SvgPointsOf(std::u16string_view AValue);

// The dash pattern of a dash array: an even number of items (an odd last item dropped), dashes positive and gaps
// negative; empty (no line type) for fewer than two items or "none".
std::vector<double> SvgDashPatternOf(std::u16string_view AValue);

// The declarations of a style text: (name lower-cased and trimmed, value) for each item with a ":".
std::vector<std::pair<UnicodeString, UnicodeString>> SvgStyleDeclarations(std::u16string_view AText);

// The selectors a class attribute names, in order: each item, trimmed, with a "." in front unless it begins with "."
// or "&".
std::vector<UnicodeString> SvgClassSelectors(std::u16string_view AValue);

// Comments ("<!-- -->" and "/* */") removed from a style sheet.
UnicodeString SvgStripStyleComments(std::u16string_view AText);
// The rules of a style sheet: (selector, declarations) per selector of each rule, a selector cut to its class part
// ("rect.red" gives ".red").
std::vector<std::pair<UnicodeString, UnicodeString>> SvgStyleRules(std::u16string_view AText);

// A fresh view-box record of an element: alignment mode 5 ("xMidYMid meet"), no box. The mode is the index in
// "none", "xminymin" ... "xmaxymax", plus 10 for "slice".
constexpr TkvViewBox SvgDefaultViewBox() { return TkvViewBox{5, 0, 0, 0, 0}; }
// Reads a viewBox value into ABox (keeping its mode); false, with ABox unchanged, when the value gives no box with a
// width and height above 0.
bool SvgReadViewBox(std::u16string_view AValue, TkvViewBox& ABox);
uint8_t SvgAspectRatioModeOf(std::u16string_view AValue);
