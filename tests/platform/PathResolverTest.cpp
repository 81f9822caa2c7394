#include "platform/PathResolver.h"

#include <fstream>

#include "foundation/kvSysUtils.h"
#include "support/TestSupport.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& p)
{
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

}  // namespace

TEST(PathResolver, WindowsPathTextBecomesALocalPath)
{
  const struct {
    std::u16string_view in;
    const char* out;
  } cases[] = {
      {u"C:\\Drawings\\Plan.dwg", "/Drawings/Plan.dwg"},
      {u"c:/Drawings//Sub\\x.dwg", "/Drawings/Sub/x.dwg"},
      {u"C:Relative\\x.dwg", "Relative/x.dwg"},
      {u"..\\xref\\a.dwg", "../xref/a.dwg"},
      {u"\\\\?\\D:\\long\\a.dwg", "/long/a.dwg"},
      {u"\\\\server\\share\\a.dwg", ""},   // a network share has no local counterpart
      {u"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowsPathToLocal(c.in), fs::path(c.out)) << fs::path(c.out);
  EXPECT_EQ(WindowsPathToLocal(std::u16string_view(u"a\0b", 3)), fs::path());
}

TEST(PathResolver, NamesAreFoundWithoutRegardToCaseWithinTheirFolder)
{
  qtest::TempDir dir;
  Touch(dir / "Drawings/XRefs/Wall.DWG");
  Touch(dir / "Drawings/Images/photo.png");
  Touch(dir / "Drawings/Images/PHOTO.png");  // two names differing in case: the exact one wins, else name order
  const fs::path base = dir / "Drawings";

  EXPECT_EQ(ResolveWindowsPath(u"xrefs\\wall.dwg", base), base / "XRefs/Wall.DWG");
  EXPECT_EQ(ResolveWindowsPath(u"Images\\photo.png", base), base / "Images/photo.png");
  EXPECT_EQ(ResolveWindowsPath(u"Images\\Photo.PNG", base), base / "Images/PHOTO.png");
  EXPECT_EQ(ResolveWindowsPath(u".\\XREFS\\.\\WALL.dwg", base.string() + "/"), base / "XRefs/Wall.DWG");
  // ".." keeps its usual meaning, from the folder given.
  EXPECT_EQ(ResolveWindowsPath(u"..\\..\\drawings\\xrefs\\wall.dwg", base / "Images"), base / "XRefs/Wall.DWG");
  // An absolute path keeps its meaning, the drive dropped.
  const std::u16string abs = u"C:" + Utf8ToUnicode((base / "xrefs/WALL.dwg").string());
  EXPECT_EQ(ResolveWindowsPath(abs, "/nowhere"), base / "XRefs/Wall.DWG");

  // Names beyond ASCII follow the library's upper-casing both ways: an accented name, and an ASCII name that a
  // long s ("\u017F", upper-cased "S") in a file's name matches.
  Touch(dir / "Drawings/Fonts/\u00e4rger.shx");
  Touch(dir / "Drawings/Fonts/\u017fimplex.shx");
  EXPECT_EQ(ResolveWindowsPath(u"fonts\\\u00c4RGER.SHX", base), base / "Fonts/\u00e4rger.shx");
  EXPECT_EQ(ResolveWindowsPath(u"FONTS\\SIMPLEX.SHX", base), base / "Fonts/\u017fimplex.shx");

  EXPECT_EQ(ResolveWindowsPath(u"xrefs\\missing.dwg", base), fs::path());
  EXPECT_EQ(ResolveWindowsPath(u"xrefs\\wall.dwg\\inner", base), fs::path());  // a file is no folder
  EXPECT_EQ(ResolveWindowsPath(u"xrefs\\wall.dwg"), fs::path());  // no base: relative paths stay unresolved
  EXPECT_EQ(ResolveWindowsPath(u"\\\\server\\share\\Drawings", base), fs::path());
}
