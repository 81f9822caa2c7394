// The object base: record frames of each version, extended data, reactors and the X-dictionary, loading on demand
// through the map, filing model objects with their owners, and what a failing or hostile object leaves behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "DWGReadTestSupport.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvGroups.h"
#include "dwg-read/DWGObject.h"
#include "dwg-read/DWGObjectTypes.h"

namespace {

using qtest::DWGBitWriter;
using qtest::DWGObjectWriter;

constexpr int DwgLeafType = 19;   // read by the test into a line
constexpr int DwgGroupType = 42;  // read by the test into a group that holds its children

// The record of the test objects, after the handle and the extended data:
//   the common data of objects, BL value, B fail (ReadData raises), B incorrect (the data is not usable),
//   BL a handle loaded while the data is read, B text (a TV follows, from R2007 in the string stream),
//   groups from R2004: BL child count;
//   handles: owner, reactors and X-dictionary, then a group's children or a leaf's sibling.
struct DwgTestRecord {
  int Type = DwgLeafType;
  uint64_t Handle = 0;
  uint64_t Owner = 0;
  int32_t Value = 0;
  bool Fail = false, Incorrect = false;
  uint64_t Preload = 0;
  std::u16string Text;
  bool HasText = false;
  int32_t ReactorCount = -1;                         // -1: the number of code-4 reactors
  std::vector<std::pair<uint8_t, uint64_t>> Reactors;  // (code, handle)
  bool XDictMissing = true;                          // from R2004
  uint64_t XDict = 0;                                // before R2004 always written
  std::vector<uint64_t> Children;                    // before R2004: first and last
  uint64_t Sibling = 0;
};

std::vector<uint8_t> DwgTestRecordBytes(TkvDWGVersion AVersion, const DwgTestRecord& R,
                                        const std::function<void(DWGObjectWriter&)>& AEED = nullptr)
{
  DWGObjectWriter o(AVersion, R.Type, R.Handle);
  if (AEED) AEED(o);
  o.NoEED();
  DWGBitWriter& d = o.Data();
  if (AVersion <= acR14) d.RL(0);
  int32_t count = R.ReactorCount;
  if (count < 0) {
    count = 0;
    for (const auto& r : R.Reactors) count += r.first == 4;
  }
  d.BL(count);
  if (AVersion >= acR2004) d.B(R.XDictMissing);
  if (AVersion >= acR2013) d.B(false);
  d.BL(R.Value);
  d.B(R.Fail);
  d.B(R.Incorrect);
  d.BL(static_cast<int32_t>(R.Preload));
  d.B(R.HasText);
  if (R.HasText) {
    if (AVersion >= acR2007) {
      o.Strings().TVWide(R.Text);
    } else {
      std::string bytes;
      for (const char16_t c : R.Text) bytes.push_back(static_cast<char>(c));
      d.TVAnsi(bytes);
    }
  }
  if (R.Type == DwgGroupType && AVersion >= acR2004) d.BL(static_cast<int32_t>(R.Children.size()));
  o.MarkHandles();
  DWGBitWriter& h = o.Handles();
  h.H(4, R.Owner);
  for (const auto& [code, handle] : R.Reactors) h.H(code, handle);
  if (AVersion < acR2004 || !R.XDictMissing) h.H(3, R.XDict);
  if (R.Type == DwgGroupType) {
    for (const uint64_t c : R.Children) h.H(4, c);
  } else {
    h.H(4, R.Sibling);
  }
  return o.Record();
}

// The test's reader objects: leaves into lines, groups into groups; an object without owner goes into Root.
class DwgTestObject : public TdwgObject {
public:
  explicit DwgTestObject(int AType) : Type(AType) {}

  void CreateObjectReader(int AType, std::unique_ptr<TdwgObject>& AObject, uint64_t AHandle) override
  {
    AObject.reset();
    const int type = ResolveObjectType(AType);
    TClass model = type == DwgLeafType ? TkvDXFLine::StaticClass()
                   : type == DwgGroupType ? TkvDXFGroup::StaticClass()
                                          : nullptr;
    if (!model) return;
    auto object = std::make_unique<DwgTestObject>(type);
    object->FReader = FReader;
    object->FHandle = AHandle;
    object->FEntity = CreateInstance<TkvDXFEntity>(model).release();
    AObject = std::move(object);
  }

