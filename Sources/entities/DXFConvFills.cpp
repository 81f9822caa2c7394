// Fill styles (gradient stops, pattern tiles) and the fill entity with its pattern bitmap and its export as an image.
#include "entities/DXFConvFills.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvRoutines.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionPaper.h"
#include "platform/List.h"

// Fills closed outlines with gradients or repeated pattern tiles, and turns such a fill into a
// bitmap or an image entity. A fill points at a style, which it copies when the style is local and
// borrows otherwise; a style may in turn refer to another one, from which a gradient takes missing
// stops. Drawing itself is left to hooks shared by the whole program, which must be set before
// tiles or export pictures can be made. The fill asks the hook for one tile and repeats it over
// its box in device pixels, or has the whole picture exported and wrapped in an image entity.
KV_IMPLEMENT_CLASS(TkvCADFill, TkvCADCurvePolygon)

// ---------------------------------------------------------------------------------------------------------------
// TkvCADStyleFill.

TkvCADStyleFill::TkvCADStyleFill() = default;
TkvCADStyleFill::~TkvCADStyleFill() = default;

// Each style class returns an empty object of its own class. Together with Assign this lets a fill
// copy a style without knowing whether it is a gradient or a pattern.
std::unique_ptr<TkvCADStyleFill> TkvCADStyleFill::NewInstance() const { return std::make_unique<TkvCADStyleFill>(); }

// Only the pointer is kept, so the style referred to must outlive this one or be replaced here
// first.
void TkvCADStyleFill::SetHRef(TkvCADStyleFill* AValue) { FRef = AValue; }

void TkvCADStyleFill::Assign(const TkvCADStyleFill* ASource)
{
  if (!ASource || ASource == this) return;
  FFlags = ASource->FFlags;
  SetHRef(ASource->FRef);
  SetTransform(ASource->GetTransform());
  // The values are copied as a plain array: the first point is in 0 and 1, and a pattern keeps its
  // size in 2 and 3. A derived class that uses further places needs no copying of its own.
  std::copy(std::begin(ASource->FValues), std::end(ASource->FValues), std::begin(FValues));
}

void TkvCADStyleFill::CheckParams() {}

TFMatrix TkvCADStyleFill::GetTransform() const { return FTransform ? *FTransform : IdentityMatrix; }

// An identity matrix is not stored: an empty FTransform stands for it, and GetTransform gives the
// identity back. Existing storage is reused for any other matrix.
void TkvCADStyleFill::SetTransform(const TFMatrix& AMatrix)
{
  if (AMatrix == IdentityMatrix) FTransform.reset();
  else if (FTransform) *FTransform = AMatrix;
  else FTransform = std::make_unique<TFMatrix>(AMatrix);
}

