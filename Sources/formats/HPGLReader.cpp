// The plot-file reader: input preparation, the command loop, the parameter tokenizer, the transform to millimetres,
// entities into flat polylines, flat hatches, clip windows and pages, pens and layers, job-language lines and escapes.
#include "formats/HPGLReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvPlotSettings.h"
#include "document/DXFConvPolylines.h"
#include "entities/DXFConvFlat.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvWipeout.h"
#include "formats/HPGLImage.h"
#include "formats/PCLReader.h"
#include "formats/kvZip.h"
#include "foundation/kvFunctionColors.h"
#include "platform/CodePages.h"
#include "document/DXFConvCircles.h"

namespace {

// Reads a whole plot into memory and walks it byte by byte, turning commands, job-language lines
// and escapes into drawing entities. ReadFile prepares the bytes and ParsePlotCommands dispatches
// them; every step shares the cursor FPos and the end FLimit, and a helper leaves the cursor where
// the loop should go on. Coordinates pass through the scaling and TransformPoint to millimetres.
// AddEntity gives each entity its pen's look, then buffers it, merges it into an open flat
// polyline or hatch, or places it on the page or in the clip window. Those open runs must be
// closed before the pen, page or window changes.
constexpr uint8_t kEsc = 27;
constexpr uint8_t kFF = 12;

// Tests ASCII ranges only, so bytes above 127 never start a command, whatever the locale.
bool IsLetter(uint8_t C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
uint8_t Upper(uint8_t C) { return (C >= 'a' && C <= 'z') ? static_cast<uint8_t>(C - 32) : C; }

std::string UpperText(std::string AText)
{
  for (char& c : AText) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return AText;
}

std::string TrimText(const std::string& AText)
{
  size_t b = 0, e = AText.size();
  while (b < e && static_cast<unsigned char>(AText[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(AText[e - 1]) <= ' ') --e;
  return AText.substr(b, e - b);
}

UnicodeString Widen(const char* AText) { return UnicodeString(AText, AText + std::strlen(AText)); }

// Finds ANeedle in the bytes [AFrom, the first zero byte or the end).
size_t FindBeforeZero(const std::vector<uint8_t>& AText, size_t AFrom, const char* ANeedle)
{
  const size_t n = std::strlen(ANeedle);
  size_t end = AFrom;
  while (end < AText.size() && AText[end] != 0) ++end;
  // A needle longer than the text ends the search here, which keeps the comparison below inside
  // the buffer.
  if (end - AFrom < n) return std::string::npos;
  for (size_t i = AFrom; i + n <= end; ++i)
    if (std::memcmp(&AText[i], ANeedle, n) == 0) return i;
  return std::string::npos;
}

bool StartsWith(const std::vector<uint8_t>& AText, const char* APrefix)
{
  const size_t n = std::strlen(APrefix);
  return AText.size() >= n && std::memcmp(AText.data(), APrefix, n) == 0;
}

}  // namespace

TColor HPGLDefaultPenColor(int APen)
{
  switch (APen) {
    case 2:
      return 0x0000FF;
    case 3:
      return 0x008000;
    case 4:
      return 0x00FFFF;
    case 5:
      return 0xFF0000;
    case 6:
      return 0x800080;
    case 7:
      return 0xFFFF00;
    default:
      return 0x1FFFFFFF;
  }
}

TkvHPGLReader::TkvHPGLReader(TkvHPGLConverter& ADocument, plat::TStream* AStream)
    : FDoc(ADocument), FStream(AStream), FPCLReader(std::make_unique<TpclReader>(*this))
{
  // Lets the document's StopLoading reach this reader. The destructor takes the pointer back, so
  // the document must outlive the reader.
  FDoc.SetReader(this);
  SetDefaults();
}

TkvHPGLReader::~TkvHPGLReader() { FDoc.SetReader(nullptr); }

// --- Input ----------------------------------------------------------------------------------------------------------

void TkvHPGLReader::PrepareInput()
{
  FText.clear();
  const int64_t remaining = FStream->Remaining();
  if (remaining > 0) {
    FText.resize(static_cast<size_t>(remaining));
    const int64_t got = FStream->Read(FText.data(), remaining);
    // Read may deliver less than was asked for, or a negative result; the buffer is cut to what
    // really arrived so that no zero padding is parsed.
    FText.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
  }
  // A ZIP archive gives its first entry that is not a folder; an archive that does not read stays text.
  try {
    plat::TMemoryStream archive(FText);
    TkvUnzipFile zip;
    zip.LoadFromStream(archive);
    for (int i = 0; i < zip.Count(); ++i) {
      if (zip.GetFileAttr(i) & 0x10) continue;
      plat::TMemoryStream entry;
      // The text is replaced only if the extraction succeeds. The loop ends after this entry
      // either way; a later entry is not tried.
      if (zip.ExtractFile(i, entry)) FText = entry.Bytes();
      break;
    }
  } catch (const std::exception&) {
  }
}

// The end of the input gives 0 and does not move the cursor, so it looks the same as a zero byte.
// Loops therefore test FPos against FLimit and not the returned value.
uint8_t TkvHPGLReader::ReadChar()
{
  if (FPos >= FLimit) return 0;
  return FText[FPos++];
}

void TkvHPGLReader::Progress(gfx::ProgressStage AStage)
{
  if (!FOnProgress) return;
  if (AStage == gfx::psRunning) {
    // Running reports are thinned out to one per FProgressStep bytes; the starting and ending
    // stages always go through.
    if (static_cast<int64_t>(FPos) < FProgressNext) return;
    FProgressNext = static_cast<int64_t>(FPos) + FProgressStep;
  }
  FOnProgress(AStage, static_cast<int64_t>(std::min(FPos, FLimit)), static_cast<int64_t>(FLimit));
}

void TkvHPGLReader::ReadFile()
{
  if (!FStream) return;
  PrepareInput();
  FPos = 0;
  FLimit = FText.size();
  // One report per hundredth of the input, but at least 4096 bytes apart: 1,000,000 bytes give a
  // step of 10000, while 50,000 bytes give 4096 and not 500.
  FProgressStep = std::max<int64_t>(static_cast<int64_t>(FLimit) / 100, 4096);
  FProgressNext = FProgressStep;
  Progress(gfx::psStarting);
  SetDefaults();
  FHPPens[0].Color = 0x1FFFFFFF;
  FError = false;
  // The UTF-16 test below subtracts 4 from the size and looks up to three bytes ahead, so shorter
  // input ends here with an empty drawing.
  if (FText.size() < 5) {
    Progress(gfx::psEnding);
    return;
  }
  // UTF-16 without a byte-order mark: the first non-zero byte is followed by a zero.
  bool utf16 = false;
  const size_t n = FText.size() - 4;
  size_t first = 0;
  while (first < n && FText[first] == 0) ++first;
  if (first < n)
    utf16 = FText[first + 1] == 0 && (FText[first + 2] == 0xFF || FText[first + 3] == 0);
  else
    utf16 = FText[0] == 0;
  if (utf16) {
    std::u16string wide(FText.size() / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i)
      wide[i] = static_cast<char16_t>(FText[2 * i] | (FText[2 * i + 1] << 8));
    AnsiString bytes;
    // Code page 0 is the system's ANSI code page. If that conversion fails, the ASCII fallback
    // supplies the bytes, so the parser works on single bytes in either case.
    if (!plat::WideToMultiByte(0, wide, bytes)) bytes = plat::AsciiFallbackToBytes(wide);
    FText.assign(bytes.begin(), bytes.end());
  }
  // The conversion may have changed the length, so the limit is taken again before anything is
  // parsed.
  FLimit = FText.size();
  if (StartsWith(FText, "##HDI START")) {
    const size_t at = FindBeforeZero(FText, 0, "##HDI END");
    // Parsing starts right behind the 9 characters of the end mark. Without an end mark nothing is
    // skipped and the header goes through the command loop.
    if (at != std::string::npos) FPos = at + 9;
  } else if (StartsWith(FText, "BEGMF")) {
    const size_t at = FindBeforeZero(FText, 0, "ENDMF");
    if (at != std::string::npos) FPos = at + 5;
  }
  ParsePlotCommands();
  CloseHatch();
  // Pending raster rows are flushed while a clip window may still be open, so that an image they
  // give can still go into it; only then is the window finished.
  if (FPCLReader->HasRows()) FPCLReader->FlushRows();
  FinishClipWindow();
  FPos = FLimit;
  Progress(gfx::psEnding);
}

// Dispatches on one byte at a time. A command is two letters in either case, and line breaks
// between them are ignored. Bytes that start nothing, such as ';', blanks and stray digits, are
// dropped.
void TkvHPGLReader::ParsePlotCommands()
{
  FStart = FPos;
  while (FPos < FLimit) {
    const uint8_t c = ReadChar();
    if (c == kFF) {
      NewPage();
    } else if (c == kEsc) {
      ProcessEscape();
      Progress(gfx::psRunning);
    } else if (c == '@') {
      ProcessPJL();
    } else if (IsLetter(c)) {
      const uint8_t first = Upper(c);
      FHPGLCmd = first;
      uint8_t second;
      do second = ReadChar();
      while (second == 13 || second == 10);
      // An escape can cut a command after its first letter; it is put back so that the next round
      // handles it as an escape.
      if (second == kEsc) {
        PutBack();
        continue;
      }
      if (!IsLetter(second)) continue;
      // The code packs both letters into 16 bits, high byte first: "pu" becomes 'P' * 256 + 'U'.
      FHPGLCmd = static_cast<uint16_t>(first * 256 + Upper(second));
      try {
        if (!ExecutePlotCommand(FHPGLCmd)) SkipUnknownCommand();
      } catch (const EkvHPGLConvertError&) {
        // A bad parameter costs only its own command: the flag is kept for the caller and the loop
        // goes on from where the tokenizer stopped.
        FError = true;
      }
      Progress(gfx::psRunning);
    }
  }
}

void TkvHPGLReader::SkipUnknownCommand()
{
  // Passes over the parameters of a command that was not executed. In "ZZ1,2;PU" it stops on ';',
  // which the command loop then drops. Letters, a form feed and an escape also stop it, so the
  // next command is not lost.
  while (FPos < FLimit) {
    const uint8_t c = FText[FPos];
    if (c == 0 || c == kFF || c == kEsc || c == ';' || c >= 65) break;
    ++FPos;
  }
}

// Collects numbers into FCommandParameters until a token is empty and no comma follows it. Blanks
// and commas both separate, so "10 20,30;" gives three values. Empty places are not kept: "1,,2"
// gives two values, and the 2 moves up to second place.
void TkvHPGLReader::ReadParameters(bool AScaled)
{
  FCommandParameters.clear();
  const bool scale = AScaled && FScaling;
  std::u16string token;
  while (FPos < FLimit) {
    while (FPos < FLimit && (FText[FPos] == 10 || FText[FPos] == 13 || FText[FPos] == ' ')) ++FPos;
    token.clear();
    while (FPos < FLimit) {
      const uint8_t c = FText[FPos];
      if (c == kEsc || c == ' ' || c == ',' || c == ';' || c >= 65) break;
      // Line breaks inside a number are left out, so a value that is wrapped over two lines is
      // joined again.
      if (c != 13 && c != 10) token.push_back(c);
      ++FPos;
    }
    const bool comma = FPos < FLimit && FText[FPos] == ',';
    size_t b = 0, e = token.size();
    while (b < e && token[b] <= u' ') ++b;
    while (e > b && token[e - 1] <= u' ') --e;
    if (b == e && !comma) break;
    if (comma) ++FPos;
    if (b == e) continue;
    double value = 0;
    const std::u16string_view text(token.data() + b, e - b);
    // Only digits, a sign and a point make a number here (no exponent, no blanks inside).
    const bool plain = std::all_of(text.begin(), text.end(), [](char16_t ch) {
      return (ch >= u'0' && ch <= u'9') || ch == u'.' || ch == u'+' || ch == u'-';
    });
    if (!plain || !TryStrToFloat(text, value)) throw EkvHPGLConvertError("Invalid plotter parameter");
    float single = static_cast<float>(value);
    // Values are taken as X, Y pairs by their place in the list: even places use the X scale and
    // odd ones the Y scale. Only the factor is applied here; the shift is added later by
    // ScalingOffset.
    if (scale) single = static_cast<float>(single * ((FCommandParameters.size() % 2 == 0) ? FScale.X : FScale.Y));
    // A value beyond single precision (or a scale that takes it there) is not a coordinate.
    if (!std::isfinite(single)) throw EkvHPGLConvertError("Invalid plotter parameter");
    FCommandParameters.push_back(single);
  }
  if (FPos < FLimit && FText[FPos] == ';') ++FPos;
}

// --- Plotter state ----------------------------------------------------------------------------------------------------

void TkvHPGLReader::SetDefaults()
{
  FError = false;
  FHPGLCmd = 0;
  FLblTerm = 3;
  FDrawingName.clear();
  FPenDown = false;
  FRotation = 0;
  FRelative = false;
  FScaling = false;
  FDoScaling = false;
  FRTLScale = 1;
  FPolyMode = false;
  FPolyBuffer.clear();
  FPage = {kvHPGLDefaultPageX, kvHPGLDefaultPageY, 0};
  FPageInches = false;
  FPenPos = {};
  FScale = {1, 1, 1};
  FRealP1 = {};
  // P1 and P2 span the page set above, and the user points equal them, so scaling has no effect
  // until a command changes one of the pairs.
  FRealP2 = {FPage.X, FPage.Y, 0};
  FUserP1 = FRealP1;
  FUserP2 = FRealP2;
  FShading = 1;
  FTextHeight = 4.057f;
  FTextWidth = 0.4f;
  FIsSR = false;
  FTextRotation = 0;
  for (int i = 0; i <= kvHPGLMaxPen; ++i) FHPPens[static_cast<size_t>(i)] = {HPGLDefaultPenColor(i), 0.35};
  FCurPenNum = 1;
}

// The part of user scaling that ReadParameters leaves out. With real X from 400 to 8400 and user X
// from 10 to 110, the scale is 80 and the offset 400 - 10 * 80 = -400; user 10 then gives 800 -
// 400 = 400, as it should.
TFPoint TkvHPGLReader::ScalingOffset() const
{
  if (!FScaling) return {};
  return {FRealP1.X - FUserP1.X * FScale.X, FRealP1.Y - FUserP1.Y * FScale.Y, 0};
}

// Moves APen and returns the place in millimetres. The pen is kept in scaled units without the
// offset, so relative moves can simply be added to it. With FFrame 200 and a rotation of 90, a
// point at 10, 20 mm lands at 180, 10.
TFPoint TkvHPGLReader::TransformPoint(bool ARelative, const TFPoint& ASource, TFPoint& APen) const
{
  const TFPoint o = ScalingOffset();
  if (ARelative) {
    APen.X += ASource.X;
    APen.Y += ASource.Y;
  } else {
    APen.X = ASource.X;
    APen.Y = ASource.Y;
  }
  APen.Z = 0;
  const double x = (APen.X + o.X) * kvHPGLStep, y = (APen.Y + o.Y) * kvHPGLStep;
  // While a polygon is collected, Z = 1 marks a point reached with the pen up.
  const double z = (FPolyMode && !FPenDown) ? 1 : 0;
  const double f = FFrame;
  switch (FRotation) {
    case 0:
      return {x, y + f, z};
    case 90:
      return {f - y, x, z};
    case 180:
      return {-x, f - y, z};
    case 270:
      return {f + y, -x, z};
    default:
      return {x, y, z};
  }
}

// Undoes TransformPoint branch by branch and then removes the offset, so the result can serve as a
// pen position. With FFrame 200 and a rotation of 90, 180, 10 gives back 10, 20 mm. A change to
// one of the two methods needs the same change in the other.
TFPoint TkvHPGLReader::InverseTransform(const TFPoint& AMM) const
{
  const double f = FFrame;
  double x = AMM.X, y = AMM.Y;
  switch (FRotation) {
    case 0:
      y -= f;
      break;
    case 90:
      x = AMM.Y;
      y = f - AMM.X;
      break;
    case 180:
      x = -AMM.X;
      y = f - AMM.Y;
      break;
    case 270:
      x = -AMM.Y;
      y = AMM.X - f;
      break;
    default:
      break;
  }
  const TFPoint o = ScalingOffset();
  return {x / kvHPGLStep - o.X, y / kvHPGLStep - o.Y, 0};
}

// If the two user points or the two real points share an X or a Y, no ratio exists, and both axes
// fall back to 1.
void TkvHPGLReader::ComputeScale()
{
  FScale = {1, 1, 1};
  if (FUserP1.X != FUserP2.X && FUserP1.Y != FUserP2.Y && FRealP1.X != FRealP2.X && FRealP1.Y != FRealP2.Y)
    FScale = {(FRealP1.X - FRealP2.X) / (FUserP1.X - FUserP2.X), (FRealP1.Y - FRealP2.Y) / (FUserP1.Y - FUserP2.Y), 1};
}

// --- Pens and layers --------------------------------------------------------------------------------------------------

TColor TkvHPGLReader::PenColor(bool AShaded) const
{
  TColor color = FHPPens[static_cast<size_t>(FCurPenNum)].Color;
  if (!AShaded || FShading >= 1) return color;
  TColor result = color & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const int c = static_cast<int>((color >> shift) & 0xFF);
    const int shaded = 255 - static_cast<int>(std::lround((255 - c) * static_cast<double>(FShading)));
    result |= static_cast<TColor>(std::clamp(shaded, 0, 255)) << shift;
  }
  return result;
}

// The layer is made on a pen's first use and cached, with the colour the pen has at that moment.
// Later colour changes reach the entities, which carry their own colour, but not the layer. A
// failed creation leaves the cache empty and is tried again next time.
TkvDXFLayer* TkvHPGLReader::PenLayer(int APen)
{
  TkvDXFLayer*& layer = FLayers[static_cast<size_t>(APen)];
  if (!layer) {
    char name[24];
    std::snprintf(name, sizeof name, "Pen %d", APen);
    layer = EntityAs<TkvDXFLayer>(FDoc.GetOrCreateNamedItem(Widen(name), csLayers));
    if (layer) {
      layer->SetColorCAD(ColorToColorCAD(FHPPens[static_cast<size_t>(APen)].Color));
      FDoc.Loads(layer);
    }
  }
  return layer;
}

void TkvHPGLReader::SelectPen(int APen)
{
  // Out-of-range pens become pen 1, which keeps FCurPenNum a valid index into FHPPens and FLayers.
  if (APen < 0 || APen > kvHPGLMaxPen) APen = 1;
  if (APen != FCurPenNum) {
    // Choosing the current pen again keeps the open runs, so their entities go on merging.
    CloseHatch();
    ForgetFlat();
  }
  FCurPenNum = APen;
}

// --- Pages ------------------------------------------------------------------------------------------------------------

void TkvHPGLReader::NewPage()
{
  // A page that is still blank is used again, so several form feeds in a row do not produce blank
  // pages.
  if (FLayout && FEmpty) return;
  ++FLayoutNum;
  CloseHatch();
  ForgetFlat();
  // Must happen before FLayout changes, because dissolving a window moves its entities to the
  // current page. A window opened before the first page is kept, since its contents are still to
  // come.
  if (FLayoutNum > 1) FinishClipWindow();
  TkvDXFLayout* layout = FDoc.GetLayout(FLayoutNum - 1);
  if (!layout) {
    layout = new TkvDXFLayout();
    FDoc.DoCreate(layout);
    const int index = FDoc.AddLayout(layout);
    layout = index >= 0 ? FDoc.GetLayout(index) : nullptr;
  }
  FLayout = layout;
  FEmpty = true;
  // Each page counts its own hatches, and the first one goes to the bottom.
  FHatchIndex = 0;
  if (!layout) return;
  if (TkvDXFPlotSettings* settings = PlotSettings()) layout->SetPlotSettings(settings);
  char name[24];
  std::snprintf(name, sizeof name, "Page%.2d", FLayoutNum);
  layout->SetName(Widen(name));
  FDoc.Loads(layout);
  layout->SetCADSpace(cs2D);
}

// Leaves FLayout null, so the next entity opens a new page through TargetBlock or AddEntity. A
// blank page stays current.
void TkvHPGLReader::EndPage()
{
  if (FEmpty) return;
  FinishClipWindow();
  FLayout = nullptr;
}

TkvDXFEntity* TkvHPGLReader::TargetBlock()
{
  if (!FLayout) NewPage();
  return FLayout ? FLayout->GetPaperSpaceBlock() : nullptr;
}

// --- Entities ---------------------------------------------------------------------------------------------------------

bool TkvHPGLReader::PlaceEntity(TkvDXFEntity* AEntity, bool AHatch)
{
  TkvDXFEntity* page = TargetBlock();
  if (FInsert && FInsert->GetBlock()) {
    if (FInsert->GetBlock()->AddEntity(AEntity) < 0) return false;
    // The window's reference goes onto the page with the first entity placed in it, so a window in
    // which nothing is drawn leaves nothing there.
    if (!FInsertPlaced && page && page->AddEntity(FInsert) >= 0) FInsertPlaced = true;
    return true;
  }
  if (!page) return false;
  if (AHatch) {
    // Hatches are inserted below the lines but keep their own order: on a page with five lines the
    // first goes to index 0, the next to 1. The clamp guards against a page that has become
    // shorter.
    const int index = std::clamp(FHatchIndex, 0, page->GetCount());
    if (!page->InsertEntity(index, AEntity)) return false;
    FHatchIndex = index + 1;
    return true;
  }
  return page->AddEntity(AEntity) >= 0;
}

// Takes ownership of the entity on every path: its geometry is added to the open flat polyline and
// the entity is freed. A new run starts when the open one does not accept it or the layer differs.
void TkvHPGLReader::AddToFlatPoly(TkvDXFEntity* AEntity)
{
  TkvDXFLayer* layer = PenLayer(FCurPenNum);
  if (!FFlat || !FFlat->Accepts(AEntity) || FFlat->GetLayer() != AEntity->GetLayer()) {
    TObjectPtr<TkvFlatPoly> flat(new TkvFlatPoly());
    flat->SetLayer(layer);
    // Cleared before the new run is placed, so that a failure does not leave later entities going
    // into the previous run.
    FFlat = nullptr;
    if (!PlaceEntity(flat.get(), false)) {
      FreeObject(AEntity);
      return;
    }
    FFlat = flat.release();
    FDoc.DoCreate(FFlat);
  }
  FFlat->Add(AEntity);
  FreeObject(AEntity);
}

void TkvHPGLReader::AddToFlatHatch(TkvDXFEntity* AEntity)
{
  TkvDXFLayer* layer = PenLayer(FCurPenNum);
  if (!FHatch || !FHatch->Accepts(AEntity) || FHatch->GetLayer() != AEntity->GetLayer()) {
    // The old hatch is closed before the new one is placed, so FHatch cannot keep pointing to it
    // if that fails.
    CloseHatch();
    TObjectPtr<TkvFlatHatch> hatch(new TkvFlatHatch());
    hatch->SetLayer(layer);
    if (!PlaceEntity(hatch.get(), true)) {
      FreeObject(AEntity);
      return;
    }
    FHatch = hatch.release();
    FDoc.DoCreate(FHatch);
  }
  FHatch->Add(AEntity);
  ++FTotal;
  FreeObject(AEntity);
}

// Owns the entity from the first line; each path that hands it on releases it, and every other one
// frees it on return.
void TkvHPGLReader::AddEntity(TkvDXFEntity* AEntity, const std::vector<TFPoint>* APoints)
{
  TObjectPtr<TkvDXFEntity> entity(AEntity);
  // The page is opened here and not left to PlaceEntity: NewPage sets FEmpty and would undo the
  // clearing further down.
  if (!FLayout) NewPage();
  FStart = FPos;
  const bool filled = dynamic_cast<TkvCADPolyPolygon*>(AEntity) != nullptr;
  // Pens keep their colours for long runs: the colour of the last entity is converted once.
  const TColor color = PenColor(filled);
  if (!FColorCached || color != FCachedColor) {
    FCachedColorCAD = ColorValueToColorCAD(color);
    FCachedColor = color;
    FColorCached = true;
  }
  entity->SetColorCAD(FCachedColorCAD);
  if (FLType) entity->SetLineType(FLType);
  // Widths are kept to hundredths: 0.3528 becomes 0.35.
  entity->SetLineWeight(std::round(FHPPens[static_cast<size_t>(FCurPenNum)].Width * 100) / 100);
  entity->SetLayer(PenLayer(FCurPenNum));
  FDoc.Loads(AEntity);
  auto* polyline = dynamic_cast<TkvCADBasePolyline*>(AEntity);
  // A wipeout counts as a polyline by its class, but it must stay an entity of its own, so it is
  // kept out of the merging below.
  if (polyline && dynamic_cast<TkvCADWipeout*>(AEntity)) polyline = nullptr;
  if (dynamic_cast<TkvDXFArc*>(AEntity) && polyline->PointCount() > 0) {
    FArcStart = polyline->GetPolyPoint(0);
    FArcEnd = polyline->GetPolyPoint(polyline->PointCount() - 1);
  }
  FEmpty = false;
  if (FPolyMode) {
    // The buffer keeps the outline; entities that have none add nothing to it.
    if (APoints) {
      FPolyBuffer.push_back({false, *APoints});
    } else if (polyline && polyline->PointCount() > 0) {
      TkvPolyItem item;
      for (int i = 0; i < polyline->PointCount(); ++i) {
        TFPoint p = polyline->GetPolyPoint(i);
        p.Z = 0;
        item.Points.push_back(p);
      }
      FPolyBuffer.push_back(std::move(item));
    }
    // In polygon mode nothing reaches the page: only the outline is kept, and the entity is freed
    // here.
    return;
  }
  // Only polylines without a line type are merged; one with a dash pattern is placed as a separate
  // entity.
  if (polyline && !FLType && polyline->PointCount() > 0) {
    AddToFlatPoly(entity.release());
    return;
  }
  if (filled) {
    AddToFlatHatch(entity.release());
    return;
  }
  if (!PlaceEntity(AEntity, false)) return;
  entity.release();
  FDoc.DoCreate(AEntity);
}

// --- Clip windows -----------------------------------------------------------------------------------------------------

void TkvHPGLReader::OpenClipWindow(const TFRect& ABox)
{
  TkvDXFEntity* blocks = FDoc.GetSection(csBlocks);
  if (!blocks) return;
  UnicodeString name;
  do {
    char buffer[16];
    // Gives $00000001, $00000002 and so on, passing over names that the document already has.
    std::snprintf(buffer, sizeof buffer, "$%08X", ++FBlockCounter);
    name = Widen(buffer);
  } while (FDoc.BlockByName(name));
  auto* block = EntityAs<TkvDXFBlock>(FDoc.NewNamedEntity(blocks, TkvDXFBlock::StaticClass(), name));
  if (!block) return;
  const TFPoint base{ABox.Left, ABox.Bottom, 0};
  // The block's base point and the insertion point are the same corner, so the contents keep their
  // coordinates.
  block->SetOffset(base);
  auto* insert = new TkvCADClipInsert();
  FDoc.DoCreate(insert);
  insert->SetBlock(block);
  insert->SetPoint(base);
  insert->SetClipBox(ABox);
  FInsert = insert;
  FClipBox = ABox;
  FInsertPlaced = false;
}

// Keeps the window only if it really cuts something. If it is empty, was never placed or holds all
// its contents inside the box, it is dissolved and its entities move to the page.
void TkvHPGLReader::FinishClipWindow()
{
  if (FInsert) {
    TkvCADClipInsert* insert = FInsert;
    const bool placed = FInsertPlaced;
    // The window is closed before its contents are moved, so nothing placed from here on can go
    // into a block that is about to be deleted.
    FInsert = nullptr;
    FInsertPlaced = false;
    TkvDXFBlock* block = insert->GetBlock();
    const bool hasEntities = block && block->GetCount() > 0;
    if (hasEntities) {
      FDoc.Loads(block);
      FDoc.Loads(insert);
    }
    bool dissolve = !hasEntities || !placed;
    if (!dissolve) {
      const TFRect box = block->GetBox();
      constexpr double e = 1e-9;
      // The tolerance keeps rounding errors from counting as an overhang: contents that end
      // exactly on the edge still dissolve the window.
      dissolve = box.Left >= FClipBox.Left - e && box.Right <= FClipBox.Right + e &&
                 box.Bottom >= FClipBox.Bottom - e && box.Top <= FClipBox.Top + e;
    }
    if (dissolve) {
      TkvDXFEntity* page = FLayout ? FLayout->GetPaperSpaceBlock() : nullptr;
      int at = -1;
      if (placed && page) {
        at = page->IndexOfEntity(insert);
        if (at >= 0) page->DeleteEntity(at);
      }
      std::vector<TkvDXFEntity*> moved;
      if (block) {
        // The entities are listed before the block is cleared, because they live on and get a new
        // owner below.
        for (int i = 0; i < block->GetCount(); ++i) moved.push_back(block->GetEntity(i));
        block->Clear(false);
      }
      for (TkvDXFEntity* entity : moved) {
        // The entities take the place of the reference, so that what follows still lies above them.
        if (page && at >= 0 && page->InsertEntity(at, entity))
          ++at;
        else if (!page || page->AddEntity(entity) < 0)
          FreeObject(entity);
      }
      FreeObject(insert);
      if (block) FDoc.DeleteBlock(block, true);
    }
  }
  // Runs without a window too. The open runs may lie in the block just finished, and later
  // entities must not be added to them.
  ForgetFlat();
  CloseHatch();
}

// --- Job language -----------------------------------------------------------------------------------------------------

void TkvHPGLReader::ProcessPJL()
{
  const uint8_t p = ReadChar();
  if (Upper(p) != 'P') {
    if (p == kEsc) {
      PutBack();
      return;
    }
    while (FPos < FLimit) {
      const uint8_t c = FText[FPos];
      if (c == kEsc) break;
      ++FPos;
      if (c == ';') break;
    }
    return;
  }
  const uint8_t j = ReadChar(), l = ReadChar();
  if (Upper(j) != 'J' || Upper(l) != 'L') return;
  std::string line;
  while (FPos < FLimit) {
    const uint8_t c = FText[FPos];
    // The next line's "@" and an escape are left for the command loop.
    if (c == '@' || c == kEsc) break;
    ++FPos;
    // A CR LF pair ends the line at the CR; the command loop then drops the LF. Control characters
    // below 13, such as tabs, are left out of the line.
    if (c == 13 || c == 10) break;
    if (c > 12) line.push_back(static_cast<char>(c));
  }
  ApplyPJLLine(line);
}

void TkvHPGLReader::ApplyPJLLine(const std::string& ALine)
{
  const size_t eq = ALine.find('=');
  if (eq != std::string::npos) {
    std::string key = TrimText(ALine.substr(0, eq));
    if (UpperText(key.substr(0, 4)) == "SET ") key = TrimText(key.substr(4));
    const std::string value = TrimText(ALine.substr(eq + 1));
    // Names with a blank inside are not stored: "ENTER LANGUAGE" is kept out here, yet LANGUAGE is
    // still found by the search below.
    if (!key.empty() && key.find(' ') == std::string::npos) {
      const std::string upper = UpperText(key);
      auto found = std::find_if(FPJL.begin(), FPJL.end(), [&](const auto& AItem) { return UpperText(AItem.first) == upper; });
      if (found != FPJL.end())
        found->second = value;
      else
        FPJL.emplace_back(key, value);
    }
  }
  static const char* const keys[] = {"PAPERWIDTH", "PAPERLENGTH", "RESOLUTION", "LANGUAGE", "RENDERMODE"};
  std::string text = UpperText(ALine);
  for (int k = 0; k < 5; ++k) {
    const size_t at = text.find(keys[k]);
    if (at == std::string::npos) continue;
    text = text.substr(at);
    const size_t sign = text.find('=');
    if (sign == std::string::npos) return;
    text = text.substr(sign + 1);
    size_t b = 0;
    while (b < text.size() && text[b] == ' ') ++b;
    text = text.substr(b);
    if (k >= 3) {
      if (k == 3 && text.rfind("PCL", 0) == 0) FIsPCL = true;
      continue;
    }
    size_t e = 0;
    while (e < text.size() && std::strchr("+,-.0123456789", text[e]) && text[e] != 0) ++e;
    const std::string digits = text.substr(0, e);
    // Only a whole number with an optional sign is accepted, so "100.5" is ignored. The limit of
    // nine characters keeps std::stoi from overflowing.
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin() + ((digits[0] == '+' || digits[0] == '-') ? 1 : 0), digits.end(),
                     [](char c) { return c >= '0' && c <= '9'; }) ||
        digits == "+" || digits == "-")
      return;
    const int number = std::stoi(digits);
    if (k == 0) {
      FPage.X = number * 1.411;
      FPageInches = false;
    } else if (k == 1) {
      FPage.Y = number * 1.411;
      FPageInches = false;
    } else if (number > 0) {
      FRTLRes = number;
      // Converts dots to plotter units at 1016 units per inch: 300 dots per inch give about 3.39
      // units per dot.
      FRTLScale = static_cast<float>(1016.0 / number);
    }
    return;
  }
}

