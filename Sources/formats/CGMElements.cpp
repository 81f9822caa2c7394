// The element table (classes and ids of ISO/IEC 8632-3, keywords of ISO/IEC 8632-4), its two indexes and the names
// of the line types and hatch styles a metafile defines.
#include "formats/CGMElements.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

// Maps between CGM element numbers, their class and id codes and their keywords, and names line
// types and hatch styles. The position of a row fixes its element number, which is the row index
// minus one, so inserting or moving a row renumbers those after it. CgmElementRow goes from a
// number to its row directly, while FindElementByCode and FindElementByKeyword go the other way by
// binary search in two sorted indexes built from this table on first use. Everything is constant
// once built, and lookups that fail answer the unknown element instead of raising.
constexpr TkvCgmElementRow ElementTable[] = {
    {255, 255, "unknow", "UNKNOWN ELEMENT"},
    {0, 0, "", "NO-OP"},
    // Class 0, delimiters.
    {0, 1, "BEGMF", "BEGIN METAFILE"},
    {0, 2, "ENDMF", "END METAFILE"},
    {0, 3, "BEGPIC", "BEGIN PICTURE"},
    {0, 4, "BEGPICBODY", "BEGIN PICTURE BODY"},
    {0, 5, "ENDPIC", "END PICTURE"},
    {0, 6, "BEGSEG", "BEGIN SEGMENT"},
    {0, 7, "ENDSEG", "END SEGMENT"},
    {0, 8, "BEGFIGURE", "BEGIN FIGURE"},
    {0, 9, "ENDFIGURE", "END FIGURE"},
    {0, 13, "BEGPROTREGION", "BEGIN PROTECTION REGION"},
    {0, 14, "ENDPROTREGION", "END PROTECTION REGION"},
    {0, 15, "BEGCOMPOLINE", "BEGIN COMPOUND LINE"},
    {0, 16, "ENDCOMPOLINE", "END COMPOUND LINE"},
    {0, 17, "BEGCOMPOTEXTPATH", "BEGIN COMPOUND TEXT PATH"},
    {0, 18, "ENDCOMPOTEXTPATH", "END COMPOUND TEXT PATH"},
    {0, 19, "BEGTILEARRAY", "BEGIN TILE ARRAY"},
    {0, 20, "ENDTILEARRAY", "END TILE ARRAY"},
    {0, 21, "BEGAPS", "BEGIN APPLICATION STRUCTURE"},
    {0, 22, "BEGAPSBODY", "BEGIN APPLICATION STRUCTURE BODY"},
    {0, 23, "ENDAPS", "END APPLICATION STRUCTURE"},
    // Class 1, metafile descriptor.
    {1, 1, "MFVERSION", "METAFILE VERSION"},
    {1, 2, "MFDESC", "METAFILE DESCRIPTION"},
    {1, 3, "VDCTYPE", "VDC TYPE"},
    {1, 4, "INTEGERPREC", "INTEGER PRECISION"},
    {1, 5, "REALPREC", "REAL PRECISION"},
    {1, 6, "INDEXPREC", "INDEX PRECISION"},
    {1, 7, "COLRPREC", "COLOUR PRECISION"},
    {1, 8, "COLRINDEXPREC", "COLOUR INDEX PRECISION"},
    {1, 9, "MAXCOLRINDEX", "MAXIMUM COLOUR INDEX"},
    {1, 10, "COLRVALUEEXT", "COLOUR VALUE EXTENT"},
    {1, 11, "MFELEMLIST", "METAFILE ELEMENT LIST"},
    {1, 12, "BEGMFDEFAULTS", "METAFILE DEFAULTS REPLACEMENT"},
    {1, 13, "FONTLIST", "FONT LIST"},
    {1, 14, "CHARSETLIST", "CHARACTER SET LIST"},
    {1, 15, "CHARCODING", "CHARACTER CODING ANNOUNCER"},
    {1, 16, "NAMEPREC", "NAME PRECISION"},
    {1, 17, "MAXVDCEXT", "MAXIMUM VDC EXTENT"},
    {1, 18, "SEGPRIEXT", "SEGMENT PRIORITY EXTENT"},
    {1, 19, "COLRMODEL", "COLOUR MODEL"},
    {1, 20, "COLRCALIB", "COLOUR CALIBRATION"},
    {1, 21, "FONTPROP", "FONT PROPERTIES"},
    {1, 22, "GLYPHMAP", "GLYPH MAPPING"},
    {1, 23, "SYMBOLLIBLIST", "SYMBOL LIBRARY LIST"},
    {1, 24, "PICDIR", "PICTURE DIRECTORY"},
    // Class 2, picture descriptor.
    {2, 1, "SCALEMODE", "SCALING MODE"},
    {2, 2, "COLRMODE", "COLOUR SELECTION MODE"},
    {2, 3, "LINEWIDTHMODE", "LINE WIDTH SPECIFICATION MODE"},
    {2, 4, "MARKERSIZEMODE", "MARKER SIZE SPECIFICATION MODE"},
    {2, 5, "EDGEWIDTHMODE", "EDGE WIDTH SPECIFICATION MODE"},
    {2, 6, "VDCEXT", "VDC EXTENT"},
    {2, 7, "BACKCOLR", "BACKGROUND COLOUR"},
    {2, 8, "DEVVP", "DEVICE VIEWPORT"},
    {2, 9, "DEVVPMODE", "DEVICE VIEWPORT SPECIFICATION MODE"},
    {2, 10, "DEVVPMAP", "DEVICE VIEWPORT MAPPING"},
    {2, 11, "LINEREP", "LINE REPRESENTATION"},
    {2, 12, "MARKERREP", "MARKER REPRESENTATION"},
    {2, 13, "TEXTREP", "TEXT REPRESENTATION"},
    {2, 14, "FILLREP", "FILL REPRESENTATION"},
    {2, 15, "EDGEREP", "EDGE REPRESENTATION"},
    {2, 16, "INTSTYLEMODE", "INTERIOR STYLE SPECIFICATION MODE"},
    {2, 17, "LINEEDGETYPEDEF", "LINE AND EDGE TYPE DEFINITION"},
    {2, 18, "HATCHSTYLEDEF", "HATCH STYLE DEFINITION"},
    {2, 19, "GEOPATDEF", "GEOMETRIC PATTERN DEFINITION"},
    {2, 20, "APSDIR", "APPLICATION STRUCTURE DIRECTORY"},
    // Class 3, control.
    {3, 1, "VDCINTEGERPREC", "VDC INTEGER PRECISION"},
    {3, 2, "VDCREALPREC", "VDC REAL PRECISION"},
    {3, 3, "AUXCOLR", "AUXILIARY COLOUR"},
    {3, 4, "TRANSPARENCY", "TRANSPARENCY"},
    {3, 5, "CLIPRECT", "CLIP RECTANGLE"},
    {3, 6, "CLIP", "CLIP INDICATOR"},
    {3, 7, "LINECLIPMODE", "LINE CLIPPING MODE"},
    {3, 8, "MARKERCLIPMODE", "MARKER CLIPPING MODE"},
    {3, 9, "EDGECLIPMODE", "EDGE CLIPPING MODE"},
    {3, 10, "NEWREGION", "NEW REGION"},
    {3, 11, "SAVEPRIMCONT", "SAVE PRIMITIVE CONTEXT"},
    {3, 12, "RESPRIMCONT", "RESTORE PRIMITIVE CONTEXT"},
    {3, 17, "PROTREGION", "PROTECTION REGION INDICATOR"},
    {3, 18, "GENTEXTPATHMODE", "GENERALIZED TEXT PATH MODE"},
    {3, 19, "MITRELIMIT", "MITRE LIMIT"},
    {3, 20, "TRANSPCELLCOLR", "TRANSPARENT CELL COLOUR"},
    // Class 4, graphical primitives.
    {4, 1, "LINE", "POLYLINE"},
    {4, 2, "DISJTLINE", "DISJOINT POLYLINE"},
    {4, 3, "MARKER", "POLYMARKER"},
    {4, 4, "TEXT", "TEXT"},
    {4, 5, "RESTRTEXT", "RESTRICTED TEXT"},
    {4, 6, "APNDTEXT", "APPEND TEXT"},
    {4, 7, "POLYGON", "POLYGON"},
    {4, 8, "POLYGONSET", "POLYGON SET"},
    {4, 9, "CELLARRAY", "CELL ARRAY"},
    {4, 10, "GDP", "GENERALIZED DRAWING PRIMITIVE"},
    {4, 11, "RECT", "RECTANGLE"},
    {4, 12, "CIRCLE", "CIRCLE"},
    {4, 13, "ARC3PT", "CIRCULAR ARC 3 POINT"},
    {4, 14, "ARC3PTCLOSE", "CIRCULAR ARC 3 POINT CLOSE"},
    {4, 15, "ARCCTR", "CIRCULAR ARC CENTRE"},
    {4, 16, "ARCCTRCLOSE", "CIRCULAR ARC CENTRE CLOSE"},
    {4, 17, "ELLIPSE", "ELLIPSE"},
    {4, 18, "ELLIPARC", "ELLIPTICAL ARC"},
    {4, 19, "ELLIPARCCLOSE", "ELLIPTICAL ARC CLOSE"},
    {4, 20, "ARCCTRREV", "CIRCULAR ARC CENTRE REVERSED"},
    {4, 21, "CONNEDGE", "CONNECTING EDGE"},
    {4, 22, "HYPERBARC", "HYPERBOLIC ARC"},
    {4, 23, "PARABARC", "PARABOLIC ARC"},
    {4, 24, "NUB", "NON-UNIFORM B-SPLINE"},
    {4, 25, "NURB", "NON-UNIFORM RATIONAL B-SPLINE"},
    {4, 26, "POLYBEZIER", "POLYBEZIER"},
    {4, 27, "SYMBOL", "POLYSYMBOL"},
    {4, 28, "BITONALTILE", "BITONAL TILE"},
    {4, 29, "TILE", "TILE"},
    // Class 5, attributes.
    {5, 1, "LINEINDEX", "LINE BUNDLE INDEX"},
    {5, 2, "LINETYPE", "LINE TYPE"},
    {5, 3, "LINEWIDTH", "LINE WIDTH"},
    {5, 4, "LINECOLR", "LINE COLOUR"},
    {5, 5, "MARKERINDEX", "MARKER BUNDLE INDEX"},
    {5, 6, "MARKERTYPE", "MARKER TYPE"},
    {5, 7, "MARKERSIZE", "MARKER SIZE"},
    {5, 8, "MARKERCOLR", "MARKER COLOUR"},
    {5, 9, "TEXTINDEX", "TEXT BUNDLE INDEX"},
    {5, 10, "TEXTFONTINDEX", "TEXT FONT INDEX"},
    {5, 11, "TEXTPREC", "TEXT PRECISION"},
    {5, 12, "CHAREXPAN", "CHARACTER EXPANSION FACTOR"},
    {5, 13, "CHARSPACE", "CHARACTER SPACING"},
    {5, 14, "TEXTCOLR", "TEXT COLOUR"},
    {5, 15, "CHARHEIGHT", "CHARACTER HEIGHT"},
    {5, 16, "CHARORI", "CHARACTER ORIENTATION"},
    {5, 17, "TEXTPATH", "TEXT PATH"},
    {5, 18, "TEXTALIGN", "TEXT ALIGNMENT"},
    {5, 19, "CHARSETINDEX", "CHARACTER SET INDEX"},
    {5, 20, "ALTCHARSETINDEX", "ALTERNATE CHARACTER SET INDEX"},
    {5, 21, "FILLINDEX", "FILL BUNDLE INDEX"},
    {5, 22, "INTSTYLE", "INTERIOR STYLE"},
    {5, 23, "FILLCOLR", "FILL COLOUR"},
    {5, 24, "HATCHINDEX", "HATCH INDEX"},
    {5, 25, "PATINDEX", "PATTERN INDEX"},
    {5, 26, "EDGEINDEX", "EDGE BUNDLE INDEX"},
    {5, 27, "EDGETYPE", "EDGE TYPE"},
    {5, 28, "EDGEWIDTH", "EDGE WIDTH"},
    {5, 29, "EDGECOLR", "EDGE COLOUR"},
    {5, 30, "EDGEVIS", "EDGE VISIBILITY"},
    {5, 31, "FILLREFPT", "FILL REFERENCE POINT"},
    {5, 32, "PATTABLE", "PATTERN TABLE"},
    {5, 33, "PATSIZE", "PATTERN SIZE"},
    {5, 34, "COLRTABLE", "COLOUR TABLE"},
    {5, 35, "ASF", "ASPECT SOURCE FLAGS"},
    {5, 36, "PICKID", "PICK IDENTIFIER"},
    {5, 37, "LINECAP", "LINE CAP"},
    {5, 38, "LINEJOIN", "LINE JOIN"},
    {5, 39, "LINETYPECONT", "LINE TYPE CONTINUATION"},
    {5, 40, "LINETYPEINITOFFSET", "LINE TYPE INITIAL OFFSET"},
    {5, 41, "TEXTSCORETYPE", "TEXT SCORE TYPE"},
    {5, 42, "RESTRTEXTTYPE", "RESTRICTED TEXT TYPE"},
    {5, 43, "INTERPINT", "INTERPOLATED INTERIOR"},
    {5, 44, "EDGECAP", "EDGE CAP"},
    {5, 45, "EDGEJOIN", "EDGE JOIN"},
    {5, 46, "EDGETYPECONT", "EDGE TYPE CONTINUATION"},
    {5, 47, "EDGETYPEINITOFFSET", "EDGE TYPE INITIAL OFFSET"},
    {5, 48, "SYMBOLLIBINDEX", "SYMBOL LIBRARY INDEX"},
    {5, 49, "SYMBOLCOLR", "SYMBOL COLOUR"},
    {5, 50, "SYMBOLSIZE", "SYMBOL SIZE"},
    {5, 51, "SYMBOLORI", "SYMBOL ORIENTATION"},
    // Class 6, escape; 7, external; 8, segments; 9, application structures.
    {6, 1, "ESCAPE", "ESCAPE"},
    {7, 1, "MESSAGE", "MESSAGE"},
    {7, 2, "APPLDATA", "APPLICATION DATA"},
    {8, 1, "COPYSEG", "COPY SEGMENT"},
    {8, 2, "INHFILTER", "INHERITANCE FILTER"},
    {8, 3, "CLIPINH", "CLIP INHERITANCE"},
    {8, 4, "SEGTRAN", "SEGMENT TRANSFORMATION"},
    {8, 5, "SEGHIGHL", "SEGMENT HIGHLIGHTING"},
    {8, 6, "SEGDISPPRI", "SEGMENT DISPLAY PRIORITY"},
    {8, 7, "SEGPICKPRI", "SEGMENT PICK PRIORITY"},
    {9, 1, "APSATTR", "APPLICATION STRUCTURE ATTRIBUTE"},
};

