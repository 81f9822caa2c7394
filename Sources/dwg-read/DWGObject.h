// TdwgObject: the reader object of one R13-and-later object. It decodes the object's record (frame, handle, extended
// data, the type's own data through ReadData), creates one model object and files it with its owner, loading owners
// and children on demand through the object map. Descendants, one per object type, override ReadData and the
// operations marked below.
//
// Lifetime: a reader object lives while its one object is read and applied. The model object it creates belongs to
// nobody until it is filed (ObjectByIndex, LoadChildChain: AddToOwner); one that cannot be filed, or whose read failed,
// is dropped (TdwgReader::DropModelObject), so the map never keeps a model object that was freed.
//
// Record frame (the bit data starts at the first byte after the MS size):
//   R13, R14       MS size; BS type, H handle, extended data, type data (common data with an RL first), handles.
//   R2000, R2004   MS size; BS type, RL data size in bits, H handle, extended data, type data, handles.
//   R2007          MS size; BS type, RL data size in bits (the handle stream starts there), H, extended data, data;
//                  texts in the string stream, found backwards from the handle stream.
//   R2010, R2013   MS size, UMC handle-stream size in bits; OT type, H, extended data, data; the handle stream is the
//                  last bits of the object; texts as R2007.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "dwg-read/DWGBits.h"
#include "dwg-read/DWGReader.h"
#include "dwg-read/DWGStrings.h"
#include "foundation/ExtData.h"
#include "foundation/kvLists.h"
#include "foundation/kvXMLParser.h"

class TkvDXFEntity;

// The extended-data blocks an object keeps, one per application, in the order read.
using TkvExtendedDataList = std::vector<TObjectPtr<TkvCADExtendedData>>;

class TdwgObject {
public:
  TdwgObject();
  virtual ~TdwgObject();
  TdwgObject(const TdwgObject&) = delete;
  TdwgObject& operator=(const TdwgObject&) = delete;

