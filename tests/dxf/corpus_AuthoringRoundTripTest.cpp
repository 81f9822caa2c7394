// The round-trip data of R14 and R2000 files read as the files hold it: one drawing the authoring program saved as
// R14 and R2000 DWG, with its own R2000 and R2013 DXF of it on the same handles (../shared/authoring-roundtrip). Our
// reading of each older file against our reading of the R2013 DXF, record by record on the same handle: the true
// colours and colour books of entities and layers, the MTEXT background masks, texts and line spacings, the layers'
// names, line weights and plot flags, the blocks' insertion units, the splines' flags, the hatches' gradients, the
// dimension styles' line types, line weights, text fill and variables of R2000 and the table style's cell styles'
// value data. What a file does not hold is listed with why.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "document/DXFConv.h"
#include "document/DXFConvModule.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvSplines.h"
#include "document/DXFConvViewports.h"
#include "document/kvLines.h"
#include "dwg-read/DWGImage.h"
#include "entities/DXFConvDimStyles.h"
#include "dxf/CADtoDXF.h"
#include "dxf/DXF.h"
#include "entities/DXFConvHatch.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"
#include "support/TestSupport.h"
#include "text/DXFConvTableStyles.h"
#include "text/MText.h"

namespace {

namespace fs = std::filesystem;

TObjectPtr<TkvCADImage> LoadDrawing(const fs::path& AFile)
{
  RegisterDWGReader();
  RegisterDXFReader();
  TObjectPtr<TkvCADImage> picture = CreateCADImage(FindCADFileClass(Utf8ToUnicode(AFile.extension().string())));
  if (picture) picture->LoadFromFile(Utf8ToUnicode(AFile.string()));
  return picture;
}

std::string Hex(uint64_t AValue)
{
  char text[20];
  std::snprintf(text, sizeof(text), "%llX", static_cast<unsigned long long>(AValue));
  return text;
}

std::string ColorText(const TkvColorCAD& AColor)
{
  std::string text = (AColor.Active == acRGBColor ? "rgb " : "index ") + Hex(AColor.Color);
  if (AColor.Active == acRGBColor) text += " beside " + std::to_string(AColor.Index);
  if (!AColor.AlbumString.empty()) text += " book " + UnicodeToUtf8(AColor.AlbumString.Text());
  return text;
}

// What the comparison looks at of a record, by name ("colour", "mask", "name", "line weight", "plot", "units",
// "flags", "gradient", "data cell values" ...), as text.
using TFacts = std::map<std::string, std::string>;

// Of every object of the drawing with a handle, what of it the round-trip data gives: an entity's true colour, an
// MTEXT's background mask (its fill's index beside a true colour left out), a layer's name, colour, line weight and
// plot flag, a block's units (under its record's handle), a spline's flags, a gradient fill's kind, colours, angle,
// centring, single-colour flag and tint, a dimension style's line types, line weights, text fill and variables of
// R2000, a table style's cell styles' value data (data type, unit type and format of the data, title and header
// cells: "data cell values" ...).
std::map<uint64_t, std::pair<std::string, TFacts>> FactsOf(TkvDXFConverter& ADocument)
{
  std::map<uint64_t, std::pair<std::string, TFacts>> facts;
  std::unordered_set<const TkvDXFEntity*> seen;
  std::vector<TkvDXFEntity*> stack{ADocument.GetMain()};
  while (!stack.empty()) {
    TkvDXFEntity* object = stack.back();
    stack.pop_back();
    if (!object || (object->GetCount() > 0 && !seen.insert(object).second)) continue;
    for (int i = object->GetCount() - 1; i >= 0; --i) stack.push_back(object->GetEntity(i));
    TFacts of;
    uint64_t handle = object->GetHandle();
    if (auto* layer = EntityAs<TkvDXFLayer>(object)) {
      of["name"] = UnicodeToUtf8(layer->GetName());
      of["layer colour"] = ColorText(layer->GetColorCAD());
      of["line weight"] = std::to_string(layer->GetLineWeight());
      of["plot"] = layer->GetIsPlotting() ? "yes" : "no";
    } else if (auto* block = EntityAs<TkvDXFBlock>(object)) {
      if (const TkvDXFEntity* record = block->GetBlockRecord()) handle = record->GetHandle();
      of["units"] = std::to_string(block->GetInsertUnits());
      // The BLOCK record's own colour, which the model does not hold: its round-trip data stays with it.
      if (const TkvCADExtendedData* data = block->GetXData())
        for (int i = 0; i < data->DataCount(); ++i)
          if (data->GetDataType(i) == edtString && data->GetDataString(i) == u"RTTcAl") of["kept colour data"] = "yes";
    } else if (object->GetEntType() != ceEntity && IsTrueColor(object->GetColorCAD())) {
      of["colour"] = ColorText(object->GetColorCAD());
    }
    if (const auto* text = EntityAs<TkvDXFMText>(object); text && text->GetBackground().Flags != 0) {
      const TkvMTextBackground& mask = text->GetBackground();
      TkvColorCAD fill = mask.Color;
      fill.Index = 0;
      of["mask"] = std::to_string(mask.Flags) + " " + std::to_string(mask.Scale) + " " + ColorText(fill) + " " +
                   std::to_string(mask.Transparency);
    }
    // An MTEXT's text, its escapes of characters decoded (an older file escapes what its code page lacks), and its
    // line spacing.
    if (const auto* text = EntityAs<TkvDXFMText>(object)) {
      of["text"] = UnicodeToUtf8(DecodeUnicodeEscapes(text->GetText(), kvDecodeU | kvDecodeM));
      of["line spacing"] =
          std::to_string(text->GetLineSpacingStyle()) + " " + std::to_string(text->GetLineSpacingFactor());
    }
    if (const auto* spline = EntityAs<TkvDXFSpline>(object)) of["flags"] = std::to_string(spline->GetFlags());
    if (const auto* fill = EntityAs<TkvCADGradientPolygon>(object); fill && IsGradientPolygon(fill))
      of["gradient"] = UnicodeToUtf8(fill->GetGradientName()) + " " + ColorText(fill->GetGradientColorCAD(0)) + " to " +
                       ColorText(fill->GetGradientColorCAD(1)) + " angle " + std::to_string(fill->GetGradientAngle()) +
                       (fill->GetGradientUseCenter() ? " centred" : " shifted") +
                       (fill->GetGradientOneColor() ? " one colour" : " two colours") + " tint " +
                       std::to_string(fill->GetGradientTint());
    // A viewport's and a VPORT entry's UCS of its own and render mode, a viewport's grid display (its status flags
    // from bit 18), a line type's elements' kinds.
    const auto point = [](const TFPoint& P) {
      return std::to_string(P.X) + "," + std::to_string(P.Y) + "," + std::to_string(P.Z) + " ";
    };
    if (const auto* viewport = EntityAs<TkvDXFViewport>(object)) {
      const TkvViewportAids& aids = viewport->GetAids();
      of["view UCS"] = std::to_string(aids.UCSPerViewport) + std::to_string(aids.UCSIconAtOrigin) + " " +
                       point(aids.UCSOrigin) + point(aids.UCSXAxis) + point(aids.UCSYAxis) +
                       std::to_string(aids.Elevation) + " " + std::to_string(aids.OrthoType) + " " +
                       std::to_string(aids.RenderMode);
      of["grid display"] = std::to_string(viewport->GetFlags() >> 18 & 0xF);
    } else if (const auto* entry = EntityAs<TkvDXFVport>(object)) {
      const TkvVportValues& values = entry->GetValues();
      of["view UCS"] = std::to_string(entry->GetUCSVP()) + " " + point(entry->GetUCSOrigin()) +
                       point(entry->GetUCSXDir()) + point(entry->GetUCSYDir()) + std::to_string(values.Elevation) +
                       " " + std::to_string(values.OrthoType) + " " + std::to_string(values.RenderMode);
    } else if (const auto* lineType = EntityAs<TkvDXFLineType>(object)) {
      std::string kinds;
      for (int i = 0; i < lineType->GetLines()->ElementsCount(); ++i)
        kinds += std::to_string(lineType->GetLines()->GetElement(i)->ComplexType) + " ";
      of["element kinds"] = kinds;
    }
    if (const auto* style = EntityAs<TkvDXFDimensionStyle>(object)) {
      const TkvDimStyle& d = style->GetDimProps();
      of["dimension line types"] = UnicodeToUtf8(d.LineTypes[0]) + "," + UnicodeToUtf8(d.LineTypes[1]) + "," +
                                   UnicodeToUtf8(d.LineTypes[2]);
      of["dimension line weights"] = std::to_string(d.LwD) + " " + std::to_string(d.LwE);
      // The text fill (R2007) and the variables of R2000, each as the style gives it or its default.
      for (const TkvDimMoreVar& var : DimMoreVars())
        if (var.First == acR2000 || var.Code == 69 || var.Code == 70)
          of[var.First == acR2000 ? "dimension variables of R2000" : "dimension text fill"] +=
              UnicodeToUtf8(UnicodeString(var.Name)) + "=" + std::to_string(DimMoreValue(d, var)) + " ";
    }
    if (const auto* style = EntityAs<TkvDXFAcadTableStyle>(object))
      for (const auto& [type, name] : {std::pair{cttData, "data"}, {cttTitle, "title"}, {cttHeader, "header"}}) {
        const TkvAcadTableCellStyle* cells = style->GetCellStyle(type);
        of[std::string(name) + " cell values"] =
            cells->GetValueDataGiven() ? std::to_string(cells->GetDataType()) + " " +
                                             std::to_string(cells->GetUnitType()) + " '" +
                                             UnicodeToUtf8(cells->GetValueFormat()) + "'"
                                       : "(none)";
      }
    if (handle != 0 && !of.empty()) facts[handle] = {UnicodeToUtf8(object->EntName()), of};
  }
  return facts;
}

}  // namespace

