// The decoder base: typed reads, the reads that change the metafile state, and the colour rule.
#include "formats/CGMReader.h"

#include <algorithm>

#include "foundation/kvFunctionColors.h"
#include "platform/CodePages.h"

namespace {

// A colour value of APrecision bits at most: 2^bits - 1, all bits set from 32 bits on.
uint32_t MaximumOfBits(int32_t ABits)
{
  if (ABits <= 0) return 0;
  // Shifting a 32-bit one by 32 places is undefined in C++, so full width is answered before the
  // shift. Below it, 8 bits give (1 << 8) - 1 = 255.
  if (ABits >= 32) return 0xFFFFFFFFu;
  return (uint32_t{1} << ABits) - 1;
}

// Components of an RGB or CMYK colour scaled to 0..255 by the colour value extent, when the extent is of the
// colour's model.
void ScaleComponents(const TkvPrecisions& APrecision, TkvCgmColor& AColor, int ACount)
{
  const TkvCgmColor& low = APrecision.ColourValueMin();
  const TkvCgmColor& high = APrecision.ColourValueMax();
  // An extent of another model leaves the components as they were read. The RGB caller then keeps
  // only the low 8 bits of each.
  if (AColor.Model != low.Model || (AColor.Model != cmlRGB && AColor.Model != cmlCMYK)) return;
  for (int i = 0; i < ACount; ++i) {
    // Components are stored signed but compared unsigned: a 32-bit component with all bits set is
    // stored as -1 and must count as 4294967295 here.
    const uint32_t minimum = static_cast<uint32_t>(low.Components[i]);
    const uint32_t maximum = static_cast<uint32_t>(high.Components[i]);
    uint32_t value = static_cast<uint32_t>(AColor.Components[i]);
    // std::clamp needs its lower bound first, and an extent may run downwards, so the bounds are
    // ordered here while minimum and maximum keep their roles for the scaling.
    value = std::clamp(value, std::min(minimum, maximum), std::max(minimum, maximum));
    // An extent of zero width would divide by zero; the value then stays at the single value it
    // was clamped to.
    if (minimum != maximum) {
      // In 64 bits: components of up to 32 bits scale without overflow.
      const int64_t scaled =
          (int64_t{value} - int64_t{minimum}) * 255 / (int64_t{maximum} - int64_t{minimum});
      // The clamp above keeps the quotient within 0..255, and the division truncates: with an
      // extent of 0..65535, 32768 gives 32768 * 255 / 65535 = 127. A reversed extent works too,
      // since both differences are negative: from 255 down to 0, the value 55 gives -200 * 255 /
      // -255 = 200.
      value = static_cast<uint32_t>(scaled);
    }
    AColor.Components[i] = static_cast<int32_t>(value);
  }
}

}  // namespace

TkvColorCAD CgmColorToColorCAD(const TkvContainer& AContainer, const TkvCgmColor& AColor)
{
  // ScaleComponents works in place, so it gets a copy and the caller's colour keeps its raw
  // components.
  TkvCgmColor color = AColor;
  switch (color.Model) {
    case cmlRGB:
      ScaleComponents(AContainer.Precision(), color, 3);
      return ColorCADOf(acRGBColor, PackRGBA(static_cast<uint8_t>(color.Components[0]),
                                             static_cast<uint8_t>(color.Components[1]),
                                             static_cast<uint8_t>(color.Components[2]), 0));
    case cmlCMYK:
      ScaleComponents(AContainer.Precision(), color, 4);
      return ColorCADOf(acRGBColor, CMYKToColor(color.Components[0], color.Components[1], color.Components[2],
                                                color.Components[3]));
    case cmlIndexes:
      // The colour value extent plays no part for an index; the table entry is taken as it stands.
      return ColorCADOf(acRGBColor, AContainer.GetColorByIndex(color.Index));
    default:
      return DefaultHeadVars.CEColor;
  }
}

