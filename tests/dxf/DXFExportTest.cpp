// The export template (begin, write, end; files written through a temporary file) and the direct-export base
// (handles, names, blocks to write, drawing properties).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include "DXFTestSupport.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvInserts.h"
#include "foundation/kvFunctionText.h"
#include "support/ModelTestHelpers.h"
#include "support/TestSupport.h"

namespace {

using namespace dxftest;

// A writer whose steps are counted and can be made to fail.
class TStepWriter : public TkvCADExport {
public:
  TStepWriter() : TkvCADExport(nullptr) {}
  int Begins = 0, Writes = 0, Ends = 0;
  bool FailBegin = false, FailWrite = false;
  std::string Bytes = "drawing";

protected:
  void BeginExport(plat::TStream&) override
  {
    ++Begins;
    if (FailBegin) throw Exception(u"begin failed");
  }
  void DoExport(plat::TStream& AStream) override
  {
    ++Writes;
    AStream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    if (FailWrite) throw plat::EWriteError(u"write failed");
  }
  void EndExport(plat::TStream& AStream) override
  {
    ++Ends;
    TkvCADExport::EndExport(AStream);
  }
};

std::string FileBytes(const std::filesystem::path& APath)
{
  std::ifstream in(APath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DXFExportFiles : public ::testing::Test {
protected:
  void SetUp() override
  {
    Dir = std::filesystem::temp_directory_path() / ("qv_dxf_export_" + std::to_string(::getpid()) + "_" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }
  // The names in the folder (to see that no temporary file stayed).
  std::vector<std::string> Names() const
  {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::filesystem::path Dir;
};

TEST(DXFExportTemplate, AFailingWriteStepRunsTheEndStepOnceAndPassesItsException)
{
  TStepWriter writer;
  writer.FailWrite = true;
  plat::TMemoryStream stream;
  EXPECT_THROW(writer.SaveToStream(stream), plat::EWriteError);
  EXPECT_EQ(writer.Begins, 1);
  EXPECT_EQ(writer.Writes, 1);
  EXPECT_EQ(writer.Ends, 1);
}

TEST(DXFExportTemplate, AFailingBeginStepSkipsTheOtherTwo)
{
  TStepWriter writer;
  writer.FailBegin = true;
  plat::TMemoryStream stream;
  EXPECT_THROW(writer.SaveToStream(stream), Exception);
  EXPECT_EQ(writer.Writes, 0);
  EXPECT_EQ(writer.Ends, 0);
}

TEST_F(DXFExportFiles, AMissingFolderRaisesAndLeavesNoFile)
{
  TStepWriter writer;
  EXPECT_THROW(writer.SaveToFile(Dir / "missing" / "a.dxf"), plat::EFCreateError);
  EXPECT_FALSE(std::filesystem::exists(Dir / "missing"));
  EXPECT_EQ(writer.Begins, 0);
}

TEST_F(DXFExportFiles, AFailedSaveLeavesAnExistingTargetByteIdenticalAndNoTemporaryFile)
{
  const auto target = Dir / "plan.dxf";
  { std::ofstream(target, std::ios::binary) << "earlier good result"; }
  TStepWriter writer;
  writer.FailWrite = true;
  EXPECT_THROW(writer.SaveToFile(target), plat::EWriteError);
  EXPECT_EQ(FileBytes(target), "earlier good result");
  EXPECT_EQ(Names(), std::vector<std::string>{"plan.dxf"});
  // A failing save without a target leaves nothing at all.
  EXPECT_THROW(writer.SaveToFile(Dir / "new.dxf"), plat::EWriteError);
  EXPECT_EQ(Names(), std::vector<std::string>{"plan.dxf"});
}

TEST_F(DXFExportFiles, ASuccessfulSaveReplacesTheTargetWithThePlainCreateMode)
{
  const auto target = Dir / "plan.dxf";
  { std::ofstream(target, std::ios::binary) << "old"; }
  TStepWriter writer;
  writer.SaveToFile(target);
  EXPECT_EQ(FileBytes(target), "drawing");
  EXPECT_EQ(Names(), std::vector<std::string>{"plan.dxf"});
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// What a user reads when the target cannot be written: the target's name and the reason, also when the disk fills
// up under the temporary file (here the file-size limit of the process). Tried by a process that is not root.
TEST_F(DXFExportFiles, AFailedSaveNamesTheTargetAndTheReason)
{
  std::filesystem::permissions(Dir, std::filesystem::perms(0777));
  { std::ofstream(Dir / "readonly.dxf") << "earlier"; }
  std::filesystem::permissions(Dir / "readonly.dxf", std::filesystem::perms(0444));
  std::filesystem::create_directory(Dir / "folder.dxf");
  const struct {
    const char* Name;
    std::filesystem::path Target;
    std::string Reason;
  } cases[] = {
      {"missing folder", Dir / "missing" / "a.dxf",
       "The folder \"" + (Dir / "missing").string() + "\" does not exist"},
      {"a folder in the way", Dir / "folder.dxf", "A folder of that name is in the way"},
      {"read-only target", Dir / "readonly.dxf", "The file is read-only"},
      {"full disk", Dir / "big.dxf", "The file is larger than the system allows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string message = qtest::RunInChild(
        [&] {
          const rlimit limit{4096, 4096};
          std::signal(SIGXFSZ, SIG_IGN);
          if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
          TStepWriter writer;
          writer.Bytes = std::string(10000, 'x');
          try {
            writer.SaveToFile(c.Target);
          } catch (const plat::EStreamError& e) {
            return std::string(e.what());
          }
          return std::string("written");
        },
        true);
    EXPECT_EQ(message, "Cannot create file \"" + c.Target.string() + "\". " + c.Reason);
  }
  EXPECT_EQ(FileBytes(Dir / "readonly.dxf"), "earlier");
  EXPECT_EQ(Names(), (std::vector<std::string>{"folder.dxf", "readonly.dxf"}));
}

// A target replaced keeps its mode; a target that is a symbolic link stays one, and the file it names is written.
TEST_F(DXFExportFiles, AReplacedTargetKeepsItsModeAndALinkIsWrittenThrough)
{
  std::filesystem::create_directory(Dir / "real");
  { std::ofstream(Dir / "real" / "plan.dxf") << "old"; }
  ASSERT_EQ(::chmod((Dir / "real" / "plan.dxf").c_str(), 0600), 0);
  std::filesystem::create_symlink("real/plan.dxf", Dir / "plan.dxf");
  TStepWriter writer;
  writer.SaveToFile(Dir / "plan.dxf");
  EXPECT_TRUE(std::filesystem::is_symlink(Dir / "plan.dxf"));
  EXPECT_EQ(FileBytes(Dir / "real" / "plan.dxf"), "drawing");
  struct stat st {};
  ASSERT_EQ(::stat((Dir / "real" / "plan.dxf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"plan.dxf", "real"}));
}

TEST_F(DXFExportFiles, TheTargetsFolderAndStemComeFromTheTargetPath)
{
  std::filesystem::create_directories(Dir / "out.v2");
  auto picture = NewPicture();
  TkvCADtoDXF writer(picture.get());
  writer.SaveToFile(Dir / "out.v2" / "plan.rev.dxf");
  EXPECT_EQ(writer.GetFileName(), u"plan.rev");
  EXPECT_EQ(writer.GetPathDir(), qtest::U(Dir / "out.v2"));
  // Two saves of one writer give equal files.
  writer.SaveToFile(Dir / "second.dxf");
  EXPECT_EQ(FileBytes(Dir / "out.v2" / "plan.rev.dxf"), FileBytes(Dir / "second.dxf"));
  // A stream that is no file leaves both empty.
  plat::TMemoryStream stream;
  writer.SaveToStream(stream);
  EXPECT_EQ(writer.GetFileName(), u"");
}

// A DXF writer whose body raises after writing its tables.
class TFailingDXFWriter : public TkvCADtoDXF {
public:
  using TkvCADtoDXF::TkvCADtoDXF;

protected:
  void WriteBody(plat::TStream& AStream) override
  {
    NextHandle();
    NextHandle();
    TkvCADtoDXF::WriteBody(AStream);
    throw plat::EWriteError(u"after the body");
  }
};

TEST(DXFDirectExport, TheHandleCounterIsTheSameAfterASaveAndAfterAFailedOne)
{
  auto picture = NewPicture();
  Add(*picture, new TkvDXFLine());
  TkvDXFConverter* document = picture->GetConverter();
  const uint64_t before = document->GetMaxHandle();
  Write(*picture, acR2000);
  EXPECT_EQ(document->GetMaxHandle(), before);
  TFailingDXFWriter failing(picture.get());
  plat::TMemoryStream stream;
  EXPECT_THROW(failing.SaveToStream(stream), plat::EWriteError);
  EXPECT_EQ(document->GetMaxHandle(), before);
}

TEST(DXFDirectExport, ValidNamesByVersion)
{
  EXPECT_EQ(TkvCADDirectExport::MakeValidName(u"a#b c?d", acR14), u"a_b_c_d");
  EXPECT_EQ(TkvCADDirectExport::MakeValidName(u"a#b c?d", acR2000), u"a#b c_d");
  EXPECT_EQ(TkvCADDirectExport::MakeValidName(u"a#b c?d", acR12), u"a_b_c_d");
  // A backslash stays in a name read with an escape that is not valid.
  EXPECT_EQ(TkvCADDirectExport::MakeValidName(u"a\\U+ZZZZ", acR2000), u"a_U+ZZZZ");
}

TEST(DXFDirectExport, SpaceNamesAndDimensionBlockNames)
{
  auto picture = NewPicture();
  TkvCADtoDXF writer(picture.get());
  // R12 and older have "$" spaces; R13, whose records have handles and block records, the "*" ones.
  writer.SetVersion(acR12);
  EXPECT_EQ(writer.GetModelSpaceName(), u"$MODEL_SPACE");
  EXPECT_EQ(writer.GetPaperSpaceName(), u"$PAPER_SPACE");
  writer.SetVersion(acR13);
  EXPECT_EQ(writer.GetModelSpaceName(), u"*MODEL_SPACE");
  EXPECT_EQ(writer.GetPaperSpaceName(), u"*PAPER_SPACE");
  EXPECT_EQ(writer.MakeDimBlockName(u"kvDim12"), u"*kvDim12");
  EXPECT_EQ(writer.MakeDimBlockName(u"*kvDim12"), u"*kvDim12");
  EXPECT_EQ(writer.MakeDimBlockName(u"Door"), u"Door");
  EXPECT_EQ(writer.TkvCADDirectExport::MakeDimBlockName(u"AkvDim12"), u"kvDim012");
}

TEST(DXFDirectExport, TheEleventhCustomSummaryEntryIsIgnored)
{
  auto picture = NewPicture();
  TkvCADtoDXF writer(picture.get());
  for (int i = 0; i < 10; ++i) writer.AddCustomSummaryInfo(u"k" + IntToStr(i), u"v");
  writer.AddCustomSummaryInfo(u"k10", u"v");
  writer.AddCustomSummaryInfo(u"k0", u"changed");
  ASSERT_EQ(writer.DrwPropCustomSummaryInfo().size(), 10u);
  EXPECT_EQ(writer.DrwPropCustomSummaryInfo()[0].second, u"v");
  writer.DeleteCustomSummaryInfo(u"k0");
  writer.AddCustomSummaryInfo(u"k0", u"again");
  EXPECT_EQ(writer.DrwPropCustomSummaryInfo().back(), (std::pair<UnicodeString, UnicodeString>{u"k0", u"again"}));
}

TEST(DXFDirectExport, BlocksToWriteWithThreeLayoutsAndTheModelCurrent)
{
  auto picture = NewPicture();
  TkvDXFConverter* document = picture->GetConverter();
  AddLayout(*picture, u"Third");
  for (const char16_t* name : {u"Door", u"redline", u"", u""}) {
    TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
    block->SetName(name);
    document->GetSection(csBlocks)->AddEntity(block.get());
    document->Loads(block.release());
  }
  picture->SetCurrentLayout(picture->GetLayout(0));
  TkvCADtoDXF writer(picture.get());
  std::vector<std::pair<UnicodeString, int>> seen;
  writer.EnumExportBlocks([&](TkvDXFEntity*, const UnicodeString& AName, int AIndex) { seen.emplace_back(AName, AIndex); });
  const std::vector<std::pair<UnicodeString, int>> expected{{u"Door", -1}, {u"1", -1}, {u"2", -1}, {u"*PAPER_SPACE2", 2}};
  EXPECT_EQ(seen, expected);
  // The unnamed blocks keep their numbers for the whole save: a second pass names them alike.
  std::vector<std::pair<UnicodeString, int>> again;
  writer.EnumExportBlocks([&](TkvDXFEntity*, const UnicodeString& AName, int AIndex) { again.emplace_back(AName, AIndex); });
  EXPECT_EQ(again, expected);
}

// An unnamed block takes a number that no block of the drawing is written under (block names are compared without
// case): with blocks named "1", "3" and "kvDim2" (written "*kvDim2") beside them, two unnamed blocks are "2" and "4";
// their BLOCK records and the inserts of them agree, in R2000 and in R12 files alike.
TEST(DXFDirectExport, UnnamedBlocksTakeNoNameOfTheDrawing)
{
  auto picture = NewPicture();
  TkvDXFConverter* document = picture->GetConverter();
  std::vector<TkvDXFBlock*> blocks;
  for (const char16_t* name : {u"1", u"", u"3", u"", u"kvDim2"}) {
    TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
    block->SetName(name);
    blocks.push_back(block.get());
    document->GetSection(csBlocks)->AddEntity(block.get());
    document->Loads(block.release());
  }
  for (TkvDXFBlock* block : {blocks[1], blocks[3]}) {
    auto* insert = new TkvDXFInsert();
    insert->SetBlock(block);
    Add(*picture, insert);
  }
  const struct {
    TkvDWGVersion Version;
    std::vector<std::string> Blocks;
  } cases[] = {
      {acR2000, {"*MODEL_SPACE", "*PAPER_SPACE", "1", "2", "3", "4", "*kvDim2"}},
      {acR12, {"$MODEL_SPACE", "$PAPER_SPACE", "1", "2", "3", "4", "*KVDIM2"}},
  };
  for (const auto& c : cases) {
    const auto groups = Groups(Write(*picture, c.Version));
    std::vector<std::string> names;
    for (const auto& record : Records(Section(groups, "BLOCKS"), "BLOCK")) names.push_back(ValueOf(record, 2));
    EXPECT_EQ(names, c.Blocks) << UnicodeToUtf8(DWGVersionString(c.Version));
    std::vector<std::string> inserted;
    for (const auto& record : Records(Section(groups, "ENTITIES"), "INSERT")) inserted.push_back(ValueOf(record, 2));
    EXPECT_EQ(inserted, (std::vector<std::string>{"2", "4"})) << UnicodeToUtf8(DWGVersionString(c.Version));
  }
}

}  // namespace

namespace {

// A complex entity whose group is two lines it makes (and owns).
class TGroupedEntity : public TkvDXFObjectEntity {
public:
  bool HasSubEntityGroup() const override { return true; }
  bool OwnsSubEntities() const override { return true; }
  bool CollectSubEntities(TObject*) override
  {
    for (int i = 0; i < 2; ++i) GetSubEntityGroup()->AddEntity(new TkvDXFLine());
    return true;
  }
};

// A writer that lists the entities it is given.
class TListingWriter : public TkvCADtoDXF {
public:
  using TkvCADtoDXF::TkvCADtoDXF;
  std::vector<TkvCADEntities> Written;

protected:
  void WriteEntity(TkvDXFEntity* AEntity, const TkvDirectExportData&, bool) override
  {
    Written.push_back(AEntity->GetEntType());
  }
};

TEST(DXFDirectExport, AComplexEntityIsWrittenAsItsGroupWhichIsFreedAfterwards)
{
  auto picture = dxftest::NewPicture();
  TListingWriter writer(picture.get());
  TObjectPtr<TGroupedEntity> grouped(new TGroupedEntity());
  EXPECT_TRUE(writer.ExportEntityGroup(grouped.get(), 0, MakeDirectExportData(0, 2, 0, 0, 0, nullptr, 0)));
  EXPECT_EQ(writer.Written, (std::vector<TkvCADEntities>{ceLine, ceLine}));
  EXPECT_EQ(grouped->GetSubEntityGroup(), nullptr);
  // An entity that makes no group raises the writer's error.
  TObjectPtr<TkvDXFLine> plain(new TkvDXFLine());
  EXPECT_THROW(writer.ExportEntityGroup(plain.get(), 0, {}), plat::EWriteError);
}

}  // namespace