// Each older file against the R2013 DXF: every value of the R2013 DXF the older file gives back, but those a row of
// ANotHeld names (handle and what), which the file does not hold; with AWrittenAs, the older file written as DXF of
// that version and read back (what its round-trip data gives must come back from it). The figures are printed.
class AuthoringRoundTripCorpus : public ::testing::Test {
protected:
  void Compare(const char* AFile, std::map<std::string, std::set<std::string>> ANotHeld, int AKeptBlockColours,
               std::optional<TkvDWGVersion> AWrittenAs = std::nullopt)
  {
    // Blocks the authoring program made when it saved the R2013 DXF, under handles above those of the older files, and
    // an MTEXT of one of them.
    for (const char* handle : {"12EC", "163B"}) ANotHeld[handle].insert("units");
    ANotHeld["12EF"].insert({"text", "line spacing"});
    QV_ROUNDTRIP_DIR_OR_SKIP(folder);
    TObjectPtr<TkvCADImage> truth, older;
    ASSERT_NO_THROW(truth = LoadDrawing(folder / "roundtrip_2013.dxf"));
    ASSERT_NO_THROW(older = LoadDrawing(folder / AFile));
    ASSERT_TRUE(truth && older);
    qtest::TempDir dir;
    if (AWrittenAs) {
      const fs::path written = dir.Path() / (std::string(AFile) + ".dxf");
      TkvCADtoDXF writer(older.get());
      writer.SetVersion(*AWrittenAs);
      ASSERT_NO_THROW(writer.SaveToFile(written));
      ASSERT_NO_THROW(older = LoadDrawing(written));
      ASSERT_TRUE(older);
    }
    const auto expected = FactsOf(*truth->GetConverter());
    const auto read = FactsOf(*older->GetConverter());
    std::map<std::string, int> compared, equal;
    std::set<std::string> notHeldSeen;
    for (const auto& [handle, kindAndFacts] : expected) {
      const auto& [kind, facts] = kindAndFacts;
      const auto ours = read.find(handle);
      for (const auto& [what, value] : facts) {
        ++compared[what];
        const std::string got = ours == read.end() || !ours->second.second.contains(what)
                                    ? "(none)"
                                    : ours->second.second.at(what);
        const auto listed = ANotHeld.find(Hex(handle));
        if (listed != ANotHeld.end() && listed->second.contains(what)) {
          notHeldSeen.insert(Hex(handle) + " " + what);
          EXPECT_NE(got, value) << AFile << ": " << kind << " " << Hex(handle) << " " << what
                                << " is listed as not held, and reads " << got;
          continue;
        }
        if (got == value)
          ++equal[what];
        else
          ADD_FAILURE() << AFile << ": " << kind << " " << Hex(handle) << " " << what << ": " << value
                        << " in the R2013 DXF, " << got << " read";
      }
    }
    for (const auto& [handle, whats] : ANotHeld)
      for (const std::string& what : whats)
        EXPECT_TRUE(notHeldSeen.contains(handle + " " + what)) << AFile << ": listed, but not compared: " << handle
                                                               << " " << what;
    // The BLOCK records of the blocks of dimensions, tables and arrows: the model holds no colour of its own of a
    // BLOCK record, so their round-trip colours stay as data (written again as the file gave them).
    int kept = 0;
    for (const auto& [handle, kindAndFacts] : read) kept += kindAndFacts.second.contains("kept colour data") ? 1 : 0;
    EXPECT_EQ(kept, AKeptBlockColours) << AFile;
    std::printf("%s:", AFile);
    for (const auto& [what, count] : compared)
      std::printf(" %s %d of %d;", what.c_str(), equal[what], count);
    std::printf(" not held %zu\n", notHeldSeen.size());
  }
};

