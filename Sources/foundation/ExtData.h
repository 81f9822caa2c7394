// Extended data of a drawing object: an ordered list of typed items, each with a code by which it is found, the DXF
// group code with which it is written, and its value in a block of its own.
//
// Every access is checked: a position or code that finds no item, and an item of another kind than the operation's,
// give the default value on reading and are refused on writing (the setters answer False). ChangeType turns an item
// into another kind, with a zeroed value, before a setter of that kind.
//
// Texts are kept whole; a writer whose format limits them (DWG R2000 extended data: 255 bytes) cuts them itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "foundation/kvConsts.h"
#include "foundation/kvLists.h"
#include "platform/List.h"

enum TkvExtDataType : uint8_t {
  edtUndefined, edtByte, edtInt16, edtInt, edtInt64, edtSingle, edtDouble, edtString, edtF2DPoint, edtF3DPoint,
  edtBinary, edtObject
};

// One item. EData is the value block, owned by the container:
//   edtByte 1 byte, edtInt16 2, edtInt 4, edtInt64 8 (signed); edtSingle 4 and edtDouble 8 (floats);
//   edtString a signed 32-bit byte count, then that many bytes of UTF-16 units (no block for the empty text);
//   edtF2DPoint a TF2DPoint, edtF3DPoint a TFPoint; edtBinary a count byte, then that many bytes;
//   edtObject a pointer to an object that is not owned.
struct TkvExtData {
  TkvExtDataType EType = edtUndefined;
  int16_t ECode = 0;
  int16_t EGroupCode = 0;
  void* EData = nullptr;
};

class TkvCADExtendedData : public TObject {
public:
  TkvCADExtendedData();
  TkvCADExtendedData(const TkvCADExtendedData&) = delete;
  TkvCADExtendedData& operator=(const TkvCADExtendedData&) = delete;
  ~TkvCADExtendedData() override;

  // The number of items (0 while there is no list).
  int DataCount() const { return FData ? FData->Count() : 0; }
  // When set, the index arguments of the lookups are codes, otherwise positions.
  virtual bool GetUseCode() const { return (FFlags & 1) != 0; }
  virtual void SetUseCode(bool Value);
  bool Sorted() const { return (FFlags & 2) != 0; }
  // The items are kept in the order of their codes while set.
  virtual void SetSorted(bool Value);

  // Each appends an item (at its ordered place when Sorted) and answers its position. AGroupCode is stored in
  // 16 bits.
  int AddByte(int16_t ACode, uint8_t AData, int AGroupCode);
  int AddInt16(int16_t ACode, int16_t AData, int AGroupCode);
  int AddInt(int16_t ACode, int32_t AData, int AGroupCode);
  int AddInt64(int16_t ACode, int64_t AData, int AGroupCode);
  int AddSingle(int16_t ACode, float AData, int AGroupCode);
  int AddDouble(int16_t ACode, double AData, int AGroupCode);
  int AddString(int16_t ACode, std::u16string_view AData, int AGroupCode);
  int AddPoint2D(int16_t ACode, const TF2DPoint& AData, int AGroupCode);
  int AddPoint(int16_t ACode, const TFPoint& AData, int AGroupCode);
  int AddObject(int16_t ACode, TObject* AData, int AGroupCode);
  // ACount bytes from AData (zeros when AData is nil).
  int AddBinary(int16_t ACode, uint8_t ACount, const void* AData, int AGroupCode);
  // One coordinate of a point that a DXF file gives as separate groups (X, Y and Z under codes 10 apart): AAxis 0
  // appends a point item under AXCode (a 2D point with AFlat, which becomes 3D when its Z comes), AAxis 1 or 2 sets
  // the Y or Z of the last item when it is that code's point, and appends a point of its own otherwise. Answers the
  // item's position.
  int AddPointAxis(int16_t AXCode, int AAxis, double AValue, int AGroupCode, bool AFlat);
  // Bytes of any number as binary items of at most 255 bytes each (one empty item for no bytes); answers the first
  // item's position.
  int AddBinaryBytes(int16_t ACode, std::string_view ABytes, int AGroupCode);
  // -1 for a nil or empty list. Otherwise an edtInt item with group code 1071 holding the number of points, then
  // one point item with group code 1010 per point the list's items point at (TFPoint, or TF2DPoint for the 2D
  // form; nil items are skipped and not counted); answers the count item's position.
  int AddListPoints(int16_t ACodeCount, int16_t ACodePoint, const plat::TList* AList);
  int AddListPoints2D(int16_t ACodeCount, int16_t ACodePoint, const plat::TList* AList);

