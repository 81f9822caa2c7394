// The variables a dimension style's record leaves out hold the format's defaults: the authoring program's DWG of a
// drawing holds them where its DXF of the same drawing leaves them out, and every route (as read, through DXF, through
// DWG, whose writer writes every variable) keeps them. They are its imperial defaults in metric drawings too.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "dwg-read/DWGContainer.h"
#include "dwg-read/DWGImage.h"
#include "entities/DXFConvDimStyles.h"
#include "foundation/kvFunctionColors.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"

namespace dimstyle_defaults {

// A variable's value: a number, or a text (the prefix and suffix; an arrow block's name, empty for the default
// arrow).
struct TValue {
  bool IsText = false;
  double Number = 0;
  std::string Text;
};

bool Same(const TValue& A, const TValue& B)
{
  if (A.IsText || B.IsText) return A.IsText == B.IsText && A.Text == B.Text;
  return std::fabs(A.Number - B.Number) <= 1e-12 * std::max(1.0, std::fabs(A.Number));
}

std::string Shown(const TValue& A)
{
  if (A.IsText) return "\"" + A.Text + "\"";
  std::ostringstream out;
  out.precision(15);
  out << A.Number;
  return out.str();
}

// Every variable a style holds, by name: the fields of its record and the variables beyond them (line types left out:
// a name, by default none).
std::map<std::string, TValue> VariablesOf(const TkvDXFDimensionStyle& AStyle)
{
  const TkvDimStyle& d = AStyle.GetDimProps();
  std::map<std::string, TValue> out;
  const auto number = [&](const char* AName, double AValue) { out[AName] = TValue{false, AValue, {}}; };
  const auto text = [&](const char* AName, const UnicodeString& AValue) {
    out[AName] = TValue{true, 0, UnicodeToUtf8(AValue)};
  };
  text("DIMPOST", d.Post);
  text("DIMAPOST", d.APost);
  const char* const arrows[] = {"DIMBLK", "DIMBLK1", "DIMBLK2"};
  for (int slot = 1; slot <= 3; ++slot) {
    const TkvDXFEntity* block = AStyle.IsDefaultArrow(slot) ? nullptr : AStyle.GetArrowBlock(slot);
    text(arrows[slot - 1], block ? block->GetName() : UnicodeString());
  }
  number("DIMSCALE", d.Scale);
  number("DIMASZ", d.Asz);
  number("DIMEXO", d.Exo);
  number("DIMEXE", d.Exe);
  number("DIMTIH", d.Tih);
  number("DIMTOH", d.Toh);
  number("DIMSE1", d.SE1);
  number("DIMSE2", d.SE2);
  number("DIMTAD", d.Tad);
  number("DIMTXT", d.Txt);
  number("DIMCEN", d.Cen);
  number("DIMALTF", d.AltF);
  number("DIMLFAC", d.LFac);
  number("DIMGAP", d.Gap);
  number("DIMALT", d.Alt);
  number("DIMSAH", d.Sah);
  number("DIMTIX", d.Tix);
  number("DIMCLRD", ColorCADToACI(d.ClrD));
  number("DIMCLRE", ColorCADToACI(d.ClrE));
  number("DIMCLRT", ColorCADToACI(d.ClrT));
  number("DIMDEC", d.Dec);
  number("DIMSD1", d.SD1);
  number("DIMSD2", d.SD2);
  number("DIMLWD", LineWeightMMToCode(d.LwD));
  number("DIMLWE", LineWeightMMToCode(d.LwE));
  for (const TkvDimMoreVar& var : DimMoreVars())
    if (var.Kind != dmkLineType) out[UnicodeToUtf8(UnicodeString(var.Name))] = {false, DimMoreValue(d, var), {}};
  return out;
}

const TkvDXFDimensionStyle* StyleOf(TkvCADImage& APicture, const UnicodeString& AName)
{
  return EntityAs<TkvDXFDimensionStyle>(APicture.GetConverter()->GetSection(csDimStyles)->FindEntByName(AName));
}

// An R2013 drawing of that $MEASUREMENT whose header gives no dimension variable and names no style (so STANDARD is
// its current style), with two styles that give none either: Standard, which the header names, and EMPTY.
std::string EmptyStylesDrawing(int AMeasurement)
{
  using dxfrtest::TGroups;
  const auto style = [](const char* AHandle, const char* AName) {
    return TGroups{{0, "DIMSTYLE"}, {105, AHandle}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbDimStyleTableRecord"},
                   {2, AName},      {70, "0"}};
  };
  return dxfrtest::FileOf(
      {dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1027"}, {9, "$HANDSEED"}, {5, "FFF"}, {9, "$MEASUREMENT"},
                                    {70, std::to_string(AMeasurement)}}),
       dxfrtest::Section("TABLES", dxfrtest::Table("DIMSTYLE", dxfrtest::Concat({style("50", "Standard"),
                                                                                 style("51", "EMPTY")})))});
}