// The R14 file's blocks of dimensions were drawn anew when the authoring program saved it: their MTEXTs stand there
// under new handles.
const std::map<std::string, std::set<std::string>> R14NotHeld = {
    {"634", {"text", "line spacing"}}, {"63E", {"text", "line spacing"}}, {"662", {"text", "line spacing"}}};

TEST_F(AuthoringRoundTripCorpus, R14DwgGivesWhatItsRoundTripDataHolds) { Compare("roundtrip_r14.dwg", R14NotHeld, 7); }

TEST_F(AuthoringRoundTripCorpus, R2000DwgGivesWhatItsRoundTripDataHolds) { Compare("roundtrip_2000.dwg", {}, 7); }

// The authoring program's R2000 DXF writes no round-trip data of entities' colours (an index colour alone: CIRCLE
// 99F is 62 42 and nothing else, a BLOCK record 62 193) and none of layers' (their extension dictionaries left out);
// the true colours of layers 285 and 286 stand only in the layer state of a saved view (ACAD_LAYERSTATES), which is
// no layer's own colour.
TEST_F(AuthoringRoundTripCorpus, R2000DxfGivesWhatItHolds)
{
  std::map<std::string, std::set<std::string>> notHeld;
  for (const char* entity : {"29A", "99E", "99F", "9CD", "9CE", "9D4", "9D5", "9D6", "9D7", "9D8", "9D9", "9DA",
                             "C96", "CA4", "CD6", "CD7", "CD8", "CD9", "CDA", "CDB", "CDC", "D2F"})
    notHeld[entity] = {"colour"};
  for (const char* layer : {"285", "286", "9F4"}) notHeld[layer] = {"layer colour"};
  Compare("roundtrip_2000.dxf", notHeld, 0);
}