  // --- Overridable operations -------------------------------------------------------------------------------------
  // The annotative application's block: ReadAnnotativeFlags and True; any other application False.
  virtual bool ApplyExtendedData(TkvCADExtendedData* AData, uint64_t AAppHandle);
  // FAnnotativeFlags from the 16-bit items of code 1070 after the first item; answers the item count.
  virtual int ReadAnnotativeFlags(TkvCADExtendedData* AData);
  // Whether the block of an application is read: only the annotative application's.
  virtual bool NeedsExtendedData(uint64_t AAppHandle);
  // Before R2007 a TdwgAnsiStringReaderParse on the main cursor; from R2007 a TdwgWideStringReaderParse on the string
  // stream; both in the document's code page.
  virtual std::unique_ptr<TdwgStringReader> CreateStringReader(TdwgBitStream& ACursor, TkvDWGVersion AVersion);
  // The index of a child handle; False (and -1) without it.
  virtual bool IndexOfChild(int& AIndex, uint64_t AHandle);
  virtual int GetBitSize() { return 0; }
  // The model object of a handle, loaded on demand; nil when the handle is not in the map.
  virtual TkvDXFEntity* ObjectByHandle(uint64_t AHandle);
  // The model object of a map element, loaded on demand.
  virtual TkvDXFEntity* ObjectByIndex(int AIndex);
  virtual uint64_t GetChildHandle(int AIndex);
  virtual int GetChildCount();
  // The name the object gives its child AIndex (a dictionary's entry name); empty here.
  virtual UnicodeString ChildName(int AIndex) const;
  virtual TkvExtendedDataList& GetEEDataList() { return FEEDataList; }
  virtual uint64_t GetObjectBeginning() { return 0; }
  // The group the model object is filed in: the owner's model object here.
  virtual TkvDXFEntity* GetOwnerGroup(TdwgReader& AReader);
  // The type's own fields (every concrete reader).
  virtual void ReadData(TdwgBitStream& ACursor) = 0;
  // One extended-data block of an application, read up to AEnd: its application's handle (a 1001 item), then its
  // items as the file stores them; kept in FEEDataList when it holds more than the application item (then
  // answered), else freed (nil).
  virtual TkvCADExtendedData* ReadExtendedData(TdwgBitStream& ACursor, uint64_t AEnd, uint64_t AAppHandle);
  // Every extended-data block, each kept (ReadExtendedData); the kind applies those of the applications it asks for.
  // A block of another application that does not read is left out (counted for a load warning), not the record.
  virtual TkvExtendedDataList& ReadEEDs(TdwgBitStream& ACursor);
  // The model object takes the extended data read (its first step of ApplyToModel), in the model's form: each block
  // under the name of its application (a block whose application names no APPID record is left out and counted),
  // braces as "{" and "}", a layer (1003) by its name.
  void TakeExtendedData();
  // The common data of objects that are not entities: R13 and R14 an RL; the reactor count; from R2004 the
  // X-dictionary-missing bit; R2013 one more bit.
  virtual void ReadObjectCommon(TdwgBitStream& ACursor);
  // The common data of table entries: ReadObjectCommon, the name, the flags (before R2007 two bits around a BS).
  virtual void ReadTableEntryCommon(TdwgBitStream& ACursor, int& AFlags, UnicodeString& AName);
  // ResolveOwner, the owner taken out of the reactors, LoadChildren.
  virtual void ApplyToModel(TdwgReader& AReader);
  virtual void SetBitSize(int ABits) { (void)ABits; }
  virtual void SetObjectBeginning(uint64_t APosition) { (void)APosition; }
  // FOwnerObject: the owner's model object (loaded on demand).
  virtual void ResolveOwner(TdwgReader& AReader);
  // From R2004 FSubEnts handles into FChildren; before R2004, unless AFlags has a bit of 0xC, the first and the last
  // child.
  virtual void ReadChildHandles(TdwgBitStream& ACursor, int AFlags);
  virtual void LoadChildren(TdwgReader& AReader);
  // Before R2004: the chain of children through their sibling handles.
  virtual void LoadChildChain(TdwgReader& AReader);
  // From R2004: every child handle in turn, until the reader stops.
  virtual void LoadChildList(TdwgReader& AReader);
  // The owner handle, then the reactors and the X-dictionary.
  virtual void ReadOwnerHandles(TdwgBitStream& ACursor);
  // Creates the reader object of the type stored at ALocation and reads its record; nil when the type has no reader
  // or the read failed (the failure is remembered by the reader). On success the model object is registered in the
  // map at AIndex and waits to be filed (FileObject) or dropped.
  virtual std::unique_ptr<TdwgObject> CreateAndReadObject(int64_t ALocation, int AIndex, uint64_t AHandle);
  // Reads AObject's record at ALocation; False when its data failed.
  virtual bool ReadObjectAt(int64_t ALocation, TdwgObject& AObject, int AIndex);
  // The reader object and model object of a type (ResolveObjectType, then the object type table); nil when none.
  virtual void CreateObjectReader(int AType, std::unique_ptr<TdwgObject>& AObject, uint64_t AHandle);
  virtual bool IsEntity() { return false; }
  // Adds the model object to the group; the index, negative when refused.
  virtual int AddToOwner(TkvDXFEntity* AGroup);
  // The object was left out, its data not decoded (FLeftOut): whether its model object stands in all the same, made
  // from what the drawing's other records give of it, and is filed as a read one is. Nothing here (False).
  virtual bool StandInForLeftOut(TdwgReader& AReader);

