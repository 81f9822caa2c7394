/*
 * Tests the file helpers: probing folders, finding font folders named in profile values, and
 * taking names and contents from web addresses. Nothing outside the test is needed: folders are
 * temporary, registry values are injected, and downloads come from a server on the loopback
 * address. Injected registry values outlast a single call, so the profile test clears them before
 * and after its work.
 */
#include "foundation/kvFunctionFiles.h"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Registry.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

UnicodeString U(const fs::path& p) { return Utf8ToUnicode(p.string()); }

// The Windows form of a folder of this system, as a profile would hold it: "C:" and backslashes.
UnicodeString WindowsForm(const fs::path& p)
{
  // /tmp/a becomes C:\tmp\a; the library has to turn it back to find the folder on this system.
  UnicodeString s = u"C:" + U(p);
  for (auto& c : s)
    if (c == u'/') c = u'\\';
  return s;
}

// The temporary stream closes at the end of the statement, so the file is complete when the call
// returns.
void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

}  // namespace

TEST(kvFunctionFiles, TempFolderEndsWithASeparator)
{
  const UnicodeString t = GetTempFolder();
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.back(), u'/');
  EXPECT_TRUE(fs::is_directory(UnicodeToUtf8(t)));
}

TEST(kvFunctionFiles, IsFolderWritableNeverTouchesAnExistingFile)
{
  qtest::TempDir dir;
  // An existing file with this name must keep its bytes, and the folder must still hold just this
  // one entry afterwards.
  std::ofstream(dir / "testfile.tmp") << "the user's own file";
  EXPECT_TRUE(IsFolderWritable(U(dir.Path())));
  EXPECT_TRUE(IsFolderWritable(U(dir.Path()) + u"/"));
  EXPECT_EQ(qtest::ReadFileBytes(dir / "testfile.tmp"), "the user's own file");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.Path())) ++entries;
  EXPECT_EQ(entries, 1u);  // the probe left nothing behind

  EXPECT_FALSE(IsFolderWritable(U(dir / "missing")));
  EXPECT_FALSE(IsFolderWritable(u""));
  EXPECT_FALSE(IsFolderWritable(u"/proc"));  // not writable even for root
  fs::create_directories(dir / "ro");
  chmod((dir / "ro").c_str(), 0555);
  // Root passes over permission bits, so the read-only folder proves something only for other
  // users.
  if (geteuid() != 0) {
    EXPECT_FALSE(IsFolderWritable(U(dir / "ro")));
  }
  // Gives write permission back before the temporary folder is cleaned up.
  chmod((dir / "ro").c_str(), 0755);
}

TEST(kvFunctionFiles, ShxFontsAreFoundInAnyLetterCase)
{
  qtest::TempDir dir;
  EXPECT_FALSE(FolderHasSHXFonts(U(dir.Path())));
  fs::create_directories(dir / "folder.shx");  // a folder is no font
  // The extension must match as a whole: .shxx is not .shx.
  Touch(dir / "notes.shxx");
  EXPECT_FALSE(FolderHasSHXFonts(U(dir.Path())));
  Touch(dir / "TXT.SHX");
  EXPECT_TRUE(FolderHasSHXFonts(U(dir.Path())));
  EXPECT_FALSE(FolderHasSHXFonts(U(dir / "missing")));
}

TEST(kvFunctionFiles, ProfileValuesSplitAtClosingSemicolons)
{
  using V = std::vector<UnicodeString>;
  // A part counts only when a semicolon closes it, so C:\B is dropped here and kept in the next
  // case. Empty parts give nothing.
  EXPECT_EQ(SplitProfileSupportPaths(u"C:\\A;C:\\B"), (V{u"C:\\A"}));
  EXPECT_EQ(SplitProfileSupportPaths(u"C:\\A;C:\\B;"), (V{u"C:\\A", u"C:\\B"}));
  EXPECT_EQ(SplitProfileSupportPaths(u";;C:\\A;"), (V{u"C:\\A"}));
  EXPECT_EQ(SplitProfileSupportPaths(u"C:\\A"), V{});
}