// The older files written as DXF of their own release and read back: the round-trip data stays with its objects, so
// that every value it gives comes back. The DWGs hold GAS_LINE's text kept upright (kind 10) in the element itself,
// which R14 and R2000 DXF do not hold (left out with the writer's warning); the R2000 DXF keeps it in the line type's
// record, which gives it back.
TEST_F(AuthoringRoundTripCorpus, OlderOutputsGiveWhatTheRoundTripDataHolds)
{
  {
    SCOPED_TRACE("R14 DWG as R14 DXF");
    std::map<std::string, std::set<std::string>> notHeld = R14NotHeld;
    notHeld["6B2"] = {"element kinds"};
    Compare("roundtrip_r14.dwg", notHeld, 7, acR14);
  }
  {
    SCOPED_TRACE("R2000 DWG as R2000 DXF");
    Compare("roundtrip_2000.dwg", {{"6B2", {"element kinds"}}}, 7, acR2000);
  }
  SCOPED_TRACE("R2000 DXF as R2000 DXF");
  std::map<std::string, std::set<std::string>> notHeld;
  for (const char* entity : {"29A", "99E", "99F", "9CD", "9CE", "9D4", "9D5", "9D6", "9D7", "9D8", "9D9", "9DA",
                             "C96", "CA4", "CD6", "CD7", "CD8", "CD9", "CDA", "CDB", "CDC", "D2F"})
    notHeld[entity] = {"colour"};
  for (const char* layer : {"285", "286", "9F4"}) notHeld[layer] = {"layer colour"};
  Compare("roundtrip_2000.dxf", notHeld, 0, acR2000);
}