void TkvCADStyleFill::SetPoint1(const TFPoint& AValue)
{
  FValues[0] = AValue.X;
  FValues[1] = AValue.Y;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvCADStyleGradient.

std::unique_ptr<TkvCADStyleFill> TkvCADStyleGradient::NewInstance() const
{
  return std::make_unique<TkvCADStyleGradient>();
}

// A style of another class gives nil in the cast, so a gradient can refer only to gradients and
// EffectiveStops can follow the chain.
void TkvCADStyleGradient::SetHRef(TkvCADStyleFill* AValue) { FRef = dynamic_cast<TkvCADStyleGradient*>(AValue); }

void TkvCADStyleGradient::Assign(const TkvCADStyleFill* ASource)
{
  TkvCADStyleFill::Assign(ASource);
  const auto* source = dynamic_cast<const TkvCADStyleGradient*>(ASource);
  if (!source || source == this) return;
  // No list and an empty list are different states, and the copy keeps the difference: without a
  // list the stops come from the referred gradient, while an empty list ends that search.
  if (source->FStops) FStops = std::make_unique<std::vector<TkvGradientStop>>(*source->FStops);
  else FStops.reset();
}

// Stops are added as they come, without sorting or range checks. CheckParams puts them in order
// and brings the offsets to 0 .. 100, so it belongs after the last stop.
void TkvCADStyleGradient::AddStops(int32_t AColor, double AOffset)
{
  if (!FStops) FStops = std::make_unique<std::vector<TkvGradientStop>>();
  FStops->push_back({static_cast<uint32_t>(AColor), static_cast<float>(AOffset)});
}

// The first gradient along the references that has a list of its own supplies the stops. The
// pointer returned belongs to that gradient and is valid only while its list is unchanged.
const std::vector<TkvGradientStop>* TkvCADStyleGradient::EffectiveStops() const
{
  std::vector<const TkvCADStyleGradient*> passed;
  for (const TkvCADStyleGradient* gradient = this; gradient;
       gradient = dynamic_cast<const TkvCADStyleGradient*>(gradient->FRef)) {
    if (gradient->FStops) return gradient->FStops.get();
    // References may form a ring. With A referring to B and B back to A, neither having stops, the
    // third step meets A again and the answer is nil instead of an endless loop.
    if (std::find(passed.begin(), passed.end(), gradient) != passed.end()) return nullptr;
    passed.push_back(gradient);
  }
  return nullptr;
}

bool TkvCADStyleGradient::HasStops() const
{
  const std::vector<TkvGradientStop>* stops = EffectiveStops();
  return stops && !stops->empty();
}

void TkvCADStyleGradient::GetPositionColors(TkvSingleList& APos, TkvIntegerList& AColor) const
{
  const std::vector<TkvGradientStop>* stops = EffectiveStops();
  // Without stops the two lists keep what they held; they are cleared only once there is something
  // to put in them.
  if (!stops || stops->empty()) return;
  const size_t n = stops->size();
  APos.Clear();
  AColor.Clear();
  const bool linear = GetLinear();
  for (size_t j = 0; j < n; ++j) {
    // Offsets of 0 .. 100 become positions of 0 .. 1. For a gradient that is not linear the
    // colours are taken from the last stop back: red at 0 and blue at 100 give blue at 0 and red
    // at 1.
    APos.Add(static_cast<float>((*stops)[j].Offset * 0.01));
    AColor.Add(static_cast<int32_t>((*stops)[linear ? j : n - 1 - j].Color));
  }
}

// Brings the gradient's own stops into the form GetPositionColors expects: rising offsets from 0
// to 100. Fractions of 0.25 and 0.75 become 25 and 75, and stops at 0 and 100 are added with the
// nearest colours. Fewer than two stops are left alone.
void TkvCADStyleGradient::CheckParams()
{
  if (!FStops || FStops->size() < 2) return;
  std::vector<TkvGradientStop>& stops = *FStops;
  // Each stop exchanged with every later stop of a smaller offset (colour and offset together).
  for (size_t i = 0; i < stops.size(); ++i)
    for (size_t j = i + 1; j < stops.size(); ++j)
      if (stops[j].Offset < stops[i].Offset) std::swap(stops[i], stops[j]);
  // This must follow the sorting, since the last offset has to be the largest. A largest offset
  // below 10 means fractions, which are multiplied by 100. Afterwards the last offset is 100, so a
  // second call does not scale again.
  const bool percentages = stops.back().Offset >= 10;
  for (TkvGradientStop& stop : stops) {
    const float value = percentages ? stop.Offset : stop.Offset * 100.0f;
    stop.Offset = !(value > 0) ? 0.0f : value > 100 ? 100.0f : value;  // a NaN offset counts as 0
  }
  if (stops.front().Offset > 0) stops.insert(stops.begin(), {stops.front().Color, 0.0f});
  if (stops.back().Offset < 100) stops.push_back({stops.back().Color, 100.0f});
}

TkvStyleGradSpreadMethod TkvCADStyleGradient::GetSpreadMethod() const
{
  const int value = (FFlags & StyleFlagSpreadMask) >> StyleFlagSpreadShift;
  // The field can hold a value that is neither reflect nor repeat; all such values are answered as
  // smPad.
  return value == smReflect || value == smRepeat ? static_cast<TkvStyleGradSpreadMethod>(value) : smPad;
}

void TkvCADStyleGradient::SetSpreadMethod(TkvStyleGradSpreadMethod AValue)
{
  // Only the spread bits are replaced; the other flags sharing the byte keep their values.
  FFlags = static_cast<uint8_t>((FFlags & ~StyleFlagSpreadMask) | ((AValue & 3) << StyleFlagSpreadShift));
}

// ---------------------------------------------------------------------------------------------------------------
// TkvCADStylePattern.

TkvCADStylePattern::TkvCADStylePattern() : FBox(BadRectSentinel) {}
TkvCADStylePattern::~TkvCADStylePattern() = default;

std::unique_ptr<TkvCADStyleFill> TkvCADStylePattern::NewInstance() const
{
  return std::make_unique<TkvCADStylePattern>();
}

void TkvCADStylePattern::SetHRef(TkvCADStyleFill* AValue) { FRef = dynamic_cast<TkvCADStylePattern*>(AValue); }

void TkvCADStylePattern::Assign(const TkvCADStyleFill* ASource)
{
  TkvCADStyleFill::Assign(ASource);
  const auto* source = dynamic_cast<const TkvCADStylePattern*>(ASource);
  if (!source || source == this) return;
  FEntities.clear();
  for (const TObjectPtr<TkvDXFEntity>& entity : source->FEntities) {
    // Entities are copied one by one, so the two patterns own separate objects. An entity whose
    // class gives no instance is left out of the copy.
    TObjectPtr<TkvDXFEntity> copy = CreateInstance<TkvDXFEntity>(entity->ClassType());
    if (!copy) continue;
    copy->AssignEntity(entity.get());
    FEntities.push_back(std::move(copy));
  }
  FViewBox = source->FViewBox ? std::make_unique<TkvViewBox>(*source->FViewBox) : nullptr;
  FBox = source->FBox;
}

void TkvCADStylePattern::AddEntity(TObjectPtr<TkvDXFEntity> AEntity)
{
  if (AEntity) FEntities.push_back(std::move(AEntity));
}

TkvDXFEntity* TkvCADStylePattern::GetEntity(int AIndex) const
{
  if (AIndex < 0 || AIndex >= Count()) plat::ListIndexError(AIndex);
  return FEntities[static_cast<size_t>(AIndex)].get();
}

void TkvCADStylePattern::SetSize(const TFPoint& AValue)
{
  FValues[2] = AValue.X;
  FValues[3] = AValue.Y;
}

TkvViewBox TkvCADStylePattern::GetViewBox() const { return FViewBox ? *FViewBox : TkvViewBox{}; }

void TkvCADStylePattern::SetViewBox(const TkvViewBox& AValue)
{
  // A view box needs a positive width and height. Anything else, NaN included, removes it, and
  // GetContainerBox falls back to the box of the entities.
  if (AValue.Width > 0 && AValue.Height > 0) FViewBox = std::make_unique<TkvViewBox>(AValue);
  else FViewBox.reset();
}

TFRect TkvCADStylePattern::GetContainerBox() const
{
  if (!FViewBox) return FBox;
  TFRect box{};
  box.Left = FViewBox->X;
  // Y is the lower edge here, since Top is the larger coordinate in a TFRect. A view box at (0, 0)
  // of 10 by 5 gives Left 0, Top 5, Right 10 and Bottom 0.
  box.Top = FViewBox->Y + FViewBox->Height;
  box.Right = FViewBox->X + FViewBox->Width;
  box.Bottom = FViewBox->Y;
  return box;
}

void TkvCADStylePattern::Loaded(TkvDXFConverter* AConverter)
{
  // The box starts from the sentinel each time, so that loading again does not keep the extent of
  // earlier contents. Each entity is loaded before its box is asked for.
  FBox = BadRectSentinel;
  for (const TObjectPtr<TkvDXFEntity>& entity : FEntities) {
    if (AConverter) AConverter->Loads(entity.get());
    else entity->Loaded(nullptr);
    UnionBox(FBox, entity->GetBox());
  }
}

void TkvCADStylePattern::Iterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc)
{
  for (const TObjectPtr<TkvDXFEntity>& entity : FEntities) entity->DoIterate(AConverter, AProc, AFinishProc);
}