  void ReadData(TdwgBitStream& C) override
  {
    ++Reads;
    ReadObjectCommon(C);
    Value = C.ReadBL();
    const bool fail = C.ReadBit();
    const bool incorrect = C.ReadBit();
    const auto preload = static_cast<uint32_t>(C.ReadBL());
    if (C.ReadBit()) Text = ReadText();
    if (Type == DwgGroupType && FReader->FVersion >= acR2004) FSubEnts = C.ReadBL();
    ReadOwnerHandles(C);
    if (Type == DwgGroupType)
      ReadChildHandles(C, 0);
    else
      FSibling = ReadHandle();
    if (preload) ObjectByHandle(preload);
    // A failure of the library's family that is no decoding failure of the reader's own: it stops the read.
    if (fail) throw EConvertError("the test object fails");
    if (incorrect) ClearCorrectData();
  }

  TkvDXFEntity* GetOwnerGroup(TdwgReader& AReader) override
  {
    return FOwner == 0 ? Root : TdwgObject::GetOwnerGroup(AReader);
  }
  void SetBitSize(int ABits) override { BitSize = ABits; }

  static inline TkvDXFEntity* Root = nullptr;
  static inline int Reads = 0;
  int Type;
  int32_t Value = 0;
  int BitSize = -1;
  UnicodeString Text;
};

// The bytes of records one after another, and where each starts.
struct DwgObjectsLayout {
  std::vector<int64_t> Locations;
  std::vector<uint8_t> Bytes;
};

DwgObjectsLayout DwgLayOut(TkvDWGVersion AVersion, const std::vector<DwgTestRecord>& ARecords,
                           const std::function<std::vector<uint8_t>(const DwgTestRecord&)>& AWrite)
{
  DwgObjectsLayout out;
  out.Bytes.assign(16, 0);  // objects do not start at 0
  for (const DwgTestRecord& r : ARecords) {
    out.Locations.push_back(static_cast<int64_t>(out.Bytes.size()));
    const std::vector<uint8_t> bytes = AWrite ? AWrite(r) : DwgTestRecordBytes(AVersion, r);
    out.Bytes.insert(out.Bytes.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// Objects in memory with their map, read through the test's reader objects.
struct DwgObjects : DwgObjectsLayout, dwgtest::MemoryReader {
  DwgObjects(TkvDWGVersion AVersion, const std::vector<DwgTestRecord>& ARecords,
             const std::function<std::vector<uint8_t>(const DwgTestRecord&)>& AWrite = nullptr) :
      DwgObjectsLayout(DwgLayOut(AVersion, ARecords, AWrite)),
      dwgtest::MemoryReader(DwgObjectsLayout::Bytes, AVersion),
      RootReader(0),
      RootGroup(new TkvDXFGroup())
  {
    for (size_t i = 0; i < ARecords.size(); ++i) Reader.FObjMap.AddDwgElement(ARecords[i].Handle, Locations[i], nullptr);
    Reader.FObjMap.Sort();
    RootReader.FReader = &Reader;
    DwgTestObject::Root = RootGroup.get();
    DwgTestObject::Reads = 0;
  }
  ~DwgObjects() { DwgTestObject::Root = nullptr; }

  TkvDXFEntity* Load(uint64_t AHandle) { return RootReader.ObjectByHandle(AHandle); }
  TObject* InMap(uint64_t AHandle)
  {
    return Reader.FObjMap.GetMapElement(Reader.FObjMap.IndexOfHandle(AHandle)).Obj;
  }
  // Reads one object without filing it; its model object is dropped when the result goes.
  std::unique_ptr<DwgTestObject> ReadOne(uint64_t AHandle)
  {
    const int index = Reader.FObjMap.IndexOfHandle(AHandle);
    const TdwgMapElementList e = Reader.FObjMap.GetMapElement(index);
    std::unique_ptr<TdwgObject> o = RootReader.CreateAndReadObject(e.Location, index, e.Handle);
    if (o) {
      Reader.DropModelObject(index, o->FEntity);
      o->FEntity = nullptr;
    }
    return std::unique_ptr<DwgTestObject>(static_cast<DwgTestObject*>(o.release()));
  }

  DwgTestObject RootReader;
  TObjectPtr<TkvDXFGroup> RootGroup;
};

TEST(DwgObjectFrames, EachVersionReadsItsFrame)
{
  const std::u16string longText(2100, u'x');  // more than 0x8000 bits: the size has a high part
  for (const TkvDWGVersion version : {acR13, acR14, acR2000, acR2004, acR2007, acR2010, acR2013}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DwgTestRecord r;
    r.Handle = 0x40;
    r.Owner = 0x2F;
    r.Value = 77;
    r.Sibling = 0x41;
    r.HasText = true;
    r.Text = version >= acR2007 ? longText : u"text";
    DwgObjects objects(version, {r});
    std::unique_ptr<DwgTestObject> o = objects.ReadOne(0x40);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->Value, 77);
    EXPECT_EQ(o->FOwner, 0x2Fu);
    EXPECT_EQ(o->FSibling, 0x41u);
    EXPECT_EQ(o->Text, r.Text);
    if (version == acR2000 || version == acR2004) {
      EXPECT_GT(o->BitSize, 0);
    }
    if (version >= acR2007) {
      EXPECT_GT(o->FHndsStart, o->FStrsStart);
      EXPECT_EQ(o->FPHnds, &o->FHnds);
    }
    if (version >= acR2010) {
      EXPECT_EQ(o->FIdsStrart, o->FHndsStart);
    }
  }
}

TEST(DwgObjectFrames, ClassTypesAndTheR2010ObjectType)
{
  // OT 01 with 4: type 500, the first class, read as a leaf.
  DwgTestRecord r;
  r.Type = 500;
  r.Handle = 0x50;
  r.Value = 5;
  DwgObjects objects(acR2010, {r});
  objects.Reader.FClasses.Add(DwgLeafType);
  std::unique_ptr<DwgTestObject> o = objects.ReadOne(0x50);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->Type, DwgLeafType);
  EXPECT_EQ(o->Value, 5);
}

TEST(DwgObjectFrames, FramesThatDoNotFitFailTheirObject)
{
  DwgTestRecord r;
  r.Handle = 0x60;
  {
    DwgObjects objects(acR2000, {r});
    TdwgObjectFrame frame;
    EXPECT_THROW(objects.Reader.ReadObjectFrame(objects.Reader.DataSize(), frame), EdwgError);
    EXPECT_THROW(objects.Reader.ReadObjectFrame(-1, frame), EdwgError);
    objects.Reader.SetObjectsSection(0, 10);
    EXPECT_THROW(objects.Reader.ReadObjectFrame(16, frame), EdwgError);
  }
  // A frame that does not fit is that object's failure: the object is not loaded, and the read fails when it ends
  // with a message that names the object and says what is wrong with its record.
  struct Case {
    const char* Name;
    TkvDWGVersion Version;
    std::function<void(std::vector<uint8_t>&)> Damage;
    const char* Reason;
  };
  const Case cases[] = {
      {"an MS size beyond the data", acR2000, [](std::vector<uint8_t>& b) { b[0] = 0xFF, b[1] = 0x7F; },
       "Unexpected end of DWG data"},
      // The UMC after the one-word MS: more bits than the object has.
      {"R2010: a handle stream larger than the object", acR2010, [](std::vector<uint8_t>& b) { b[2] = 0x7F; },
       SdwgRecordStreams},
      // Bits of the RL after the 10-bit BS type: a size far past the object.
      {"R2007: a data size that puts the handle stream past the object", acR2007,
       [](std::vector<uint8_t>& b) { b[2 + 2] |= 0x70; }, SdwgRecordStreams},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    DwgObjects objects(c.Version, {r}, [&](const DwgTestRecord& R) {
      std::vector<uint8_t> bytes = DwgTestRecordBytes(c.Version, R);
      c.Damage(bytes);
      return bytes;
    });
    EXPECT_EQ(objects.Load(0x60), nullptr);
    EXPECT_TRUE(objects.Reader.HasObjectError());
    const std::string message = dwgtest::MessageOf<EdwgError>([&] { objects.Reader.RaiseDeferredObjectError(); });
    EXPECT_THAT(message, testing::StartsWith("The object with handle 60 could not be read (its record begins at byte "
                                             "16 of "));
    EXPECT_THAT(message, testing::EndsWith(std::string("): ") + c.Reason + "."));
  }
}

// Reads extended data: the test asks for the application 0x12 only.
class DwgEEDObject : public DwgTestObject {
public:
  DwgEEDObject() : DwgTestObject(DwgLeafType) {}
  bool NeedsExtendedData(uint64_t AAppHandle) override
  {
    Asked.push_back(AAppHandle);
    return AAppHandle == 0x12;
  }
  bool ApplyExtendedData(TkvCADExtendedData* AData, uint64_t AAppHandle) override
  {
    Applied.push_back(AAppHandle);
    return TdwgObject::ApplyExtendedData(AData, AAppHandle);
  }
  std::vector<uint64_t> Asked, Applied;
};

// One extended-data block: its size, the application, the bytes.
void DwgWriteEEDBlock(DWGObjectWriter& AObject, uint64_t AApp, const DWGBitWriter& AItems)
{
  DWGBitWriter& d = AObject.Data();
  d.BS(static_cast<int32_t>(AItems.Bytes().size()));
  d.H(5, AApp);
  d.Append(AItems);
}

TEST(DwgExtendedData, ItemsOfEveryCode)
{
  DWGBitWriter unread;  // an application not asked for: a string whose length runs far past the block
  unread.RC(0);
  unread.RS(0x7FFF);
  unread.RC(30);
  DWGBitWriter items;
  items.RC(0), items.RS(3), items.RC(30), items.Raw(std::string("abc"));
  items.RC(2), items.RC(1);
  items.RC(3);
  for (int i = 7; i >= 0; --i) items.RC(static_cast<uint8_t>(0x0102030405060708ull >> (8 * i)));
  items.RC(4), items.RC(3), items.Raw("xyz");
  items.RC(4), items.RC(0);
  items.RC(5);
  for (int i = 0; i < 8; ++i) items.RC(static_cast<uint8_t>(i == 7 ? 0x42 : 0));
  items.RC(11), items.Point3RD({1, 2, 3});
  items.RC(41), items.RD(0.5);
  items.RC(99);  // not a code: nothing
  items.RC(70), items.RS(-2);
  items.RC(71), items.RL(123456);

  DwgTestRecord r;
  r.Handle = 0x70;
  DwgObjects objects(acR2000, {r}, [&](const DwgTestRecord& R) {
    return DwgTestRecordBytes(acR2000, R, [&](DWGObjectWriter& o) {
      DwgWriteEEDBlock(o, 0x11, unread);
      DwgWriteEEDBlock(o, 0x12, items);
    });
  });
  const TdwgMapElementList e = objects.Reader.FObjMap.GetMapElement(0);
  DwgEEDObject o;
  o.FReader = &objects.Reader;
  o.FHandle = 0x70;
  ASSERT_TRUE(objects.RootReader.ReadObjectAt(e.Location, o, 0));
  EXPECT_EQ(o.Asked, (std::vector<uint64_t>{0x11, 0x12}));
  EXPECT_EQ(o.Applied, (std::vector<uint64_t>{0x12}));
  ASSERT_EQ(o.FEEDataList.size(), 1u);
  const TkvCADExtendedData& d = *o.FEEDataList[0];
  struct Item {
    int16_t Code;
    TkvExtDataType Kind;
    int GroupCode;
  };
  const Item expected[] = {{1001, edtInt64, 1005}, {1000, edtString, 1000}, {1002, edtByte, 1070},
                           {1003, edtInt64, 1005}, {1004, edtBinary, 1004}, {1004, edtBinary, 1004},
                           {1005, edtInt64, 1005}, {1011, edtF3DPoint, 1010}, {1041, edtDouble, 1040},
                           {1070, edtInt16, 1070}, {1071, edtInt, 1071}};
  ASSERT_EQ(d.DataCount(), static_cast<int>(std::size(expected)));
  for (int i = 0; i < d.DataCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.GetDataCode(i), expected[i].Code);
    EXPECT_EQ(d.GetDataType(i), expected[i].Kind);
    EXPECT_EQ(d.GetGroupCode(i), expected[i].GroupCode);
  }
  EXPECT_EQ(d.GetDataInt64(0), 0x12);
  EXPECT_EQ(d.GetDataString(1), u"abc");
  EXPECT_EQ(d.GetDataByte(2), 1);
  EXPECT_EQ(d.GetDataInt64(3), 0x0102030405060708ll);
  EXPECT_EQ(d.GetDataBinary(4)[0], 3);
  EXPECT_EQ(d.GetDataBinary(4)[3], 'z');
  EXPECT_EQ(d.GetDataInt64(6), 0x42);
  EXPECT_EQ(d.GetDataPoint(7).Z, 3.0);
  EXPECT_EQ(d.GetDataDouble(8), 0.5);
  EXPECT_EQ(d.GetDataInt16(9), -2);
  EXPECT_EQ(d.GetDataInt(10), 123456);
}

TEST(DwgExtendedData, ABlockOfOnlyItsApplicationIsNotKept)
{
  DWGBitWriter nothing;
  nothing.RC(99), nothing.RC(98);  // no item codes
  DwgTestRecord r;
  r.Handle = 0x71;
  r.Value = 9;
  DwgObjects objects(acR2000, {r}, [&](const DwgTestRecord& R) {
    return DwgTestRecordBytes(acR2000, R, [&](DWGObjectWriter& o) { DwgWriteEEDBlock(o, 0x12, nothing); });
  });
  DwgEEDObject o;
  o.FReader = &objects.Reader;
  o.FHandle = 0x71;
  ASSERT_TRUE(objects.RootReader.ReadObjectAt(objects.Reader.FObjMap.GetMapElement(0).Location, o, 0));
  EXPECT_TRUE(o.FEEDataList.empty());
  EXPECT_TRUE(o.Applied.empty());
  EXPECT_EQ(o.Value, 9);  // the data after the extended data is where it should be
}

TEST(DwgExtendedData, AnnotativeFlags)
{
  DWGBitWriter items;
  items.RC(70), items.RS(1);
  items.RC(0), items.RS(1), items.RC(30), items.Raw("x");
  items.RC(70), items.RS(2);
  DwgTestRecord r;
  r.Handle = 0x72;
  DwgObjects objects(acR2000, {r}, [&](const DwgTestRecord& R) {
    return DwgTestRecordBytes(acR2000, R, [&](DWGObjectWriter& o) { DwgWriteEEDBlock(o, 0x15, items); });
  });
  objects.Reader.FAnnotativeAppID = 0x15;
  std::unique_ptr<DwgTestObject> o = objects.ReadOne(0x72);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->FAnnotativeFlags, (1 << 16) | 2);
}