// Built once, from the job lines read up to the first call that finds some, and then returned
// unchanged. Without job lines the result is null and the layout keeps its own settings.
TkvDXFPlotSettings* TkvHPGLReader::PlotSettings()
{
  if (FPJL.empty()) return nullptr;
  if (FPlotSettings) return FPlotSettings.get();
  const auto value = [&](const char* AKey) -> const std::string* {
    for (const auto& [key, text] : FPJL)
      if (UpperText(key) == AKey) return &text;
    return nullptr;
  };
  const auto integer = [&](const char* AKey, int ADefault, bool& AFound) {
    AFound = false;
    const std::string* text = value(AKey);
    if (!text) return ADefault;
    try {
      size_t used = 0;
      const int result = std::stoi(*text, &used);
      // Trailing text makes the value unusable: "300dpi" gives the default and counts as not
      // found.
      if (used != text->size()) return ADefault;
      AFound = true;
      return result;
    } catch (const std::exception&) {
      return ADefault;
    }
  };
  FPlotSettings.reset(new TkvDXFPlotSettings());
  TkvPlotSettingsData& data = FPlotSettings->GetPlotSettingsData();
  data.PrintOrConfigName = u"DWF6 ePlot.pc3";
  data.PageSetupName.clear();
  data.PaperSize.clear();
  data.PlotViewName.clear();
  data.CurrentStyleSheet.clear();
  const std::string* orientation = value("ORIENTATION");
  data.PlotRotation = (orientation && UpperText(*orientation) == "PORTRAIT") ? static_cast<TkvPlotRotation>(1)
                                                                            : static_cast<TkvPlotRotation>(0);
  bool found = false;
  data.UnprintableMargin.Left = integer("LEFTMARGIN", 0, found) * 0.035;
  data.UnprintableMargin.Top = integer("TOPMARGIN", 0, found) * 0.035;
  data.UnprintableMargin.Right = integer("RIGHTMARGIN", 0, found) * 0.035;
  data.UnprintableMargin.Bottom = integer("BOTTOMMARGIN", 0, found) * 0.035;
  bool hasLength = false, hasWidth = false;
  const double length = integer("PAPERLENGTH", 0, hasLength) * 0.035;
  const double width = integer("PAPERWIDTH", 0, hasWidth) * 0.035;
  const double a = hasLength ? length : -1, b = hasWidth ? width : -1;
  // The shorter side always goes first, whatever the orientation.
  if (a * b > 0) data.PlotPaperSize = {std::min(a, b), std::max(a, b)};
  data.PlotOrigin = {data.UnprintableMargin.Left, data.UnprintableMargin.Bottom};
  data.PlotWindowAreaMin = {};
  data.PlotWindowAreaMax = {};
  data.PaperImageOrigin = {};
  data.PlotLayoutFlags = TkvPlotLayoutFlags{plfUpdatePaper, plfZoomToPaperOnUpdate, plfInitializing};
  data.PlotPaperUnits = ppuMM;
  data.StandardScaleType = 16;
  data.NumeratorOfCustomPrintScale = 1;
  data.DenominatorOfCustomPrintScale = 1;
  data.PlotType = ptWindowSpecified;
  data.ShadePlotMode = 0;
  data.ShadePlotResolutionLevel = 5;
  bool hasResolution = false;
  data.ShadePlotCustomDPI = integer("RESOLUTION", 300, hasResolution);
  data.FloatingPointScaleFactor = 1;
  return FPlotSettings.get();
}