// ---------------------------------------------------------------------------------------------------------------
// The render hooks.

namespace {

// The lock guards the hook store below. Both are function statics, created at their first use, so
// hooks can be set even while other static objects are being built.
std::mutex& FillHooksLock()
{
  static std::mutex lock;
  return lock;
}

TkvFillRenderHooks& FillHooksStore()
{
  static TkvFillRenderHooks hooks;
  return hooks;
}

// Pixel rectangles beyond this are off any surface.
constexpr double FillDeviceLimit = 1e9;

// A box in device pixels: floor of the smallest, ceil of the largest coordinates; a zero side becomes 1. False when
// the box is invalid or lies beyond FillDeviceLimit.
bool FillDeviceRect(TFRect ABox, const TFMatrix& AMatrix, int64_t& ALeft, int64_t& ATop, int64_t& AWidth,
                    int64_t& AHeight)
{
  if (IsInvalidBox(ABox) || !IsFiniteBox(ABox)) return false;
  TransformBox(ABox, AMatrix);
  // Checked again after the transformation, because a finite box and a large matrix can still give
  // infinite coordinates. The limit below must hold before the casts to int64_t.
  if (!IsFiniteBox(ABox)) return false;
  for (double v : {ABox.Left, ABox.Right, ABox.Top, ABox.Bottom})
    if (!(std::fabs(v) < FillDeviceLimit)) return false;
  ALeft = static_cast<int64_t>(std::floor(ABox.Left));
  ATop = static_cast<int64_t>(std::floor(ABox.Bottom));
  // The width is counted from the rounded left side: from 1.2 to 3.5 the pixels run from 1 to 4, a
  // width of 3. A box without extent still gets one pixel.
  AWidth = std::max<int64_t>(static_cast<int64_t>(std::ceil(ABox.Right)) - ALeft, 1);
  AHeight = std::max<int64_t>(static_cast<int64_t>(std::ceil(ABox.Top)) - ATop, 1);
  return true;
}

// ceil(AValue * ASize / 100) as a side of at least 1; false when that is no number below the side limit.
bool PercentSide(double AValue, int64_t ASize, int64_t& ASide)
{
  const double side = std::ceil(AValue * static_cast<double>(ASize) / 100);
  // Written as a negated comparison so that NaN fails as well. Zero and negative sides pass and
  // become 1; 33 percent of 50 is 16.5 and gives 17.
  if (!(side < FillBitmapSideLimit)) return false;
  ASide = side >= 1 ? static_cast<int64_t>(side) : 1;
  return true;
}

// The positive remainder of A by B (B > 0).
int64_t PositiveMod(int64_t A, int64_t B)
{
  // The remainder in C++ takes the sign of A: -3 % 8 is -3, which becomes 5 here. The result can
  // therefore serve as a row or column index.
  const int64_t r = A % B;
  return r < 0 ? r + B : r;
}

}  // namespace

