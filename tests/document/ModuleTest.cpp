// Module-wide services of the document module: the file-extension registry, the entity-creator registry, local
// file checks, the comparisons for sorting, names of external-reference items and the substitute font.
#include <gtest/gtest.h>

#include "DocumentTestClasses.h"
#include "XrefTestClasses.h"
#include "foundation/ExtData.h"
#include "support/TestSupport.h"

using dtest::Make;

namespace {

// Picture classes of their own for the registry tests.
class TRegistryPictureDoubleA : public xtest::TTestDrawingPictureDouble {
public:
  KV_DECLARE_CLASS()
};
class TRegistryPictureDoubleB : public xtest::TTestDrawingPictureDouble {
public:
  KV_DECLARE_CLASS()
};
// Derives from the first double so that unregistering that class can be seen to reach a descendant
// as well.
class TRegistryPictureDoubleA2 : public TRegistryPictureDoubleA {
public:
  KV_DECLARE_CLASS()
};
// Each line names the class and its direct base, matching the C++ declarations above.
KV_IMPLEMENT_CLASS(TRegistryPictureDoubleA, xtest::TTestDrawingPictureDouble)
KV_IMPLEMENT_CLASS(TRegistryPictureDoubleB, xtest::TTestDrawingPictureDouble)
KV_IMPLEMENT_CLASS(TRegistryPictureDoubleA2, TRegistryPictureDoubleA)

class TCreatedEntityA : public dtest::TTestEntity {
public:
  KV_DECLARE_CLASS()
};
class TCreatedEntityB : public dtest::TTestEntity {
public:
  KV_DECLARE_CLASS()
};
KV_IMPLEMENT_CLASS(TCreatedEntityA, dtest::TTestEntity)
KV_IMPLEMENT_CLASS(TCreatedEntityB, dtest::TTestEntity)

}  // namespace

TEST(ExtensionRegistry, TheFirstRegistrationOfAnExtensionStaysAndLookupsIgnoreCase)
{
  // Registered without the dot, yet found below as ".Qta": registration adds the missing dot,
  // while a lookup does not.
  TkvDXFConverter::RegisterCADFileExt(u"qta", TRegistryPictureDoubleA::StaticClass());
  // The same extension once the dot and the case are evened out, so this second registration is
  // dropped without an error and the first class stays.
  TkvDXFConverter::RegisterCADFileExt(u".QTA", TRegistryPictureDoubleB::StaticClass());
  TkvDXFConverter::RegisterCADFileExt(u".qtb", TRegistryPictureDoubleB::StaticClass());
  TkvDXFConverter::RegisterCADFileExt(u".qtc", TRegistryPictureDoubleA2::StaticClass());
  EXPECT_EQ(FindCADFileClass(u".Qta"), TRegistryPictureDoubleA::StaticClass());
  EXPECT_EQ(FindCADFileClass(u"qta"), nullptr);  // lookups take the extension with its "."
  EXPECT_EQ(FindCADFileClass(u".qtb"), TRegistryPictureDoubleB::StaticClass());
  // Unregistering a class removes its extensions and those of its descendants.
  TkvDXFConverter::UnregisterCADFileClass(TRegistryPictureDoubleA::StaticClass());
  EXPECT_EQ(FindCADFileClass(u".qta"), nullptr);
  EXPECT_EQ(FindCADFileClass(u".qtc"), nullptr);
  EXPECT_EQ(FindCADFileClass(u".qtb"), TRegistryPictureDoubleB::StaticClass());
  // The registry is shared by the whole module, so the test also takes out its remaining class and
  // leaves none of its extensions to later tests.
  TkvDXFConverter::UnregisterCADFileClass(TRegistryPictureDoubleB::StaticClass());
  EXPECT_EQ(FindCADFileClass(u".qtb"), nullptr);
}

TEST(ExtensionRegistry, APictureMadeFromARegisteredClassHasADocument)
{
  // The class is passed directly, and this test registers no extension for it. The picture has its
  // document as soon as it is created, before any drawing is loaded.
  TObjectPtr<TkvCADImage> picture = CreateCADImage(TRegistryPictureDoubleA::StaticClass());
  ASSERT_NE(picture, nullptr);
  EXPECT_NE(picture->GetConverter(), nullptr);
  EXPECT_EQ(CreateCADImage(TkvCADImage::StaticClass()), nullptr);  // abstract
  EXPECT_EQ(CreateCADImage(TkvDXFLayer::StaticClass()), nullptr);   // not a picture
  EXPECT_EQ(CreateCADImage(nullptr), nullptr);
}

