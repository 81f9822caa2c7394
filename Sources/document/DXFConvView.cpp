// The view stack of a layout.
#include "document/DXFConvView.h"

// Keeps a drawing matrix and a stack of rectangles stored as one flat run of integers, four to a
// rectangle. The first push creates the stack; pushing appends four integers, and the last four
// are the active view that the getter, the setter and popping work on. Popping leaves the base
// rectangle in place, so a stack once filled stays usable until ClearView, Clear or FreeOwnedParts
// drops it.
KV_IMPLEMENT_CLASS(TkvView, TkvDXFEntity)

namespace {

// The order of the four integers of a stacked rectangle: left, top, bottom, right.
TRect RectAt(const TkvIntegerList& AList, int AFirst)
{
  // Nothing is checked here: the caller makes sure that four integers exist from AFirst on.
  const int32_t* p = AList.List() + AFirst;
  TRect r;
  r.Left = p[0];
  r.Top = p[1];
  r.Bottom = p[2];
  r.Right = p[3];
  return r;
}

void PutRectAt(TkvIntegerList& AList, int AFirst, const TRect& ARect)
{
  int32_t* p = AList.List() + AFirst;
  p[0] = ARect.Left;
  p[1] = ARect.Top;
  p[2] = ARect.Bottom;
  p[3] = ARect.Right;
}

}  // namespace

TkvView::TkvView() { Clear(); }

void TkvView::Clear(bool)
{
  FInternalFlags = 0;
  FMatrix = IdentityMatrix;
  ClearView();
}

void TkvView::ClearView() { FStackView.reset(); }

void TkvView::SetDrawMatrix(const TFMatrix& AValue)
{
  FMatrix = AValue;
  FInternalFlags |= 0x1;
}

bool TkvView::HasView() const { return ViewCount() > 1; }

int TkvView::ViewCount() const { return FStackView ? FStackView->Count() / 4 : 0; }

void TkvView::PushView(const TRect& ARect)
{
  if (!FStackView) FStackView.reset(new TkvIntegerList());
  // At 1024 integers a push still grows the stack to 1028, the base and 256 views; the next one
  // first removes integers 4 to 7, the second rectangle, so the base at 0 to 3 stays.
  if (FStackView->Count() > MaxStackIntegers) FStackView->Delete(4, 4);
  const int first = FStackView->Count();
  // The list grows first because PutRectAt writes in place.
  FStackView->SetCount(first + 4);
  PutRectAt(*FStackView, first, ARect);
}

TRect TkvView::PopView()
{
  if (!FStackView || FStackView->Count() < 4) return {};
  const int first = FStackView->Count() - 4;
  const TRect r = RectAt(*FStackView, first);
  // With first at 0 only the base is left; it is answered but kept, so further pops give it again.
  if (first >= 4) FStackView->SetCount(first);
  return r;
}

TRect TkvView::GetActiveView() const
{
  if (!FStackView || FStackView->Count() < 4) return {};
  return RectAt(*FStackView, FStackView->Count() - 4);
}

void TkvView::SetActiveView(const TRect& ARect)
{
  if (!FStackView || FStackView->Count() < 4) return;
  PutRectAt(*FStackView, FStackView->Count() - 4, ARect);
}

void TkvView::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFEntity::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvView*>(ASource);
  if (!source || source == this) return;
  FInternalFlags = source->FInternalFlags;
  FMatrix = source->FMatrix;
  // The list is copied, so a later push on one view does not change the other.
  if (source->FStackView)
    FStackView.reset(new TkvIntegerList(*source->FStackView));
  else
    FStackView.reset();
}

void TkvView::FreeOwnedParts()
{
  TkvDXFEntity::FreeOwnedParts();
  FStackView.reset();
}
