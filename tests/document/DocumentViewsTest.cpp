// The document's views: VPORT items and the active one with the view twist matrix, the UCS of a layout, the chain
// of documents, and the raster and wipeout display switches.
#include <gtest/gtest.h>

#include "DocumentTestClasses.h"
#include "entities/DXFConvImageVars.h"
#include "foundation/kvFunctionGeometry.h"

using dtest::Make;

namespace {

void ExpectPointNear(const TFPoint& A, const TFPoint& B)
{
  EXPECT_NEAR(A.X, B.X, 1e-9);
  EXPECT_NEAR(A.Y, B.Y, 1e-9);
  EXPECT_NEAR(A.Z, B.Z, 1e-9);
}

}  // namespace

TEST(Vport, ANewItemHoldsTheDefaultsAndAZeroDirectionIsStoredAsZUp)
{
  // The defaults are checked before any setter runs. The UCS origin of a new item is (0, 0, 1),
  // not zero, which matters to a test that wants an identity UCS from a record.
  auto vport = Make<TkvDXFVport>();
  EXPECT_EQ(vport->GetCircleZoomPercent(), 100);
  EXPECT_EQ(vport->GetViewAspectRatio(), 1.0);
  EXPECT_EQ(vport->GetViewDirection(), (TFPoint{0, 0, 1}));
  EXPECT_EQ(vport->GetUCSOrigin(), (TFPoint{0, 0, 1}));
  EXPECT_EQ(vport->GetUCSXDir(), (TFPoint{1, 0, 0}));
  EXPECT_EQ(vport->GetUCSYDir(), (TFPoint{0, 1, 0}));
  EXPECT_EQ(vport->GetViewHeight(), 0.0);
  EXPECT_FALSE(vport->GetUCSVP());
  // A zero vector has no direction to look along, so the setter replaces it with the Z axis; the
  // next call shows that other directions are kept.
  vport->SetViewDirection({0, 0, 0});
  EXPECT_EQ(vport->GetViewDirection(), (TFPoint{0, 0, 1}));
  vport->SetViewDirection({1, 0, 0});
  EXPECT_EQ(vport->GetViewDirection(), (TFPoint{1, 0, 0}));

  auto copy = Make<TkvDXFVport>();
  vport->SetViewTwistAngle(30);
  vport->SetUCSVP(true);
  vport->SetName(u"*ACTIVE");
  copy->AssignEntity(vport.get());
  EXPECT_EQ(copy->GetViewTwistAngle(), 30.0);
  EXPECT_TRUE(copy->GetUCSVP());
  EXPECT_EQ(copy->GetName(), u"*ACTIVE");
}

TEST(ActiveVPort, IsFoundOrMadeAsActiveAndTellsTheDocument)
{
  auto doc = TkvDXFConverter::CreateEx();
  doc->InitializeSectionsEnd();
  EXPECT_FALSE(doc->GetIsHaveActiveVPort());
  TkvDXFVport* active = doc->GetActiveVPort();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->GetName(), u"*ACTIVE");
  // The name is stored in upper case and looked up in lower case, so the search of the table
  // ignores case.
  EXPECT_EQ(doc->GetSection(csVPorts)->FindEntByName(u"*active"), active);
  EXPECT_TRUE(doc->GetIsHaveActiveVPort());
  EXPECT_EQ(doc->GetActiveVPort(), active);
  // Freed with its table: the document forgets it and finds or makes it again.
  doc->Clear();
  doc->InitializeSectionsEnd();
  // The old pointer is dangling after the clear, so only the name of the new record is compared,
  // not its address.
  TkvDXFVport* again = doc->GetActiveVPort();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetName(), u"*ACTIVE");
}

TEST(ActiveVPort, SettingItBuildsTheViewTwistMatrixWithTheYMirrorUnlessCrossover)
{
  auto doc = TkvDXFConverter::CreateEx();
  auto* vport = static_cast<TkvDXFVport*>(doc->GetOrCreateNamedItem(u"V", csVPorts));
  vport->SetViewTwistAngle(90);
  doc->SetActiveVPort(vport);
  EXPECT_EQ(doc->GetActiveVPort(), vport);
  // The document starts with the crossover switch on, so the plain 90 degree matrix is expected
  // here, without a change of sign in Y.
  ExpectPointNear(TransformPoint({1, 0, 0}, doc->GetViewTwistMatrix()), TransformPoint({1, 0, 0}, WorldToOCSMatrix({0, 0, 1}, 90)));
  doc->SetIsCrossoverMatrix(false);
  // The matrix is built when the record is set, so the same record is set again to have it built
  // under the changed switch.
  doc->SetActiveVPort(vport);
  const TFPoint plain = TransformPoint({1, 2, 0}, WorldToOCSMatrix({0, 0, 1}, 90));
  ExpectPointNear(TransformPoint({1, 2, 0}, doc->GetViewTwistMatrix()), {plain.X, -plain.Y, plain.Z});
  doc->SetActiveVPort(nullptr);
  // Without a record there is no twist and only the mirror is left: (1, 2, 0) becomes (1, -2, 0).
  ExpectPointNear(TransformPoint({1, 2, 0}, doc->GetViewTwistMatrix()), {1, -2, 0});
}

