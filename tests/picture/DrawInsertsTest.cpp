// Inserts, complex entities and the layout iterator of the drawing picture: an insert without a block opens
// nothing, one complex entity is open at a time (IGES and B-rep entities close too), image entities turned by a
// multiple of 90 degrees are turned back upright, and the document's iteration record comes back after a walk that
// raised.
#include <stdexcept>

#include <gtest/gtest.h>

#include "DrawTestSupport.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvBlocks.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvImages.h"
#include "picture/kvIterator.h"

namespace {

// An entity of a chosen kind.
class TDrawInsKindEntity : public TkvDXFEntity {
public:
  explicit TDrawInsKindEntity(TkvCADEntities AKind) : FKind(AKind) {}
  TkvCADEntities GetEntType() const override { return FKind; }

private:
  TkvCADEntities FKind;
};

// A procedure that raises at the first entity it meets.
class TDrawInsRaisingProc : public TkvIteratorProc {
public:
  int BeginProc(TkvDXFEntity*) override { throw std::runtime_error("a procedure that fails"); }
};

}  // namespace

TEST(DrawInserts, InsertWithoutBlockOpensNothing)
{
  auto picture = dtest::NewDrawPicture();
  TObjectPtr<TkvDXFInsert> made(new TkvDXFInsert());
  made->SetPoint({50, 50, 0});
  TkvDXFInsert* insert = dtest::DrawAdd(*picture, std::move(made));
  ASSERT_EQ(insert->GetBlock(), nullptr);
  EXPECT_FALSE(picture->BeginInsert(insert));
  EXPECT_EQ(picture->DrawEntity(insert), 0);  // its children are not entered
  rtest::RenderAddLine(picture->GetConverter(), {0, 0, 0}, {100, 100, 0});
  dtest::DrawShow(*picture, 0, 100, 100, 0);
  const auto canvas = dtest::DrawLogged(*picture);
  EXPECT_EQ(dtest::DrawGeometryOps(*canvas), 1);  // the line only
}

// While a complex entity is open another is not recorded; only the one recorded closes it, whatever kind ends.
TEST(DrawInserts, OneComplexEntityAtATime)
{
  const TkvCADEntities kinds[] = {ceRegion, ceBody, ce3DSolid, ceIges, ceStep, ceBrep, ceProxy};
  for (TkvCADEntities first : kinds) {
    SCOPED_TRACE(int(first));
    auto picture = dtest::NewDrawPicture();
    TDrawInsKindEntity a(first), b(ceRegion), c(ceBody);
    picture->DrawEntity(&a);
    EXPECT_FALSE(picture->BeginComplexEntity(&b));  // a second one is not recorded
    picture->FinishEntity(&b);                       // and its end leaves the first open
    EXPECT_FALSE(picture->BeginComplexEntity(&c));
    picture->FinishEntity(&a);
    EXPECT_TRUE(picture->BeginComplexEntity(&c));  // after the first closed, another opens
    picture->EndComplexEntity(&c);
  }
}

TEST(DrawIterator, ImagesTurnedByQuartersComeBackUpright)
{
  const struct {
    const char* Name;
    TFPoint U, V;
    TFPoint ExpectedU, ExpectedV;
  } cases[] = {
      {"upright", {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
      {"U along +Y", {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {"half turn", {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}},
      {"30 degrees", {0.8660254037844387, 0.5, 0}, {-0.5, 0.8660254037844387, 0}, {0.8660254037844387, 0.5, 0},
       {-0.5, 0.8660254037844387, 0}},
      {"mirrored", {1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, -1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto picture = dtest::NewDrawPicture();
    TObjectPtr<TkvDXFImageEnt> made(new TkvDXFImageEnt());
    made->SetPoint({10, 10, 0});
    made->SetUVector(c.U);
    made->SetVVector(c.V);
    made->SetSize({20, 10, 0});
    TkvDXFImageEnt* image = dtest::DrawAdd(*picture, std::move(made));
    picture->RotateImageEntities();
    EXPECT_NEAR(image->GetUVector().X, c.ExpectedU.X, 1e-9);
    EXPECT_NEAR(image->GetUVector().Y, c.ExpectedU.Y, 1e-9);
    EXPECT_NEAR(image->GetVVector().X, c.ExpectedV.X, 1e-9);
    EXPECT_NEAR(image->GetVVector().Y, c.ExpectedV.Y, 1e-9);
  }
}

TEST(DrawIterator, RecordComesBackAfterAFailedWalk)
{
  auto picture = dtest::NewDrawPicture();
  rtest::RenderAddLine(picture->GetConverter(), {0, 0, 0}, {100, 100, 0});
  TkvDXFConverter* doc = picture->GetConverter();
  TkvCADIterate own;
  doc->SetParams(&own);
  {
    TDrawInsRaisingProc proc;
    TkvIteratorBase iterator(&proc);
    EXPECT_THROW(iterator.Iterate(picture.get()), std::runtime_error);
    EXPECT_EQ(iterator.Converter(), nullptr);
  }
  EXPECT_EQ(doc->GetParams(), &own);
  doc->SetParams(nullptr);
  // Anything but a drawing picture is not walked.
  TkvIteratorProc plain;
  TkvIteratorBase idle(&plain);
  TObject other;
  EXPECT_FALSE(idle.Iterate(&other));
}

// Hidden dimensions open nothing: their block's children are not drawn.
TEST(DrawInserts, HiddenDimensionsDrawNoChildren)
{
  for (bool visible : {true, false}) {
    SCOPED_TRACE(visible);
    auto picture = dtest::NewDrawPicture();
    TkvDXFConverter* doc = picture->GetConverter();
    TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
    block->SetName(u"*D1");
    TkvDXFBlock* raw = block.get();
    ASSERT_GE(doc->GetSection(csBlocks)->AddEntity(raw), 0);
    block.release();
    doc->Loads(raw);
    TObjectPtr<TkvDXFDimension> made(new TkvDXFDimension());
    made->SetBlock(raw);
    TkvDXFDimension* dimension = dtest::DrawAdd(*picture, std::move(made));
    picture->SetDimensionsVisible(visible);
    EXPECT_EQ(picture->BeginDimension(dimension), visible);
    EXPECT_EQ(picture->DrawEntity(dimension), visible ? 1 : 0);
  }
}