  // By position, or by code when UseCode is set.
  TkvExtData GetData(int AIndex) const;
  TkvExtDataType GetDataType(int AIndex) const;
  int GetGroupCode(int AIndex) const;
  bool SetGroupCode(int AIndex, int AValue);
  // A sorted container keeps its order: the item moves to the place of its new code.
  bool SetDataCode(int AIndex, int16_t AValue);
  uint8_t GetDataByte(int AIndex) const;
  int16_t GetDataInt16(int AIndex) const;
  int32_t GetDataInt(int AIndex) const;
  int64_t GetDataInt64(int AIndex) const;
  float GetDataSingle(int AIndex) const;
  double GetDataDouble(int AIndex) const;
  TFPoint GetDataPoint(int AIndex) const;
  TF2DPoint GetDataPoint2D(int AIndex) const;
  UnicodeString GetDataString(int AIndex) const;
  TObject* GetDataObject(int AIndex) const;
  // A number item of any kind (byte, integers, reals) as a double; nothing for an item that holds no number.
  std::optional<double> GetDataNumber(int AIndex) const;
  // The block of a binary item, count byte first; nil when absent or empty.
  const uint8_t* GetDataBinary(int AIndex) const;
  bool SetDataByte(int AIndex, uint8_t AValue);
  bool SetDataInt16(int AIndex, int16_t AValue);
  bool SetDataInt(int AIndex, int32_t AValue);
  bool SetDataInt64(int AIndex, int64_t AValue);
  bool SetDataSingle(int AIndex, float AValue);
  bool SetDataDouble(int AIndex, double AValue);
  bool SetDataPoint(int AIndex, const TFPoint& AValue);
  bool SetDataPoint2D(int AIndex, const TF2DPoint& AValue);
  bool SetDataObject(int AIndex, TObject* AValue);
  bool SetDataString(int AIndex, std::u16string_view AValue);
  // AValue: a count byte and that many bytes.
  bool SetDataBinary(int AIndex, const uint8_t* AValue);

  // By position only. The code of the item; -1 when there is no such item.
  int16_t GetDataCode(int AIndex) const;
  // Gives the item a new kind with a zeroed block of that kind's size (no block for edtUndefined, edtString and
  // edtBinary, which read as empty). Nothing when the kind is the same or there is no such item.
  void ChangeType(int AIndex, TkvExtDataType ANewType);

  // The position of the first item with that code (binary search when sorted), -1 when none.
  int IndexOfCode(int16_t ACode) const;
  bool HasCode(int16_t ACode, int* AIndex = nullptr) const;
  // Removes the item (by position, or by code with UseCode); the list goes with the last item.
  void Delete(int AIndex);
  // Frees every item.
  void Clear();

  // The kind of value a DXF group code carries.
  static TkvExtDataType GetTypeByCode(int ACode);

  // Replaces the items by copies of Source's, with its UseCode and Sorted flags. Binary items get group code 1004;
  // items of kind edtUndefined are not copied; objects are copied by reference.
  virtual void AssignData(const TkvCADExtendedData* Source);

  // --- Extended data of applications ---------------------------------------------------------------------------
  // A list that holds the extended data of applications (XDATA) has, for each application, a 1001 item with the
  // application's name, then the application's items under their DXF group codes (1000 to 1071).
  // The position after the application block that starts at AStart: the next 1001 item, or the end.
  int XDataBlockEnd(int AStart) const;
  // The name of the application block that starts at AStart (empty when no 1001 item stands there).
  UnicodeString XDataBlockName(int AStart) const;
  // Removes every block of the application AName (letter case ignored) — with AFirstText, only those whose first item
  // is that text; answers whether one was there.
  bool DeleteXDataApplication(std::u16string_view AName, std::u16string_view AFirstText = {});
  // Appends a copy of the items AFrom to ATo - 1 of ASource.
  void AppendItems(const TkvCADExtendedData& ASource, int AFrom, int ATo);

private:
  static int CompareCodes(void* Self, const void* A, const void* B);
  // The position an index argument names (a code with UseCode), -1 when there is no such item.
  int Position(int AIndex) const;
  TkvExtData* Item(int AIndex) const { return ItemAt(Position(AIndex)); }
  TkvExtData* ItemAt(int APosition) const;
  TkvExtData* ItemOfKind(int AIndex, TkvExtDataType AKind) const;
  int AddItem(TkvExtDataType AKind, int16_t ACode, int AGroupCode, void* ABlock);
  template <class T>
  int AddValue(TkvExtDataType AKind, int16_t ACode, const T& AData, int AGroupCode);
  template <class T>
  T GetValue(int AIndex, TkvExtDataType AKind) const;
  template <class T>
  bool SetValue(int AIndex, TkvExtDataType AKind, const T& AValue);
  // The count item and one point item per non-nil item of AList (points of type P).
  template <class P, class AddPointFn>
  int AddPointItems(int16_t ACodeCount, const plat::TList* AList, AddPointFn AddOne);
  static void FreeItem(TkvExtData* AItem);
  // Appends a copy of AItem (an item of kind edtUndefined is not copied).
  void CopyItem(const TkvExtData& AItem);

  std::unique_ptr<TkvList> FData;
  uint8_t FFlags = 0;
};