// Stops the build when a row is added or dropped without the declared count following it. The
// index constructors loop up to that count, so a larger one would read past the table.
static_assert(std::size(ElementTable) == kvCgmElementRows, "one row per element number from -1");
// Numbers run from -1 to elmLast, which makes elmLast + 2 rows: with the 173 rows here, elmLast is
// 171. The check compares counts only, so two swapped rows would still pass.
static_assert(elmLast + 2 == kvCgmElementRows, "element numbers follow the table");

// Packs the class into the low byte and the id into the high byte: POLYLINE, class 4 and id 1,
// gives 4 + 256 = 260. The largest pair, 255 and 255, gives 65535 and still fits 16 bits. Class
// and id must both stay below 256, or different rows could share a key.
uint16_t KeyOfRow(const TkvCgmElementRow& ARow) { return static_cast<uint16_t>(ARow.Class + 256 * ARow.Id); }

// The code index: keys with their element numbers, sorted by key.
struct TCodeIndex {
  std::vector<std::pair<uint16_t, int>> Items;
  TCodeIndex()
  {
    // Row 0 is stored as -1, the NO-OP row as 0 and BEGIN METAFILE as 1, the same numbering that
    // CgmElementRow undoes by adding one.
    for (int row = 0; row < kvCgmElementRows; ++row) Items.emplace_back(KeyOfRow(ElementTable[row]), row - 1);
    // The order is by id first, since the id fills the high byte: class 5 id 1 (261) comes before
    // class 4 id 2 (516). The binary search in FindElementByCode depends on exactly this order.
    std::stable_sort(Items.begin(), Items.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  }
};

// The keyword index: keywords with their element numbers, sorted, the first of equal keywords kept.
struct TKeywordIndex {
  std::vector<std::pair<std::string, int>> Items;
  TKeywordIndex()
  {
    for (int row = 0; row < kvCgmElementRows; ++row) {
      std::string keyword;
      // Keywords are stored in upper case because FindElementByKeyword folds its argument the same
      // way before comparing. The table holds ASCII only, so narrowing the folded character back
      // to char loses nothing.
      for (const char* c = ElementTable[row].Keyword; *c; ++c) keyword += static_cast<char>(UpperCaseChar(static_cast<char16_t>(*c)));
      Items.emplace_back(std::move(keyword), row - 1);
    }
    // The stable sort leaves rows with equal keywords in table order, so the lowest element number
    // stands first among them and is the one that survives the next step.
    std::stable_sort(Items.begin(), Items.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    // std::unique drops only neighbouring duplicates, which is why the sort has to come first. It
    // merely moves the kept items forward, and erase then cuts off the tail.
    Items.erase(std::unique(Items.begin(), Items.end(), [](const auto& A, const auto& B) { return A.first == B.first; }),
                Items.end());
  }
};

// Built once on first use (initialisation of a function's static is thread-safe), read only afterwards.
const TCodeIndex& CodeIndex()
{
  static const TCodeIndex index;
  return index;
}

const TKeywordIndex& KeywordIndex()
{
  static const TKeywordIndex index;
  return index;
}

}  // namespace

const TkvCgmElementRow& CgmElementRow(int AElement)
{
  // Numbers outside the table, on either side, get the unknown row, so callers can use the result
  // without testing it. The reference is to constant static data and stays valid for the whole
  // run.
  if (AElement < elmUnknown || AElement > elmLast) return ElementTable[0];
  // The shift by one makes room for number -1: element 0 reads row 1, and element 171 reads row
  // 172, the last one.
  return ElementTable[AElement + 1];
}

// AKey has to be packed as KeyOfRow does it, class low and id high. With the bytes swapped, the
// search would miss or find a different element.
int FindElementByCode(uint16_t AKey)
{
  const auto& items = CodeIndex().Items;
  const auto it = std::lower_bound(items.begin(), items.end(), AKey,
                                   [](const auto& AItem, uint16_t AValue) { return AItem.first < AValue; });
  // lower_bound gives the first key not below AKey, which may be a larger one, so equality is
  // tested as well. For class 0 id 10 the key is 2560; the search stops at 2561, class 1 id 10,
  // and the answer is elmUnknown. The end test comes first because the end iterator must not be
  // dereferenced.
  return it != items.end() && it->first == AKey ? it->second : elmUnknown;
}

// Matches whole keywords without regard to case: "BegMF" becomes "BEGMF" and gives element 1. A
// mere prefix such as "BEGM" finds nothing, so the caller has to cut the keyword out of its
// surroundings first.
int FindElementByKeyword(std::string_view AKeyword)
{
  // Keywords are ASCII: a byte that upper-cases beyond ASCII matches none of them.
  std::string keyword;
  keyword.reserve(AKeyword.size());
  for (const char c : AKeyword) {
    // The step through uint8_t matters where char is signed: the byte E9 (hex) would otherwise
    // widen to FFE9 instead of 00E9.
    const char16_t upper = UpperCaseChar(static_cast<char16_t>(static_cast<uint8_t>(c)));
    // Leaving here also keeps the cast below from cutting a wide character down to a byte that
    // might look like an ASCII letter.
    if (upper > 0x7F) return elmUnknown;
    keyword += static_cast<char>(upper);
  }
  const auto& items = KeywordIndex().Items;
  // The comparison is the plain string order that sorted the index; the two have to change
  // together or the search goes astray.
  const auto it = std::lower_bound(items.begin(), items.end(), keyword,
                                   [](const auto& AItem, const std::string& AValue) { return AItem.first < AValue; });
  return it != items.end() && it->first == keyword ? it->second : elmUnknown;
}

// Indexes 1 to 5 have fixed names, negative ones are named by their number, and the rest, 0 and 6
// upwards, share one name.
UnicodeString CgmLineTypeName(int AIndex)
{
  UnicodeString name;
  switch (AIndex) {
    case 1: name = u"SOLID"; break;
    case 2: name = u"ISO dash"; break;
    case 3: name = u"ISO dot"; break;
    case 4: name = u"ISO dash dot"; break;
    case 5: name = u"ISO dash double-dot"; break;
    default:
      // This return skips the prefix added at the end, so the shared fallback is "CONTINUOUS" and
      // not "CGM CONTINUOUS".
      if (AIndex >= 0) return u"CONTINUOUS";
      // Widening to 64 bits before the minus lets even the smallest int be negated without
      // overflow. Index -3 gives "Line Type 3", and "CGM Line Type 3" once the prefix is added.
      name = u"Line Type " + IntToStr(-int64_t{AIndex});
      break;
  }
  return u"CGM " + name;
}

// Works like CgmLineTypeName but adds no prefix: 1 to 6 have fixed names, and 0 and values from 7
// up all give "HATCH".
UnicodeString CgmHatchStyleName(int AIndex)
{
  switch (AIndex) {
    case 1: return u"HORIZONTAL";
    case 2: return u"VERTICAL";
    case 3: return u"POSITIVE SLOPE";
    case 4: return u"NEGATIVE SLOPE";
    case 5: return u"HORIZONTAL/VERTICAL CROSS";
    case 6: return u"HORIZONTAL/VERTICAL SLOPE CROSS";
    default:
      // Index -2 gives "Hatch Style 2". Each negative index keeps a name of its own, and the
      // negation is done in 64 bits so that the smallest int does not overflow.
      if (AIndex < 0) return u"Hatch Style " + IntToStr(-int64_t{AIndex});
      return u"HATCH";
  }
}