  // --- Fixed operations -----------------------------------------------------------------------------------------
  // The type a stored type is read as: -1 for 54 and 55 stored directly, a class's type for 500 and above, 83 for
  // 498, -1 above 98.
  int ResolveObjectType(int AType) const;
  // Applies a read reader object to the model and files its model object in its owner group, or drops it; stores
  // the result in the map at AIndex and answers it.
  TkvDXFEntity* FileObject(TdwgObject& AObject, int AIndex);
  // The filing step of FileObject with the group already asked for: the model object goes into AGroup (unless that
  // lies inside it) or is dropped.
  TkvDXFEntity* FileInGroup(TdwgObject& AObject, int AIndex, TkvDXFEntity* AGroup);
  // Whether the map element AIndex still holds AObject's model object. While an object is applied, other objects load
  // on demand, and in a damaged file one of them may drop the model (the map element is cleared then). When it is
  // gone, AObject lets go of it (its FEntity becomes nil) and false is answered.
  bool KeepsModel(TdwgObject& AObject, int AIndex);
  // A handle reference of the handle stream, resolved against FHandle; with its reference code.
  uint64_t ReadHandle();
  TkvDWGHandle ReadHandleWithCode();
  // An object text through FStringReader (tabs and line feeds as "^I" and "^J").
  UnicodeString ReadText();
  void SetLineWeightByIndex(int AIndex) { FLineWeight = LineWeightByIndex(AIndex); }
  // Before R2004 handles with codes 4 (reactors) until one of code 3 (the X-dictionary), at most FReactorsCount + 1;
  // from R2004 FReactorsCount reactors, then the X-dictionary when present.
  void ReadReactorsAndXDict();
  void ClearCorrectData() { FCorrectData = false; }

  // --- State ----------------------------------------------------------------------------------------------------
  std::unique_ptr<TkvInt64List> FChildren;  // child handles (R2004 on)
  // The position of AHandle among the child handles, the first of equal ones; -1 when absent. Answered from an
  // index of the handles that follows the list as it grows: a search of the list per child took seconds with tens
  // of thousands of blocks.
  int ChildPosition(uint64_t AHandle);
  // A new, empty list of child handles in FChildren (the index of the old one goes with it).
  TkvInt64List& NewChildren();
  int FChildIndex = 0;
  TkvExtendedDataList FEEDataList;
  uint64_t FDataEnd = 0;  // R2007 on: the end of the object
  TkvDXFEntity* FEntity = nullptr;
  uint64_t FHandle = 0;
  uint64_t FHndsStart = 0;             // R2007 on: the handle stream
  TdwgBitStream* FPHnds = nullptr;     // the cursor handles are read from
  uint64_t FIdsStrart = 0;             // R2010 on: the handle stream as well
  uint64_t FOwner = 0;
  std::unordered_map<int64_t, int> FChildPositions;  // of ChildPosition: handle -> first position
  int FChildPositionsIndexed = 0;                    // the positions of FChildren indexed so far
  TkvDXFEntity* FOwnerObject = nullptr;
  TkvInt64List FReactors;
  int FReactorsCount = 0;
  TdwgReader* FReader = nullptr;
  uint64_t FStrsStart = 0;  // R2007 on: the string stream
  int FSubEnts = 0;
  bool FXDicHandlePresent = false;
  uint64_t FXDict = 0;
  double FLineWeight = -1.0;
  uint64_t FSibling = 0;
  uint64_t FFirstChildHandle = 0;
  uint64_t FLastChildHandle = 0;
  int32_t FStoredType = 0;  // the type the record stores (R2007: a class resolved by its name)
  int64_t FLocation = 0;    // the record's byte offset in the data
  bool FCorrectData = true;
  bool FLeftOut = false;  // its data could not be decoded and it was left out (TdwgReader::FailObject)
  bool FProbe = false;    // read to learn what it holds: a failure of its data is not reported
  int FAnnotativeFlags = 0;
  // The reader's count of filed objects when the model object went into the map (ReadRecord): objects filed inside
  // the model object are filed after that, while it is read and applied.
  uint64_t FFiledAtOpen = 0;
  std::unique_ptr<TdwgStringReader> FStringReader;

  // The cursors of the record being read: the main data, the handle stream (R2007 on), the string stream (R2007 on).
  TdwgBitStream FCursor;
  TdwgBitStream FHnds;
  TdwgBitStream FStrs;

protected:
  // Steps of a record after its frame: cursors, string reader, map registration, bit size, handle, extended data,
  // the type's data under protection. False when the data failed.
  bool ReadRecord(const TdwgObjectFrame& AFrame, int AIndex);

private:
  // The record's bytes the cursors read, pinned in the reader while this object lives (or reads another record).
  int64_t FPinnedFrom = 0, FPinnedTo = 0;
  void Unpin();
};
