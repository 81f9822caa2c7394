// Names and small types shared by every header of the drawing model (module DXFConv): forward declarations of the
// model classes, the section addresses of the document, the method-pointer events of the model, and positions in a
// text source. Each model header includes this one; nothing here needs a model class to be complete.
#pragma once

#include <cstdint>

#include "foundation/kvConsts.h"

// The model classes (one line per class; a header of its own declares each).
class TkvDXFConverter;
class TkvDXFEntity;
class TkvDXFObjectEntity;
class TkvDXFObjectEntityColor;
class TkvDXFGroup;
class TkvDXFGroupName;
class TkvDXFTable;
class TkvDXFSection;
class TkvDXFOwneredItem;
class TkvDXFPenTableItem;
class TkvDXFCustomColor;
class TkvDXFDictionary;
class TkvDXFDictionaryVar;
class TkvDXFXRecord;
class TkvDXFScale;
class TkvDXFObjectContextData;
class TkvOwneredItem;
class TkvNamedItem;
class TkvTableItem;
class TkvStyleItem;
class TkvDictionaryItem;
class TkvLinkObject;
class TkvHolderLinks;
// Classes of later parts of the model, used here by pointer only.
class TkvLines;
class TkvDXFInsert;
class TkvDXFBlock;
class TkvDXFLayer;
class TkvDXFLineType;
class TkvCADExtendedData;
// The document's own parts.
class TkvDXFSectionTables;
class TkvDXFSectionObjects;
class TkvDXFSectionBlocks;
class TkvMapEntities;
class TkvView;
class TkvDXFStyle;
class TkvDXFDimensionStyle;
class TkvDXFLayout;
class TkvDXFBlockRecord;
class TkvDXFBlockRecords;
class TkvDXFVport;
class TkvDXFXref;
class TkvDXFSortEntsTable;
class TkvCADImage;
class TkvDXFImageDef;
class TkvDXFImageEnt;
// Pen bases and basic entities.
class TkvDXFPenEntity;
class TkvDXFObjectEntityLineType;
class TkvDXFCustomVertex;
class TkvDXFPenLine;
class TkvDXFLine;
class TkvDXFPoint;
class TkvDXFSolid;
class TkvDXFVertex;
class TkvCADBasePolyline;
class TkvDXFPolyline;
class TkvDXFLWPolyline;
class TkvDXFSpline;
class TkvDXFCircle;
class TkvDXFArc;
class TkvDXFEllipse;

// The containers of a document, in this order (the document's section table).
enum TConvSection : uint8_t {
  csTables, csBlocks, csEntities, csLTypes, csLayers, csStyles, csDimStyles, csBlockRecords, csVPorts,
  csMLineStyles, csImageDefs, csLayouts, csTableStyles, csObjects
};
constexpr int ConvSectionCount = 14;

// What a document is doing.
enum TConvStatus : uint8_t { stDefault, stLoading, stEditing, stClearing, stDestroying, stReading };

// A position in the text source of a read (the document's source stream); nil when none.
using TkvSourcePos = const uint8_t*;

// A method of an object that takes an entity and answers an integer: the per-entity and finishing procedures of an
// iteration and the block-load hook of the load pass.
using TkvCADEntityFunc = int (*)(void* Self, TkvDXFEntity* Entity);
struct TkvCADEntityProc {
  TkvCADEntityFunc Func = nullptr;
  void* Self = nullptr;

  constexpr TkvCADEntityProc() = default;
  constexpr TkvCADEntityProc(TkvCADEntityFunc F, void* S = nullptr) : Func(F), Self(S) {}
  int operator()(TkvDXFEntity* Entity) const { return Func(Self, Entity); }
  constexpr explicit operator bool() const { return Func != nullptr; }
};

// A method of an object that takes one point: the callback of GetBoxPoints.
using TFPointFunc = void (*)(void* Self, const TFPoint& P);
struct TFPointProc {
  TFPointFunc Func = nullptr;
  void* Self = nullptr;

  constexpr TFPointProc() = default;
  constexpr TFPointProc(TFPointFunc F, void* S = nullptr) : Func(F), Self(S) {}
  void operator()(const TFPoint& P) const { Func(Self, P); }
  constexpr explicit operator bool() const { return Func != nullptr; }
};

// A method of an object told that something happened to Sender (the model's plain events: OnDraw, the change of a
// style holder, the document's read events).
using TNotifyFunc = void (*)(void* Self, TObject* Sender);
struct TNotifyEvent {
  TNotifyFunc Func = nullptr;
  void* Self = nullptr;

  constexpr TNotifyEvent() = default;
  constexpr TNotifyEvent(TNotifyFunc F, void* S = nullptr) : Func(F), Self(S) {}
  void operator()(TObject* Sender) const { Func(Self, Sender); }
  constexpr explicit operator bool() const { return Func != nullptr; }
};