TEST(EntityCreatorRegistry, NamesIgnoreCaseAndTheFirstClassOfAKeyStays)
{
  // The key is the name together with the number. The second line repeats key ("QTEST", 1) and is
  // ignored; the third differs in its number and so gets an entry of its own, despite the other
  // spelling of the name.
  RegisterEntityCreator(u"QTEST", 1, TCreatedEntityA::StaticClass());
  RegisterEntityCreator(u"QTEST", 1, TCreatedEntityB::StaticClass());
  RegisterEntityCreator(u"QTest", 2, TCreatedEntityB::StaticClass());
  auto doc = TkvDXFConverter::CreateEx();
  TkvCADExtendedData data;
  data.AddString(1001, u"QTEST", 1001);
  data.AddInt16(1070, 1, 1070);
  TObjectPtr<TkvDXFEntity> first = CreateEntityByRegistry(u"qtest", 1, doc.get(), &data);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(IsExactClass(first.get(), TCreatedEntityA::StaticClass()));
  EXPECT_EQ(first->GetConverter(), doc.get());
  // Document and extended data are both optional: creation works with null for each.
  TObjectPtr<TkvDXFEntity> second = CreateEntityByRegistry(u"QTEST", 2, nullptr, nullptr);
  EXPECT_TRUE(IsExactClass(second.get(), TCreatedEntityB::StaticClass()));
  // Both halves of the key must match: first the number is unknown, then the name. Either way the
  // answer is null, not an exception.
  EXPECT_EQ(CreateEntityByRegistry(u"QTEST", 3, doc.get(), &data), nullptr);
  EXPECT_EQ(CreateEntityByRegistry(u"OTHER", 1, doc.get(), &data), nullptr);
  // Registrations outlast a test, and since the first class of a key stays, a leftover one would
  // win over a later test's own. Clearing prevents that.
  ClearEntityCreatorRegistry();
  EXPECT_EQ(CreateEntityByRegistry(u"QTEST", 1, doc.get(), &data), nullptr);
}

TEST(EntityCreatorRegistry, TheNewObjectTakesACopyOfTheExtendedData)
{
  RegisterEntityCreator(u"QTEST", 5, TkvDXFXRecord::StaticClass());
  TkvCADExtendedData data;
  data.AddString(1000, u"payload", 1000);
  TObjectPtr<TkvDXFEntity> record = CreateEntityByRegistry(u"qtest", 5, nullptr, &data);
  ASSERT_NE(record, nullptr);
  // The source is emptied before the record is read back, so the payload found below can only come
  // from the record's own copy.
  data.Clear();
  TkvCADExtendedData copy;
  ASSERT_TRUE(record->GetExtData(copy));
  EXPECT_EQ(copy.GetDataString(0), u"payload");
  ClearEntityCreatorRegistry();
}

TEST(LocalFiles, OnlyRegularFilesAndNeverNetworkPaths)
{
  qtest::TempDir dir;
  // The file is written as "Folder/Plan.dwg"; the lookups below vary the case and the separators
  // against that spelling.
  xtest::WriteDrawing(dir / "Folder" / "Plan.dwg", "box 0 0 1 1\n");
  const UnicodeString base = Utf8ToUnicode(dir.Path().string());
  EXPECT_TRUE(IsLocalExistingFile(base + u"/Folder/Plan.dwg"));
  // With a folder given, a relative name is searched inside it, with backslashes taken as
  // separators and the case ignored.
  EXPECT_TRUE(IsLocalExistingFile(u"folder\\PLAN.DWG", dir.Path()));
  EXPECT_FALSE(IsLocalExistingFile(u"folder\\PLAN.DWG"));  // relative, and no folder given
  EXPECT_FALSE(IsLocalExistingFile(base + u"/Folder"));   // a folder
  EXPECT_FALSE(IsLocalExistingFile(u"//server/share/Plan.dwg"));
  EXPECT_FALSE(IsLocalExistingFile(u"\\\\server\\share\\Plan.dwg"));
  EXPECT_FALSE(IsLocalExistingFile(u""));
  // Two equal separators at the start make a network path; a slash followed by a backslash does
  // not.
  EXPECT_TRUE(IsNetworkPath(u"\\\\x"));
  EXPECT_FALSE(IsNetworkPath(u"/\\x"));
}

TEST(LocalFiles, FileNamePartsSplitOnEitherSeparatorAndADrive)
{
  EXPECT_EQ(XrefFileName(u"C:\\a/b\\plan.v2.dwg"), u"plan.v2.dwg");
  // A drive prefix ends the folder part even when no separator follows it.
  EXPECT_EQ(XrefFileName(u"C:plan.dwg"), u"plan.dwg");
  // The extension is looked for in the file name alone, so the dot in the folder "a.b" does not
  // count.
  EXPECT_EQ(XrefFileExt(u"C:\\a.b\\plan"), u"");
  // The last dot decides and the case is kept: "plan.v2.DWG" gives ".DWG", and by the same rule
  // the base name below keeps ".v2".
  EXPECT_EQ(XrefFileExt(u"plan.v2.DWG"), u".DWG");
  EXPECT_EQ(XrefFileBaseName(u"/x/plan.v2.dwg"), u"plan.v2");
}

