// What the tests of the R12-and-older reader share: the per-kind counts of a document in the form the drawing comparison gives them.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "document/DXFConv.h"
#include "dwg-read/DWG12.h"
#include "entities/DXFConvComplexEntities.h"
#include "platform/Streams.h"
#include "support/DWG12Session.h"
#include "support/DWG12Writer.h"

namespace dwg12test {

// The DXF kind of a model object (a MINSERT is an INSERT).
inline std::string Dwg12KindOf(const TkvDXFEntity* AEntity)
{
  std::string kind = UnicodeToUtf8(EntNameOfClassName(AEntity->ClassType()->Name));
  return kind == "MINSERT" ? "INSERT" : kind;
}

// Layers, named blocks and per-kind counts of model space ("*MODEL_SPACE"), of the paper layouts together ("*PAPER")
// and of each named block ("BLOCK:NAME"); names upper-cased, kinds that are no graphical entity left out. Blocks whose
// name starts with "_" are the arrow heads dimension styles make (the document's own, as python3-ezdxf adds its own):
// they are left out.
struct Dwg12Summary {
  std::set<std::string> Layers;
  std::set<std::string> Blocks;
  std::map<std::string, std::map<std::string, int>> Counts;
};

inline bool Dwg12IsGraphicalKind(const std::string& AKind)
{
  static const std::set<std::string> not_graphical = {"ATTRIB", "SEQEND", "VERTEX", "ENDBLK", "BLOCK", "VIEWPORT"};
  return !not_graphical.count(AKind);
}

inline Dwg12Summary Dwg12SummaryOf(TkvDXFConverter& ADocument)
{
  Dwg12Summary s;
  if (TkvDXFGroup* layers = ADocument.GetSection(csLayers))
    for (TkvDXFEntity* layer : *layers) s.Layers.insert(UnicodeToUtf8(UpperCase(layer->GetName())));
  auto count = [&s](const std::string& ASpace, TkvDXFEntity* AContainer) {
    if (!AContainer) return;
    for (int i = 0; i < AContainer->GetCount(); ++i) {
      const std::string kind = Dwg12KindOf(AContainer->GetEntity(i));
      if (Dwg12IsGraphicalKind(kind)) ++s.Counts[ASpace][kind];
    }
  };
  for (int i = 0; i < ADocument.LayoutsCount(); ++i)
    if (TkvDXFLayout* layout = ADocument.GetLayout(i)) count(i == 0 ? "*MODEL_SPACE" : "*PAPER", layout->GetPaperSpaceBlockIfAny());
  if (TkvDXFGroup* blocks = ADocument.GetSection(csBlocks))
    for (TkvDXFEntity* block : *blocks) {
      const std::string name = UnicodeToUtf8(UpperCase(block->GetName()));
      if (name.empty() || name[0] == '*' || name[0] == '_') continue;
      s.Blocks.insert(name);
      count("BLOCK:" + name, block);
    }
  return s;
}

inline TkvDWGVersion Dwg12VersionOfFile(const std::string& ABytes)
{
  TkvDWGVersion version = acR12;
  EXPECT_TRUE(qtest::DWG12VersionOfBytes(ABytes, version));
  return version;
}

// A session over what a writer builds, read. Without AFinish the document stays as the build left it: the end of
// the loading state (which drops empty paper layouts, among others) does not run.
struct Dwg12Read {
  explicit Dwg12Read(const qtest::DWG12Writer& AWriter, bool AFinish = true) :
      Bytes(AWriter.Build()), Session(Bytes, Dwg12VersionOfFile(Bytes))
  {
    if (AFinish) {
      Session.Read();
      return;
    }
    Session.Document->SetLoadingState(true);
    Session.Reader->ReadFileSections();
    Session.Reader->BuildDrawing();
    Session.Document->SetStatus(stDefault);
  }
  TkvDXFConverter& Doc() { return *Session.Document; }
  Tdwg11Reader& Reader() { return *Session.Reader; }
  TkvDXFGroup& Model() { return *Session.Document->GetSection(csEntities); }
  std::string Bytes;
  qtest::DWG12ReadSession Session;
};

inline std::string Dwg12Name(const TkvDXFEntity* AEntity) { return AEntity ? UnicodeToUtf8(AEntity->GetName()) : "<none>"; }

// A writer with a layer "0", a STANDARD style and a CONTINUOUS line type.
inline qtest::DWG12Writer Dwg12Basic(const std::string& AVersion = "AC1009")
{
  qtest::DWG12Writer w(AVersion);
  w.AddLayer("0", 7);
  w.AddStyle("STANDARD");
  w.AddLType("CONTINUOUS", {});
  return w;
}

// The blocks of the layouts, in layout order.
inline std::vector<std::string> Dwg12LayoutBlocks(TkvDXFConverter& ADoc)
{
  std::vector<std::string> names;
  for (int i = 0; i < ADoc.LayoutsCount(); ++i) names.push_back(Dwg12Name(ADoc.GetLayout(i)->GetPaperSpaceBlockIfAny()));
  return names;
}

// The reader with the file header read, for the steps of the build.
struct Dwg12Started {
  explicit Dwg12Started(const qtest::DWG12Writer& AWriter) : Bytes(AWriter.Build()), Session(Bytes, Dwg12VersionOfFile(Bytes))
  {
    Session.Document->SetLoadingState(true);
    Session.Reader->ReadFileSections();
  }
  ~Dwg12Started() { Session.Document->SetStatus(stDefault); }
  Tdwg11Reader& Reader() { return *Session.Reader; }
  std::string Bytes;
  qtest::DWG12ReadSession Session;
};

}  // namespace dwg12test