TkvCgmIntPrecision ByteCountToPrecision(int ACount)
{
  switch (ACount) {
    case 1:
      return ipByte;
    case 2:
      return ipWord;
    case 3:
      return ipInt24;
    case 4:
      return ipCardinal;
    default:
      return ip0;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Lifecycle and the stream's operations.

TkvCGMReader::TkvCGMReader()
    : FContainerCGMData(std::make_unique<TkvContainer>()), FParameters(std::make_unique<TkvCGMParameters>())
{
}

TkvCGMReader::~TkvCGMReader() = default;

uint32_t TkvCGMReader::ReadByteCount(int ASize)
{
  // The clamp keeps the size within what ByteCountToPrecision knows, so ip0 cannot come up here: a
  // size of 0 reads one byte, and 9 reads four.
  ASize = std::clamp(ASize, 1, 4);
  ReadToBuffer(ASize);
  return static_cast<uint32_t>(ReadIntByPrecision(ByteCountToPrecision(ASize)));
}

void TkvCGMReader::AssignedParams(const TkvCGMReader& AOther)
{
  // Decoders own their containers, so the state is copied by value and the two stay independent
  // afterwards. The stream's bytes and position, the code page and the error handler are not taken
  // over here.
  if (&AOther == this) return;
  FContainerCGMData->Assign(*AOther.FContainerCGMData);
  if (AOther.FContainerSave) {
    if (!FContainerSave) FContainerSave = std::make_unique<TkvContainer>();
    FContainerSave->Assign(*AOther.FContainerSave);
  } else {
    // A saved state left from before would otherwise come back at the next RestoreColorParams,
    // although the source decoder has none.
    FContainerSave.reset();
  }
}

// The argument is evaluated first, so the declaration itself is read under the precisions in force
// before it; the new one applies from the next integer on. The other precision reads below work
// the same way.
void TkvCGMReader::ReadI_Precision() { Precision().SetIntegerPrecision(ReadIntPrecisionValue()); }

void TkvCGMReader::ReadIX_Precision() { Precision().SetIndexPrecision(ReadIntPrecisionValue()); }

void TkvCGMReader::ReadN_Precision() { Precision().SetNamePrecision(ReadIntPrecisionValue()); }

void TkvCGMReader::ReadR_Precision() { Precision().SetRealPrecision(ReadRealPrecisionValue()); }

void TkvCGMReader::ReadVDC_I_Precision() { Precision().SetVDCIntPrecision(ReadIntPrecisionValue()); }

void TkvCGMReader::ReadVDC_R_Precision() { Precision().SetVDCRealPrecision(ReadRealPrecisionValue()); }

void TkvCGMReader::ResetDefault() { FContainerCGMData->Reset(GetReaderType()); }

void TkvCGMReader::DoReadError()
{
  if (FOnReadError) FOnReadError(*this);
}

UnicodeString TkvCGMReader::DecodeString(std::string_view ABytes) const
{
  UnicodeString text;
  // Text that cannot be converted in the reader's code page still yields a string through the
  // ASCII fallback, instead of an error.
  if (!plat::MultiByteToWide(FCodePage, ABytes, text)) text = plat::AsciiFallbackToWide(ABytes);
  return text;
}

// ---------------------------------------------------------------------------------------------------------------
// Typed reads.

int32_t TkvCGMReader::ReadIntOf(TkvCgmIntPrecision APrecision)
{
  // ReadToBuffer has to come first: it fetches the bytes or moves to the token that
  // ReadIntByPrecision then interprets. ReadRealOf keeps the same order.
  ReadToBuffer(CgmIntPrecisionSize(APrecision));
  return ReadIntByPrecision(APrecision);
}

double TkvCGMReader::ReadRealOf(TkvCgmRealPrecision APrecision)
{
  ReadToBuffer(CgmRealPrecisionSize(APrecision));
  return ReadRealByPrecision(APrecision);
}

int32_t TkvCGMReader::ReadI() { return ReadIntOf(Precision().IntegerPrecision()); }

int32_t TkvCGMReader::ReadIX() { return ReadIntOf(Precision().IndexPrecision()); }

int32_t TkvCGMReader::ReadE() { return ReadIntOf(ipWord); }

double TkvCGMReader::ReadR() { return ReadRealOf(Precision().RealPrecision()); }

// Reads a floating value even while the metafile's reals are fixed point: only rpDouble is kept,
// any other precision reads as rpSingle. ReadFixedR mirrors this with rpFixed64 and rpFixed.
double TkvCGMReader::ReadFloatingR() { return ReadRealOf(Precision().RealPrecision() == rpDouble ? rpDouble : rpSingle); }

double TkvCGMReader::ReadFixedR() { return ReadRealOf(Precision().RealPrecision() == rpFixed64 ? rpFixed64 : rpFixed); }

double TkvCGMReader::ReadVDC()
{
  if (Precision().VDCType() == vdcReal) return ReadRealOf(Precision().VDCRealPrecision());
  return ReadIntOf(Precision().VDCIntPrecision());
}

TFPoint TkvCGMReader::ReadP()
{
  TFPoint point;
  // Separate statements fix the order of the two reads, X before Y; as arguments of one call their
  // order would be unspecified.
  point.X = ReadVDC();
  point.Y = ReadVDC();
  return point;
}

double TkvCGMReader::ReadSS(TkvCgmWidthSpecMode AMode) { return AMode == wsmAbsolute ? ReadVDC() : ReadR(); }

int32_t TkvCGMReader::ReadColourValue(int32_t ABits)
{
  // These widths are smaller than a byte, so neighbouring values share one and must go through bit
  // reading. Wider ones take whole bytes: 8 bits read as ipByte, 16 as ipWord, 24 as ipInt24.
  if (ABits == 1 || ABits == 2 || ABits == 4) return static_cast<int32_t>(ReadBits(ABits));
  return ReadIntOf(ByteCountToPrecision(ABits / 8));
}

TkvCgmColor TkvCGMReader::ReadCI() { return TkvCgmColor::Indexed(ReadColourValue(Precision().ColourIndexPrecision())); }

int32_t TkvCGMReader::ReadCCO() { return ReadColourValue(Precision().ColourPrecision()); }

TkvCgmColor TkvCGMReader::ReadCD()
{
  TkvCgmColor color;
  color.Model = Precision().ColourModel();
  // For other models the count is 0: nothing is read from the element, and the colour carries just
  // its model.
  const int count = color.Model == cmlRGB ? 3 : color.Model == cmlCMYK ? 4 : 0;
  for (int i = 0; i < count; ++i) color.Components[i] = ReadCCO();
  return color;
}

TkvCgmColor TkvCGMReader::ReadCgmColor()
{
  return Precision().ColourSelectionMode() == cmDirect ? ReadCD() : ReadCI();
}

TColor TkvCGMReader::ReadCO() { return ColorCADToColor(CgmColorToColorCAD(ReadCgmColor())); }

TkvColorCAD TkvCGMReader::CgmColorToColorCAD(const TkvCgmColor& AColor) const
{
  return ::CgmColorToColorCAD(*FContainerCGMData, AColor);
}

std::vector<UnicodeString> TkvCGMReader::Read_nSF()
{
  std::vector<UnicodeString> strings;
  while (!IsTagEOF()) {
    UnicodeString text = ReadSF();
    // The empty string ends the list and is not stored. The stop also matters when data runs out,
    // since a missing clear-text token reads as empty.
    if (text.empty()) break;
    strings.push_back(std::move(text));
  }
  return strings;
}

int32_t TkvCGMReader::ReadTextPiece()
{
  const int32_t value = ReadFinalFlagE();
  // Values above the known range fall back to a valid one, so handlers need no check of their own;
  // the enumeration reads below follow the same pattern with their own defaults.
  return value >= 2 ? 1 : value;
}

int32_t TkvCGMReader::ReadTextPath()
{
  const int32_t value = ReadTextPathE();
  return value >= 5 ? 0 : value;
}

TkvCgmTextHorizontalAlignment TkvCGMReader::ReadTextHorizontalAlignment()
{
  const int32_t value = ReadTextHorizontalAlignmentE();
  return value >= 1 && value <= 4 ? static_cast<TkvCgmTextHorizontalAlignment>(value) : thaNormal;
}

TkvCgmTextVerticalAlignment TkvCGMReader::ReadTextVerticalAlignment()
{
  const int32_t value = ReadTextVerticalAlignmentE();
  return value >= 1 && value <= 6 ? static_cast<TkvCgmTextVerticalAlignment>(value) : tvaNormal;
}

TkvCgmInteriorStyle TkvCGMReader::ReadInteriorStyle()
{
  const int32_t value = ReadInteriorStyleE();
  // 4 lies inside the range but is not accepted as a style; it becomes isEmpty like the values
  // outside 0..6.
  return value >= 0 && value <= 6 && value != 4 ? static_cast<TkvCgmInteriorStyle>(value) : isEmpty;
}

TkvCgmWidthSpecMode TkvCGMReader::ReadWidthSpecificationMode()
{
  const int32_t value = ReadWidthSpecModeE();
  return value >= 1 && value <= 3 ? static_cast<TkvCgmWidthSpecMode>(value) : wsmAbsolute;
}

double TkvCGMReader::GetVDCExtKoef() const
{
  const TkvPrecisions& precision = Precision();
  if (precision.ScalingMode() == smMetric) return precision.ScalingModeFactor();
  const TFRect& extent = precision.VDCExtents();
  const double height = extent.Bottom - extent.Top;
  // An extent 200 wide and 100 high gives 2.
  return height == 0 ? 1.0 : (extent.Right - extent.Left) / height;
}

// ---------------------------------------------------------------------------------------------------------------
// Reads that change the state.

void TkvCGMReader::ReadVDC_Type()
{
  const int32_t value = ReadVDCTypeE();
  if (value == 0) Precision().SetVDCType(vdcInteger);
  else if (value == 1) Precision().SetVDCType(vdcReal);
}

void TkvCGMReader::ReadColorModel()
{
  const int32_t value = ReadColourModelE();
  // The metafile counts models from 1 and the enumeration from 0, so 1..5 become 0..4; anything
  // else is cmlReserved, for which ReadCD reads no components.
  Precision().SetColourModel(value >= 1 && value <= 5 ? static_cast<TkvCgmColorModel>(value - 1) : cmlReserved);
}

void TkvCGMReader::ReadColorSelectionMode()
{
  const int32_t value = ReadColourSelectionModeE();
  if (value == 0) Precision().SetColourSelectionMode(cmIndexed);
  else if (value == 1) Precision().SetColourSelectionMode(cmDirect);
}

void TkvCGMReader::ReadScalingMode()
{
  const int32_t value = ReadScalingModeE();
  // An unknown mode returns before the factor is read, so mode and factor change together or not
  // at all.
  if (value != 0 && value != 1) return;
  double factor = ReadFloatingR();
  // The negated comparison also catches NaN, which fails every ordered comparison, besides zero,
  // negative and tiny factors.
  if (!(factor >= 1e-15)) factor = 1;
  Precision().SetScalingMode(static_cast<TkvCgmScalingMode>(value));
  Precision().SetScalingModeFactor(factor);
}

void TkvCGMReader::ReadCCO_Precision()
{
  const int32_t value = ReadColourPrecisionValue();
  // 0 is also what a missing clear-text number reads as; it leaves the current precision in force.
  if (value != 0) Precision().SetColourPrecision(value);
}

void TkvCGMReader::ReadCI_Precision()
{
  const int32_t value = ReadColourPrecisionValue();
  if (value != 0) Precision().SetColourIndexPrecision(value);
}

int32_t TkvCGMReader::ReadCO_Precision()
{
  if (Precision().ColourSelectionMode() == cmDirect) {
    ReadCCO_Precision();
    return Precision().ColourPrecision();
  }
  ReadCI_Precision();
  return Precision().ColourIndexPrecision();
}

void TkvCGMReader::ReadColorValuesExtent()
{
  TkvPrecisions& precision = Precision();
  if (precision.ColourModel() == cmlRGB || precision.ColourModel() == cmlCMYK) {
    // ReadCD reads with the current colour precision and tags both ends with the current model,
    // which ScaleComponents later compares with the colour's. Precision and model must therefore
    // be set before the extent is read.
    const TkvCgmColor low = ReadCD();
    const TkvCgmColor high = ReadCD();
    precision.SetColourValueMin(low);
    precision.SetColourValueMax(high);
    return;
  }
  // Models other than RGB and CMYK carry a scale and offset pair for each of three components
  // instead of two end colours.
  for (int i = 0; i < 3; ++i) {
    TkvCgmColorScaledComponent component;
    component.Scale = ReadR();
    component.Offset = ReadR();
    precision.SetColourComponents(i, component);
  }
}

void TkvCGMReader::ReadCharacterCodingAnnouncer()
{
  const int32_t value = ReadCodingAnnouncerE();
  if (value >= 0 && value <= 3) Precision().SetCharacterCodingAnnouncer(static_cast<TkvCgmCharacterCodingAnnouncer>(value));
}

void TkvCGMReader::ReadCharacterSetList()
{
  while (!IsTagEOF()) {
    const int32_t type = ReadCharSetTypeE();
    const UnicodeString designation = ReadSF();
    // 0 stays for a set that is not recognised.
    int codePage = 0;
    if (type == 0) {
      // Only the first character is tested here (64 is "@"), so longer designations match as well;
      // the other comparisons need the whole string.
      if (!designation.empty() && designation[0] == 64) codePage = 1200;
      else if (designation == u"B") codePage = 20127;
      else if (designation == u"C") codePage = 20278;
      else if (designation == u"I" || designation == u"J") codePage = 50222;
    } else if (type == 1 && designation.size() == 1) {
      switch (designation[0]) {
        case u'A': codePage = 28591; break;
        case u'B': codePage = 28592; break;
        case u'C': codePage = 28593; break;
        case u'D': codePage = 28594; break;
        case u'F': codePage = 28597; break;
        case u'G': codePage = 28596; break;
        case u'H': codePage = 28598; break;
        case u'L': codePage = 28595; break;
        default: break;
      }
    }
    // Unrecognised sets are appended too, so the entries keep the order and positions of the
    // metafile's list. Nothing is cleared first: a further list adds to the earlier one.
    Precision().CharacterSetList().emplace_back(designation, codePage);
  }
}

TkvCgmElementsList TkvCGMReader::MetafileElementList()
{
  TkvCgmElementsList result = elDrawing;
  const int32_t count = ReadElementListCount();
  // The count comes from the data, so the end of the element bounds the loop as well. The last
  // entry within 0..6 wins: 2, 9, 5 answers 5, and with no valid entry elDrawing stays.
  for (int32_t i = 0; i < count && !IsTagEOF(); ++i) {
    const int32_t entry = ReadElementListEntry();
    if (entry >= 0 && entry <= 6) result = static_cast<TkvCgmElementsList>(entry);
  }
  return result;
}

void TkvCGMReader::SetRangeColourByPrecision()
{
  TkvPrecisions& precision = Precision();
  if (precision.ColourSelectionMode() == cmIndexed) {
    const uint32_t maximum = MaximumOfBits(precision.ColourIndexPrecision());
    // The index is signed, so 32 bits are capped at INT32_MAX; uncapped, the maximum would turn
    // into -1. 8 bits give 255.
    precision.SetColourMaximumIndex(static_cast<int32_t>(std::min<uint32_t>(maximum, INT32_MAX)));
    return;
  }
  // At 32 bits the cast stores -1, which ScaleComponents turns back into 4294967295. 16 bits give
  // 65535.
  const auto m = static_cast<int32_t>(MaximumOfBits(precision.ColourPrecision()));
  precision.SetColourValueMin(TkvCgmColor::RGB(0, 0, 0));
  precision.SetColourValueMax(TkvCgmColor::RGB(m, m, m));
}

void TkvCGMReader::SaveColorParams()
{
  if (!FContainerSave) FContainerSave = std::make_unique<TkvContainer>();
  // There is one saved state, not a stack: a second save replaces the first. The whole container
  // is copied, not just its colour settings.
  FContainerSave->Assign(*FContainerCGMData);
}

void TkvCGMReader::RestoreColorParams()
{
  // Without a save the current state stays. A restore uses the save up, so a second call in a row
  // changes nothing.
  if (!FContainerSave) return;
  FContainerCGMData->Assign(*FContainerSave);
  FContainerSave.reset();
}

void TkvCGMReader::InitInternalParams(plat::TStream* AStream)
{
  if (AStream) {
    Clear();
    const int64_t position = AStream->Position();
    try {
      const int64_t count = AStream->Size() - position;
      // A stream already at or past its end leaves the decoder empty.
      if (count > 0) CopyFrom(*AStream, count);
    } catch (...) {
      // The source stream gets its position back on failure as well, before the exception goes on
      // to the caller.
      AStream->SetPosition(position);
      throw;
    }
    AStream->SetPosition(position);
  }
  SetPosition(0);
  // Runs without a stream too: the decoder then keeps the bytes it holds and starts over on them.
  // The defaults depend on the encoding through GetReaderType.
  ResetDefault();
}
