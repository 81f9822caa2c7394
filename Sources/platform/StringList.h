// The run-time string list: lines of UTF-16 text, each with an attached untyped pointer (an object, or a small
// number stored as a pointer), optionally kept sorted with a duplicates policy, and read as name=value pairs.
//
// Comparisons never depend on a locale: with CaseSensitive the lines compare by their UTF-16 code units, without it
// through CompareText (the library's simple upper-casing of code units).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/kvSysUtils.h"
#include "platform/List.h"

namespace plat {

class TStringList;

// Compares the lines at two indexes of a list: negative, zero or positive.
using TStringListSortCompare = std::function<int(TStringList& List, int Index1, int Index2)>;

class TStringList {
public:
  TStringList() = default;
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;
  virtual ~TStringList();

  int Count() const { return static_cast<int>(FList.size()); }

  // Checked access (EListError outside 0 .. Count - 1).
  const UnicodeString& Get(int Index) const;
  const UnicodeString& operator[](int Index) const { return Get(Index); }
  // Changing a line of a sorted list is refused (EListError): it would break the order.
  void Put(int Index, const UnicodeString& S);
  void* GetObject(int Index) const;
  void PutObject(int Index, void* Obj);

  // Unsorted: appends. Sorted: inserts at the ordered place; a line equal to one present is not added with
  // dupIgnore (the present line's index is answered), raises EListError with dupError, and goes before the run of
  // equal lines with dupAccept.
  int Add(const UnicodeString& S) { return AddObject(S, nullptr); }
  virtual int AddObject(const UnicodeString& S, void* Obj);
  // Refused on a sorted list (EListError). Index may be Count.
  void Insert(int Index, const UnicodeString& S) { InsertObject(Index, S, nullptr); }
  void InsertObject(int Index, const UnicodeString& S, void* Obj);
  void Delete(int Index);
  void Clear();
  void Exchange(int Index1, int Index2);

  // Sorted: binary search (Find); unsorted: the first line that compares equal. -1 when absent.
  virtual int IndexOf(const UnicodeString& S) const;
  // The first line whose name part compares equal to Name (a linear search); -1 when absent.
  virtual int IndexOfName(const UnicodeString& Name) const;
  int IndexOfObject(const void* Obj) const;
  // Binary search of a sorted list: True when a line equals S. Index is the position of an equal line, with
  // dupAccept the first of the run, or the insertion point when there is none.
  virtual bool Find(const UnicodeString& S, int& Index) const;

  // Name and value parts of "name=value" lines (the separator is NameValueSeparator). A line without separator has
  // an empty name; its value is empty.
  UnicodeString Names(int Index) const;
  UnicodeString ValueFromIndex(int Index) const;
  UnicodeString Values(const UnicodeString& Name) const;
  // Sets the value of Name: replaces its line, adds "Name=Value" when absent, deletes the line when Value is empty.
  // The line's object is kept.
  void SetValue(const UnicodeString& Name, const UnicodeString& Value);

  bool Sorted() const { return FSorted; }
  // Turning it on sorts the lines.
  void SetSorted(bool Value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  // A sorted list is sorted again by the new rule.
  void SetCaseSensitive(bool Value);
  char16_t NameValueSeparator() const { return FNameValueSeparator; }
  void SetNameValueSeparator(char16_t Value) { FNameValueSeparator = Value; }

  // Quicksort of the lines by CompareStrings.
  virtual void Sort();
  // Quicksort by another comparison. The list's Sorted flag is not changed.
  virtual void CustomSort(const TStringListSortCompare& Compare);

  // The comparison of lines of this list.
  virtual int CompareStrings(const UnicodeString& S1, const UnicodeString& S2) const;

protected:
  void CheckIndex(int Index) const
  {
    if (Index < 0 || Index >= Count()) ListIndexError(Index);
  }
  // Position of the separator in line Index, or npos.
  size_t SeparatorPos(int Index) const;

private:
  struct TStringItem {
    UnicodeString S;
    void* Obj = nullptr;
  };
  std::vector<TStringItem> FList;
  bool FSorted = false;
  TDuplicates FDuplicates = dupIgnore;
  bool FCaseSensitive = false;
  char16_t FNameValueSeparator = u'=';
};

}  // namespace plat
