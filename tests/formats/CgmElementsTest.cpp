// The CGM element table and the element loop: lookups, the loop's end, the state handlers, defaults replacement,
// line type and hatch style definitions, colour tables.
#include <gtest/gtest.h>

#include "document/DXFConvDocument.h"
#include "document/DXFConvLayers.h"
#include "document/kvLines.h"
#include "formats/CgmTestSupport.h"
#include "support/CGMWriter.h"

namespace cgm_elements_test {

using cgm_test::BinaryReader;
using cgm_test::RecordingProcessor;
using cgmtest::CgmData;
using cgmtest::CgmWriter;

// Checks the element table's lookups, then runs short metafiles through the element loop and looks
// at the state they leave. RecordingProcessor takes over the reader, and its ProcessElements goes
// through the file, noting the elements it meets. State elements act on the reader's precision,
// context and colour table or on the processor's own values, while drawing elements land in
// PictureElements. An element is read under the state left by those before it, so the order in
// which a test writes them is part of what it checks.
TEST(CgmElements, BothIndexesLeadBackToEveryRow)
{
  for (int element = elmNoOp; element <= elmLast; ++element) {
    const TkvCgmElementRow& row = CgmElementRow(element);
    // The lookup code packs the class into the low byte and the id above it: LINE, class 4 id 1,
    // is 4 + 256 = 260. Two rows with the same class and id would fail here, since one code can
    // lead back to one row only.
    EXPECT_EQ(FindElementByCode(static_cast<uint16_t>(row.Class + 256 * row.Id)), element) << row.Name;
    // Rows with an empty keyword have no clear-text name to find them by and are checked by code
    // alone.
    if (*row.Keyword) {
      EXPECT_EQ(FindElementByKeyword(row.Keyword), element) << row.Name;
    }
  }
  // Keywords match in any letter case but as whole words, so "LINES" does not find LINE. A byte
  // above 127, which may be a negative char, has to end as elmUnknown too.
  EXPECT_EQ(FindElementByKeyword("line"), elmLINE);
  EXPECT_EQ(FindElementByKeyword("ColrTable"), elmCOLRTABLE);
  EXPECT_EQ(FindElementByKeyword("LINES"), elmUnknown);
  EXPECT_EQ(FindElementByKeyword("\xC9"), elmUnknown);
  EXPECT_EQ(FindElementByCode(9 + 256 * 2), elmUnknown);
  EXPECT_STREQ(CgmElementRow(elmLINEEDGETYPEDEF).Name, "LINE AND EDGE TYPE DEFINITION");
}

TEST(CgmElements, LineTypeAndHatchStyleNames)
{
  // Positive indexes have fixed names, and 0 or an index past the named ones falls back to
  // CONTINUOUS. Negative indexes are named by their absolute value.
  EXPECT_EQ(CgmLineTypeName(1), u"CGM SOLID");
  EXPECT_EQ(CgmLineTypeName(5), u"CGM ISO dash double-dot");
  EXPECT_EQ(CgmLineTypeName(-3), u"CGM Line Type 3");
  EXPECT_EQ(CgmLineTypeName(0), u"CONTINUOUS");
  EXPECT_EQ(CgmLineTypeName(6), u"CONTINUOUS");
  // The absolute value of INT32_MIN does not fit in 32 signed bits, so the name has to be formed
  // in a wider or unsigned type.
  EXPECT_EQ(CgmLineTypeName(INT32_MIN), u"CGM Line Type 2147483648");
  EXPECT_EQ(CgmHatchStyleName(3), u"POSITIVE SLOPE");
  EXPECT_EQ(CgmHatchStyleName(-12), u"Hatch Style 12");
  EXPECT_EQ(CgmHatchStyleName(7), u"HATCH");
}

TEST(CgmElements, UnknownElementsAreSkippedAndTheLoopNeedsTwoBytes)
{
  // An unknown element between two known ones, then one byte that cannot be a header.
  std::vector<uint8_t> file = CgmWriter()
                                  .Element(1, 1, CgmData().I16(2))
                                  .Element(9, 2, CgmData().I16(7).I16(7))
                                  .Element(1, 1, CgmData().I16(3))
                                  .Bytes;
  // A header takes two bytes, so the loop has to stop with this one left over instead of reading
  // past the end.
  file.push_back(0x00);
  RecordingProcessor processor(BinaryReader(file));
  processor.ProcessElements();
  EXPECT_EQ(processor.Elements, (std::vector<int>{elmMFVERSION, elmUnknown, elmMFVERSION}));
  // The 3 comes from the last element. It shows that the unknown element's four data bytes were
  // passed over by length and neither of its 7s was taken for a header.
  EXPECT_EQ(processor.MetafileVersion(), 3);
  // A file of one byte holds no element.
  RecordingProcessor tiny(BinaryReader({0x00}));
  tiny.ProcessElements();
  EXPECT_TRUE(tiny.Elements.empty());
}

TEST(CgmElements, DrawingElementsGoToThePictureAndStateElementsChangeTheState)
{
  // LINEWIDTHMODE stands before the line width because the mode decides how the width is encoded:
  // as a fraction it is a real, hence the Fixed32.
  const std::vector<uint8_t> file = CgmWriter()
                                        .Element(0, 1, CgmData().String("plot"))
                                        .Element(1, 2, CgmData().String("\"ProfileId:WebCGM\" \"ProfileEd:1.0\""))
                                        .Element(1, 13, CgmData().String("Helvetica").String("Times"))
                                        .Element(0, 3, CgmData().String("one"))
                                        .Element(2, 6, CgmData().I16(-100).I16(50).I16(100).I16(-50))
                                        .Element(2, 3, CgmData().I16(2))
                                        .Element(5, 3, CgmData().Fixed32(0.5))
                                        .Element(5, 6, CgmData().I16(130))
                                        .Element(5, 30, CgmData().I16(1))
                                        .Element(5, 22, CgmData().I16(9))
                                        .Element(4, 1, CgmData().I16(0).I16(0).I16(10).I16(10))
                                        .Element(4, 4, CgmData().I16(0).I16(0).I16(1).String("t"))
                                        .Bytes;
  RecordingProcessor processor(BinaryReader(file));
  processor.ProcessElements();
  EXPECT_EQ(processor.FileName(), u"plot");
  // The id is taken out of the metafile description's quoted "ProfileId:" entry and put in upper
  // case.
  EXPECT_EQ(processor.ProfileId(), u"WEBCGM");
  EXPECT_EQ(processor.Fonts, (std::vector<UnicodeString>{u"Helvetica", u"Times"}));
  // Twelve elements are in the file, and just the three that begin or draw the picture are passed
  // on to it.
  EXPECT_EQ(processor.PictureElements, (std::vector<int>{elmBEGPIC, elmLINE, elmTEXT}));
  const TkvCGMReader& reader = *processor.Reader();
  const TFRect& extent = reader.Precision().VDCExtents();
  EXPECT_EQ(extent.Left, -100);
  EXPECT_EQ(extent.Bottom, -50);
  const TkvCgmContext& context = processor.Reader()->Context();
  EXPECT_EQ(context.Line().SpecMode(), wsmFractional);
  EXPECT_EQ(context.Line().Width, 0.5);
  // The marker type keeps its low seven bits, so 130 becomes 2.
  EXPECT_EQ(context.Marker().EType, 130 & 127);
  EXPECT_TRUE(context.Edge().Visibility);
  // The standard has no interior style 9, and such a value ends as isEmpty.
  EXPECT_EQ(context.Hatch().InteriorStyle, isEmpty);
}

TEST(CgmElements, AColourTableStartingBeyondItsEndFillsTheGapWithTheForeground)
{
  // The first byte is the start index and the two triples after it are the colours for 10 and 11,
  // which makes a table of 12 entries. Entry 0 keeps the white background; entries 1 to 9, which
  // the file does not set, become black.
  const std::vector<uint8_t> file =
      CgmWriter().Element(5, 34, CgmData().U8(10).U8(1).U8(2).U8(3).U8(4).U8(5).U8(6)).Bytes;
  RecordingProcessor processor(BinaryReader(file));
  processor.ProcessElements();
  const std::vector<TColor>& table = processor.Reader()->Container().TableColor();
  ASSERT_EQ(table.size(), 12u);
  EXPECT_EQ(table[0], 0xFFFFFFu);
  for (int i = 1; i < 10; ++i) EXPECT_EQ(table[size_t(i)], 0x000000u) << i;
  EXPECT_EQ(table[10], gfx::RGB(1, 2, 3));
  EXPECT_EQ(table[11], gfx::RGB(4, 5, 6));
}

TEST(CgmElements, AColourTableStopsAtItsLastIndex)
{
  // 32-bit colour indexes: a start index of 2^30 allocates nothing; the maximum colour index bounds the table, but
  // never below 255.
  const std::vector<uint8_t> file = CgmWriter()
                                        .Element(1, 8, CgmData().I16(32))
                                        .Element(5, 34, CgmData().I32(1 << 30).U8(1).U8(2).U8(3))
                                        .Element(5, 34, CgmData().I32(254).U8(1).U8(1).U8(1).U8(2).U8(2).U8(2).U8(3).U8(3).U8(3))
                                        .Element(1, 9, CgmData().I32(300))
                                        .Element(5, 34, CgmData().I32(299).U8(4).U8(4).U8(4).U8(5).U8(5).U8(5).U8(6).U8(6).U8(6))
                                        .Bytes;
  RecordingProcessor processor(BinaryReader(file));
  processor.ProcessElements();
  const std::vector<TColor>& table = processor.Reader()->Container().TableColor();
  // Index 300 is the last one allowed, which makes 301 entries. The last definition starts at 299
  // with three colours, so its third, meant for 301, is dropped.
  ASSERT_EQ(table.size(), 301u);
  EXPECT_EQ(table[254], gfx::RGB(1, 1, 1));
  EXPECT_EQ(table[255], gfx::RGB(2, 2, 2));
  // This entry was filled as part of the gap from 256 to 298 when the table grew to reach index
  // 299.
  EXPECT_EQ(table[256], 0x000000u);  // the third colour of index 256 was beyond the maximum of 255 then
  EXPECT_EQ(table[299], gfx::RGB(4, 4, 4));
  EXPECT_EQ(table[300], gfx::RGB(5, 5, 5));
}

TEST(CgmElements, ALineTypeDefinitionAddsDashesOfAQuarterOfItsValues)
{
  auto document = TkvDXFConverter::CreateEx();
  document->InitializeSectionsBegin();
  // LINEEDGETYPEDEF -3: repeat length 6, dashes 4 and 2; again with other dashes; then a positive index.
  const std::vector<uint8_t> file = CgmWriter()
                                        .Element(2, 17, CgmData().I16(-3).I16(6).I16(4).I16(2))
                                        .Element(2, 17, CgmData().I16(-3).I16(6).I16(8).I16(8).I16(8))
                                        .Element(2, 17, CgmData().I16(2).I16(6).I16(4).I16(2))
                                        .Bytes;
  // The processor is given the drawing here because line types are added to that document, where
  // LTypeByName looks them up.
  RecordingProcessor processor(BinaryReader(file), document.get());
  processor.ProcessElements();
  TkvDXFLineType* lineType = document->LTypeByName(u"CGM Line Type 3");
  ASSERT_NE(lineType, nullptr);
  TkvLines* lines = lineType->GetLines();
  // Two elements, not three: the first definition of an index stays and a repeated one is ignored.
  // Hatch styles do the opposite and take the later values.
  ASSERT_EQ(lines->ElementsCount(), 2);
  // Dashes and gaps alternate, with gaps stored as negative lengths: 4 / 4 = 1.0 is drawn and 2 /
  // 4 = 0.5 is left blank.
  EXPECT_DOUBLE_EQ(lines->GetElement(0)->Dash, 1.0);
  EXPECT_DOUBLE_EQ(lines->GetElement(1)->Dash, -0.5);
  EXPECT_TRUE(lines->GetIsUniform());
  // Positive indexes belong to the standard line types, so the definition of index 2 adds nothing
  // to the document.
  EXPECT_EQ(document->LTypeByName(u"CGM ISO dash"), nullptr);
}

TEST(CgmElements, AHatchStyleDefinitionEndsWithItsElement)
{
  // Index -2, crosshatch, vectors (1, 0) and (0, 1), length 5, then a count of 30000 with two values only.
  const std::vector<uint8_t> file =
      CgmWriter()
          .Element(2, 18, CgmData().I16(-2).I16(1).I16(1).I16(0).I16(0).I16(1).I16(5).I16(30000).I16(7).I16(8))
          .Element(2, 18, CgmData().I16(-2).I16(0).I16(2).I16(0).I16(0).I16(2).I16(5).I16(0))
          .Bytes;
  RecordingProcessor processor(BinaryReader(file));
  processor.ProcessElements();
  // Both definitions carry index -2 and share one entry, so the list does not grow with a
  // redefinition.
  ASSERT_EQ(processor.HatchStyles().size(), 1u);
  const TcgmHatchStyle* style = processor.HatchStyleByIndex(-2);
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->Indicator, 0);  // the second definition of the index replaced the first's values
  EXPECT_EQ(style->BasePoint.X, 2);
  EXPECT_EQ(style->OffsetPoint.Y, 2);
  // These values come from the first definition. Its count of 30000 is cut off where the element's
  // data ends, after 7 and 8, which leaves nothing for the line types. The second definition has a
  // count of 0 and brings no widths of its own.
  EXPECT_EQ(style->GapWidths(), (std::vector<int32_t>{7, 8}));
  EXPECT_TRUE(style->LineTypes().empty());
}