TEST(DwgObjectHandles, ReactorsAndTheXDictionary)
{
  DwgTestRecord before;
  before.Handle = 0x80;
  before.Owner = 0x10;
  before.ReactorCount = 3;
  before.Reactors = {{4, 0x50}, {5, 0x51}, {4, 0x52}};
  before.XDict = 0x60;
  before.Sibling = 0x81;
  DwgObjects r2000(acR2000, {before});
  std::unique_ptr<DwgTestObject> o = r2000.ReadOne(0x80);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->FReactors.Count(), 2);
  EXPECT_EQ(o->FReactors[1], 0x52);
  EXPECT_EQ(o->FXDict, 0x60u);
  EXPECT_EQ(o->FSibling, 0x81u);

  // The list is bounded by the reactor count: one more handle than the count, then the next field is read.
  DwgTestRecord bounded = before;
  bounded.ReactorCount = 0;
  bounded.Reactors = {{4, 0x50}};
  bounded.XDict = 0x81;  // read as the sibling
  bounded.Sibling = 0x99;
  DwgObjects r2000b(acR2000, {bounded});
  o = r2000b.ReadOne(0x80);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->FReactors.Count(), 1);
  EXPECT_EQ(o->FXDict, 0u);
  EXPECT_EQ(o->FSibling, 0x81u);

  DwgTestRecord later;
  later.Handle = 0x80;
  later.Reactors = {{4, 0x50}, {4, 0x52}};
  later.XDictMissing = false;
  later.XDict = 0x60;
  later.Sibling = 0x81;
  DwgObjects r2004(acR2004, {later});
  o = r2004.ReadOne(0x80);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->FReactors.Count(), 2);
  EXPECT_EQ(o->FXDict, 0x60u);
  EXPECT_EQ(o->FSibling, 0x81u);

  later.XDictMissing = true;
  DwgObjects r2004b(acR2004, {later});
  o = r2004b.ReadOne(0x80);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->FXDict, 0u);
  EXPECT_EQ(o->FSibling, 0x81u);

  // A reactor count no handle stream can hold: the object is left out, the read goes on.
  later.ReactorCount = 100000;
  DwgObjects hostile(acR2004, {later});
  EXPECT_EQ(hostile.Load(0x80), nullptr);
  EXPECT_FALSE(hostile.Reader.HasObjectError());
  EXPECT_TRUE(hostile.Reader.IsLeftOut(0x80));
  EXPECT_EQ(hostile.InMap(0x80), nullptr);
}

