// The view stack of a layout (TkvView): a drawing matrix and a stack of view rectangles kept in integers. The first
// rectangle is the base view, the last the active one.
#pragma once

#include <cstdint>

#include "document/DXFConvEntity.h"
#include "foundation/kvLists.h"

class TkvView : public TkvDXFEntity {
public:
  KV_DECLARE_CLASS()

  // The largest number of integers the stack holds before a push drops the oldest view above the base: the base
  // and at most 256 views.
  static constexpr int MaxStackIntegers = 1024;

  // Clear.
  TkvView();

  // Flags 0, identity matrix, no stack.
  void Clear(bool AFree = false) override;
  // Frees the stack.
  void ClearView();
  const TFMatrix& GetDrawMatrix() const { return FMatrix; }
  // Stores the matrix and marks it set.
  void SetDrawMatrix(const TFMatrix& AValue);
  bool HasDrawMatrix() const { return (FInternalFlags & 0x1) != 0; }
  // A stack exists.
  bool HasBaseView() const { return FStackView != nullptr; }
  // The stack holds more than the base view.
  bool HasView() const;
  // Pushes a view; a full stack first drops its oldest view above the base.
  void PushView(const TRect& ARect);
  // The active view, taken off the stack unless it is the base view; (0, 0, 0, 0) without a stack.
  TRect PopView();
  // The active view; (0, 0, 0, 0) without a stack.
  TRect GetActiveView() const;
  // Overwrites the active view; nothing without a stack.
  void SetActiveView(const TRect& ARect);
  // The number of rectangles on the stack.
  int ViewCount() const;
  // Flags, matrix and a copy of the stack of another view.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  void FreeOwnedParts() override;

private:
  uint32_t FInternalFlags = 0;
  TFMatrix FMatrix = IdentityMatrix;
  TObjectPtr<TkvIntegerList> FStackView;
};
