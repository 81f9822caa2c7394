// The element loop and the handlers of the elements that change the metafile state.
#include <algorithm>

#include "document/DXFConvDocument.h"
#include "formats/CGMElements.h"
#include "foundation/kvFunctionColors.h"

// Turns a stream of CGM elements into reader state, hatch styles, line types and colour table
// entries. ProcessElements takes a header from the current decoder, DoElement dispatches on the
// element number, and the handlers read their operands from that same decoder in file order. Most
// results land in the decoder's precision, context and container, while hatch styles, the file
// name, version and profile id stay in the processor. A defaults replacement runs the same loop
// again over a second decoder, so handlers must go through FReader as it stands at that moment. A
// decoder has to be set before the loop does anything.
TkvCGMProcessor::TkvCGMProcessor(TkvDXFConverter* AConverter) : FConverter(AConverter) {}

// FConverter is a plain pointer that is not deleted here, so the converter must outlive the
// processing; the decoder and the hatch styles go with the processor.
TkvCGMProcessor::~TkvCGMProcessor() = default;

// Linear search by index. DoHatchStyleDefinition adds a style only when this finds none, which
// keeps indexes unique. The list holds owning pointers, so a returned pointer stays valid when the
// list grows.
TcgmHatchStyle* TkvCGMProcessor::HatchStyleByIndex(int32_t AIndex) const
{
  for (const auto& style : FHatchStyles)
    if (style->Index == AIndex) return style.get();
  return nullptr;
}

// Also runs nested, from DoDefaultsReplacement. AfterElements is therefore called at the end of
// each embedded run as well as at the end of the file, and an override must cope with that.
// Without a decoder it returns before AfterElements.
void TkvCGMProcessor::ProcessElements()
{
  if (!FReader) return;
  // An element header takes two bytes, so a single trailing byte ends the loop. The stop flag is
  // not reset here: set during an embedded run, it ends the outer loop too.
  while (!FStopLoading && FReader->Position() < FReader->Size() - 1) {
    ReportProgress();
    FIndexFunction = FReader->ReadTagHeader();
    DoElement(FIndexFunction);
    // Runs after every handler, whether or not it read all its operands; this is what lets
    // handlers return early. FReader is the outer decoder again here, because
    // DoDefaultsReplacement swaps it back before returning.
    FReader->DoNextTag();
  }
  AfterElements();
}

// An override gets only the element number and reads the operands itself through Reader(). It
// should ask for the reader on each call, since during a defaults replacement that is the embedded
// decoder.
void TkvCGMProcessor::DoPictureElement(int) {}

void TkvCGMProcessor::DoFontList(const std::vector<UnicodeString>&) {}