// A group 0x10 with leaves 0x20..0x22 chained by their siblings (before R2004) or listed (from R2004).
std::vector<DwgTestRecord> DwgGroupOfThree(TkvDWGVersion AVersion)
{
  DwgTestRecord group;
  group.Type = DwgGroupType;
  group.Handle = 0x10;
  group.Children = AVersion < acR2004 ? std::vector<uint64_t>{0x20, 0x22} : std::vector<uint64_t>{0x20, 0x21, 0x22};
  std::vector<DwgTestRecord> records{group};
  for (uint64_t h = 0x20; h <= 0x22; ++h) {
    DwgTestRecord leaf;
    leaf.Handle = h;
    leaf.Owner = 0x10;
    leaf.Value = static_cast<int32_t>(h);
    leaf.Sibling = h < 0x22 ? h + 1 : 0;
    records.push_back(leaf);
  }
  return records;
}

TEST(DwgLoading, OwnersAndChildrenLoadOnDemand)
{
  for (const TkvDWGVersion version : {acR2000, acR2004}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DwgObjects objects(version, DwgGroupOfThree(version));
    int progress = 0, total = 0;
    objects.Reader.FOnProgress = [&](int AStage, int, int ATotal) {
      if (AStage == 1) ++progress;
      total = ATotal;
    };
    // Asking for one leaf loads its owner, which loads all its children.
    TkvDXFEntity* leaf = objects.Load(0x21);
    ASSERT_NE(leaf, nullptr);
    TkvDXFEntity* group = objects.InMap(0x10) ? static_cast<TkvDXFEntity*>(objects.InMap(0x10)) : nullptr;
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(objects.RootGroup->GetCount(), 1);
    EXPECT_EQ(objects.RootGroup->GetEntity(0), group);
    ASSERT_EQ(group->GetCount(), 3);
    // The leaf asked for is filed last: its owner's children were loaded while it waited for its owner.
    EXPECT_EQ(group->GetEntity(1)->GetHandle(), 0x22u);
    EXPECT_EQ(group->GetEntity(2), leaf);
    EXPECT_EQ(objects.InMap(0x21), leaf);
    EXPECT_EQ(leaf->GetHandle(), 0x21u);
    EXPECT_EQ(objects.Reader.FObjMap.ObjectsLoaded(), 4);
    EXPECT_EQ(progress, 4);  // each object read once
    EXPECT_EQ(total, 4);     // the number of map elements, not the highest index
    EXPECT_EQ(objects.Load(0x21), leaf);
    EXPECT_EQ(DwgTestObject::Reads, 4);
  }
}