TEST(ActiveVPort, AngleDirectionZoomAnd3D)
{
  auto doc = TkvDXFConverter::CreateEx();
  // Whole turns are taken off: 370 - 360 = 10.
  doc->SetAngle(370.0f);
  EXPECT_FLOAT_EQ(doc->GetAngle(), 10.0f);
  doc->SetAngle(1e30f);  // cannot be reduced: ignored
  EXPECT_FLOAT_EQ(doc->GetAngle(), 10.0f);
  EXPECT_FALSE(doc->Is3D());
  // The view along Z counts as flat; a direction tilted away from it makes the document 3D.
  doc->SetVPort({1, 1, 1});
  EXPECT_TRUE(doc->Is3D());
  doc->SetVPort({0, 0, 0});
  EXPECT_EQ(doc->GetVPort(), (TFPoint{0, 0, 1}));
  doc->SetCircleZoomPercent(250);
  // The percentage set on the document is read back from the active record, which is where it is
  // kept.
  EXPECT_EQ(doc->GetActiveVPort()->GetCircleZoomPercent(), 250);
}

TEST(ActiveVPort, ARecordOfNoHeightOrOfAVanishingRatioIsDropped)
{
  auto doc = TkvDXFConverter::CreateEx();
  // The answer is true when a record was dropped, so it is false while there is none to drop.
  EXPECT_FALSE(doc->CheckActiveVPortHeight(10));  // no record chosen yet
  TkvDXFVport* vport = doc->GetActiveVPort();
  vport->SetViewHeight(100);
  EXPECT_FALSE(doc->CheckActiveVPortHeight(10));
  // Against a height of 100 the value 10 gives a ratio of 0.1 and the record stays, while 1e-9
  // gives 1e-11 and it goes.
  EXPECT_TRUE(doc->CheckActiveVPortHeight(1e-9));
  // Dropped: the next read finds the same record by name again.
  EXPECT_EQ(doc->GetActiveVPort(), vport);
  // The read above made the record the chosen one again; without it the check below would have
  // nothing to drop. A height of zero drops the record even for the value 10 that was accepted
  // before.
  vport->SetViewHeight(0);
  EXPECT_TRUE(doc->CheckActiveVPortHeight(10));
}

TEST(UCS, APaperLayoutHasTheIdentityTheModelTheHeadersOrTheActiveRecords)
{
  auto doc = TkvDXFConverter::CreateEx();
  TkvHeadVarStruct& header = doc->HeadVarStructRef();
  // The header describes a UCS turned by 90 degrees about Z with its origin at X = 10, so a result
  // taken from it cannot be mistaken for the identity.
  header.UCSORG = {10, 0, 0};
  header.UCSXDir = {0, 1, 0};
  header.UCSYDir = {-1, 0, 0};
  TFMatrix m;
  doc->GetUCS(doc->GetLayout(1), m);
  ExpectPointNear(TransformPoint({3, 4, 5}, m), {3, 4, 5});
  doc->GetUCS(doc->GetModelLayout(), m);
  // Rows: the X axis, the Y axis, their cross product; the translation the origin projected on each, negated.
  ExpectPointNear(m.EX, {0, 1, 0});
  ExpectPointNear(m.EY, {-1, 0, 0});
  ExpectPointNear(m.EZ, {0, 0, 1});
  // The origin (10, 0, 0) projected on the X axis (0, 1, 0) is 0 and on the Y axis (-1, 0, 0) is
  // -10; negated, that gives (0, 10, 0).
  ExpectPointNear(m.E0, {0, 10, 0});
  TkvDXFVport* vport = doc->GetActiveVPort();
  // The record's default origin is (0, 0, 1), so it is zeroed to get the identity. The UCSVP
  // switch then makes the record's axes count in place of the header's.
  vport->SetUCSOrigin({0, 0, 0});
  vport->SetUCSVP(true);
  doc->GetUCS(doc->GetModelLayout(), m);
  ExpectPointNear(TransformPoint({3, 4, 5}, m), {3, 4, 5});
  // The start value differs from the expected one, so a call that wrote nothing would show. The
  // second call uses an unknown name and must leave the point as the first call set it.
  TFPoint p{7, 7, 7};
  doc->GetUCSHeaderPoint(u"$UCSXDIR", p);
  EXPECT_EQ(p, (TFPoint{0, 1, 0}));
  doc->GetUCSHeaderPoint(u"$OTHER", p);
  EXPECT_EQ(p, (TFPoint{0, 1, 0}));
}

