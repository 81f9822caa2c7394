// Writers of small DXF files for the reader's tests (text and binary, group by group) and loading them through the DXF
// picture. Header-only; everything is in namespace dxfrtest.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "document/DXFConv.h"
#include "document/kvLines.h"
#include "dxf/DXF.h"
#include "dxf/DXFRecords.h"
#include "entities/DXFConvDimStyles.h"
#include "text/DXFConvTextStyles.h"
#include "platform/Streams.h"

namespace dxfrtest {

struct TGroup {
  int Code;
  std::string Value;
};
using TGroups = std::vector<TGroup>;

// Text DXF: each group as its code right-aligned in three characters and its value, each line ended by AEol.
inline std::string TextDXF(const TGroups& AGroups, const std::string& AEol = "\r\n")
{
  std::string out;
  for (const TGroup& g : AGroups) {
    std::string code = std::to_string(g.Code);
    if (code.size() < 3) code.insert(0, 3 - code.size(), ' ');
    out += code + AEol + g.Value + AEol;
  }
  return out;
}

// AGroups wrapped as one section named AName.
inline TGroups Section(const std::string& AName, const TGroups& AGroups)
{
  TGroups out{{0, "SECTION"}, {2, AName}};
  out.insert(out.end(), AGroups.begin(), AGroups.end());
  out.push_back({0, "ENDSEC"});
  return out;
}

inline TGroups Concat(std::initializer_list<TGroups> AParts)
{
  TGroups out;
  for (const TGroups& part : AParts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A TABLE record named AName with the entries given, and its ENDTAB.
inline TGroups Table(const std::string& AName, const TGroups& AEntries)
{
  TGroups out{{0, "TABLE"}, {2, AName}, {70, std::to_string(AEntries.size())}};
  out.insert(out.end(), AEntries.begin(), AEntries.end());
  out.push_back({0, "ENDTAB"});
  return out;
}

// A whole file: the sections given, then EOF.
inline std::string FileOf(std::initializer_list<TGroups> ASections)
{
  TGroups all = Concat(ASections);
  all.push_back({0, "EOF"});
  return TextDXF(all);
}

// Binary DXF written group by group after the sentinel.
class TBinaryDXF {
public:
  explicit TBinaryDXF(int ACodeSize = 2) : FCodeSize(ACodeSize)
  {
    FBytes.assign(BinaryDXFSentinel, BinaryDXFSentinel + BinaryDXFSentinelSize);
  }
  TBinaryDXF& Code(int ACode)
  {
    FBytes.push_back(static_cast<char>(ACode & 0xFF));
    if (FCodeSize == 2) FBytes.push_back(static_cast<char>((ACode >> 8) & 0xFF));
    return *this;
  }
  TBinaryDXF& Text(int ACode, const std::string& AValue)
  {
    Code(ACode);
    FBytes += AValue;
    FBytes.push_back('\0');
    return *this;
  }
  TBinaryDXF& Double(int ACode, double AValue) { return Code(ACode).Raw(&AValue, 8); }
  TBinaryDXF& Int16(int ACode, int16_t AValue) { return Code(ACode).Raw(&AValue, 2); }
  TBinaryDXF& Int32(int ACode, int32_t AValue) { return Code(ACode).Raw(&AValue, 4); }
  TBinaryDXF& Chunk(int ACode, const std::string& ABytes)
  {
    Code(ACode);
    FBytes.push_back(static_cast<char>(ABytes.size()));
    FBytes += ABytes;
    return *this;
  }
  TBinaryDXF& Raw(const void* AData, size_t ASize)
  {
    FBytes.append(static_cast<const char*>(AData), ASize);
    return *this;
  }
  const std::string& Bytes() const { return FBytes; }

private:
  int FCodeSize;
  std::string FBytes;
};

inline plat::TMemoryStream StreamOf(const std::string& ABytes)
{
  return plat::TMemoryStream(std::vector<uint8_t>(ABytes.begin(), ABytes.end()));
}

// A picture loaded from the bytes; the load's exception passes.
inline TObjectPtr<TkvCADdxfImage> LoadDXF(const std::string& ABytes)
{
  RegisterDXFReader();
  TObjectPtr<TkvCADdxfImage> picture(new TkvCADdxfImage());
  plat::TMemoryStream stream = StreamOf(ABytes);
  picture->loadFromStream(stream);
  return picture;
}

// The message of the exception the load raises; empty when it loads.
inline std::string LoadError(const std::string& ABytes)
{
  try {
    LoadDXF(ABytes);
  } catch (const Exception& e) {
    return e.what();
  }
  return {};
}

// A document with the bytes as its source and a reader whose tokenizer is at the start.
struct TTokenizerFixture {
  TObjectPtr<TkvDXFConverter> Doc = TkvDXFConverter::CreateEx();
  std::unique_ptr<TdxfReader> Reader;

  explicit TTokenizerFixture(const std::string& ABytes, int ABinaryCodeSize = 0)
  {
    plat::TMemoryStream stream = StreamOf(ABytes);
    if (ABinaryCodeSize > 0) stream.Seek(BinaryDXFSentinelSize, plat::soBeginning);
    Doc->SetSourceStream(stream);
    if (ABinaryCodeSize > 0)
      Reader = std::make_unique<TdxfBinReader>(Doc.get(), ABinaryCodeSize);
    else
      Reader = std::make_unique<TdxfReader>(Doc.get());
    Reader->StartTokenizer();
  }
  TdxfReader& R() { return *Reader; }
};

// The names of a table's children, in order.
inline std::vector<std::string> NamesOf(const TkvDXFEntity* AContainer)
{
  std::vector<std::string> names;
  if (!AContainer) return names;
  for (int i = 0; i < AContainer->GetCount(); ++i)
    if (const TkvDXFEntity* child = AContainer->GetEntity(i)) names.push_back(UnicodeToUtf8(child->GetName()));
  return names;
}

}  // namespace dxfrtest
