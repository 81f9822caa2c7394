/*
 * Turns small instruction texts into drawing documents, so that reference loading runs against
 * real files without a real reader. A load reads the text, counts itself, runs the hook and builds
 * the document; a copy goes straight to building from the kept text, so it neither counts nor runs
 * the hook. The counts and the hook are static, shared by all instances, and the scoped
 * registration resets them around a test.
 */
#include "XrefTestClasses.h"

#include <fstream>
#include <sstream>

#include "ItemTestClasses.h"
#include "picture/CADImage.h"

namespace xtest {

KV_IMPLEMENT_CLASS(TTestDrawingPictureDouble, TkvCADImage)

std::map<std::string, int>& TTestDrawingPictureDouble::LoadCounts()
{
  static std::map<std::string, int> counts;
  return counts;
}

std::function<void(TTestDrawingPictureDouble&)>& TTestDrawingPictureDouble::OnLoad()
{
  static std::function<void(TTestDrawingPictureDouble&)> hook;
  return hook;
}

void TTestDrawingPictureDouble::loadFromStream(plat::TStream& AIn)
{
  TkvCADImage::loadFromStream(AIn);
  const TkvLoadingImageGuard guard(*this);
  // Reads at most 1 << 20 bytes (1048576) of the text.
  const std::string text = gfx::ReadStreamBytes(AIn, 1 << 20);
  // Counted before the hook and the build, so a load that ends in "fail" counts as well.
  if (TkvDXFConverter* document = GetConverter())
    ++LoadCounts()[UnicodeToUtf8(XrefFileName(document->GetFileName()))];
  if (OnLoad()) OnLoad()(*this);
  Build(text, true);
}

std::unique_ptr<gfx::Graphic> TTestDrawingPictureDouble::clone() const
{
  auto copy = std::make_unique<TTestDrawingPictureDouble>();
  copy->assign(*this);
  return copy;
}

bool TTestDrawingPictureDouble::assignTo(gfx::Graphic& ADest) const
{
  auto* dest = dynamic_cast<TTestDrawingPictureDouble*>(&ADest);
  if (!dest) return false;
  if (dest->GetConverter() && GetConverter()) dest->GetConverter()->SetFileName(GetConverter()->GetFileName());
  dest->Build(FText, false);
  return true;
}

// Objects are added line by line in file order, and a line with an unknown first word is ignored.
// A "fail" line throws at once: objects of earlier lines stay in the document and the after-load
// passes do not run.
void TTestDrawingPictureDouble::Build(const std::string& AText, bool AResolveXrefs)
{
  FText = AText;
  TkvDXFConverter* document = GetConverter();
  std::istringstream lines(AText);
  std::string line;
  int blocks = 0;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "fail") throw gfx::EInvalidGraphic("A test drawing that fails to load");
    if (word == "warn") {
      std::string text;
      // Skips the blanks after the word, then takes the rest of the line, so the text may hold
      // spaces.
      std::getline(words >> std::ws, text);
      AddLoadWarning(Utf8ToUnicode(text));
    }
    if (word == "xref") {
      std::string path;
      std::getline(words >> std::ws, path);
      // Blocks are numbered from 1 in the order of the "xref" lines: the second is XREF2, the name
      // tests look up.
      TkvDXFBlock* block = itest::NewBlock(u"XREF" + IntToStr(++blocks));
      block->SetXrefPath(Utf8ToUnicode(path));
      // A copy's block keeps its path but not this flag, which leaves it unresolved.
      if (AResolveXrefs) block->SetFlags(BlockFlagXref);
      document->GetSection(csBlocks)->AddEntity(block);
      document->GetSection(csEntities)->AddEntity(itest::NewInsert(block));
    } else if (word == "box") {
      TFRect box = BadRectSentinel;
      // "box 0 0 10 5" gives Left 0, Bottom 0, Right 10, Top 5.
      words >> box.Left >> box.Bottom >> box.Right >> box.Top;
      box.Z1 = box.Z2 = 0;
      document->GetSection(csEntities)->AddEntity(itest::NewBoxEntity(box, nullptr, ceLine));
    } else if (word == "layer") {
      std::string name;
      words >> name;
      document->LayerByName(Utf8ToUnicode(name));
    }
  }
  // Runs last, once every block and insert is in place; nested references load inside this call.
  LoadConverterEntities(document);
}

TScopedDoubleRegistration::TScopedDoubleRegistration()
{
  TkvDXFConverter::RegisterCADFileExt(u"dwg", TTestDrawingPictureDouble::StaticClass());
  TkvDXFConverter::RegisterCADFileExt(u".dxf", TTestDrawingPictureDouble::StaticClass());
  TTestDrawingPictureDouble::LoadCounts().clear();
}

TScopedDoubleRegistration::~TScopedDoubleRegistration()
{
  TkvDXFConverter::UnregisterCADFileClass(TTestDrawingPictureDouble::StaticClass());
  // A test's hook may capture its locals by reference, so it must not outlive the test.
  TTestDrawingPictureDouble::OnLoad() = nullptr;
  TTestDrawingPictureDouble::LoadCounts().clear();
}

void WriteDrawing(const std::filesystem::path& AFile, const std::string& AText)
{
  std::filesystem::create_directories(AFile.parent_path());
  // Replaces an existing file; the temporary stream closes at the end of the statement, so the
  // text can be read on return.
  std::ofstream(AFile, std::ios::binary) << AText;
}

std::map<TkvCADEntities, int> IterateKinds(TkvDXFConverter* ADocument)
{
  std::map<TkvCADEntities, int> kinds;
  TkvCADIterate params;
  ADocument->Iterate(
      {[](void* Self, TkvDXFEntity* AEntity) {
         // A kind that is never met gets no entry, so at() throws for it.
         ++(*static_cast<std::map<TkvCADEntities, int>*>(Self))[AEntity->GetEntType()];
         return 0;
       },
       &kinds},
      {}, params);
  return kinds;
}

}  // namespace xtest
