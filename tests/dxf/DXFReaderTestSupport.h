// Writers of small DXF files for the reader's tests (text and binary, group by group) and loading them through the DXF
// picture. Header-only; everything is in namespace dxfrtest.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "document/DXFConv.h"
#include "document/DXFConvLayouts.h"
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

// Binary DXF written group by group after the sentinel. With 1-byte codes a code of 255 and above is the byte 0xFF
// and the code in 2 bytes.
class TBinaryDXF {
public:
  explicit TBinaryDXF(int ACodeSize = 2) : FCodeSize(ACodeSize)
  {
    FBytes.assign(BinaryDXFSentinel, BinaryDXFSentinel + BinaryDXFSentinelSize);
  }
  TBinaryDXF& Code(int ACode)
  {
    if (FCodeSize == 1 && ACode >= 255) FBytes.push_back('\xFF');
    FBytes.push_back(static_cast<char>(ACode & 0xFF));
    if (FCodeSize == 2 || ACode >= 255) FBytes.push_back(static_cast<char>((ACode >> 8) & 0xFF));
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
  TBinaryDXF& Int64(int ACode, int64_t AValue) { return Code(ACode).Raw(&AValue, 8); }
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

// The load warnings of a picture, as UTF-8.
inline std::vector<std::string> WarningsOf(const TkvCADImage& APicture)
{
  std::vector<std::string> warnings;
  for (const UnicodeString& w : APicture.LoadWarnings()) warnings.push_back(UnicodeToUtf8(w));
  return warnings;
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

// The DXF record name an entity of the model stands for (the name Debian's python3-ezdxf reports), or empty for
// what is no drawing entity of its own (attributes, vertices, viewports, the end of a sequence).
inline std::string KindName(const TkvDXFEntity* AEntity)
{
  if (!AEntity) return {};
  switch (AEntity->GetEntType() & 0x7F) {
    case cePoint: return "POINT";
    case ceLine: return "LINE";
    case ceSolid: return "SOLID";
    case ceTrace: return "TRACE";
    case ceCircle: return "CIRCLE";
    case ceArc: return "ARC";
    case ceEllipse: return "ELLIPSE";
    case cePolyline: return "POLYLINE";
    case ceLWPolyline: return "LWPOLYLINE";
    case ceSpline: return "SPLINE";
    case ceHelix: return "HELIX";
    case ceLeader: return "LEADER";
    case ceInsert: return "INSERT";
    case ceDimension: return "DIMENSION";
    case ceTolerance: return "TOLERANCE";
    case ceMText: return "MTEXT";
    case ceShape: return "SHAPE";
    case ceText: return "TEXT";
    case ceAttdef: return "ATTDEF";
    case ce3dFace: return "3DFACE";
    case ceImageEnt: return "IMAGE";
    case ceRegion: return "REGION";
    case ceBody: return "BODY";
    case ce3DSolid: return "3DSOLID";
    case ceOle2Frame: return "OLE2FRAME";
    // A solid hatch is read as a curve polygon.
    case ceCurvePolygon:
    case ceHatch: return "HATCH";
    case ceACADTable: return "ACAD_TABLE";
    case ceWipeOut: return "WIPEOUT";
    case ceMLine: return "MLINE";
    case ceMPolygon: return "MPOLYGON";
    case ceProxy: return "ACAD_PROXY_ENTITY";
    default: return {};
  }
}

// Per-kind counts of a loaded drawing as the comparison tool takes them: "*MODEL_SPACE", the paper layouts together
// as "*PAPER", and "BLOCK:" and the upper-cased name of each block that is no layout block ("*..." and the "$..."
// names of files before R13), no anonymous block ("*...") and no arrow block ("_...").
using TKindCounts = std::map<std::string, std::map<std::string, int>>;

inline TKindCounts KindCounts(TkvDXFConverter* ADoc)
{
  TKindCounts counts;
  const auto add = [&counts](const std::string& ASpace, const TkvDXFEntity* AContainer) {
    if (!AContainer) return;
    for (int i = 0; i < AContainer->GetCount(); ++i)
      if (const std::string kind = KindName(AContainer->GetEntity(i)); !kind.empty()) ++counts[ASpace][kind];
  };
  for (int i = 0; i < ADoc->LayoutsCount(); ++i)
    if (const TkvDXFLayout* layout = ADoc->GetLayout(i))
      add(i == 0 ? "*MODEL_SPACE" : "*PAPER", layout->GetPaperSpaceBlockIfAny());
  if (const TkvDXFGroup* blocks = ADoc->GetSection(csBlocks))
    for (int i = 0; i < blocks->GetCount(); ++i)
      if (const TkvDXFEntity* block = blocks->GetEntity(i)) {
        // "$MODEL_SPACE" and "$PAPER_SPACE" are the layout blocks of files before R13.
        const std::string name = UnicodeToUtf8(UpperCase(block->GetName()));
        if (!name.empty() && name[0] != '*' && name[0] != '_' && name.rfind("$MODEL_SPACE", 0) != 0 &&
            name.rfind("$PAPER_SPACE", 0) != 0)
          add("BLOCK:" + name, block);
      }
  return counts;
}

}  // namespace dxfrtest