TEST(DwgLoading, AFailingObjectLeavesNothingAndOnlyTheFirstErrorIsKept)
{
  DwgTestRecord first, second;
  first.Handle = 0x1F4;
  first.Fail = true;
  second.Handle = 0x1F5;
  second.Fail = true;
  DwgTestRecord incorrect;
  incorrect.Handle = 0x1F6;
  incorrect.Incorrect = true;
  DwgObjects objects(acR2000, {first, second, incorrect});
  EXPECT_EQ(objects.Load(0x1F6), nullptr);  // unusable data: dropped silently
  EXPECT_FALSE(objects.Reader.IsStopped());
  EXPECT_EQ(objects.Load(0x1F4), nullptr);
  EXPECT_TRUE(objects.Reader.IsStopped());
  EXPECT_EQ(objects.Load(0x1F5), nullptr);
  EXPECT_EQ(objects.InMap(0x1F4), nullptr);
  EXPECT_EQ(objects.InMap(0x1F5), nullptr);
  EXPECT_EQ(objects.InMap(0x1F6), nullptr);
  EXPECT_EQ(objects.RootGroup->GetCount(), 0);
  EXPECT_EQ(objects.Reader.ExceptionEntityHandle(), 0x1F4u);
  // The message names the object, where its record lies and the first failure's own message, in words: no class
  // name stands before it.
  EXPECT_EQ(dwgtest::MessageOf<EConvertError>([&] { objects.Reader.RaiseDeferredObjectError(); }),
            "The LINE with handle 1F4 could not be read (its record begins at byte 16 of the file): the test object "
            "fails.");
  // A failed element is not read again.
  const int reads = DwgTestObject::Reads;
  EXPECT_EQ(objects.Load(0x1F4), nullptr);
  EXPECT_EQ(DwgTestObject::Reads, reads);
}