void SetFillRenderHooks(TkvFillRenderHooks AHooks)
{
  std::lock_guard lock(FillHooksLock());
  FillHooksStore() = std::move(AHooks);
}

TkvFillRenderHooks FillRenderHooks()
{
  std::lock_guard lock(FillHooksLock());
  // The caller gets a copy, and the lock is released on return. Hooks are thus called outside the
  // lock, and replacing them meanwhile does not affect a call under way.
  return FillHooksStore();
}

// ---------------------------------------------------------------------------------------------------------------
// TkvCADFill.

TkvCADFill::TkvCADFill() = default;
TkvCADFill::~TkvCADFill() = default;

void TkvCADFill::SetStyleFill(TkvCADStyleFill* AValue)
{
  // Setting the fill's own copy again must stop here: the reset below would destroy the very style
  // AValue points to.
  if (AValue && AValue == FOwnedStyle.get()) return;
  FOwnedStyle.reset();
  FStyleFill = nullptr;
  // A local style is copied and the copy belongs to the fill. Any other style is only pointed to
  // and must stay alive as long as the fill uses it.
  if (AValue && AValue->GetLocal()) {
    FOwnedStyle = AValue->NewInstance();
    FOwnedStyle->Assign(AValue);
    FStyleFill = FOwnedStyle.get();
  } else {
    FStyleFill = AValue;
  }
}

void TkvCADFill::SetUseBuffer(bool AValue)
{
  FCADFillFlags = AValue ? (FCADFillFlags & ~FillFlagNoBuffer) : (FCADFillFlags | FillFlagNoBuffer);
}