// --- Escapes ----------------------------------------------------------------------------------------------------------

void TkvHPGLReader::ProcessEscape()
{
  const int rotation = FPCLReader->RotationPage();
  FPCLReader->SetRotationPage(0);
  struct TRestore {
    TpclReader& Reader;
    int Rotation;
    ~TRestore() { Reader.SetRotationPage(Rotation); }
  } restore{*FPCLReader, rotation};
  const auto skipToStop = [this] {
    while (FPos < FLimit) {
      const uint8_t c = FText[FPos];
      if (c == kFF || c == kEsc || c == ';' || c == '@') break;
      ++FPos;
    }
  };
  const uint8_t c = ReadChar();
  switch (c) {
    case 0:
      return;
    case '%': {
      while (FPos < FLimit) {
        const uint8_t b = FText[FPos];
        if (b == kFF || b == kEsc || b == '-' || (b >= '0' && b <= '9') || b == ';' || b == '@') break;
        ++FPos;
      }
      // Collects what stands before the closing letter: "-1" for an escape "%-1B", "1" for "%1A".
      std::string parameter;
      while (FPos < FLimit && !IsLetter(FText[FPos])) parameter.push_back(static_cast<char>(FText[FPos++]));
      const uint8_t letter = Upper(ReadChar());
      if (letter == 'A') {
        // With parameter 1 the pen position becomes the PCL cursor on the way into PCL, and the
        // cursor becomes the pen position on the way back, so drawing goes on from the same point.
        // Other parameters leave both positions alone.
        if (parameter == "1") {
          FPCLReader->SetCursor(FPenPos);
          FPCLReader->SetUseHPGLCAP(true);
        } else {
          FPCLReader->SetUseHPGLCAP(false);
        }
        if (FPos < FLimit && FText[FPos] == kFF) {
          ++FPos;
          NewPage();
        }
      } else if (letter == 'B') {
        if (parameter == "1") FPenPos = FPCLReader->Cursor();
        FPCLReader->SetUseHPGLCAP(false);
        // Returns without skipping, because plot commands may follow the letter directly.
        return;
      } else if (letter == 'X' && parameter == "-12345") {
        // Consumes the '@' of the job line that follows, since ProcessPJL expects to start behind
        // it.
        ReadChar();
        ProcessPJL();
        return;
      }
      skipToStop();
      return;
    }
    case 'E':
      return;
    case '&':
    case '(':
    case ')':
    case '*': {
      bool known = false;
      if (c == '&')
        known = FPCLReader->Ampersand();
      else if (c == '*')
        known = FPCLReader->Process();
      else
        known = FPCLReader->Font();
      // A sequence that the PCL reader does not know is dropped up to the next escape, so its data
      // is not taken for plot commands.
      if (!known)
        while (FPos < FLimit && FText[FPos] != kEsc) ++FPos;
      return;
    }
    case '.':
      ReadChar();
      return;
    default:
      if (c == kFF || c == kEsc || c == ';' || c == '@') {
        // The stop byte has a meaning of its own in the command loop, so it is put back and not
        // lost with the broken escape.
        PutBack();
        return;
      }
      skipToStop();
      return;
  }
}