TEST(CgmElements, DefaultsReplacementRunsOnASecondDecoderAndHandsItsStateBack)
{
  // BEGMFDEFAULTS holding VDCTYPE real and LINEWIDTHMODE mm; an element after it sees the new state.
  const std::vector<uint8_t> inner =
      CgmWriter().Element(1, 3, CgmData().I16(1)).Element(2, 3, CgmData().I16(3)).Bytes;
  const std::vector<uint8_t> file =
      CgmWriter().Element(1, 12, CgmData().Raw(inner)).Element(2, 6, CgmData().Fixed32(0).Fixed32(0).Fixed32(2.5).Fixed32(4)).Bytes;
  RecordingProcessor processor(BinaryReader(file));
  processor.ProcessElements();
  // The outer element is noted first, then the two inside it, then the one that follows it in the
  // file.
  EXPECT_EQ(processor.Elements, (std::vector<int>{elmBEGMFDEFAULTS, elmVDCTYPE, elmLINEWIDTHMODE, elmVDCEXT}));
  const TkvCGMReader& reader = *processor.Reader();
  EXPECT_EQ(reader.Precision().VDCType(), vdcReal);
  EXPECT_EQ(processor.Reader()->Context().Line().SpecMode(), wsmMM);
  // The extent is written in reals, so 2.5 comes out right only if the VDC type set inside the
  // replacement reached the outer reader. Under an integer type the same bytes would give other
  // corners.
  EXPECT_DOUBLE_EQ(reader.Precision().VDCExtents().Right, 2.5);

  // Replacements nested deeper than the bound raise the reader's exception.
  std::vector<uint8_t> nested = CgmWriter().Element(1, 1, CgmData().I16(9)).Bytes;
  // The loop runs kvCgmMaxDefaultsDepth + 1 times, which nests the replacements one level beyond
  // the bound.
  for (int depth = 0; depth <= kvCgmMaxDefaultsDepth; ++depth) nested = CgmWriter().Element(1, 12, CgmData().Raw(nested)).Bytes;
  RecordingProcessor deep(BinaryReader(nested));
  EXPECT_THROW(deep.ProcessElements(), ECGMError);
  // The version element sits at the innermost level. The 0 shows that the exception came before it
  // was reached.
  EXPECT_EQ(deep.MetafileVersion(), 0);
}

}  // namespace cgm_elements_test
