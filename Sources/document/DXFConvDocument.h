// The drawing document TkvDXFConverter, its iteration record and creation parameters.
//
// BUILT SO FAR: only what the entity root, the storing bases, the containers, the placeholders and the dictionaries
// call: the section references, the status, handles (EnsureHandle, AssignEntityHandle, the generated-handle queue),
// Loads, the child-list notification, the entity dictionary of extension dictionaries, the viewport-cut state, the
// iteration record and the end of the header in the source. A new document has no sections yet.
//
// STILL TO COME with the document itself: the sections and dictionaries made at creation, reference counting
// (Reference, Release), Clear and the full destruction order, the handle map (FindObjByHandle; the queue below
// moves into it), the lookups that create (LayerByName creating a layer, StyleByName, ...), the after-load passes,
// the standard content, the header record, the SHX fonts, the XML form. Objects of the model work without a
// document: every call into it is guarded by a nil test.
#pragma once

#include <cstdint>
#include <memory>

#include "document/DXFConvTypes.h"
#include "foundation/Properties.h"
#include "foundation/kvConsts.h"
#include "foundation/kvLists.h"

// Raised for an object of the wrong class where the model stores a reference of a given class.
KV_DECLARE_EXCEPTION(EInvalidCast, Exception);

// Raised by the operations of the document that wait for classes of the model not built yet.
KV_DECLARE_EXCEPTION(EkvNotYetBuilt, Exception);

// The parameters of a drawing iteration; the document's Params points to the running one.
struct TkvCADIterate {
  TFMatrix Matrix;                           // from the iterated object's coordinates to drawing coordinates
  TFMatrix DrawMatrix;                       // the caller's drawing matrix, passed on into nested inserts
  TkvDXFInsert* Insert = nullptr;            // the insert whose block is iterated; nil at the top level
  TFMatrix ConvertMatrixCurrentIndertToWCS;  // from the current insert's block to world coordinates
  TColor Color = clByLayerCode;              // the colour of the current insert, which by-block colours take
  float XScale = 0, YScale = 0, Angle = 0;   // worked out on demand; XScale = YScale = 0: not yet
  int32_t Additional = 0;                    // Matrix is not axis-aligned
  TkvLines* LType = nullptr;                 // the pattern of the current insert, which by-block line types take
};

// The parameters of a new document.
struct TkvConverterParams {
  bool CheckHandles = false;  // handles of a read are checked: objects without one wait for a generated handle
  UnicodeString FileName;
};

class TkvDXFConverter : public TkvListObject {
public:
  KV_DECLARE_CLASS()

  TkvDXFConverter();
  explicit TkvDXFConverter(const TkvConverterParams& AParams);
  ~TkvDXFConverter() override;

  // --- Sections ---------------------------------------------------------------------------------------------------
  // The container of a section; nil when there is none.
  TkvDXFGroup* GetSection(TConvSection ASection) const;
  // Stores the reference: csTables, csBlocks and csObjects take a TkvDXFSection, the tables and dictionaries a
  // TkvDXFTable (EInvalidCast otherwise; nil is accepted). csEntities is ignored (model space is a layout's block).
  void SetSection(TConvSection ASection, TkvDXFGroup* AContainer);

  TConvStatus GetStatus() const { return FStatus; }
  void SetStatus(TConvStatus AValue) { FStatus = AValue; }

  // --- Handles ----------------------------------------------------------------------------------------------------
  uint64_t GetMaxHandle() const { return FMaxHandle; }
  void SetMaxHandle(uint64_t AValue) { FMaxHandle = AValue; }
  // Handle 0: the next handle (FMaxHandle + 1), answer true. Otherwise FMaxHandle grows to the handle, answer false.
  bool EnsureHandle(uint64_t& AHandle);
  // The document's side of AssignHandle: while loading with handle checking, a handle only raises FMaxHandle and an
  // object that needs a handle and has none is attached and queued; otherwise EnsureHandle gives it one.
  void AssignEntityHandle(TkvDXFEntity* AEntity);
  // The queue of objects waiting for a generated handle exists while handles are checked.
  bool HasGeneratedHandles() const { return FGeneratedHandles != nullptr; }
  // Adds the object to the queue when the queue exists (once).
  void QueueForHandle(TkvDXFEntity* AEntity);
  // Takes the object out of the queue; answers whether it was there.
  bool UnqueueForHandle(TkvDXFEntity* AEntity);

  // --- The after-load protocol ------------------------------------------------------------------------------------
  // LoadedByConverter with this document, then the count of loaded objects grows by one.
  void Loads(TkvDXFEntity* AEntity);
  // The number of objects passed through Loads (1 instead of 0).
  int GetCount() const { return FCount > 0 ? FCount : 1; }

  // --- Notifications from containers ------------------------------------------------------------------------------
  // A child left a container (extracted, deleted): its extension dictionary entry is dropped.
  void NotifyChildListChange(TkvDXFEntity* AChild, TListNotification AAction);

  // --- Extension dictionaries -------------------------------------------------------------------------------------
  // Object handle -> TkvDictionaryItem, sorted, duplicates ignored. The document frees the items.
  TkvCollection* GetEntityDictionary() const { return FEntityDictionary.get(); }

  // --- Named lookups ----------------------------------------------------------------------------------------------
  // The layer of that name (letter case ignored). Creating a missing layer comes with the layer class: until then a
  // missing layer raises EkvNotYetBuilt.
  TkvDXFEntity* LayerByName(const UnicodeString& AName);

  // --- Iteration and the viewport cut -----------------------------------------------------------------------------
  TkvImportMode GetImportMode() const { return FImportMode; }
  void SetImportMode(TkvImportMode AValue) { FImportMode = AValue; }
  bool GetViewPortCut() const { return FViewPortCut; }
  const TFRect& GetViewPortRect() const { return FViewPortRect; }
  // Set by a viewport while it draws its part of model space.
  void SetViewPortCut(bool ACut, const TFRect& ARect);
  TkvCADIterate* GetParams() const { return FParams; }
  void SetParams(TkvCADIterate* AValue) { FParams = AValue; }

  // --- Reading ----------------------------------------------------------------------------------------------------
  TkvSourcePos GetHeadEnd() const { return FHeadEnd; }
  void SetHeadEnd(TkvSourcePos AValue) { FHeadEnd = AValue; }

private:
  void ClearEntityDictionary();

  TkvDXFGroup* FSections[ConvSectionCount] = {};
  TConvStatus FStatus = stDefault;
  uint64_t FMaxHandle = 0;
  int FCount = 0;
  TkvImportMode FImportMode = imView;
  bool FViewPortCut = false;
  TFRect FViewPortRect = BadRectSentinel;
  TkvCADIterate* FParams = nullptr;
  TkvSourcePos FHeadEnd = nullptr;
  struct TGeneratedHandles;
  std::unique_ptr<TGeneratedHandles> FGeneratedHandles;
  std::unique_ptr<TkvCollection> FEntityDictionary;
};