// --- Raster images ----------------------------------------------------------------------------------------------------

void TkvHPGLReader::PlaceImage(TkvDXFImageEnt* AImage, int AWidth, int AHeight, int AStartMode,
                               const TFPoint& ADestination, double& AAdvance)
{
  TObjectPtr<TkvDXFImageEnt> image(AImage);
  const int saved = FRotation;
  // The rotation is changed twice below to place and turn the image; the destructor brings back
  // the plot's own value.
  struct TRestore {
    int& Rotation;
    int Saved;
    ~TRestore() { Rotation = Saved; }
  } restore{FRotation, saved};
  const double res = FRTLRes > 0 ? FRTLRes : 300;
  const TFPoint s = FScaling ? FScale : TFPoint{FMeasure / res, -FMeasure / res, 1};
  TFPoint p = FPCLReader->Cursor();
  if (saved == 0 && !FIsPCL && FPCLReader->RotationPage() >= 0 && !FPCLReader->UseHPGLCAP()) {
    FRotation = 270 - FPCLReader->RotationPage();
    p.X = p.X - FRealP2.X + FRealP1.X;
  }
  // The image starts at X = 0 unless bit 0 of the start mode asks for the cursor position; in PCL
  // it always does.
  if (FIsPCL || (AStartMode & 1) == 0) p.X = 0;
  TFPoint insertion = PointAt(false, p);
  double fx = 1, fy = 1;
  if (AStartMode & 2) {
    // Bit 1 of the start mode fits the image to a destination size: 1440 for 300 pixels at 150
    // dots per inch gives 1440 / 300 * 150 / 720 = 1. A missing side takes the factor of the
    // other, and if both are missing the factor is 1.
    fx = AWidth > 0 ? ADestination.X / AWidth * res / 720 : 0;
    fy = AHeight > 0 ? ADestination.Y / AHeight * res / 720 : 0;
    if (fx == 0) fx = fy;
    if (fx == 0) fx = 1;
    if (fy == 0) fy = fx;
  }
  // Set only after PointAt has found the insertion point under the earlier rotation; from here on
  // it turns just the image's axes.
  if (saved == 0 && !FIsPCL) FRotation = 90;
  const double sizeX = std::fabs(AWidth * s.X * kvHPGLStep) * fx, sizeY = std::fabs(AHeight * s.Y * kvHPGLStep) * fy;
  TFPoint u{1, 0, 0}, v{0, 1, 0};
  if (FRotation != 0) {
    const double a = FRotation * M_PI / 180;
    u = {std::cos(a), std::sin(a), 0};
    v = {-std::sin(a), std::cos(a), 0};
    // Moves the insertion point by the full image height against the V axis. At 90 degrees V is
    // (-1, 0), so X grows by sizeY.
    insertion.X -= v.X * sizeY;
    insertion.Y -= v.Y * sizeY;
  }
  AAdvance = FIsPCL ? -fy : (FScaling ? fy : -s.Y);
  image->SetSize({static_cast<double>(AWidth), static_cast<double>(AHeight), 0});
  image->SetPoint(insertion);
  // The vectors describe one pixel, not the whole image, hence the division by the pixel counts.
  image->SetUVector({u.X * sizeX / AWidth, u.Y * sizeX / AWidth, 0});
  image->SetVVector({v.X * sizeY / AHeight, v.Y * sizeY / AHeight, 0});
  AddEntity(image.release());
  // Later hatches are inserted above everything now on the page; at their usual index they would
  // disappear beneath the image.
  if (FLayout && FLayout->GetPaperSpaceBlock()) FHatchIndex = FLayout->GetPaperSpaceBlock()->GetCount();
}
