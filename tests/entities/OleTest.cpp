// OLE frames: the embedded bytes are kept as they are and no object is ever loaded; the frame's box; the size a
// rendering would take.
#include <gtest/gtest.h>

#include "EntitiesTestDocument.h"
#include "entities/DXFConvOle.h"

namespace ole_test {

// The first sector of a compound file (its signature and header fields) followed by a sector of data: what an
// embedded OLE object's storage starts with.
std::string OleCompoundFileBytes()
{
  std::string bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  bytes.resize(512, '\0');
  bytes[0x18] = 0x3E;  // minor version
  bytes[0x1A] = 0x03;  // major version 3
  bytes[0x1C] = '\xFE';
  bytes[0x1D] = '\xFF';  // little-endian byte order mark
  bytes[0x1E] = 0x09;    // 512-byte sectors
  for (int i = 0; i < 512; ++i) bytes.push_back(static_cast<char>(i * 7));
  return bytes;
}

TEST(Ole, EmbeddedBytesAreKeptAndNoObjectLoads)
{
  const std::string cases[] = {std::string(), std::string("not a compound file\0\x01\x02", 22),
                               OleCompoundFileBytes()};
  auto doc = entitiestest::NewDrawing();
  auto other = entitiestest::NewDrawing();
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    TObjectPtr<TkvDXFOle2Frame> made(new TkvDXFOle2Frame());
    made->SetBinaryData(bytes);
    made->SetPoint({0, 10, 0});
    made->SetPoint1({20, 0, 0});
    TkvDXFOle2Frame* frame = entitiestest::AddToModel(doc.get(), std::move(made));
    EXPECT_EQ(frame->GetOleObject(), nullptr);
    EXPECT_EQ(frame->GetBinaryData(), bytes);
    TPoint extent{1, 1};
    EXPECT_FALSE(GetOleObjectPixelExtent(frame->GetOleObject(), frame->GetAspect(), extent));

    // A copy, loaded in another document, holds the same bytes and no object either.
    TObjectPtr<TkvDXFOle2Frame> copy(new TkvDXFOle2Frame());
    copy->AssignEntity(frame);
    TkvDXFOle2Frame* moved = entitiestest::AddToModel(other.get(), std::move(copy));
    EXPECT_EQ(moved->GetBinaryData(), bytes);
    EXPECT_EQ(moved->GetBinaryData().size(), bytes.size());
    EXPECT_EQ(moved->GetOleObject(), nullptr);
    EXPECT_EQ(moved->GetPoint1(), frame->GetPoint1());
    EXPECT_EQ(moved->GetAspect(), 1);
    EXPECT_EQ(moved->GetOLEObjectType(), 2);
  }
}

TEST(Ole, BoxOfTheTwoCorners)
{
  TObjectPtr<TkvDXFOle2Frame> frame(new TkvDXFOle2Frame());
  frame->SetPoint({5, 1, 0});
  frame->SetPoint1({1, 4, 2});
  const TFRect box = frame->GetBox();
  EXPECT_EQ(box.Left, 1);
  EXPECT_EQ(box.Right, 5);
  EXPECT_EQ(box.Bottom, 1);
  EXPECT_EQ(box.Top, 4);
  EXPECT_EQ(box.Z2, 2);
  EXPECT_EQ(frame->GetEntType(), ceOle2Frame);
}

// An object's own extent when below 16777216 pixels, else the rectangle, its longer side cut to 4096 when large.
TEST(Ole, RenderSizes)
{
  const struct {
    bool HasExtent;
    TPoint Extent;
    int Width, Height;
    TPoint Expected;
  } cases[] = {
      {true, {2000, 1500}, 640, 480, {2000, 1500}}, {true, {5000, 4000}, 640, 480, {640, 480}},
      {false, {}, 8000, 4000, {4096, 2048}},        {false, {}, 3000, 2000, {3000, 2000}},
      {false, {}, 3000, 9000, {1365, 4096}},        {false, {}, 0, 0, {0, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OleRenderSize(c.HasExtent, c.Extent, c.Width, c.Height), c.Expected) << c.Width << " x " << c.Height;

  // Without an object the bitmap is sized and cleared, and nothing is drawn.
  TObjectPtr<TkvDXFOle2Frame> frame(new TkvDXFOle2Frame());
  gfx::Bitmap bitmap;
  EXPECT_FALSE(RenderOleObjectToBitmap(*frame, bitmap, 30, 20));
  EXPECT_EQ(bitmap.width(), 30);
  EXPECT_EQ(bitmap.height(), 20);
  EXPECT_EQ(bitmap.pixelFormat(), gfx::pf24bit);
  EXPECT_EQ(bitmap.pixel(29, 19), gfx::clWhite);
}

}  // namespace ole_test