TEST(Comparisons, HandlesCompareUnsignedAndDepthsWithATolerance)
{
  EXPECT_EQ(CompareHandleValues(1, 1), 0);
  // Read as a signed number, all bits set would be -1 and sort below 1; unsigned it is the largest
  // handle. The value with just the top bit set is the same trap.
  EXPECT_EQ(CompareHandleValues(0xFFFFFFFFFFFFFFFF, 1), 1);
  EXPECT_EQ(CompareHandleValues(1, 0x8000000000000000), -1);
  auto a = Make<dtest::TTestEntity>();
  auto b = Make<dtest::TTestEntity>();
  a->SetHandle(0x8000000000000000);
  b->SetHandle(2);
  EXPECT_EQ(CompareByHandle(a.get(), b.get()), 1);
  EXPECT_EQ(CompareByHandle(b.get(), a.get()), -1);
  a->Box = {0, 1, 1.0, 1, 0, 1.0};
  // The depths differ by 1e-7, which is within the tolerance, so the two entities compare as
  // equal.
  b->Box = {0, 1, 1.0, 1, 0, 1.0000001};
  EXPECT_EQ(CompareByZDepth(a.get(), b.get()), 0);
  // Lowering Z2 alone by 0.5 is enough to change the order, and swapping the arguments flips the
  // sign.
  b->Box.Z2 = 0.5;
  EXPECT_EQ(CompareByZDepth(a.get(), b.get()), 1);
  EXPECT_EQ(CompareByZDepth(b.get(), a.get()), -1);
}

TEST(ItemNames, TheBlockRecordOfAnItemOfAnExternalDrawingIsFoundByThePartBeforeTheBar)
{
  auto doc = TkvDXFConverter::CreateEx();
  // Called before the block section is fetched, because the result of GetSection is used below
  // without a null check.
  doc->InitializeSectionsEnd();
  TkvDXFBlock* block = new TkvDXFBlock();
  block->SetName(u"Plan");
  doc->GetSection(csBlocks)->AddEntity(block);
  // "PLAN" is the part before the bar, and it matches the block "Plan" regardless of case.
  TkvDXFLayer* layer = doc->LayerByName(u"PLAN|walls");
  EXPECT_EQ(GetXrefBlockRecordOfItem(layer, doc.get()), block->GetBlockRecord());
  // No bar in the name means no external drawing to look for; in the next check there is a bar,
  // but no block is named "other".
  EXPECT_EQ(GetXrefBlockRecordOfItem(doc->LayerByName(u"walls"), doc.get()), nullptr);
  EXPECT_EQ(GetXrefBlockRecordOfItem(doc->LayerByName(u"other|walls"), doc.get()), nullptr);
  EXPECT_EQ(GetXrefBlockRecordOfItem(layer, nullptr), nullptr);
  auto entity = Make<dtest::TTestEntity>();
  EXPECT_EQ(GetXrefBlockRecordOfItem(entity.get(), doc.get()), nullptr);
}

TEST(Fonts, TheSubstituteIsArialOrArialUnicodeAndTheHookMayChangeIt)
{
  auto doc = TkvDXFConverter::CreateEx();
  UnicodeString name;
  // The third argument picks the default: false gives Arial, true gives Arial Unicode MS.
  FindSubstituteFont(doc.get(), nullptr, false, u"missing.ttf", name);
  EXPECT_EQ(name, u"Arial");
  FindSubstituteFont(doc.get(), nullptr, true, u"missing.ttf", name);
  EXPECT_EQ(name, u"Arial Unicode MS");
  // The hook answers through its last parameter, and this one does so just for the missing font
  // with the flag off.
  doc->SetOnFindFont([](TkvDXFEntity*, TkvDXFConverter*, bool ABig, const UnicodeString& AName, UnicodeString& ANew) {
    if (!ABig && AName == u"missing.ttf") ANew = u"DejaVu Sans";
  });
  FindSubstituteFont(doc.get(), nullptr, false, u"missing.ttf", name);
  EXPECT_EQ(name, u"DejaVu Sans");
  // The hook belongs to the document, so without a document the default returns and overwrites the
  // name left by the call before.
  FindSubstituteFont(nullptr, nullptr, false, u"missing.ttf", name);
  EXPECT_EQ(name, u"Arial");
}