TEST(DocumentChain, TransformsAccumulateUpToTheRootDocument)
{
  auto root = TkvDXFConverter::CreateEx();
  auto middle = TkvDXFConverter::CreateEx();
  auto leaf = TkvDXFConverter::CreateEx();
  auto xref = Make<dtest::TTestEntity>();
  root->LinkXrefConverter(middle.get(), xref.get());
  middle->LinkXrefConverter(leaf.get(), nullptr);
  EXPECT_EQ(middle->GetOwnerConverter(), root.get());
  EXPECT_EQ(middle->GetContainerXref(), xref.get());
  root->SetTransform3D(TranslationMatrixXYZ(100, 0, 0));
  middle->SetTransform3D(UniformScaleMatrix(2));
  leaf->SetTransform3D(TranslationMatrixXYZ(0, 1, 0));
  TFMatrix m;
  EXPECT_EQ(leaf->AccumulatedTransform(m), root.get());
  // Each owner's transformation is put before the result so far: the root's first, the leaf's last.
  ExpectPointNear(TransformPoint({1, 0, 0}, m), {202, 1, 0});
  EXPECT_EQ(leaf->GetRootConverter(), root.get());
  // A null document is accepted and ignored; the test only needs the call to return.
  root->LinkXrefConverter(nullptr, xref.get());  // nothing
}

TEST(DisplaySwitches, RasterFrameAndWipeoutsAreKeptInObjectsMadeOnDemand)
{
  auto doc = TkvDXFConverter::CreateEx();
  // With no variables objects yet, the getters answer the defaults: frames shown, wipeouts not
  // hidden.
  EXPECT_TRUE(doc->GetDisplayImageFrame());
  EXPECT_FALSE(doc->GetHideWipeouts());
  doc->SetHideWipeouts(true);
  auto* wipeouts = EntityAs<TkvCADWipeoutVariables>(doc->GetSection(csObjects)->FindEntByName(u"WIPEOUTVARIABLES"));
  ASSERT_NE(wipeouts, nullptr);
  // The stored flag is the inverse of the switch: hiding wipeouts means that their frame is not
  // displayed.
  EXPECT_FALSE(wipeouts->GetDisplayFrame());
  EXPECT_NE(wipeouts->GetHandle(), 0u);
  EXPECT_TRUE(doc->GetHideWipeouts());
  doc->SetDisplayImageFrame(false);
  auto* raster = EntityAs<TkvCADRasterVariables>(doc->GetSection(csObjects)->FindEntByName(u"RASTERVARIABLES"));
  ASSERT_NE(raster, nullptr);
  EXPECT_FALSE(doc->GetDisplayImageFrame());
  doc->SetDisplayImageFrame(true);
  // The second set must reuse the object the first one made, not add another of the same name.
  EXPECT_EQ(doc->GetSection(csObjects)->FindEntByName(u"RASTERVARIABLES"), raster);
  EXPECT_TRUE(raster->GetDisplayFrame());
}

TEST(DisplaySwitches, AnObjectOfThatNameOfAnotherClassIsNone)
{
  // The switches read it as no variables object (a drawing and a writer that ask them go on); setting one raises.
  auto doc = TkvDXFConverter::CreateEx();
  // Dictionaries take both names, so the lookup by name succeeds but the object found has the
  // wrong class.
  doc->NewNamedEntity(doc->GetSection(csObjects), TkvDXFDictionary::StaticClass(), u"RASTERVARIABLES");
  doc->NewNamedEntity(doc->GetSection(csObjects), TkvDXFDictionary::StaticClass(), u"WIPEOUTVARIABLES");
  EXPECT_TRUE(doc->GetDisplayImageFrame());
  EXPECT_FALSE(doc->GetHideWipeouts());
  EXPECT_THROW(doc->SetDisplayImageFrame(false), EInvalidCast);
  EXPECT_THROW(doc->SetHideWipeouts(true), EInvalidCast);
}
