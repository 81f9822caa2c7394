// The classes section: a fixed list of class records, numbered from 500 in the order written, the four table
// classes only when the document has table styles. The class numbers are the type codes of those objects' records.
#include "dwg-write/CADtoDWG.h"

namespace {

// Builds the classes section from one fixed table and answers which class number a DXF name has in
// this file. WriteDWGClasses writes a record per table row, while GetClassNumber walks the same
// rows without writing. The two agree only because both start at 500, skip the same rows under
// HasTableStyles and count up once per row kept, so a change to one loop must be made in the
// other. MapTypeCode uses the lookup to turn the writer's own codes into those numbers.
enum TClassApp { caISM, caWipeout, caMPolygon, caObjectDBX };

struct TClassRecord {
  const char16_t* DXFName;
  const char16_t* ClassName;
  TClassApp App;
  uint16_t ProxyFlags;
  uint16_t ItemClassId;  // 498 an entity class, 499 an object class
  // A row skipped for this flag uses up no number, so the rows after it move down.
  bool TableClass;
};

// The row order sets the numbers. SCALE is 509 when the table classes are written and 505 when
// they are not; a row inserted above it shifts it again.
constexpr TClassRecord kClasses[] = {
    {u"IMAGE", u"AcDbRasterImage", caISM, 127, 498, false},
    {u"IMAGEDEF", u"AcDbRasterImageDef", caISM, 0, 499, false},
    {u"WIPEOUT", u"AcDbWipeout", caWipeout, 127, 498, false},
    {u"WIPEOUTVARIABLES", u"AcDbWipeoutVariables", caWipeout, 0, 499, false},
    {u"MPOLYGON", u"AcDbMPolygon", caMPolygon, 3071, 498, false},
    {u"TABLESTYLE", u"AcDbTableStyle", caObjectDBX, 4095, 499, true},
    {u"ACAD_TABLE", u"AcDbTable", caObjectDBX, 1025, 498, true},
    {u"TABLEGEOMETRY", u"AcDbTableGeometry", caObjectDBX, 1152, 499, true},
    {u"CELLSTYLEMAP", u"AcDbCellStyleMap", caObjectDBX, 1152, 499, true},
    {u"SCALE", u"AcDbScale", caObjectDBX, 1153, 499, false},
    {u"DICTIONARYVAR", u"AcDbDictionaryVar", caObjectDBX, 0, 499, false},
    {u"ACDBPLACEHOLDER", u"AcDbPlaceHolder", caObjectDBX, 0, 499, false},
    {u"LAYOUT", u"AcDbLayout", caObjectDBX, 0, 499, false},
    {u"RASTERVARIABLES", u"AcDbRasterVariables", caISM, 0, 499, false},
    {u"PLOTSETTINGS", u"AcDbPlotSettings", caObjectDBX, 0, 499, false},
    {u"DBCOLOR", u"AcDbColor", caObjectDBX, 0, 499, false},
    {u"ACDBDICTIONARYWDFLT", u"AcDbDictionaryWithDefault", caObjectDBX, 0, 499, false},
    {u"IMAGEDEF_REACTOR", u"AcDbRasterImageDefReactor", caISM, 1, 499, false},
};

// ACount must not be negative: the cast to size_t would turn it into an enormous length.
UnicodeString Blanks(int ACount) { return UnicodeString(static_cast<size_t>(ACount), u' '); }

UnicodeString AppName(TClassApp AApp)
{
  switch (AApp) {
    case caISM: return u"ISM";
    case caWipeout: return u"WipeOut|AutoCAD Express Tool|support@quorvex.invalid";
    case caMPolygon:
      return u"AcMPolygonObj15|Version(1.0.0.0) Product Desc:" + Blanks(5) +
             u"Object enabler for the AcDbMPolygon entity|Company:" + Blanks(10) + u"Autodesk,Inc.|WEB Address:" +
             Blanks(6) + u"https://quorvex.invalid";
    case caObjectDBX: return u"ObjectDBX Classes";
  }
  return {};
}

}  // namespace

// Gives 0 for a name that is not in the table, and also for a table class when the document has no
// table styles.
uint16_t TkvCADtoDWG::GetClassNumber(const UnicodeString& ADXFName) const
{
  const bool tables = HasTableStyles();
  uint16_t number = 500;
  for (const TClassRecord& record : kClasses) {
    if (record.TableClass && !tables) continue;
    if (ADXFName == record.DXFName) return number;
    ++number;
  }
  return 0;
}

// WriteDWGHatch and WriteDWGImage compare their code with 3001 and 3002, so they need it as it was
// before this mapping. A code without a case comes back unchanged.
uint16_t TkvCADtoDWG::MapTypeCode(uint16_t ACode) const
{
  switch (ACode) {
    case 3001:
    case 3006: return GetClassNumber(u"MPOLYGON");
    case 3002: return GetClassNumber(u"WIPEOUT");
    case 3003: return GetClassNumber(u"IMAGE");
    case 3005: return GetClassNumber(u"IMAGEDEF");
    case 3009: return GetClassNumber(u"RASTERVARIABLES");
    case 3010: return 27;  // POINT
    default: return ACode;
  }
}

void TkvCADtoDWG::WriteDWGClasses(int AZeroBytes)
{
  // Without this, a second call would add its entries to those of the first.
  FClasses.Clear();
  const bool tables = HasTableStyles();
  TkvDWGBits bits;
  bits.WriteRL(0);  // the size
  uint16_t number = 500;
  for (const TClassRecord& record : kClasses) {
    if (record.TableClass && !tables) continue;
    bits.WriteBS(number);
    bits.WriteBS(record.ProxyFlags);
    bits.WriteTV(AppName(record.App), FCodePage, false);
    bits.WriteTV(record.ClassName, FCodePage, false);
    bits.WriteTV(record.DXFName, FCodePage, false);
    bits.WriteBit(false);  // was a zombie
    bits.WriteBS(record.ItemClassId);
    // The object slot carries the number itself, not an address, so it must never be dereferenced
    // or freed.
    FClasses.AddObject(record.DXFName, reinterpret_cast<void*>(static_cast<uintptr_t>(number)));
    ++number;
  }
  CloseSizedSection(bits);
  WriteDWGSection(dsClasses, bits, true, kvDWGClassesEndSentinel, kvDWGClassesBeginSentinel);
  // The padding comes after the section has been closed and written, so the size inside does not
  // count it.
  if (AZeroBytes > 0) FSections[dsClasses].AppendZeros(static_cast<size_t>(AZeroBytes));

  // The objects that hang on class numbers: a SCALE per entry of the scale list, a DICTIONARYVAR per variable.
  const uint64_t scaleList = GetDictionaryHandle(u"ACAD_SCALELIST");
  const uint16_t scaleCode = GetClassNumber(u"SCALE");
  for (const TkvDWGScale& scale : FScalesDictionary)
    FCreatedElements.AddElement(-1, scaleCode, 0, nullptr, scaleList, scale.ScaleText, NextHandle());
  const uint64_t variables = GetDictionaryHandle(u"AcDbVariableDictionary");
  const uint16_t variableCode = GetClassNumber(u"DICTIONARYVAR");
  // The variable's second member fills the argument that holds the scale text above, and each
  // element takes a fresh handle.
  for (const auto& variable : FVariableDictionary)
    FCreatedElements.AddElement(-1, variableCode, 0, nullptr, variables, variable.second, NextHandle());
}