TEST(DwgLoading, ChildrenFiledInAFailingObjectGoWithIt)
{
  // The group loads its child while its own data is read, then fails: the child was filed in the group.
  std::vector<DwgTestRecord> records = DwgGroupOfThree(acR2004);
  records[0].Preload = 0x20;
  records[0].Fail = true;
  DwgObjects objects(acR2004, records);
  EXPECT_EQ(objects.Load(0x10), nullptr);
  EXPECT_EQ(objects.InMap(0x10), nullptr);
  EXPECT_EQ(objects.InMap(0x20), nullptr);  // freed with the group, not left dangling
  EXPECT_EQ(objects.Load(0x20), nullptr);
  EXPECT_EQ(objects.RootGroup->GetCount(), 0);
}

TEST(DwgLoading, ObjectsWithoutAGroupAreDropped)
{
  DwgTestRecord orphan;
  orphan.Handle = 0x30;
  orphan.Owner = 0x999;  // not in the map
  DwgObjects objects(acR2000, {orphan});
  EXPECT_EQ(objects.Load(0x30), nullptr);
  EXPECT_EQ(objects.InMap(0x30), nullptr);
  EXPECT_FALSE(objects.Reader.IsStopped());
}

TEST(DwgLoading, OwnerCyclesDoNotMakeTheModelACycle)
{
  DwgTestRecord a, b;
  a.Type = b.Type = DwgGroupType;
  a.Handle = 0x10;
  a.Owner = 0x11;
  b.Handle = 0x11;
  b.Owner = 0x10;
  DwgTestRecord self;
  self.Type = DwgGroupType;
  self.Handle = 0x12;
  self.Owner = 0x12;
  for (const TkvDWGVersion version : {acR2000, acR2004}) {
    DwgObjects objects(version, {a, b, self});
    EXPECT_EQ(objects.Load(0x10), nullptr);
    EXPECT_EQ(objects.InMap(0x10), nullptr);
    EXPECT_EQ(objects.InMap(0x11), nullptr);
    EXPECT_EQ(objects.Load(0x12), nullptr);
    EXPECT_EQ(objects.RootGroup->GetCount(), 0);
  }
}

