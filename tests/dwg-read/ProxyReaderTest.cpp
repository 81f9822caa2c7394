// Proxy graphics in a DWG object record: the same records as the aligned reader's, written bit-packed by the test
// bit writer at an odd bit offset, read through TDWGProxyReader into the same entities and attributes; the cursor
// ends behind the graphics, and a stream cut short or a limit reached ends cleanly.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DWGReadTestSupport.h"
#include "dwg-read/DWGProxyReader.h"
#include "entities/DXFConvComplexEntities.h"
#include "entities/DXFConvHatch.h"
#include "support/ProxyGraphicsWriter.h"
#include "text/DXFConvText.h"

namespace proxy_reader_test {

using qtest::DWGBitWriter;
using qtest::ProxyFields;
using qtest::ProxyGraphicsWriter;

// The bytes as RC values after ALead bits of 1 (so that nothing is byte-aligned), then a marker byte.
DWGBitWriter BitPacked(const std::vector<uint8_t>& ABytes, unsigned ALead, TkvDWGVersion AVersion = acR2000)
{
  DWGBitWriter w(AVersion);
  w.Bits((1u << ALead) - 1, ALead);
  for (const uint8_t b : ABytes) w.RC(b);
  w.RC(0xA5);
  return w;
}

struct TProxyRead {
  std::vector<TObjectPtr<TkvDXFEntity>> Entities;
  std::vector<TkvProxyAttributes> Attributes;
};

// A description of an entity: its kind and its points, for comparing two reads.
std::string Describe(const TkvDXFEntity* AEntity)
{
  std::string text;
  const auto point = [&](const TFPoint& P) {
    text += " " + std::to_string(P.X) + "," + std::to_string(P.Y) + "," + std::to_string(P.Z);
  };
  if (const auto* p = dynamic_cast<const TkvDXFPolyline*>(AEntity)) {
    text = "polyline " + std::to_string(p->GetFlags());
    for (int i = 0; i < p->VertexCount(); ++i) point(p->GetVertex(i)->GetPoint());
  } else if (const auto* g = dynamic_cast<const TkvCADPolyPolygon*>(AEntity)) {
    text = "polygon";
    for (int i = 0; i < g->Boundaries()[0]->Count(); ++i) point(F2DPointTo3D(g->Boundaries()[0]->List()[i]));
  } else if (const auto* l = dynamic_cast<const TkvDXFLine*>(AEntity)) {
    text = "line";
    point(l->GetPoint());
    point(l->GetPoint1());
  } else if (const auto* t = dynamic_cast<const TkvDXFText*>(AEntity)) {
    text = "text " + UnicodeToUtf8(t->GetText()) + " " + std::to_string(t->GetHeight()) + " " +
           std::to_string(t->GetRotation()) + " " + UnicodeToUtf8(t->GetOwnFontName());
    point(t->GetPoint());
  }
  return text;
}

std::vector<std::string> Describe(const TProxyRead& ARead)
{
  std::vector<std::string> all;
  for (const auto& e : ARead.Entities) all.push_back(Describe(e.get()));
  for (const TkvProxyAttributes& a : ARead.Attributes)
    all.push_back("attributes " + std::to_string(a.ColorIndex) + " " + std::to_string(a.LayerIndex) + " " +
                  std::to_string(a.LineTypeIndex) + " " + std::to_string(a.LineWeight) + " " +
                  std::to_string(a.LineTypeScale));
  return all;
}

// Every kind of record the interpreter reads, and some it passes over.
std::vector<uint8_t> AllRecords()
{
  TFMatrix shift = IdentityMatrix;
  shift.E0 = {0, 0, 5};
  ProxyGraphicsWriter w;
  w.Record(40, ProxyFields().Zeros(16));
  w.Record(14, ProxyFields().Int(5));
  w.Record(16, ProxyFields().Int(2));
  w.Record(18, ProxyFields().Int(32767));
  w.Record(23, ProxyFields().Int(50));
  w.Record(24, ProxyFields().Double(0.5));
  w.Record(6, ProxyFields().Points({{0, 0, 0}, {1, 0, 0}}));
  w.Record(6, ProxyFields().Points({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}}));
  w.Record(20, ProxyFields().Int(1));
  w.Record(7, ProxyFields().Points({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}));
  w.Record(20, ProxyFields().Int(0));
  w.Record(22, ProxyFields().Byte(7).Zeros(3));
  w.Record(29, ProxyFields().Matrix(shift));
  w.Record(29, ProxyFields().Matrix(shift));
  w.Record(7, ProxyFields().Points({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}));
  w.Record(31);
  w.Record(31);
  w.Record(2, ProxyFields().Point({1, 1, 0}).Double(1).Point({0, 0, 1}));
  w.Record(11, ProxyFields()
                   .Point({1, 2, 0}).Point({0, 0, 1}).Point({0, 1, 0})
                   .Padded("Label").Int(-1).Zeros(4)
                   .Double(2).Double(1).Double(0)
                   .Point({1, 0, 0}).Zeros(4).Padded("simplex.shx").Zeros(4));
  w.Record(36, ProxyFields()
                   .Point({0, 0, 0}).Point({0, 0, 1}).Point({1, 0, 0})
                   .Double(1).Double(1).Double(0)
                   .Wide(u"A\u00E9"));
  w.Record(9, ProxyFields()
                  .Int(3).Point({0, 0, 0}).Point({1, 0, 0}).Point({0, 1, 0})
                  .Int(4).Int(3).Int(0).Int(1).Int(2));
  return w.Bytes();
}