// The attributes python3-ezdxf defines for a DIMSTYLE entry that carry a variable, with their defaults: "name TAB
// value" lines ("None" where ezdxf gives none).
std::map<std::string, std::string> EzdxfDefaults()
{
  int status = 0;
  const std::string output = qtest::RunProcess(
      "/usr/bin/python3 -c " +
          qtest::ShellQuote("from ezdxf.entities.dimstyle import acdb_dimstyle\n"
                            "for name, attr in acdb_dimstyle.attribs.items():\n"
                            "    if name.startswith('dim') and attr.code > 0 and not name.endswith('_handle'):\n"
                            "        print(name.upper() + '\\t' + repr(attr.default))\n") +
          " 2>&1",
      status);
  EXPECT_EQ(status, 0) << output;
  std::map<std::string, std::string> out;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (const size_t tab = line.find('\t'); tab != std::string::npos) out[line.substr(0, tab)] = line.substr(tab + 1);
  return out;
}

TValue EzdxfValue(const std::string& AText)
{
  if (AText.size() >= 2 && AText.front() == '\'') return {true, 0, AText.substr(1, AText.size() - 2)};
  return {false, std::stod(AText), {}};
}

}  // namespace dimstyle_defaults

namespace dsd = dimstyle_defaults;

// Every variable ezdxf defines for a DIMSTYLE entry, as a style that leaves it out holds it. ezdxf's defaults are
// those of its metric ISO-25 style; where the format's default is another, the table gives it (the authoring
// program's DWG of a drawing holds these where its DXF leaves the variable out, in metric drawings too: see the
// next test), and where ezdxf gives none. On every route, in an imperial and a metric drawing, for a style the header
// names and one it does not.
TEST(DimStyleDefaults, EveryVariableAsTheFormatGivesIt)
{
  const std::map<std::string, std::string> ezdxf = dsd::EzdxfDefaults();
  ASSERT_GT(ezdxf.size(), 60u);
  const std::map<std::string, double> formats = {
      {"DIMASZ", 0.18},  {"DIMEXO", 0.0625}, {"DIMDLI", 0.38}, {"DIMEXE", 0.18}, {"DIMFXL", 1},   {"DIMJOGANG", 45},
      {"DIMTXT", 0.18},  {"DIMCEN", 0.09},   {"DIMALTF", 25.4}, {"DIMGAP", 0.09}, {"DIMTIH", 1},  {"DIMTOH", 1},
      {"DIMTAD", 0},     {"DIMZIN", 0},      {"DIMAZIN", 0},   {"DIMALTD", 2},   {"DIMTOFL", 0}, {"DIMADEC", 0},
      {"DIMDEC", 4},     {"DIMTDEC", 4},     {"DIMALTTD", 2},  {"DIMDSEP", 46},  {"DIMTOLJ", 1}, {"DIMTZIN", 0},
      // ezdxf gives none.
      {"DIMARCSYM", 0},  {"DIMUNIT", 2},     {"DIMFIT", 3}};
  std::map<std::string, dsd::TValue> expected;
  for (const auto& [name, value] : ezdxf) {
    const auto format = formats.find(name);
    if (format == formats.end()) {
      ASSERT_NE(value, "None") << name << ": ezdxf gives no default, and the table none either";
      expected[name] = dsd::EzdxfValue(value);
      continue;
    }
    // A row of the table stands only where ezdxf's default is not the format's.
    if (value != "None") EXPECT_FALSE(dsd::Same(dsd::EzdxfValue(value), {false, format->second, {}})) << name;
    expected[name] = {false, format->second, {}};
  }
  for (const auto& [name, value] : formats) EXPECT_TRUE(ezdxf.count(name)) << name << " is no attribute of ezdxf's";

  for (const int measurement : {0, 1}) {
    dxftest::CheckEveryRoute(
        {measurement ? "a metric drawing" : "an imperial drawing", dsd::EmptyStylesDrawing(measurement),
         [&](TkvCADImage& APicture) {
           for (const UnicodeString name : {u"Standard", u"EMPTY"}) {
             SCOPED_TRACE(UnicodeToUtf8(name));
             const TkvDXFDimensionStyle* style = dsd::StyleOf(APicture, name);
             ASSERT_NE(style, nullptr);
             const std::map<std::string, dsd::TValue> ours = dsd::VariablesOf(*style);
             for (const auto& [variable, value] : expected) {
               const auto our = ours.find(variable);
               ASSERT_NE(our, ours.end()) << variable << " is no variable of ours";
               EXPECT_TRUE(dsd::Same(our->second, value))
                   << variable << ": ours " << dsd::Shown(our->second) << ", the format's " << dsd::Shown(value);
             }
           }
         }});
  }
}