void TkvCGMProcessor::DoElement(int AElement)
{
  TkvCGMReader& reader = *FReader;
  TkvPrecisions& precision = reader.Precision();
  TkvCgmContext& context = reader.Context();
  switch (AElement) {
    case elmNoOp:
      reader.SeekUndefined();
      break;
    case elmBEGMF:
      FMetaFileName = reader.ReadSF();
      break;
    case elmBEGPIC:
    case elmBEGPICBODY:
    case elmBEGFIGURE:
    case elmENDFIGURE:
    case elmCLIPRECT:
    case elmCLIP:
    case elmNEWREGION:
    case elmBEGTILEARRAY:
    case elmENDTILEARRAY:
    case elmCELLARRAY:
    case elmBITONALTILE:
    case elmTILE:
    case elmLINE:
    case elmDISJTLINE:
    case elmMARKER:
    case elmPOLYGON:
    case elmPOLYGONSET:
    case elmRECT:
    case elmCIRCLE:
    case elmARC3PT:
    case elmARC3PTCLOSE:
    case elmARCCTR:
    case elmARCCTRCLOSE:
    case elmELLIPSE:
    case elmELLIPARC:
    case elmELLIPARCCLOSE:
    case elmCONNEDGE:
    case elmPOLYBEZIER:
    case elmTEXT:
    case elmRESTRTEXT:
    case elmAPNDTEXT:
    case elmGDP:
      DoPictureElement(AElement);
      break;

    // Metafile descriptor.
    case elmMFVERSION:
      FMetafileVersion = reader.ReadI();
      break;
    case elmMFDESC:
      DoMetafileDescription();
      break;
    case elmVDCTYPE:
      reader.ReadVDC_Type();
      break;
    case elmINTEGERPREC:
      reader.ReadI_Precision();
      break;
    case elmREALPREC:
      reader.ReadR_Precision();
      break;
    case elmINDEXPREC:
      reader.ReadIX_Precision();
      break;
    case elmNAMEPREC:
      reader.ReadN_Precision();
      break;
    case elmCOLRPREC:
      reader.ReadCCO_Precision();
      break;
    case elmCOLRINDEXPREC:
      reader.ReadCI_Precision();
      break;
    case elmMAXCOLRINDEX:
      precision.SetColourMaximumIndex(reader.ReadCI().Index);
      break;
    case elmCOLRVALUEEXT:
      reader.ReadColorValuesExtent();
      break;
    case elmMFELEMLIST:
      FMetafileElementListSet = reader.MetafileElementList();
      break;
    case elmBEGMFDEFAULTS:
      DoDefaultsReplacement();
      break;
    case elmFONTLIST:
      DoFontList(reader.Read_nSF());
      break;
    case elmCHARSETLIST:
      reader.ReadCharacterSetList();
      break;
    case elmCHARCODING:
      reader.ReadCharacterCodingAnnouncer();
      break;
    case elmCOLRMODEL:
      reader.ReadColorModel();
      break;

    // Picture descriptor.
    case elmSCALEMODE:
      reader.ReadScalingMode();
      break;
    case elmCOLRMODE:
      reader.ReadColorSelectionMode();
      break;
    case elmLINEWIDTHMODE:
      precision.SetLineWidthSpecMode(reader.ReadWidthSpecificationMode());
      break;
    case elmMARKERSIZEMODE:
      precision.SetMarkerWidthSpecMode(reader.ReadWidthSpecificationMode());
      break;
    case elmEDGEWIDTHMODE:
      precision.SetEdgeWidthSpecMode(reader.ReadWidthSpecificationMode());
      break;
    case elmVDCEXT: {
      // The corners are read in separate statements to fix their order; as two arguments of one
      // call they could be evaluated in either order.
      const TFPoint first = reader.ReadP();
      const TFPoint second = reader.ReadP();
      precision.SetVDCExtents(FRectOfPoints(first, second));
      break;
    }
    case elmBACKCOLR:
      reader.Container().SetBackgroundColour(reader.CgmColorToColorCAD(reader.ReadCD()));
      break;
    case elmLINEEDGETYPEDEF:
      DoLineEdgeTypeDefinition();
      break;
    case elmHATCHSTYLEDEF:
      DoHatchStyleDefinition();
      break;

    // Control.
    case elmVDCINTEGERPREC:
      reader.ReadVDC_I_Precision();
      break;
    case elmVDCREALPREC:
      reader.ReadVDC_R_Precision();
      break;

    // Attributes.
    case elmLINETYPE:
      context.Line().EType = reader.ReadLineType();
      break;
    case elmEDGETYPE:
      context.Edge().EType = reader.ReadLineType();
      break;
    case elmLINEWIDTH:
      // The width is read under the specification mode in force now, so a mode element affects
      // only the widths that follow it. Edge width and marker size work the same way with their
      // own modes.
      context.Line().Width = reader.ReadSS(context.Line().SpecMode());
      break;
    case elmEDGEWIDTH:
      context.Edge().Width = reader.ReadSS(context.Edge().SpecMode());
      break;
    case elmMARKERSIZE:
      context.Marker().Width = reader.ReadSS(context.Marker().SpecMode());
      break;
    case elmLINECOLR:
      context.Line().SetColour(reader.ReadCgmColor());
      break;
    case elmMARKERCOLR:
      context.Marker().SetColour(reader.ReadCgmColor());
      break;
    case elmTEXTCOLR:
      context.Text().SetColour(reader.ReadCgmColor());
      break;
    case elmEDGECOLR:
      context.Edge().SetColour(reader.ReadCgmColor());
      break;
    case elmFILLCOLR:
      context.Hatch().SetColour(reader.ReadCgmColor());
      break;
    case elmMARKERTYPE:
      // Keeps the low seven bits, so the stored type is 0 to 127: 130 becomes 2 and -1 becomes
      // 127.
      context.Marker().EType = reader.ReadIX() & 127;
      break;
    case elmTEXTFONTINDEX:
      context.Text().TextFontIndex = reader.ReadIX();
      break;
    case elmTEXTPREC:
      reader.ReadSF_Precision();
      break;
    case elmCHAREXPAN:
      context.Text().CharacterExpansionFactor = reader.ReadR();
      break;
    case elmCHARHEIGHT:
      context.Text().CharacterHeight = reader.ReadVDC();
      break;
    case elmCHARORI: {
      TkvTextProperty& text = context.Text();
      // Operand order matters: the up vector comes first, then the base vector, each as x and y.
      text.CharacterOrientationUp.X = reader.ReadVDC();
      text.CharacterOrientationUp.Y = reader.ReadVDC();
      text.CharacterOrientationUp.Z = 0;
      text.CharacterOrientationBase.X = reader.ReadVDC();
      text.CharacterOrientationBase.Y = reader.ReadVDC();
      text.CharacterOrientationBase.Z = 0;
      break;
    }
    case elmTEXTPATH:
      context.Text().TextPath = reader.ReadTextPath();
      break;
    case elmTEXTALIGN: {
      TkvTextProperty& text = context.Text();
      text.HorizontalAlignment = reader.ReadTextHorizontalAlignment();
      text.VerticalAlignment = reader.ReadTextVerticalAlignment();
      text.ContinuousHorizontalAlignment = reader.ReadR();
      text.ContinuousVerticalAlignment = reader.ReadR();
      break;
    }
    case elmCHARSETINDEX:
      context.Text().CharacterSetIndex = reader.ReadIX();
      break;
    case elmALTCHARSETINDEX:
      context.Text().AlternateCharacterSetIndex = reader.ReadIX();
      break;
    case elmINTSTYLE:
      context.Hatch().InteriorStyle = reader.ReadInteriorStyle();
      break;
    case elmHATCHINDEX:
      context.Hatch().HatchIndex = reader.ReadIX();
      break;
    case elmEDGEVIS:
      // Only the lowest bit counts: 1 makes edges visible, 0 and 2 do not.
      context.Edge().Visibility = (reader.ReadVisibility() & 1) != 0;
      break;
    case elmCOLRTABLE:
      DoColourTable();
      break;
    case elmLINECAP:
      DoLineCap();
      break;
    case elmLINEJOIN:
      DoLineJoin();
      break;
    default:
      // Elements the reader does not use, and unknown ones, are skipped whole.
      break;
  }
}

