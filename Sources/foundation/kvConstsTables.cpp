// The name tables of the library and the DWG sentinels.
#include "foundation/kvConsts.h"

// Position carries the meaning: ArrowNameOf uses the arrow type less ArrowNamesLow as the index,
// so offset 5 is _ARCHTICK. Inserting or reordering entries would change the name of every later
// type. ArrowNamesLow and ArrowNamesHigh must span no more than these 22 entries.
const std::array<std::u16string_view, 22> ArrowNames = {
    u"",           u"_CLOSEDFILLED", u"_CLOSEDBLANK", u"_CLOSED",      u"_DOT",         u"_ARCHTICK",
    u"_OBLIQUE",   u"_OPEN",         u"_ORIGIN",      u"_ORIGIN2",     u"_OPEN90",      u"_OPEN30",
    u"_DOTSMALL",  u"_DOTBLANK",     u"_SMALL",       u"_BOXBLANK",    u"_BOXFILLED",   u"_DATUMBLANK",
    u"_DATUMFILLED", u"_INTEGRAL",   u"_USERARROW",   u"_NONE",
};

// An out-of-range type gives an empty view, which a caller can't tell from the empty name of the
// first entry. The views point at string literals, so a result stays valid for the whole run.
std::u16string_view ArrowNameOf(int ArrowType)
{
  if (ArrowType < ArrowNamesLow || ArrowType > ArrowNamesHigh) return {};
  return ArrowNames[static_cast<size_t>(ArrowType - ArrowNamesLow)];
}

// Both the first and the last entry are empty, so a search for an empty name from the front stops
// at 0 and never reaches 10. LINEAR is the one name without an INV counterpart.
const std::array<std::u16string_view, 11> GradientNames = {
    u"",          u"CURVED",    u"CYLINDER",         u"HEMISPHERICAL", u"LINEAR", u"SPHERICAL",
    u"INVCURVED", u"INVCYLINDER", u"INVHEMISPHERICAL", u"INVSPHERICAL", u"",
};

const std::array<std::u16string_view, 3> GroupTypeNames = {u"", u"BTI", u"SVG"};

// Spelling is mixed: most entries are upper case, but AcDbVariableDictionary is not, so an exact
// comparison has to keep the case as written.
const std::array<std::u16string_view, 12> NamedObjectDictionaryNames = {
    u"DICTIONARY (NAMED OBJECTS)", u"ACAD_GROUP",     u"ACAD_MATERIAL",          u"ACAD_MLINESTYLE",
    u"ACAD_LAYOUT",                u"ACAD_SCALELIST", u"AcDbVariableDictionary", u"ACAD_MLEADERSTYLE",
    u"ACAD_WIPEOUT_VARS",          u"DWGPROPS",       u"ACAD_IMAGE_DICT",        u"ACAD_IMAGE_VARS",
};

const std::array<std::u16string_view, 2> XMLErrorNodeNames = {u"Attribute", u"Child"};

// These ACIS names are narrow strings, unlike the UTF-16 tables above. "helix" lacks the "-curve"
// ending of the other three, so the ending can't serve to recognise a curve.
const std::array<std::string_view, 4> AcisCurveNames = {"ellipse-curve", "intcurve-curve", "straight-curve", "helix"};
const std::array<std::string_view, 5> AcisSurfaceMarkers = {"exact", "par", "surf", "bld", "blend"};
const std::array<std::string_view, 5> AcisSurfaceNames = {"cone-surface", "plane-surface", "torus-surface",
                                                          "sphere-surface", "spline-surface"};
const std::array<std::string_view, 4> AcisIntCurveNames = {"exactcur", "surfintcur", "int_int_cur", "exact_int_cur"};
const std::array<std::string_view, 2> AcisSplineSurfaceNames = {"exactsur", "sweepsur"};
const std::array<std::string_view, 3> AcisClosureNames = {"open", "closed", "periodic"};
// Repeats AcisClosureNames in the same order and adds "unknown" at the end, so indexes 0 to 2 mean
// the same in both tables. Keep the two in step.
const std::array<std::string_view, 4> AcisClosureNamesEx = {"open", "closed", "periodic", "unknown"};
const std::array<std::string_view, 3> AcisSplineFormNames = {"nullbs", "nurbs", "nubs"};
const std::array<std::string_view, 4> AcisSingularityNames = {"none", "low", "high", "both"};

const TkvDWGSentinel DWGSentinelFileHeaderEnd = {0x95, 0xA0, 0x4E, 0x28, 0x99, 0x82, 0x1A, 0xE5,
                                                 0x5E, 0x41, 0xE0, 0x5F, 0x9D, 0x3A, 0x4D, 0x00};
// In the start and end pairs from here on, each end byte is the bitwise complement of the start
// byte at the same position: 0xCF here and 0x30 below add up to 0xFF. This gives a quick check
// after an edit to either one.
const TkvDWGSentinel DWGSentinelHeaderVarsStart = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9,
                                                   0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};
const TkvDWGSentinel DWGSentinelHeaderVarsEnd = {0x30, 0x84, 0xE0, 0xDC, 0x02, 0x21, 0xC7, 0x56,
                                                 0xA0, 0x83, 0x97, 0x47, 0xB1, 0x92, 0xCC, 0xA0};
const TkvDWGSentinel DWGSentinelClassesStart = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                                0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};
const TkvDWGSentinel DWGSentinelClassesEnd = {0x72, 0x5E, 0x3B, 0x47, 0x3B, 0x56, 0x07, 0x3A,
                                              0x3F, 0x23, 0x0B, 0xA0, 0x18, 0x30, 0x49, 0x75};
const TkvDWGSentinel DWGSentinelPreviewStart = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                                0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
const TkvDWGSentinel DWGSentinelPreviewEnd = {0xE0, 0xDA, 0x92, 0xF8, 0x2B, 0xC9, 0xD7, 0xD7,
                                              0x62, 0xA8, 0x35, 0xC0, 0x62, 0xBB, 0xEF, 0xD4};
const TkvDWGSentinel DWGSentinelSecondHeaderStart = {0xD4, 0x7B, 0x21, 0xCE, 0x28, 0x93, 0x9F, 0xBF,
                                                     0x53, 0x24, 0x40, 0x09, 0x12, 0x3C, 0xAA, 0x01};
// Complements the start marker above in the same way: 0xD4 becomes 0x2B, and the closing 0x01
// becomes 0xFE.
const TkvDWGSentinel DWGSentinelSecondHeaderEnd = {0x2B, 0x84, 0xDE, 0x31, 0xD7, 0x6C, 0x60, 0x40,
                                                   0xAC, 0xDB, 0xBF, 0xF6, 0xED, 0xC3, 0x55, 0xFE};

const std::array<uint16_t, 4> DWGHeaderCRCXor = {0xA598, 0x8101, 0x3CC4, 0x8461};