namespace {

// The header values the round-trip data of the older files gives (the variables of R2000 an R14 file keeps in
// ACDBHEADERROUNDTRIPXREC, those of R2004 a file before R2004 keeps in its variable dictionary), as text.
std::map<std::string, std::string> HeaderFactsOf(const TkvDXFConverter& ADocument)
{
  std::map<std::string, std::string> facts;
  const TkvHeadVarStruct& header = ADocument.HeadVarStruct();
  facts["$INSUNITS"] = std::to_string(header.InsUnits);
  facts["$CELWEIGHT"] = std::to_string(header.CELWeight);
  facts["$DIMLWD"] = std::to_string(header.DimProps.LwD);
  for (const char16_t* name :
       {u"$CEPSNTYPE", u"$HYPERLINKBASE", u"$STYLESHEET", u"$PSVPSCALE", u"$FINGERPRINTGUID", u"$UCSBASE",
        u"$UCSORTHOREF", u"$UCSORTHOVIEW", u"$PUCSBASE", u"$PUCSORTHOREF", u"$PUCSORTHOVIEW", u"$UCSORGTOP",
        u"$UCSORGBOTTOM", u"$UCSORGLEFT", u"$UCSORGRIGHT", u"$UCSORGFRONT", u"$UCSORGBACK", u"$PUCSORGTOP",
        u"$PUCSORGBOTTOM", u"$PUCSORGLEFT", u"$PUCSORGRIGHT", u"$PUCSORGFRONT", u"$PUCSORGBACK", u"$ENDCAPS",
        u"$JOINSTYLE", u"$LWDISPLAY", u"$XEDIT", u"$EXTNAMES", u"$PSTYLEMODE", u"$OLESTARTUP", u"$DIMASSOC",
        u"$HIDETEXT", u"$INDEXCTL", u"$SORTENTS", u"$XCLIPFRAME", u"$DIMLTYPE", u"$DIMLTEX1", u"$DIMLTEX2"}) {
    const TkvHeaderVariable* variable = ADocument.HeaderVariables().Find(name);
    std::string text = variable ? "" : "(none)";
    for (const TkvHeaderValue& value : variable ? variable->Values : std::vector<TkvHeaderValue>{})
      text += value.Kind == hvText ? "'" + UnicodeToUtf8(value.Text) + "'"
              : value.Kind == hvPoint
                  ? std::to_string(value.Point.X) + "," + std::to_string(value.Point.Y) + "," +
                        std::to_string(value.Point.Z)
                  : std::to_string(value.AsNumber());
    facts[UnicodeToUtf8(name)] = text;
  }
  return facts;
}

}  // namespace

// The header of each older file against the R2013 DXF's: every value its round-trip data gives, but those the file
// does not hold (R2000 files hold the variables of R2000 of their own; the R2000 DXF its own FINGERPRINTGUID ... as
// the R2013 file).
TEST(AuthoringRoundTripHeader, OlderFilesGiveTheHeaderTheirRoundTripDataHolds)
{
  QV_ROUNDTRIP_DIR_OR_SKIP(folder);
  TObjectPtr<TkvCADImage> truth;
  ASSERT_NO_THROW(truth = LoadDrawing(folder / "roundtrip_2013.dxf"));
  ASSERT_TRUE(truth);
  const auto expected = HeaderFactsOf(*truth->GetConverter());
  for (const char* file : {"roundtrip_r14.dwg", "roundtrip_2000.dwg", "roundtrip_2000.dxf"}) {
    SCOPED_TRACE(file);
    TObjectPtr<TkvCADImage> older;
    ASSERT_NO_THROW(older = LoadDrawing(folder / file));
    ASSERT_TRUE(older);
    const auto read = HeaderFactsOf(*older->GetConverter());
    int equal = 0;
    for (const auto& [name, value] : expected) {
      EXPECT_EQ(read.at(name), value) << name;
      equal += read.at(name) == value ? 1 : 0;
    }
    std::printf("%s: header values %d of %zu equal to the R2013 DXF's\n", file, equal, expected.size());
  }
}