// The authoring program's DXF of a drawing leaves out of a style the variables at their defaults (Standard and
// Annotative give none, ISO-25 gives every metric value but its line weights, by block); its DWG of the same drawing
// holds every variable. Each style reads from the DXF as from the DWG: an imperial drawing of R2000 and a metric one of
// R2004 (whose Standard holds the imperial values), and an imperial one of R2013 (the variables of R2007).
TEST(DimStyleDefaults, TheAuthoringProgramsDXFReadsAsItsDWG)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const std::filesystem::path roundTrip = samples.parent_path() / "authoring-roundtrip";
  const std::filesystem::path pairs[] = {roundTrip / "roundtrip_2000", samples / "dwg-dxf" / "2004" / "Surface",
                                         samples / "dwg-dxf" / "2013" / "Leader"};
  RegisterDXFReader();
  RegisterDwgContainers();
  for (const std::filesystem::path& pair : pairs) {
    SCOPED_TRACE(pair.filename().string());
    const std::filesystem::path dxf = pair.string() + ".dxf", dwg = pair.string() + ".dwg";
    QV_SKIP_UNLESS(std::filesystem::exists(dxf) && std::filesystem::exists(dwg), dxf.string() + " and its DWG");
    TObjectPtr<TkvCADImage> fromDxf(new TkvCADdxfImage());
    fromDxf->LoadFromFile(Utf8ToUnicode(dxf.string()));
    TObjectPtr<TkvCADImage> fromDwg(new TkvDWGImage());
    fromDwg->LoadFromFile(Utf8ToUnicode(dwg.string()));
    const TkvDXFGroup* styles = fromDxf->GetConverter()->GetSection(csDimStyles);
    ASSERT_NE(styles, nullptr);
    int compared = 0;
    for (int i = 0; i < styles->GetCount(); ++i) {
      const auto* style = EntityAs<TkvDXFDimensionStyle>(styles->GetEntity(i));
      const TkvDXFDimensionStyle* same = style ? dsd::StyleOf(*fromDwg, style->GetName()) : nullptr;
      if (!same) continue;
      SCOPED_TRACE(UnicodeToUtf8(style->GetName()));
      ++compared;
      const std::map<std::string, dsd::TValue> read = dsd::VariablesOf(*style), held = dsd::VariablesOf(*same);
      for (const auto& [variable, value] : held) {
        // The arrows of a DWG are named by their blocks, those of a DXF that names none are the default arrow.
        if (variable.rfind("DIMBLK", 0) == 0) continue;
        EXPECT_TRUE(dsd::Same(read.at(variable), value)) << variable << ": from the DXF " << dsd::Shown(read.at(variable))
                                                          << ", the DWG holds " << dsd::Shown(value);
      }
    }
    EXPECT_GE(compared, 2);
  }
}
