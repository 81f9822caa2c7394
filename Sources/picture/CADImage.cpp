// The drawing picture: lifecycle, loading, the thread's current picture, progress, layouts and extents; and the two
// reader bases.
#include "picture/CADImage.h"
#include "picture/kvSelection.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <system_error>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvPlotSettings.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"
#include "platform/Memory.h"
#include "platform/Streams.h"
#include "platform/StringList.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Metafile.h"
#include "text/MVFont.h"
#include "text/SHX.h"
#include "text/TTF.h"

namespace {

// Presents a drawing document, the converter, as a platform picture. A picture holds one counted
// reference to its converter, listens to its read events to report progress, and in Assign shares
// the source's converter instead of copying it, so whatever ties a converter to one picture is
// undone before that picture lets go. LoadFromFile prepares names and font folders and leaves the
// reading to loadFromStream. GetExtents measures the document and selects a layout, whose box runs
// through SetCurrentLayout, ApplyExtents and CalcZoom to become the bounds and zoom behind
// GetWidth and GetHeight. The picture being loaded and the message hook are kept per thread, and
// two reader bases at the end set their own handle and plot defaults.
thread_local TkvCADImage* tCurrentLoadingImage = nullptr;
// Being per thread, a hook set on one thread is not called for work done on another.
thread_local TkvProcessMessagesHook tProcessMessagesHook;

// Used when the platform cannot give random bits.
constexpr TGUID FallbackPictureGuid{0x5C1D7A42, 0x93E0, 0x4B6F, {0x8A, 0x27, 0x1E, 0x64, 0xD0, 0x3B, 0x95, 0xC8}};

// 128 random bits, marked as a version 4 GUID.
TGUID NewPictureGuid()
{
  // Both creating the random device and drawing from it may throw. The fixed GUID is used then, so
  // pictures made without random bits share one value.
  try {
    std::random_device random;
    TGUID guid;
    guid.D1 = random();
    const uint32_t a = random(), b = random(), c = random();
    guid.D2 = static_cast<uint16_t>(a);
    // The top four bits carry the version: 0xABCD becomes 0x4BCD.
    guid.D3 = static_cast<uint16_t>(((a >> 16) & 0x0FFF) | 0x4000);
    for (int i = 0; i < 4; ++i) {
      guid.D4[i] = static_cast<uint8_t>(b >> (8 * i));
      guid.D4[4 + i] = static_cast<uint8_t>(c >> (8 * i));
    }
    // The top two bits are set to 10, the standard GUID variant: 0xFF becomes 0xBF.
    guid.D4[0] = static_cast<uint8_t>((guid.D4[0] & 0x3F) | 0x80);
    return guid;
  } catch (const std::exception&) {
    return FallbackPictureGuid;
  }
}

// ACurrent * 100 / ATotal, rounded half away from zero, over 64 bits; -1 for a total of 0 (as MulDiv answers).
int PercentOf(int64_t ACurrent, int64_t ATotal)
{
  if (ATotal == 0) return -1;
  const bool negative = (ACurrent < 0) != (ATotal < 0);
  // Magnitudes are formed by unsigned subtraction, since negating the smallest int64_t would
  // overflow. Adding half the total before dividing rounds: 1 of 8 gives (100 + 4) / 8 = 13 and 1
  // of 3 gives (100 + 1) / 3 = 33.
  const uint64_t current = ACurrent < 0 ? 0 - static_cast<uint64_t>(ACurrent) : static_cast<uint64_t>(ACurrent);
  const uint64_t total = ATotal < 0 ? 0 - static_cast<uint64_t>(ATotal) : static_cast<uint64_t>(ATotal);
  // Positions are file offsets: far below the range where the product would overflow.
  const uint64_t q = (std::min<uint64_t>(current, uint64_t{1} << 56) * 100 + total / 2) / total;
  const int64_t result = static_cast<int64_t>(std::min<uint64_t>(q, std::numeric_limits<int>::max()));
  return static_cast<int>(negative ? -result : result);
}

// A folder as the SHX font list keeps its search folders: upper-cased and ending in a separator.
UnicodeString SHXSearchFolder(const std::filesystem::path& AFolder)
{
  UnicodeString folder = UpperCase(Utf8ToUnicode(AFolder.string()));
  if (folder.empty() || (folder.back() != u'\\' && folder.back() != u'/')) folder.push_back(u'\\');
  return folder;
}

// GetWidth and GetHeight convert through this, so a huge extent ends at the limit of int and does
// not wrap to an unrelated size.
int SaturatedInt(int64_t AValue)
{
  return static_cast<int>(
      std::clamp<int64_t>(AValue, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Module routines.

bool IsGdiPlusAvailable() { return true; }

UnicodeString ShortFileReason(plat::TStream& AStream, int64_t AMinimum, std::u16string_view AFormat)
{
  // Counts from the current position and not from the start of the stream; a position beyond the
  // end counts as nothing left. An empty result means there is enough data.
  const int64_t size = std::max<int64_t>(AStream.Size() - AStream.Position(), 0);
  const UnicodeString format(AFormat);
  if (size == 0) return u"The file is empty: it holds no " + format + u" data";
  if (size >= AMinimum) return {};
  return u"The file holds " + IntToStr(size) + (size == 1 ? u" byte" : u" bytes") + u", too few for " + format +
         u" data (at least " + IntToStr(AMinimum) + u")";
}

TkvCADImage* CurrentLoadingImage() { return tCurrentLoadingImage; }

// Remembering the former picture lets loads nest: when a drawing loads another one inside it, the
// outer becomes current again afterwards. Guards must end in reverse order on the thread that made
// them, as scoped locals do.
TkvLoadingImageGuard::TkvLoadingImageGuard(TkvCADImage& APicture) : FPrevious(tCurrentLoadingImage)
{
  tCurrentLoadingImage = &APicture;
}

TkvLoadingImageGuard::~TkvLoadingImageGuard() { tCurrentLoadingImage = FPrevious; }

void SetProcessMessagesHook(TkvProcessMessagesHook AHook) { tProcessMessagesHook = std::move(AHook); }

void ProcessMessages()
{
  if (tProcessMessagesHook) tProcessMessagesHook();
}

// ---------------------------------------------------------------------------------------------------------------
// Lifecycle.

TkvCADImage::TkvCADImage() : TkvCADImage(TObjectPtr<TkvDXFConverter>()) {}

TkvCADImage::TkvCADImage(TObjectPtr<TkvDXFConverter> ADocument)
    : FCurrentLayout(new TkvWeakTableItem()), FColorToLineWeight(std::make_unique<plat::TStringList>())
{
  FDottedSingPts = std::make_unique<TFPointList>();
  FSnapMatrix = std::make_unique<TkvSnapMatrix>();
  FGuid = NewPictureGuid();
  FLibraryGDIPlusExists = IsGdiPlusAvailable();
  FDraw.Matrix = IdentityMatrix;
  FDraw.DrawMatrix = IdentityMatrix;
  // The qualified call takes this class's own parameters, because the derived part does not exist
  // yet. A class that needs others has to build its document beforehand and pass it in, as
  // TkvImageWithHandles does.
  if (!ADocument) {
    TkvConverterParams params;
    TkvCADImage::GetConverterParams(params);
    ADocument = TkvDXFConverter::CreateEx(params);
  }
  // The counted reference moves from the smart pointer to a plain one; the destructor or Assign
  // gives it back. The events can be bound only after this, as binding goes through FConverter.
  FConverter = ADocument.release();
  BindConverterEvents();
  FChangeBackgroundColor = ColorToGray(FBackgroundColor);
  // The working lists start empty and grow as a draw fills them: a conversion that never draws reserves nothing.
  ContainerOfTextGlyphs().Reference();
}

TkvCADImage::~TkvCADImage()
{
  FCurrentLayout->SetItem(nullptr);
  if (TkvDXFConverter* document = FConverter) {
    // A document that outlives this picture keeps no record of its draw.
    if (document->GetParams() == &FDraw) document->SetParams(nullptr);
    UnbindConverterEvents();
    // The member is emptied before the release, so code that runs while the document is destroyed
    // finds no document here.
    FConverter = nullptr;
    document->Release();
  }
  // Pairs with the Reference at the end of the constructor.
  ContainerOfTextGlyphs().Release();
}

void TkvCADImage::BindConverterEvents()
{
  // A handler is a plain function plus this picture's address, so it must be taken off before the
  // picture dies. The converter's slots are set outright, replacing handlers put there earlier.
  FConverter->SetOnCreate({[](void* Self, TObject* Sender) { static_cast<TkvCADImage*>(Self)->DoConverterCreate(Sender); },
                           this});
  FConverter->SetBeforeRead({[](void* Self, TObject* Sender) { static_cast<TkvCADImage*>(Self)->DoBeforeRead(Sender); },
                             this});
  FConverter->SetAfterRead({[](void* Self, TObject* Sender) { static_cast<TkvCADImage*>(Self)->DoAfterRead(Sender); },
                            this});
  FConverter->SetOnRead({[](void* Self, TObject* Sender) { static_cast<TkvCADImage*>(Self)->DoRead(Sender); }, this});
}

// A document that outlives this picture (shared through Assign) must not call back into it.
void TkvCADImage::UnbindConverterEvents()
{
  // A shared converter may carry the handlers of another picture, so only those that point to this
  // one are removed.
  if (FConverter->GetOnCreate().Self == this) FConverter->SetOnCreate({});
  if (FConverter->GetBeforeRead().Self == this) FConverter->SetBeforeRead({});
  if (FConverter->GetAfterRead().Self == this) FConverter->SetAfterRead({});
  if (FConverter->GetOnRead().Self == this) FConverter->SetOnRead({});
}

void TkvCADImage::GetConverterParams(TkvConverterParams& AParams) const { AParams = TkvConverterParams{}; }

TObjectPtr<TkvDXFConverter> TkvCADImage::CreateConverter() const
{
  TkvConverterParams params;
  GetConverterParams(params);
  return TkvDXFConverter::CreateEx(params);
}

// ---------------------------------------------------------------------------------------------------------------
// The platform picture.

void TkvCADImage::loadFromStream(plat::TStream&) { FLoadWarnings.clear(); }

void TkvCADImage::AddLoadWarning(const UnicodeString& AWarning)
{
  // Each distinct text is kept once, in the order of first arrival, so a problem met a thousand
  // times gives one line.
  if (std::find(FLoadWarnings.begin(), FLoadWarnings.end(), AWarning) == FLoadWarnings.end())
    FLoadWarnings.push_back(AWarning);
}

void TkvCADImage::ReportItemLoadWarnings(const TkvDXFConverter* ADocument, const UnicodeString& AItem,
                                         const gfx::Graphic& APicture)
{
  // Passes the warnings of a picture embedded in a drawing up to the drawing being loaded. Nothing
  // happens unless a load runs on this thread, it is the load of this very document, and the item
  // is another picture that was read incompletely.
  TkvCADImage* host = tCurrentLoadingImage;
  if (!host || !ADocument || host->FConverter != ADocument || &APicture == host || !APicture.loadIncomplete()) return;
  // Other picture kinds tell only that they are incomplete, so they get one general line. A
  // drawing hands over its own warnings, each prefixed with the item's name; with deeper nesting
  // the prefixes add up.
  const auto* drawing = dynamic_cast<const TkvCADImage*>(&APicture);
  if (!drawing) {
    host->AddLoadWarning(AItem + u": its file was read only in part");
    return;
  }
  for (const UnicodeString& warning : drawing->FLoadWarnings) host->AddLoadWarning(AItem + u": " + warning);
}

void TkvCADImage::saveToStream(plat::TStream& AStream) const
{
  // Saving writes back the bytes the document was read from, not its present entities. Without a
  // kept source nothing is written and no error is raised.
  plat::TMemoryStream* source = FConverter->GetSource();
  if (!source) return;
  const uint8_t* start = source->Memory();
  // The limit points into the same memory block, so its distance from the start is the number of
  // bytes to write; without a limit the whole source goes out.
  const TkvSourcePos limit = FConverter->GetLimit();
  const int64_t size = limit ? limit - start : source->Size();
  if (size > 0) AStream.WriteBuffer(start, size);
}

void TkvCADImage::assign(const gfx::Graphic& ASource)
{
  if (const auto* picture = dynamic_cast<const TkvCADImage*>(&ASource))
    Assign(*picture);
  else
    gfx::Graphic::assign(ASource);
}

bool TkvCADImage::assignTo(gfx::Graphic& ADest) const
{
  if (auto* bitmap = dynamic_cast<gfx::Bitmap*>(&ADest)) {
    StretchGraphicToBitmap(*this, *bitmap);
    return true;
  }
  if (auto* metafile = dynamic_cast<gfx::Metafile*>(&ADest)) {
    StretchGraphicToMetafile(*this, *metafile);
    return true;
  }
  return false;
}

std::unique_ptr<gfx::Graphic> TkvCADImage::clone() const
{
  // The class of this object decides what is created, so a derived picture yields its own kind.
  // The content goes through Assign, which means the clone shares the document.
  TObjectPtr<TkvCADImage> copy = CreateCADImage(ClassType());
  if (!copy) throw gfx::EInvalidGraphicOperation("This drawing picture cannot be copied");
  copy->Assign(*this);
  return std::unique_ptr<gfx::Graphic>(copy.release());
}

void TkvCADImage::Assign(const TkvCADImage& ASource)
{
  // Assigning a picture to itself would otherwise clear its own current layout before reading it
  // back.
  if (&ASource == this) return;
  // The own document is given back first; the source's is shared from now on.
  FCurrentLayout->SetItem(nullptr);
  UnbindConverterEvents();
  TkvDXFConverter* own = FConverter;
  if (own->GetParams() == &FDraw) own->SetParams(nullptr);
  FConverter = ASource.FConverter;
  // The new reference is taken before the own one is released: both pictures may already share
  // this document, and releasing first could destroy it.
  FConverter->Reference();
  own->Release();

  FXMax = ASource.FXMax;
  FXMin = ASource.FXMin;
  FYMax = ASource.FYMax;
  FYMin = ASource.FYMin;
  FZMax = ASource.FZMax;
  FZMin = ASource.FZMin;
  FCenter = ASource.FCenter;
  FColorToLineWeight->Clear();
  for (int i = 0; i < ASource.FColorToLineWeight->Count(); ++i) FColorToLineWeight->Add(ASource.FColorToLineWeight->Get(i));
  // Sets the field alone, without the layout events that SetCurrentLayout would raise.
  SetCurrentLayoutField(ASource.GetCurrentLayout());
  FBackgroundColor = ASource.FBackgroundColor;
  FChangeBackgroundColor = ASource.FChangeBackgroundColor;
  FDefaultColor = ASource.FDefaultColor;
  SetDimensionsVisible(ASource.FDimensionsVisible);
  SetDrawingBox(ASource.FDrawingBox);
  SetDrawMode(ASource.FDrawMode);
  SetClippingRect(ASource.FClippingRect.get());
  SetUsePlotSetting(ASource.FUsePlotSetting);
  SetPlotWindowAreaColor(ASource.FPlotWindowAreaColor);
  SetTextVisible(ASource.FTextVisible);
  SetUseWinEllipse(ASource.FUseWinEllipse);
  BorderSize = ASource.BorderSize;
  BorderType = ASource.BorderType;
  SetIsWithoutBorder(ASource.FIsWithoutBorder);
  FileInfo = ASource.FileInfo;
  FLoadWarnings = ASource.FLoadWarnings;
  // Comes after the setters because the zoom depends on the clipping rectangle and the plot
  // setting copied above.
  CalcZoom();
  changed();
}

TkvDXFLayout* TkvCADImage::GetLayout(int AIndex) const { return FConverter->GetLayout(AIndex); }
int TkvCADImage::LayoutsCount() const { return FConverter->LayoutsCount(); }
TkvDXFEntity* TkvCADImage::GetBlock(int AIndex) const { return FConverter->GetBlock(AIndex); }
TkvDXFEntity* TkvCADImage::GetEntity(int AIndex) const { return FConverter->GetEntity(AIndex); }

// ---------------------------------------------------------------------------------------------------------------
// Loading and saving.

void TkvCADImage::LoadFromFile(const UnicodeString& AFileName)
{
  const std::filesystem::path file(UnicodeToUtf8(AFileName));
  // Opened ahead of the try block: if this throws, neither the names nor the converter have been
  // touched.
  plat::TFileStream stream(file, plat::fmOpenRead);
  try {
    std::error_code error;
    // With the error code a failure to form the absolute path does not throw, and the path is used
    // as given. Normalising works on the text alone: "a/b/../c.dxf" becomes "a/c.dxf".
    std::filesystem::path full = std::filesystem::absolute(file, error);
    if (error) full = file;
    full = full.lexically_normal();
    const UnicodeString fullName = Utf8ToUnicode(full.string());
    FileName = fullName;
    // The file name and the font folder are set before the read starts, so they are there when
    // reading needs them. The drawing's own folder goes to the front of the search path.
    FConverter->SetFileName(fullName);
    if (TkvSHXFontList* fonts = FConverter->SHXFonts())
      fonts->SearchPath().Insert(0, SHXSearchFolder(full.parent_path()));
    loadFromStream(stream);
    plat::ReleaseSpareHeap();
  } catch (...) {
    FConverter->SetOwnSource(false);
    throw;
  }
}

void TkvCADImage::SaveToFile(const UnicodeString& AFileName) const
{
  saveToFile(std::filesystem::path(UnicodeToUtf8(AFileName)));
}

// Asks about the calling thread and not about this picture: true while any picture is being loaded
// there.
bool TkvCADImage::IsLoading() { return tCurrentLoadingImage != nullptr; }

void TkvCADImage::StopLoading() { FConverter->StopLoading(); }

// ---------------------------------------------------------------------------------------------------------------
// Progress.

int64_t TkvCADImage::TickCount() const
{
  using namespace std::chrono;
  // The steady clock does not jump when the system time is changed. Its values are good for
  // comparing with each other, not as a time of day.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TkvCADImage::Progress(gfx::ProgressStage AStage, int APercentDone, bool ARedrawNow, const gfx::Rect& ARect,
                           const UnicodeString& AMsg)
{
  // Clearing the low eight bits cuts time into steps of 256 ms: ticks 768 to 1023 all give 768.
  // Running reports are let through once per step, while starting and ending ones pass regardless.
  // Those set FLast too, so a running report in the same step as the start is dropped.
  const int64_t tick = TickCount() & ~int64_t{0xFF};
  if (!IsProcessMessages) return;
  if (AStage == gfx::psRunning && tick == FLast) return;
  FLast = tick;
  ProcessMessages();
  progress(AStage, APercentDone, ARedrawNow, ARect, AMsg);
}

void TkvCADImage::DoProgress(gfx::ProgressStage AStage, int ACurrent, int ATotal)
{
  Progress(AStage, gfx::MulDiv(ACurrent, 100, ATotal), false, gfx::Rect{}, UnicodeString());
}

void TkvCADImage::ReportReadProgress(gfx::ProgressStage AStage)
{
  // The percentage is the converter's position against its count; while the count is 0 it is -1.
  Progress(AStage, PercentOf(FConverter->GetPos(), FConverter->GetCount()), false, gfx::Rect{}, FMsg);
}

void TkvCADImage::DoConverterCreate(TObject*) {}

void TkvCADImage::DoBeforeRead(TObject*)
{
  if (hasOnProgress()) ReportReadProgress(gfx::psStarting);
}

void TkvCADImage::DoRead(TObject*)
{
  // Without a progress listener Progress is not entered at all, so the message hook is not run
  // from here either.
  if (hasOnProgress()) ReportReadProgress(gfx::psRunning);
}

void TkvCADImage::DoAfterRead(TObject*)
{
  if (!hasOnProgress()) return;
  ReportReadProgress(gfx::psEnding);
  // The new text goes with later reports, not with the ending one just sent.
  FMsg = u"Loading entities...";
}

// ---------------------------------------------------------------------------------------------------------------
// Layouts and extents.

TkvDXFLayout* TkvCADImage::GetCurrentLayout() const { return EntityAs<TkvDXFLayout>(FCurrentLayout->GetItem()); }

// Changes the weak reference and nothing else: no events, no matrix, no extents. SetCurrentLayout
// is the full change.
void TkvCADImage::SetCurrentLayoutField(TkvDXFLayout* ALayout) { FCurrentLayout->SetItem(ALayout); }

TkvDXFLayout* TkvCADImage::LiveCurrentLayout() const
{
  TkvDXFLayout* layout = GetCurrentLayout();
  // A layout can still be referenced after it has been taken out of the document, so it counts as
  // live only while the layouts section contains it.
  const TkvDXFGroup* layouts = FConverter->GetSection(csLayouts);
  return layout && layouts && layouts->IndexOfEntity(layout) >= 0 ? layout : nullptr;
}

const TFMatrix& TkvCADImage::RotationOf(const TkvDXFLayout* ALayout)
{
  return ALayout ? ALayout->GetRotMatrix() : IdentityMatrix;
}

void TkvCADImage::ApplyLayoutExtents(TkvDXFLayout* ALayout)
{
  TFRect box = ALayout->GetBox();
  // Reads the current layout, so ALayout must already be the current one when the plot setting is
  // in use; SetCurrentLayout sets the field first for this reason.
  if (FUsePlotSetting) GetDrawingExtents(box);
  ApplyExtents(box);
}

void TkvCADImage::SetCurrentLayout(TkvDXFLayout* ALayout)
{
  if (OnLayoutBeforeChange) OnLayoutBeforeChange(this);
  // Has to be worked out before the field is overwritten. The matrix is reset only on a real
  // change, so selecting the same layout again, as GetExtents does, keeps a rotation made
  // meanwhile.
  const bool layoutChanged = ALayout && ALayout != GetCurrentLayout();
  SetCurrentLayoutField(ALayout);
  if (ALayout) {
    if (layoutChanged && !CustomDraw) FDraw.Matrix = ALayout->GetRotMatrix();
    ApplyLayoutExtents(ALayout);
  } else {
    FDraw.Matrix = IdentityMatrix;
    // The sentinel is an invalid box, which makes ApplyExtents ask OnGetBox and otherwise fall
    // back to the unit box.
    ApplyExtents(BadRectSentinel);
  }
  if (OnLayoutChange) OnLayoutChange(this);
}

void TkvCADImage::RefreshCurrentLayout()
{
  if (TkvDXFLayout* layout = GetCurrentLayout()) ApplyLayoutExtents(layout);
}

void TkvCADImage::GetExtents()
{
  // The current layout is kept if it still belongs to the document; otherwise the first layout is
  // taken.
  FConverter->DoExtents();
  TkvDXFLayout* layout = LiveCurrentLayout();
  SetCurrentLayout(layout ? layout : FConverter->GetLayout(0));
}

void TkvCADImage::ApplyExtents(const TFRect& ABox)
{
  FXDisproportionateShift = 0;
  FYDisproportionateShift = 0;
  const auto takeWithoutMargin = [this](const TFRect& ABounds) {
    FXMin = ABounds.Left;
    FXMax = ABounds.Right;
    FYMin = ABounds.Bottom;
    FYMax = ABounds.Top;
    FZMin = ABounds.Z1;
    FZMax = ABounds.Z2;
  };
  // With no usable box the hook may supply one, and its answer counts only if it returns true.
  // Neither border nor widening is applied on this path.
  if (IsInvalidBox(ABox)) {
    TFRect box = ABox;
    FPureExtents = OnGetBox && OnGetBox(this, box) ? box : PictureUnitBox;
    takeWithoutMargin(FPureExtents);
  } else {
    // A valid drawing box set by the user takes precedence over the layout's. The hook may then
    // edit the box in place; its return value does not matter here, since a box already exists.
    TFRect box = IsInvalidBox(FDrawingBox) ? ABox : FDrawingBox;
    if (OnGetBox) OnGetBox(this, box);
    // The centre is taken before the rotation and so stays in the layout's own coordinates, while
    // the bounds below are those of the rotated box.
    FCenter = {(box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2, (box.Z1 + box.Z2) / 2};
    FOffset = FCenter;
    // The hook may have left a box that cannot be transformed: it becomes the unit box below.
    if (!IsInvalidBox(box)) TransformBox(box, RotationOf(GetCurrentLayout()));
    FPureExtents = box;
    double mx = 0, my = 0;
    if (!FIsWithoutBorder) {
      // A global border is the same length on all sides, while a ratio follows each dimension:
      // with 0.1, a box of 200 by 100 gets margins of 20 and 10. A negative margin is replaced by
      // 1.
      if (BorderType == btGlobal) {
        mx = my = std::fabs(BorderSize);
      } else if (BorderType == btRatio) {
        mx = (box.Right - box.Left) * BorderSize;
        my = (box.Top - box.Bottom) * BorderSize;
      }
      if (mx < 0) mx = 1;
      if (my < 0) my = 1;
    }
    if (IsInvalidBox(box)) {
      FPureExtents = PictureUnitBox;
      takeWithoutMargin(FPureExtents);
    } else {
      FXMax = box.Right + mx;
      FYMax = box.Top + my;
      FZMax = box.Z2;
      FXMin = box.Left - mx;
      FYMin = box.Bottom - my;
      FZMin = box.Z1;
    }
    if (ResizeDisproportionateDrawing) {
      // Very long and thin drawings are widened to at most 16:1.
      const double w = std::fabs(FXMax - FXMin), h = std::fabs(FYMax - FYMin);
      // The short side is grown to the length of the long one: 100 by 3200 has a ratio of 32, so
      // 1550 is added left and right, giving 3200 by 3200. A ratio of exactly 16 is left alone.
      // Testing for zero first avoids the division.
      if (w == 0 || h / w > 16) {
        FXDisproportionateShift = (h - w) / 2;
        FXMin -= FXDisproportionateShift;
        FXMax += FXDisproportionateShift;
      } else if (h == 0 || w / h > 16) {
        FYDisproportionateShift = (w - h) / 2;
        FYMax += FYDisproportionateShift;
        FYMin -= FYDisproportionateShift;
      }
    }
  }
  CalcZoom();
  changed();
}

void TkvCADImage::CalcZoom()
{
  // Filled before the sizes are asked for, since with the plot setting on but no plot settings
  // present AbsWidth and AbsHeight fall back to these extents.
  FExtents = {FXMin, FYMax, FZMin, FXMax, FYMin, FZMax};
  double a = std::max(AbsWidth(), AbsHeight());
  if (a == 0) a = 1e-20;
  // The longer side decides: below 10 units the zoom is 10, up to 32767 it is 1, and beyond that
  // it shrinks to keep the side at 32767. A side of 65534 gives 0.5.
  FZoom = a < 10 ? 10 : std::min(1.0, 32767 / a);
}

double TkvCADImage::AbsWidth() const
{
  // The plot paper comes first, then the clipping rectangle, then the bounds; AbsHeight must keep
  // the same order, or width and height would describe different areas.
  if (FUsePlotSetting) {
    TFRect box;
    GetDrawingExtents(box);
    return std::fabs(box.Right - box.Left);
  }
  if (FClippingRect) return FClippingRect->Right - FClippingRect->Left;
  return FXMax - FXMin;
}

double TkvCADImage::AbsHeight() const
{
  if (FUsePlotSetting) {
    TFRect box;
    GetDrawingExtents(box);
    return std::fabs(box.Top - box.Bottom);
  }
  // The clipping rectangle grows downwards, its bottom being the larger value, whereas the
  // drawing's bounds have the top as the larger one.
  if (FClippingRect) return FClippingRect->Bottom - FClippingRect->Top;
  return FYMax - FYMin;
}

int TkvCADImage::GetWidth() const
{
  const int width = SaturatedInt(Round(AbsWidth() * FZoom + 0.5));
  // A size of 0 is raised to 1, so a drawing without extent still has a pixel.
  return width == 0 ? 1 : width;
}

int TkvCADImage::GetHeight() const
{
  const int height = SaturatedInt(Round(AbsHeight() * FZoom + 0.5));
  return height == 0 ? 1 : height;
}

void TkvCADImage::SetDrawingBox(const TFRect& ABox)
{
  FDrawingBox = ABox;
  // An invalid box withdraws the user's box and returns to that of the current layout. Without a
  // current layout the document's first one is taken, and one is added if the document has none.
  if (!IsInvalidBox(ABox)) {
    ApplyExtents(FDrawingBox);
  } else if (TkvDXFLayout* layout = GetCurrentLayout()) {
    ApplyExtents(layout->GetBox());
  } else {
    if (FConverter->LayoutsCount() == 0) {
      TObjectPtr<TkvDXFLayout> created(new TkvDXFLayout());
      // On success the document takes the new layout over, so the local pointer must let go; on a
      // negative answer it keeps the layout and destroys it.
      if (FConverter->AddLayout(created.get()) >= 0) created.release();
    }
    SetCurrentLayoutField(FConverter->GetLayout(0));
    ApplyExtents(TFRect{});
  }
  changed();
}

void TkvCADImage::ResetDrawingBox() { SetDrawingBox(BadRectSentinel); }

void TkvCADImage::GetDrawingExtents(TFRect& ABox) const
{
  const TkvDXFLayout* layout = GetCurrentLayout();
  const TkvDXFPlotSettings* settings = layout ? layout->GetPlotSettings() : nullptr;
  if (FUsePlotSetting && settings) {
    ABox = settings->GetPlotPaperArea();
    // The paper area has its vertical sides the other way round from the drawing's extents, so
    // they are exchanged to give the caller one convention.
    std::swap(ABox.Top, ABox.Bottom);
  } else {
    ABox = FExtents;
  }
}

void TkvCADImage::SetClippingRect(const TFRect* AValue)
{
  // The rectangle is copied, so the caller keeps its own; null removes the clipping.
  if (AValue)
    FClippingRect = std::make_unique<TFRect>(*AValue);
  else
    FClippingRect.reset();
  changed();
}

bool TkvCADImage::IsCurLayoutShowPlot() const
{
  // Layouts other than the model show the plot area whenever the general flag is on; the model
  // needs its own flag as well.
  return FShowPlotSetting && (GetCurrentLayout() != FConverter->GetModelLayout() || FShowPlotForModel);
}

// ---------------------------------------------------------------------------------------------------------------
// The reader bases.

KV_IMPLEMENT_CLASS(TkvImageWithHandles, TkvCADImage)

TkvConverterParams TkvImageWithHandles::HandleCheckingParams()
{
  TkvConverterParams params;
  params.CheckHandles = true;
  return params;
}

// The document is built here because the base constructor, given none, would create one with the
// plain parameters.
TkvImageWithHandles::TkvImageWithHandles() : TkvCADImage(TkvDXFConverter::CreateEx(HandleCheckingParams())) {}

TkvImageWithHandles::TkvImageWithHandles(TObjectPtr<TkvDXFConverter> ADocument) : TkvCADImage(std::move(ADocument))
{
}

void TkvImageWithHandles::GetConverterParams(TkvConverterParams& AParams) const
{
  // The base assigns the whole structure, so it must run before the flag is set, or the flag would
  // be lost.
  TkvCADImage::GetConverterParams(AParams);
  AParams.CheckHandles = true;
}

void TkvImageWithHandles::SetDefaultViewModePlotSettings()
{
  // With these flags IsCurLayoutShowPlot is true for the layouts other than the model and false
  // for the model.
  SetShowPlotSetting(true);
  SetShowPlotMargins(true);
  SetShowPlotForModel(false);
}

KV_IMPLEMENT_CLASS(TkvVectorImage, TkvCADImage)

TkvVectorImage::TkvVectorImage() : TkvVectorImage(TObjectPtr<TkvDXFConverter>()) {}

TkvVectorImage::TkvVectorImage(TObjectPtr<TkvDXFConverter> ADocument) : TkvCADImage(std::move(ADocument))
{
  // The base constructor has made a document by now even if none was passed, so there is one to
  // work on.
  GetConverter()->ApplyGeneratedHandles();
}

void TkvVectorImage::ScaleLineWidth(double&) const {}

void TkvVectorImage::InitPlotSettings(bool AOnlyEmpty)
{
  for (int i = 0; i < LayoutsCount(); ++i) {
    TkvDXFLayout* layout = GetLayout(i);
    TkvDXFPlotSettings* settings = layout ? layout->GetPlotSettings() : nullptr;
    if (!settings) continue;
    const TF2DPoint& paper = settings->GetPlotPaperSize();
    // With AOnlyEmpty a paper size counts as unset when either side is 0, which the product tests
    // in one step; 420 by 297 is kept. Otherwise existing settings are replaced as well.
    if (!AOnlyEmpty || paper.X * paper.Y == 0) settings->SetDefaultValueByExtents(layout->GetBox());
  }
}

void TkvVectorImage::SetDefaultViewModePlotSettings()
{
  // With the general flag off, IsCurLayoutShowPlot is false for every layout. The other two flags
  // matter once it is switched on, and the model is then included.
  SetShowPlotSetting(false);
  SetShowPlotForModel(true);
  SetShowPlotMargins(true);
}