TEST(ProxyReader, SameRecordsAsTheAlignedReader)
{
  RegisterComplexEntityClasses();
  const std::vector<uint8_t> bytes = AllRecords();
  TProxyRead aligned;
  TCustomAlignedDataReader memory(bytes, acR2000);
  ReadProxyGraphics(aligned.Entities, aligned.Attributes, nullptr, memory);
  EXPECT_EQ(memory.BytesLeft(), 0);
  ASSERT_EQ(aligned.Entities.size(), 8u);

  for (const unsigned lead : {0u, 3u, 7u}) {
    SCOPED_TRACE(lead);
    const DWGBitWriter w = BitPacked(bytes, lead);
    TdwgBitStream bits = dwgtest::BitsOf(w);
    bits.SetPosition(lead);
    TDWGProxyReader reader(bits);
    TProxyRead packed;
    ReadProxyGraphics(packed.Entities, packed.Attributes, nullptr, reader);
    EXPECT_EQ(Describe(packed), Describe(aligned));
    // The object reader goes on right behind the graphics.
    EXPECT_EQ(bits.Position(), lead + 8 * bytes.size());
    EXPECT_EQ(bits.ReadRC(), 0xA5);
  }
}

TEST(ProxyReader, ValuesThroughTheBitStream)
{
  ProxyFields fields;
  fields.Double(-2.25).Int(-7).Word(0xBEEF).Byte(0x81);
  fields.Int(0x11223344).Int(0x55667788);  // a 64-bit value, low word first
  fields.Padded("ab").Word(2).Byte(30).Byte('o').Byte('k');
  fields.Double(std::numeric_limits<double>::quiet_NaN());
  const DWGBitWriter w = BitPacked(fields.Bytes(), 5);
  TdwgBitStream bits = dwgtest::BitsOf(w);
  bits.SetPosition(5);
  TDWGProxyReader reader(bits);
  EXPECT_EQ(reader.GetPosition(), 5);
  EXPECT_EQ(reader.ReadDouble(), -2.25);
  reader.SavePosition();
  EXPECT_EQ(reader.ReadInteger(), -7);
  reader.RestorePosition();
  EXPECT_EQ(reader.ReadInteger(), -7);
  EXPECT_EQ(reader.ReadWord(), 0xBEEF);
  EXPECT_EQ(reader.ReadByte(), 0x81);
  EXPECT_EQ(reader.ReadInt64(), 0x5566778811223344);
  EXPECT_EQ(reader.ReadPaddedString(), "ab");
  EXPECT_EQ(reader.ReadString(), u"ok");  // code-page number 30: code page 1252
  EXPECT_EQ(reader.ReadDouble(), 0);      // a NaN reads as 0, as every RD of the DWG reader
  EXPECT_EQ(reader.BytesLeft(), 1);       // the marker
  EXPECT_THROW(reader.Skip(2), EkvProxyGraphicsError);
  EXPECT_THROW(reader.ReadInteger(), EkvProxyGraphicsError);
  EXPECT_EQ(reader.BytesLeft(), 1);

  // From R2007 a string is UTF-16.
  const DWGBitWriter wide = BitPacked(ProxyFields().Word(1).Word(u'\u00E9').Bytes(), 1, acR2007);
  TdwgBitStream wideBits = dwgtest::BitsOf(wide);
  wideBits.SetPosition(1);
  TDWGProxyReader wideReader(wideBits);
  EXPECT_EQ(wideReader.ReadString(), u"\u00E9");
}

TEST(ProxyReader, LimitEndsTheGraphicsCleanly)
{
  RegisterComplexEntityClasses();
  const std::vector<uint8_t> bytes = AllRecords();
  const DWGBitWriter w = BitPacked(bytes, 3);
  // The object's data ends in the middle of the records: what lies before is read, nothing beyond the limit.
  for (const uint64_t cut : {uint64_t(0), uint64_t(20), uint64_t(bytes.size() / 2), uint64_t(bytes.size() - 1)}) {
    SCOPED_TRACE(cut);
    TdwgBitStream bits(w.Bytes().data(), 3 + 8 * cut, 3, acR2000);
    TDWGProxyReader reader(bits);
    TProxyRead read;
    ReadProxyGraphics(read.Entities, read.Attributes, nullptr, reader);
    EXPECT_LE(bits.Position(), 3 + 8 * cut);
    EXPECT_LT(read.Entities.size(), 8u);
  }
}

}  // namespace proxy_reader_test