TEST(DwgLoading, DeepOwnerChainsEndInTheReadersError)
{
  // Each group is owned by the next one: loading the first would nest as deep as the chain is long.
  std::vector<DwgTestRecord> chain;
  for (uint64_t i = 0; i < DwgMaxLoadDepth + 20; ++i) {
    DwgTestRecord g;
    g.Type = DwgGroupType;
    g.Handle = 0x100 + i;
    g.Owner = i + 1 < DwgMaxLoadDepth + 20 ? 0x101 + i : 0;
    chain.push_back(g);
  }
  DwgObjects objects(acR2004, chain);
  EXPECT_EQ(dwgtest::MessageOf<EdwgError>([&] { objects.Load(0x100); }), SdwgNestingTooDeep);
  EXPECT_EQ(objects.InMap(0x100), nullptr);
  // A chain within the limit loads.
  DwgObjects shallow(acR2004, std::vector<DwgTestRecord>(chain.end() - 40, chain.end()));
  EXPECT_NE(shallow.Load(chain[chain.size() - 40].Handle), nullptr);
  EXPECT_EQ(shallow.RootGroup->GetCount(), 1);
}

TEST(DwgLoading, SiblingChainsThatLoopEnd)
{
  // Before R2004 the children are found through their siblings; a chain that points back ends.
  std::vector<DwgTestRecord> records = DwgGroupOfThree(acR2000);
  records[3].Sibling = 0x20;  // the last leaf points at the first
  records.push_back(records[1]);
  records.back().Handle = 0x23;  // one more leaf of the group, reached only by the search for unloaded elements
  records.back().Sibling = 0x21;
  DwgObjects objects(acR2000, records);
  TkvDXFEntity* group = objects.Load(0x10);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetCount(), 4);
}

}  // namespace