void TkvCGMProcessor::DoMetafileDescription()
{
  // Upper-casing makes the key match in any letter case, and the stored id is upper case as a
  // result.
  UnicodeString description = UpperCase(FReader->ReadSF());
  for (char16_t& c : description)
    if (c < 32) c = u' ';
  // Without the key the earlier profile id is kept.
  const size_t at = description.find(u"PROFILEID:");
  if (at == UnicodeString::npos) return;
  // The key is 10 characters long. A description containing "ProfileId:WebCGM" in quotes gives
  // WEBCGM, the text up to the closing quote; with no closing quote the id becomes empty.
  const size_t start = at + 10;
  const size_t quote = description.find(u'"', start);
  FProfileId = quote == UnicodeString::npos ? UnicodeString() : description.substr(start, quote - start);
}

void TkvCGMProcessor::DoDefaultsReplacement()
{
  // The depth is 0 for the outermost replacement, so four levels run and the fifth raises. The
  // check comes before any swap, leaving the decoder untouched.
  if (FDefaultsDepth >= kvCgmMaxDefaultsDepth) throw ECGMError("CGM defaults replacements nested too deeply");
  // The embedded elements go to a second decoder that starts from the current state.
  std::unique_ptr<TkvCGMReader> second = FReader->NewInstance();
  second->AssignedParams(*FReader);
  second->SetOnReadError(FReader->OnReadError());
  while (!FReader->IsTagEOF()) {
    // Copies the rest of the element two bytes at a time. The first byte is the high one: 0x1022
    // is written as 0x10, then 0x22.
    const uint32_t pair = FReader->ReadByteCount(2);
    const uint8_t bytes[2] = {static_cast<uint8_t>(pair >> 8), static_cast<uint8_t>(pair)};
    second->WriteBuffer(bytes, 2);
  }
  // The loop starts from the decoder's position, so it must be rewound to the first embedded
  // element after writing.
  second->SetPosition(0);
  // From here the handlers see the embedded decoder as FReader, and the outer one is kept in
  // second until the swap back.
  std::swap(FReader, second);
  ++FDefaultsDepth;
  try {
    ProcessElements();
  } catch (...) {
    // Depth and outer decoder are restored before the error goes on; the embedded state is not
    // copied back in this case.
    --FDefaultsDepth;
    std::swap(FReader, second);
    throw;
  }
  --FDefaultsDepth;
  std::swap(FReader, second);
  // After the swap second is the embedded decoder, and its parameters are taken over so that the
  // new defaults apply to the elements that follow.
  FReader->AssignedParams(*second);
}

void TkvCGMProcessor::DoLineEdgeTypeDefinition()
{
  const int32_t index = FReader->ReadIX();
  const UnicodeString name = CgmLineTypeName(index);
  // Only negative indexes define a type. For -3 the name is "CGM Line Type 3"; if the document
  // already has it, the first definition stays.
  if (index >= 0 || !FConverter || FConverter->LTypeByName(name)) return;
  std::vector<double> dashes;
  try {
    // The dash cycle repeat length is not used.
    FReader->ReadSS(FReader->Context().Line().SpecMode());
    double sign = 1;
    while (!FReader->IsTagEOF()) {
      // Values are scaled by a quarter and alternate in sign, dash positive and gap negative: 8,
      // 4, 8 gives 2, -1, 2.
      dashes.push_back(0.25 * FReader->ReadI() * sign);
      sign = -sign;
    }
  } catch (...) {
    // A read error still registers the type with the dashes read so far, then passes the error on.
    FConverter->AddLineType(name, true, dashes);
    throw;
  }
  FConverter->AddLineType(name, true, dashes);
}