// Builds FImage, the fill's box in device pixels covered with pattern tiles, and answers whether
// it is there. Each failure up to the tile check drops the old image too, so false leaves no
// bitmap behind.
bool TkvCADFill::CreateBMPFill(const TFMatrix& AMatrix, TClass APictureClass)
{
  auto fail = [this] {
    FImage.reset();
    return false;
  };
  const auto* pattern = dynamic_cast<const TkvCADStylePattern*>(FStyleFill);
  int64_t left = 0, top = 0, w = 0, h = 0;
  if (!pattern || !FillDeviceRect(GetBox(), AMatrix, left, top, w, h)) return fail();
  if (w >= FillBitmapSideLimit || h >= FillBitmapSideLimit) return fail();
  const int64_t bottom = top + h;

  // The tile.
  int64_t tw = 0, th = 0;
  const bool boundingBox = pattern->GetUnits() == sfObjectBoundingBox;
  if (boundingBox) {
    if (!PercentSide(pattern->GetWidth(), w, tw) || !PercentSide(pattern->GetHeight(), h, th)) return fail();
  } else {
    // The tile size may be negative. Spanning from 0 to the signed size keeps Left below Right and
    // Bottom below Top, as FillDeviceRect needs, and the tile's position is not used here.
    TFRect tile{};
    tile.Left = std::min(0.0, pattern->GetWidth());
    tile.Right = std::max(0.0, pattern->GetWidth());
    tile.Bottom = std::min(0.0, pattern->GetHeight());
    tile.Top = std::max(0.0, pattern->GetHeight());
    int64_t tileLeft = 0, tileTop = 0;
    if (!FillDeviceRect(tile, AMatrix, tileLeft, tileTop, tw, th)) return fail();
  }
  if (tw >= FillBitmapSideLimit || th >= FillBitmapSideLimit) return fail();

  // An image of the same pixel size is kept and no tile is rendered. Only the size is compared.
  if (FImage && FImage->width() == w && FImage->height() == h) return true;

  // The tile's origin and the offsets of the first tile.
  int64_t ox = 0, oy = 0;
  if (boundingBox) {
    int64_t x = 0, y = 0;
    const double px = std::ceil(pattern->GetX1() * static_cast<double>(w) / 100);
    const double py = std::ceil(pattern->GetY1() * static_cast<double>(h) / 100);
    if (!(std::fabs(px) < FillDeviceLimit) || !(std::fabs(py) < FillDeviceLimit)) return fail();
    x = static_cast<int64_t>(px);
    y = static_cast<int64_t>(py);
    ox = left + x;
    oy = top + y;
  } else {
    const TFPoint origin = TransformPoint(pattern->GetPoint1(), AMatrix);
    if (!(std::fabs(origin.X) < FillDeviceLimit) || !(std::fabs(origin.Y) < FillDeviceLimit)) return fail();
    ox = RoundToInt32(origin.X);
    oy = RoundToInt32(origin.Y);
  }
  // The offset brings the tile grid into bitmap coordinates. With left 100, origin 130 and tiles
  // of 40, the remainder is -30 and dx is 30, so a tile starts at bitmap column 30, which is
  // device column 130. Vertically the grid is counted from the bottom edge.
  const int64_t dx = left == ox ? 0 : -((left - ox) % tw);
  const int64_t dy = bottom == oy ? 0 : -((bottom - oy) % th);

  const TkvFillRenderHooks hooks = FillRenderHooks();
  std::unique_ptr<gfx::Bitmap> tile;
  if (hooks.RenderPatternTile) tile = hooks.RenderPatternTile(*pattern, static_cast<int>(tw), static_cast<int>(th), APictureClass);
  // A larger tile is accepted, and only its first tw columns and th rows are used. A smaller one
  // would make the copying below read past its rows.
  if (!tile || tile->width() < tw || tile->height() < th) return fail();

  // A new 24-bit bitmap of the background colour (white), drawn transparent with it.
  FImage = std::make_unique<gfx::Bitmap>(static_cast<int>(w), static_cast<int>(h), gfx::pf24bit);
  FImage->setTransparent(true);
  // The tiles laid from (dx, dy) in steps of the tile's size, each a plain copy: pixel (x, y) shows the tile's pixel
  // at (x - dx, y - dy) modulo the tile's size. Each row is copied in runs of tile rows.
  const int64_t firstColumn = PositiveMod(-dx, tw);
  for (int64_t y = 0; y < h; ++y) {
    std::uint32_t* row = FImage->scanLine(static_cast<int>(y));
    const std::uint32_t* source = tile->scanLine(static_cast<int>(PositiveMod(y - dy, th)));
    // Only the first run may start inside a tile; later runs start at column 0. With tiles of 40,
    // a width of 100 and a first column of 10, the runs are 30, 40 and 30 pixels.
    for (int64_t x = 0, column = firstColumn; x < w; column = 0) {
      const int64_t run = std::min(tw - column, w - x);
      std::copy(source + column, source + column + run, row + x);
      x += run;
    }
  }
  FImage->markDirty();
  return true;
}

std::unique_ptr<gfx::Bitmap> TkvCADFill::CreateBMPPattern(int AWidth, int AHeight, TClass APictureClass)
{
  const auto* pattern = dynamic_cast<const TkvCADStylePattern*>(FStyleFill);
  const TkvFillRenderHooks hooks = FillRenderHooks();
  if (!pattern || !hooks.RenderPatternTile) return nullptr;
  // The sides are clamped instead of refused, so a size of 0 still asks the hook for one pixel.
  // The tile goes to the caller, and FImage is not touched.
  const int w = std::clamp(AWidth, 1, FillBitmapSideLimit), h = std::clamp(AHeight, 1, FillBitmapSideLimit);
  std::unique_ptr<gfx::Bitmap> tile = hooks.RenderPatternTile(*pattern, w, h, APictureClass);
  if (tile) tile->setTransparent(true);
  return tile;
}