namespace {

TEST(DwgObjectFrames, R2007GenericTypesResolveThroughTheClassName)
{
  DwgTestRecord r;
  r.Type = DwgObjectClassId;
  r.Handle = 0x90;
  r.Value = 3;
  DwgObjects objects(acR2007, {r}, [](const DwgTestRecord& R) {
    return DwgTestRecordBytes(acR2007, R, [](DWGObjectWriter& o) {
      o.Strings().TU(u"ObjectDBX Classes");
      o.Strings().TU(u"AcDbLeafThing");
    });
  });
  objects.Reader.FAcDbClasses.AddObject(u"AcDbLeafThing", reinterpret_cast<void*>(intptr_t(502)));
  for (const int type : {0, 0, DwgLeafType}) objects.Reader.FClasses.Add(type);
  TdwgObjectFrame frame;
  objects.Reader.ReadObjectFrame(objects.Reader.FObjMap.GetMapElement(0).Location, frame);
  EXPECT_EQ(frame.Type, 502);
  std::unique_ptr<DwgTestObject> o = objects.ReadOne(0x90);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->Type, DwgLeafType);
  EXPECT_EQ(o->Value, 3);
}

// Reads the common data of a table entry, then its owner handles and (before R2004) its first and last child.
class DwgTableEntryObject : public TdwgObject {
public:
  void ReadData(TdwgBitStream& C) override
  {
    ReadTableEntryCommon(C, Flags, Name);
    ReadOwnerHandles(C);
    ReadChildHandles(C, ChildFlags);
  }
  int Flags = -1, ChildFlags = 0;
  UnicodeString Name;
};

TEST(DwgObjectHandles, TableEntriesReadTheirNameAndFlags)
{
  for (const TkvDWGVersion version : {acR14, acR2000, acR2007}) {
    for (const int childFlags : {0, 4}) {
      SCOPED_TRACE(qtest::DWGVersionId(version) + " " + std::to_string(childFlags));
      DWGObjectWriter o(version, 51, 0x10);
      o.NoEED();
      DWGBitWriter& d = o.Data();
      if (version <= acR14) d.RL(0);
      d.BL(0);  // reactors
      if (version >= acR2004) d.B(false);  // an X-dictionary follows the owner
      if (version >= acR2007) {
        o.Strings().TVWide(u"Walls");
        d.BS(0x50);
      } else {
        d.TVAnsi("Walls");
        d.B(true), d.BS(5), d.B(true);
      }
      o.MarkHandles();
      o.Handles().H(4, 0x2);    // owner
      o.Handles().H(3, 0x0);    // X-dictionary
      o.Handles().H(4, 0x30);   // first child
      o.Handles().H(4, 0x31);   // last child
      const std::vector<uint8_t> bytes = o.Record();
      dwgtest::MemoryReader m(bytes, version);
      DwgTableEntryObject entry;
      entry.FReader = &m.Reader;
      entry.FHandle = 0x10;
      entry.ChildFlags = childFlags;
      DwgTestObject root(0);
      root.FReader = &m.Reader;
      ASSERT_TRUE(root.ReadObjectAt(0, entry, -1));
      EXPECT_EQ(entry.Name, u"Walls");
      EXPECT_EQ(entry.Flags, 0x50);
      EXPECT_EQ(entry.FOwner, 0x2u);
      // From R2004 children are counted (none here); before, unless the flags say otherwise, first and last.
      const bool chained = version < acR2004 && childFlags == 0;
      EXPECT_EQ(entry.FFirstChildHandle, chained ? 0x30u : 0u);
      EXPECT_EQ(entry.FLastChildHandle, chained ? 0x31u : 0u);
    }
  }
}

}  // namespace

// A child handle is found at its first position while the list grows, is cut or is replaced.
TEST(DwgObjectHandles, ChildPositionsFollowTheList)
{
  DwgTableEntryObject o;
  EXPECT_EQ(o.ChildPosition(0x30), -1);  // no list
  TkvInt64List& list = o.NewChildren();
  for (const int64_t handle : {0x30, 0x10, 0x30, 0x20}) list.Add(handle);
  EXPECT_EQ(o.ChildPosition(0x30), 0);
  EXPECT_EQ(o.ChildPosition(0x20), 3);
  EXPECT_EQ(o.ChildPosition(0x40), -1);
  list.Add(0x40);
  EXPECT_EQ(o.ChildPosition(0x40), 4);
  list.Delete(0);
  list.Delete(0);
  EXPECT_EQ(o.ChildPosition(0x30), 0);
  EXPECT_EQ(o.ChildPosition(0x10), -1);
  o.NewChildren().Add(0x20);
  EXPECT_EQ(o.ChildPosition(0x20), 0);
  EXPECT_EQ(o.ChildPosition(0x30), -1);
  int position = -1;
  EXPECT_FALSE(o.IndexOfChild(position, 0x30));
  EXPECT_EQ(position, -1);
}