void TkvCGMProcessor::DoHatchStyleDefinition()
{
  TkvCGMReader& reader = *FReader;
  const int32_t index = reader.ReadIX();
  TcgmHatchStyle* style = HatchStyleByIndex(index);
  if (!style) {
    FHatchStyles.push_back(std::make_unique<TcgmHatchStyle>());
    style = FHatchStyles.back().get();
    style->Index = index;
  }
  style->Indicator = reader.ReadE();
  const TkvCgmWidthSpecMode mode = reader.Context().Hatch().SpecMode();
  style->BasePoint.X = reader.ReadSS(mode);
  style->BasePoint.Y = reader.ReadSS(mode);
  style->BasePoint.Z = 0;
  style->OffsetPoint.X = reader.ReadSS(mode);
  style->OffsetPoint.Y = reader.ReadSS(mode);
  style->OffsetPoint.Z = 0;
  style->Length = reader.ReadSS(mode);
  const int32_t count = reader.ReadI();
  // The counts come from the file: the lists end with the element's data.
  for (int32_t i = 0; i < count && !reader.IsTagEOF(); ++i) style->GapWidths().push_back(reader.ReadI());
  for (int32_t i = 0; i < count && !reader.IsTagEOF(); ++i) style->LineTypes().push_back(reader.ReadIX());
}

void TkvCGMProcessor::DoColourTable()
{
  TkvCGMReader& reader = *FReader;
  TkvContainer& container = reader.Container();
  std::vector<TColor>& table = container.TableColor();
  // Held in 64 bits so that counting up past a large 32-bit start index cannot overflow.
  int64_t index = reader.ReadCI().Index;
  // The highest index the table may take: the maximum colour index, at least 255 (files that use 8-bit indexes
  // without declaring their maximum), and never past the table's bound.
  const int64_t last =
      std::min<int64_t>(std::max<int64_t>(reader.Precision().ColourMaximumIndex(), 255), kvCgmMaxColourTable - 1);
  // Fills the gap up to the start index with the foreground colour: a table of 8 entries and a
  // start index of 10 give 11 entries. With a declared maximum of 63 the limit is 255, with 100000
  // it is 65535.
  if (index >= static_cast<int64_t>(table.size()) && index <= last)
    table.resize(static_cast<size_t>(index) + 1, container.ForegroundColour().Color);
  // Direct colours of the other models have no components to read.
  const TkvCgmColorModel model = reader.Precision().ColourModel();
  if (model != cmlRGB && model != cmlCMYK) return;
  while (!reader.IsTagEOF()) {
    const TColor color = ColorCADToColor(reader.CgmColorToColorCAD(reader.ReadCD()));
    // Colours outside the range are still read, to keep the decoder in step, but not stored.
    if (index >= 0 && index <= last) {
      // The index is never beyond the table's size here, thanks to the resize and the step of one,
      // so appending puts the colour exactly at index.
      if (index < static_cast<int64_t>(table.size())) table[static_cast<size_t>(index)] = color;
      else table.push_back(color);
    }
    ++index;
  }
}

void TkvCGMProcessor::DoLineCap()
{
  const int32_t cap = FReader->ReadLineCap();
  // Caps 1 and 3 clear the field, 4 sets 0x100, and any other value falls to 0x200.
  const uint16_t bits = cap == 1 || cap == 3 ? 0x000 : cap == 4 ? 0x100 : 0x200;
  TkvLineProperty& line = FReader->Context().Line();
  // Replaces only bits 8 to 11, leaving the join bits and the low byte: 0x2203 with cap 4 becomes
  // 0x2103.
  line.PenStyle = static_cast<uint16_t>((line.PenStyle & ~0x0F00) | bits);
  // The dash cap follows the line cap in the element; it is read and its value dropped.
  FReader->ReadDashCap();
}

void TkvCGMProcessor::DoLineJoin()
{
  const int32_t join = FReader->ReadLineJoin();
  const uint16_t bits = join == 1 || join == 3 ? 0x0000 : join == 4 ? 0x1000 : 0x2000;
  TkvLineProperty& line = FReader->Context().Line();
  // Replaces only the top four bits, so cap and join can arrive in either order: 0x0100 with join
  // 4 becomes 0x1100.
  line.PenStyle = static_cast<uint16_t>((line.PenStyle & ~0xF000) | bits);
}