TEST(kvFunctionFiles, ProfileSupportPathsOfEveryReleaseProductAndProfile)
{
  plat::Registry::ClearInjected();
  std::vector<UnicodeString> list;
  EXPECT_FALSE(CollectProfileSupportPaths(nullptr));
  EXPECT_FALSE(CollectProfileSupportPaths(&list));  // Linux has no registry: nothing to find

  qtest::TempDir dir;
  std::vector<UnicodeString> expected;
  int n = 0;
  // Two releases, two products and two profiles make eight keys. The result is compared in order,
  // so these loops must run in the order in which the folders are collected.
  for (const char16_t* release : {u"R24.0", u"R23.1"}) {
    for (const char16_t* product : {u"ACAD-4101:409", u"ACAD-3001:409"}) {
      for (const char16_t* profile : {u"<<Unnamed Profile>>", u"Drafting"}) {
        const fs::path fonts = dir / ("fonts" + std::to_string(n));
        const fs::path empty = dir / ("empty" + std::to_string(n));
        const fs::path unclosed = dir / ("unclosed" + std::to_string(n++));
        for (const auto& f : {fonts, empty, unclosed}) fs::create_directories(f);
        Touch(fonts / "romans.SHX");
        Touch(unclosed / "txt.shx");
        const UnicodeString key = UnicodeString(u"Software\\Autodesk\\AutoCAD\\") + release + u"\\" + product +
                                  u"\\Profiles\\" + profile + u"\\General";
        // Only the first folder qualifies: the second is closed by a semicolon but has no fonts,
        // and the third has a font but no closing semicolon.
        plat::Registry::InjectString(plat::RegistryRoot::CurrentUser, key, u"ACAD",
                                     WindowsForm(fonts) + u";" + WindowsForm(empty) + u";" + WindowsForm(unclosed));
        expected.push_back(U(fonts));
      }
    }
  }
  // Shows that found folders are added after what the list already holds.
  list = {u"kept"};
  EXPECT_TRUE(CollectProfileSupportPaths(&list));
  expected.insert(expected.begin(), u"kept");
  EXPECT_EQ(list, expected);  // eight General keys, each giving its one closed folder with fonts
  plat::Registry::ClearInjected();
}

TEST(kvFunctionFiles, ResourceNamesOfAddresses)
{
  // The name is what follows the last slash or backslash once the scheme, in any letter case, is
  // gone. A name of ".." gives nothing, and a tab becomes "_".
  const struct {
    std::u16string_view url;
    std::u16string_view name;
  } cases[] = {{u"srv/img/p.png", u"p.png"},        {u"http://srv/img/p.png", u"p.png"},
               {u"HTTPS://host", u"host"},          {u"http://srv\\a\\b.jpg", u"b.jpg"},
               {u"http://srv/img/", u""},           {u"http://srv/..", u""},
               {u"http://srv/a\tb.png", u"a_b.png"}};
  for (const auto& c : cases) EXPECT_EQ(URLResourceName(c.url), c.name) << UnicodeToUtf8(c.url);
}

TEST(kvFunctionFiles, DownloadAppendsTheResourceToTheStream)
{
  qtest::LoopbackHttpServer server;
  server.On("/img/p.png", qtest::LoopbackHttpServer::Ok("PNGBYTES", "image/png"));
  // Promises ten bytes but sends one and then stalls, so the call with a limit of 300 has to give
  // up halfway.
  server.On("/slow", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close", "1", 10000});
  const TkvHTTPProxyInfo proxy;
  plat::TMemoryStream stream;
  // Bytes already in the stream must stay in front of the download.
  stream.WriteBuffer("head:", 5);
  UnicodeString name = u"unchanged";
  // No scheme: "http://" goes in front.
  const UnicodeString address = Utf8ToUnicode("127.0.0.1:" + std::to_string(server.Port()) + "/img/p.png");
  ASSERT_TRUE(DownloadURLToStream(address, stream, 5000, false, proxy, name));
  EXPECT_EQ(name, u"p.png");
  EXPECT_EQ(std::string(stream.Bytes().begin(), stream.Bytes().end()), "head:PNGBYTES");
  // Success leaves the stream at its start, ready to be read.
  EXPECT_EQ(stream.Position(), 0);

  // Set again so that a failing call which changes the name would be noticed.
  name = u"unchanged";
  EXPECT_FALSE(DownloadURLToStream(Utf8ToUnicode(server.Url("/missing")), stream, 5000, false, proxy, name));
  EXPECT_FALSE(DownloadURLToStream(Utf8ToUnicode(server.Url("/slow")), stream, 300, false, proxy, name));
  // Other schemes are refused, even for a local file that exists.
  EXPECT_FALSE(DownloadURLToStream(u"ftp://127.0.0.1/p.png", stream, 5000, false, proxy, name));
  EXPECT_FALSE(DownloadURLToStream(u"file:///etc/passwd", stream, 5000, false, proxy, name));
  EXPECT_EQ(name, u"unchanged");
  // 5 bytes of "head:" and 8 of "PNGBYTES": the failed calls added nothing, not even the one byte
  // that /slow had sent.
  EXPECT_EQ(stream.Size(), 13);
}