TObjectPtr<TkvDXFImageEnt> TkvCADFill::ConvertToImageEnt(TkvDXFConverter* AConverter)
{
  const TFRect box = GetBox();
  if (IsInvalidBox(box) || !IsFiniteBox(box)) return nullptr;
  const double fillWidth = box.Right - box.Left, fillHeight = box.Top - box.Bottom;
  int32_t w = 0, h = 0;
  // The fill's proportions go in as floating-point sizes, and the pixel size for the export comes
  // back in w and h. A box for which no positive size results gives no image.
  FitSizeToLimit(w, h, FillExportSizeLimit, fillWidth, fillHeight);
  if (w <= 0 || h <= 0) return nullptr;
  const TkvFillRenderHooks hooks = FillRenderHooks();
  if (!hooks.ExportFillPicture) return nullptr;

  // The picture is made without the bitmap buffer; the flags come back whatever happens.
  std::unique_ptr<gfx::Graphic> picture;
  {
    struct TFlagsRestore {
      uint8_t& Flags;
      uint8_t Saved;
      ~TFlagsRestore() { Flags = Saved; }
    } restore{FCADFillFlags, FCADFillFlags};
    SetUseBuffer(false);
    picture = hooks.ExportFillPicture(*this, AConverter, w, h);
  }
  if (!picture || picture->empty()) return nullptr;

  try {
    TObjectPtr<TkvDXFImageEnt> image(new TkvDXFImageEnt());
    image->SetImage(picture.get());
    image->SetSize({static_cast<double>(picture->width()), static_cast<double>(picture->height()), 0});
    image->SetPoint({box.Left, box.Bottom, 0});
    auto load = [&] {
      if (AConverter) AConverter->Loads(image.get());
      else image->Loaded(nullptr);
    };
    // Loaded twice on purpose. The first time gives the image's box with its initial vectors, from
    // which the scale is found; the second applies the new vectors. A fill 200 wide over an image
    // box 50 wide gets a U vector of 4.
    load();
    const TFRect imageBox = image->GetBox();
    const double boxWidth = imageBox.Right - imageBox.Left, boxHeight = imageBox.Top - imageBox.Bottom;
    // The sides are divisors below, so zero, negative and NaN sizes end here.
    if (!(boxWidth > 0) || !(boxHeight > 0)) return nullptr;
    image->SetUVector({fillWidth / boxWidth, 0, 0});
    image->SetVVector({0, fillHeight / boxHeight, 0});
    load();
    return image;
  } catch (...) {
    return nullptr;
  }
}

void TkvCADFill::Loaded(TkvDXFConverter* AConverter)
{
  // The gradient type is set before the inherited loading runs, which then already finds it
  // matching the present style.
  SetGradientType(FStyleFill ? gtOther : gtNone);
  TkvCADCurvePolygon::Loaded(AConverter);
}

void TkvCADFill::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvCADCurvePolygon::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvCADFill*>(ASource);
  if (!source || source == this) return;
  FCADFillFlags = source->FCADFillFlags;
  // The source's own style goes through SetStyleFill, so a local style is copied again and the two
  // fills do not share it. The bitmap is not copied; CreateBMPFill makes a new one when asked.
  SetStyleFill(source->FStyleFill);
  FImage.reset();
}

void TkvCADFill::FreeOwnedParts()
{
  TkvCADCurvePolygon::FreeOwnedParts();
  FImage.reset();
  // FStyleFill may point at the owned copy, so it is cleared before that copy is destroyed.
  FStyleFill = nullptr;
  FOwnedStyle.reset();
}

bool TkvCADFill::CollectSubEntities(TObject* AMessage)
{
  TkvDXFGroup* group = GetSubEntityGroup();
  if (!group) return false;
  // A group that already has entities is taken as done, so repeated calls do not export the
  // picture again.
  if (group->GetCount() > 0) return true;
  TObjectPtr<TkvDXFImageEnt> image = ConvertToImageEnt(dynamic_cast<TkvDXFConverter*>(AMessage));
  if (!image || group->AddEntity(image.get()) < 0) return false;
  // Ownership passes to the group only after AddEntity has succeeded. On a negative answer the
  // pointer still owns the image and destroys it on return.
  image.release();
  return true;
}
