// The main window and the language window on Qt's offscreen platform: drops, the folder search, the dialogs'
// results, the popup during a job, the type switch, the empty list, the job's statuses and closing, languages.
#include <fstream>

#include <QHeaderView>
#include <QImage>
#include <QLocale>

#include <gtest/gtest.h>

#include "Locale.h"
#include "UnitLSelect.h"
#include "WindowTestSupport.h"
#include "support/TestSupport.h"

namespace wintest {

void Touch(const std::filesystem::path& AFile)
{
  std::filesystem::create_directories(AFile.parent_path());
  std::ofstream(AFile) << "x";
}

QString Q(const std::filesystem::path& APath) { return QString::fromStdString(APath.string()); }

// A folder tree: d1 holds a.dwg, c.txt, E.DXF, a folder named x.dwg and sub/b.DXF, sub/deeper/d.dwg; d2 holds
// z.dwg.
struct TTree {
  qtest::TempDir Tmp;
  std::filesystem::path D1 = Tmp / "d1", D2 = Tmp / "d2";
  TTree()
  {
    Touch(D1 / "a.dwg");
    Touch(D1 / "c.txt");
    Touch(D1 / "E.DXF");
    std::filesystem::create_directories(D1 / "x.dwg");
    Touch(D1 / "sub" / "b.DXF");
    Touch(D1 / "sub" / "deeper" / "d.dwg");
    Touch(D2 / "z.dwg");
  }
};

class Window : public testing::Test {
protected:
  void SetUp() override
  {
    apptest::App();
    SelectLanguage(0);
  }
  void TearDown() override { SelectLanguage(0); }
  apptest::TTestFactory Factory;
};

TEST_F(Window, GeometryAndStartState)
{
  TTestMain w(Factory);
  w.show();
  EXPECT_EQ(w.size(), QSize(649, 438));
  EXPECT_EQ(w.ListView1->geometry(), QRect(8, 80, 509, 246));
  EXPECT_EQ(w.Btn_ConvertList->geometry(), QRect(496, 399, 145, 31));
  EXPECT_EQ(w.ComboBox1->count(), 11);
  EXPECT_EQ(w.ComboBox1->itemText(0), "AutoCAD2013->2019");
  EXPECT_EQ(w.RadioDxfToDwg->text(), " DXF   ==> DWG");
  EXPECT_EQ(w.ConversionType(), 0);
  EXPECT_EQ(w.ACADVersion, acR2013);
  EXPECT_FALSE(w.BtnStop->isEnabled());
  EXPECT_TRUE(w.Edit_OutPath->text().endsWith('/'));
  EXPECT_EQ(w.windowTitle(), "Quorvex");
  EXPECT_EQ(w.Btn_AddFolder->text(), "Add Folder");
  EXPECT_EQ(w.ListView1->headerItem()->text(2), "Path");
  // The version list: entry index to version; another index changes nothing.
  w.ComboBox1->setCurrentIndex(7);
  EXPECT_EQ(w.ACADVersion, acR12);
  w.ComboBox1Change(-1);
  EXPECT_EQ(w.ACADVersion, acR12);
  w.ComboBox1->setCurrentIndex(10);
  EXPECT_EQ(w.ACADVersion, acR09);
  // "Same as source" disables the output folder and its button.
  w.Chk_SameSource->click();
  EXPECT_FALSE(w.Edit_OutPath->isEnabled());
  EXPECT_FALSE(w.Btn_OutPath->isEnabled());
  w.Chk_SameSource->click();
  EXPECT_TRUE(w.Edit_OutPath->isEnabled());
}

TEST_F(Window, DroppedFilesJoinTheListWhateverTheType)
{
  TTree tree;
  Touch(tree.Tmp / "A.DWG");
  TTestMain w(Factory);
  w.show();
  w.RadioDxfToDwg->click();
  Drop(w, w.ListView1, {Q(tree.Tmp / "A.DWG"), Q(tree.D1 / "c.txt"), Q(tree.D1 / "E.DXF")});
  EXPECT_EQ(Names(w), QStringList({"A.DWG", "E.DXF"}));
  EXPECT_EQ(w.RowPath(0), Q(tree.Tmp / "A.DWG"));
  // A drop elsewhere (the version list) is ignored.
  Drop(w, w.ComboBox1, {Q(tree.D1 / "a.dwg")});
  EXPECT_EQ(w.ListView1->topLevelItemCount(), 2);
}

TEST_F(Window, TwoFoldersDroppedOnTheListSearchOnlyTheFirstWithItsSubfolders)
{
  TTree tree;
  TTestMain w(Factory);
  w.show();
  Drop(w, w.ListView1, {Q(tree.D1) + "/", Q(tree.D2)});
  EXPECT_TRUE(w.Searching());
  EXPECT_FALSE(w.Btn_ConvertList->isEnabled());
  ASSERT_TRUE(apptest::WaitFor([&] { return !w.Searching(); }));
  EXPECT_TRUE(w.Btn_ConvertList->isEnabled());
  EXPECT_EQ(Names(w), QStringList({"E.DXF", "a.dwg", "b.DXF", "d.dwg"}));
  EXPECT_EQ(w.RowPath(2), Q(tree.D1 / "sub" / "b.DXF"));
  // The columns after a search: 80 % of the list's width, the rest less 7, and no path column.
  EXPECT_EQ(w.ListView1->columnWidth(0), 407);
  EXPECT_EQ(w.ListView1->columnWidth(1), 509 - 407 - 7);
  EXPECT_EQ(w.ListView1->columnWidth(2), 0);
  // A later drop searches again.
  Drop(w, w.ListView1, {Q(tree.D2)});
  ASSERT_TRUE(apptest::WaitFor([&] { return !w.Searching(); }));
  EXPECT_EQ(Names(w).last(), "z.dwg");
}

TEST_F(Window, FoldersDroppedOnTheOutputEditLeaveTheLast)
{
  TTree tree;
  TTestMain w(Factory);
  w.show();
  Drop(w, w.Edit_OutPath, {Q(tree.D1), Q(tree.D1 / "a.dwg"), Q(tree.D2) + "/"});
  EXPECT_EQ(w.Edit_OutPath->text(), Q(tree.D2));
  EXPECT_EQ(w.ListView1->topLevelItemCount(), 0);
  // A path that cannot be read counts as a folder.
  Drop(w, w.Edit_OutPath, {Q(tree.Tmp / "gone")});
  EXPECT_EQ(w.Edit_OutPath->text(), Q(tree.Tmp / "gone"));
}

TEST_F(Window, AddFolderTakesTheFolderAloneAndAddFilesTheChosenType)
{
  TTree tree;
  TTestMain w(Factory);
  w.show();
  w.Folder = Q(tree.D1);
  w.Btn_AddFolder->click();
  EXPECT_EQ(w.FolderTitles, QStringList({"Select a directory"}));
  EXPECT_EQ(Names(w), QStringList({"a.dwg"}));
  EXPECT_EQ(w.RowPath(0), Q(tree.D1) + "/a.dwg");
  EXPECT_EQ(w.CurrentDir, Q(tree.D1) + "/");
  // The type switch empties the list; DXF to DWG takes the .dxf entries, letter case ignored.
  w.RadioDxfToDwg->click();
  EXPECT_EQ(w.ListView1->topLevelItemCount(), 0);
  w.Btn_AddFolder->click();
  EXPECT_EQ(Names(w), QStringList({"E.DXF"}));
  // Add Files: the filter of the type, then only files of that type.
  w.RadioDwgToDxf->click();
  w.Files = {Q(tree.D2 / "z.dwg"), Q(tree.D1 / "E.DXF"), Q(tree.D1 / "a.dwg")};
  w.btn_AddFiles->click();
  EXPECT_EQ(w.Filters.last(), "DWG (*.dwg)");
  EXPECT_EQ(Names(w), QStringList({"z.dwg", "a.dwg"}));
  EXPECT_EQ(w.CurrentDir, Q(tree.D2) + "/");
  // Cancelled dialogs change nothing.
  w.Files.clear();
  w.Folder.clear();
  w.btn_AddFiles->click();
  w.Btn_OutPath->click();
  EXPECT_EQ(w.ListView1->topLevelItemCount(), 2);
  // The output folder's button.
  w.Folder = Q(tree.D2);
  w.Btn_OutPath->click();
  EXPECT_EQ(w.Edit_OutPath->text(), Q(tree.D2) + "/");
  // Remove Selected, then Remove All.
  w.ListView1->setCurrentItem(w.ListView1->topLevelItem(0));
  w.Btn_RemoveSelected->click();
  EXPECT_EQ(Names(w), QStringList({"a.dwg"}));
  w.MenuDeleteAll->trigger();
  EXPECT_EQ(w.ListView1->topLevelItemCount(), 0);
}

TEST_F(Window, ConvertWithAnEmptyListOnlyAsksForFiles)
{
  TTestMain w(Factory);
  w.show();
  TBoxRecorder boxes(QMessageBox::Ok);
  w.Btn_ConvertList->click();
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, "Please add files to the conversion list");
  EXPECT_EQ(boxes.Boxes[0].Icon, QMessageBox::Information);
  EXPECT_FALSE(TFrmMain::Busy());
  EXPECT_TRUE(Factory.Loaded.empty());
  EXPECT_FALSE(w.BtnStop->isEnabled());
}

TEST_F(Window, EmptyListShowsItsPictureInTheMiddle)
{
  TTestMain w(Factory);
  w.show();
  QWidget* view = w.ListView1->viewport();
  // The picture's arrow runs down its middle, 25 pixels below its centre.
  const QPoint probe = view->rect().center() + QPoint(0, 25);
  const QColor empty = view->grab().toImage().pixelColor(probe);
  w.AppendRow("a.dwg", "/nowhere/a.dwg");
  const QColor filled = view->grab().toImage().pixelColor(probe);
  EXPECT_NE(empty, filled);
  EXPECT_EQ(filled, view->grab().toImage().pixelColor(view->rect().bottomRight() - QPoint(3, 3)));
}

TEST_F(Window, AJobFreezesTheListAndEndsWithTheFolderQuestion)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  qtest::TempDir tmp;
  std::filesystem::create_directories(tmp / "out");
  TTestMain w(Factory);
  w.SetJobClock(apptest::FixedTime);
  w.show();
  for (const char* name : {"sample_2000.dwg", "example_2000.dwg"}) {
    const auto file = apptest::CopySample(samples, std::string("dwg-dxf/") + name, tmp / "in");
    w.AppendRow(name, Q(file));
  }
  w.ListView1->topLevelItem(0)->setText(1, "old");
  w.Edit_OutPath->setText(Q(tmp / "out"));
  TLoadGate gate;
  Factory.OnLoad = [&](int ANumber) {
    if (ANumber == 0) gate.Wait();
  };
  TBoxRecorder boxes(QMessageBox::Yes);
  w.Btn_ConvertList->click();
  EXPECT_TRUE(TFrmMain::Busy());
  ASSERT_TRUE(apptest::WaitFor([&] { return gate.Waiting(); }));
  // While the job runs: statuses emptied, controls frozen, popup commands and list drops do nothing, closing and a
  // second start are refused.
  EXPECT_EQ(StatusTexts(w), QStringList({"", ""}));
  EXPECT_FALSE(w.Btn_ConvertList->isEnabled());
  EXPECT_FALSE(w.RadioSelect->isEnabled());
  EXPECT_FALSE(w.Edit_OutPath->isEnabled());
  EXPECT_TRUE(w.BtnStop->isEnabled());
  w.MenuDeleteAll->trigger();
  w.MenuDeleteSelected->trigger();
  Drop(w, w.ListView1, {Q(tmp / "in" / "sample_2000.dwg")});
  EXPECT_EQ(w.ListView1->topLevelItemCount(), 2);
  EXPECT_FALSE(w.close());
  w.DoJob();
  Drop(w, w.Edit_OutPath, {Q(tmp.Path())});  // the edit still takes drops; the job no longer reads it
  EXPECT_EQ(w.Edit_OutPath->text(), Q(tmp.Path()));
  gate.Open();
  ASSERT_TRUE(apptest::WaitFor([&] { return !TFrmMain::Busy(); }));
  EXPECT_EQ(StatusTexts(w), QStringList({"completed", "completed"}));
  // The closing question: no title, the yes and no buttons with the texts of the language; "yes" opens the folder.
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, "Convert done. Do you want open the folder ?");
  EXPECT_EQ(boxes.Boxes[0].Title, "");
  EXPECT_EQ(boxes.Boxes[0].Buttons, QStringList({"Yes", "No"}));
  const auto folder = tmp / "out" / "CAD Convert 2024-3-5 9.7.12";
  EXPECT_EQ(w.Opened, std::vector<std::filesystem::path>{folder});
  EXPECT_EQ(w.LastOutputFolder(), folder);
  EXPECT_TRUE(std::filesystem::exists(folder / "example_2000.dxf"));
  EXPECT_TRUE(w.Btn_ConvertList->isEnabled());
  EXPECT_FALSE(w.BtnStop->isEnabled());
  EXPECT_TRUE(w.Edit_OutPath->isEnabled());
  EXPECT_TRUE(w.close());
}

TEST_F(Window, StopDuringTheThirdOfFiveSaysHowManyWereConverted)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  qtest::TempDir tmp;
  std::filesystem::create_directories(tmp / "out");
  TTestMain w(Factory);
  w.SetJobClock(apptest::FixedTime);
  w.show();
  for (int i = 1; i <= 5; ++i) {
    const std::string name = "f" + std::to_string(i) + ".dwg";
    w.AppendRow(QString::fromStdString(name), Q(apptest::CopySample(samples, "dwg-dxf/sample_2000.dwg", tmp / "in", name)));
  }
  w.Chk_SameSource->click();  // beside the sources
  w.Edit_OutPath->setText(Q(tmp / "out"));
  TLoadGate gate;
  Factory.OnLoad = [&](int ANumber) {
    if (ANumber == 2) gate.Wait();
  };
  TBoxRecorder boxes;
  w.Btn_ConvertList->click();
  ASSERT_TRUE(apptest::WaitFor([&] { return gate.Waiting(); }));
  w.BtnStop->click();
  gate.Open();
  ASSERT_TRUE(apptest::WaitFor([&] { return !TFrmMain::Busy(); }));
  // The rows not reached say so, and an OK message (beside the sources) counts the files converted: a stopped run
  // once left those rows empty, like rows never run, and closed without a word.
  EXPECT_EQ(StatusTexts(w), QStringList({"completed", "completed", "completed", "not converted: stopped",
                                         "not converted: stopped"}));
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, "Conversion stopped. 3 of 5 files converted.");
  EXPECT_EQ(boxes.Boxes[0].Buttons, QStringList({"OK"}));
  EXPECT_TRUE(w.Btn_ConvertList->isEnabled());
  EXPECT_FALSE(w.BtnStop->isEnabled());
  // "Same as source" still checked: the output folder stays disabled.
  EXPECT_FALSE(w.Edit_OutPath->isEnabled());
  EXPECT_TRUE(std::filesystem::exists(tmp / "in" / "f3.dxf"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "in" / "f4.dxf"));
  // A run to its end beside the sources closes with an OK message that counts the failed row, which shows its
  // reason.
  Factory.OnLoad = nullptr;
  Factory.Damaged = {"f2.dwg"};
  testing::internal::CaptureStderr();
  w.Btn_ConvertList->click();
  ASSERT_TRUE(apptest::WaitFor([&] { return !TFrmMain::Busy(); }));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(StatusTexts(w),
            QStringList({"completed", "failed: the file is damaged", "completed", "completed", "completed"}));
  EXPECT_EQ(w.ListView1->topLevelItem(1)->toolTip(0), "the file is damaged");
  EXPECT_FALSE(w.ListView1->topLevelItem(1)->icon(1).isNull());
  EXPECT_TRUE(w.ListView1->topLevelItem(0)->toolTip(0).isEmpty());
  ASSERT_EQ(boxes.Boxes.size(), 2u);
  EXPECT_EQ(boxes.Boxes[1].Text, "Conversion finished. 1 of 5 files failed.");
  EXPECT_EQ(boxes.Boxes[1].Buttons, QStringList({"OK"}));
}

// What a job tells as it goes and at its end: a failed row shows its failure (also one that failed after
// "converting"), a row converted with warnings says so, the closing message counts the failures and offers the
// folder only when something was written there, a missing output folder is made, and one that cannot be made
// refuses the job with the reason.
TEST_F(Window, AJobReportsEachRowAsItWentAndCountsTheFailures)
{
  qtest::TempDir tmp;
  std::ofstream(tmp / "plain") << "a file";
  const std::string folderName = "CAD Convert 2024-3-5 9.7.12";
  const struct {
    const char* Name;
    std::filesystem::path OutPath;
    QMessageBox::StandardButton Answer;
    QStringList Statuses;
    QString Box;
    QStringList Buttons;
    bool Opened;
  } cases[] = {
      {"an output folder that does not exist", tmp / "missing" / "deeper", QMessageBox::Yes,
       {"completed", "completed", "completed"}, "Convert done. Do you want open the folder ?", {"Yes", "No"}, true},
      {"failures and warnings", tmp / "out", QMessageBox::Yes,
       {"completed with warnings", "failed: the test DWG target cannot be written", "failed: the file is damaged"},
       "Conversion finished. 2 of 3 files failed, 1 converted with warnings. Do you want to open the folder?",
       {"Yes", "No"}, true},
      // Every row converted with warnings: the message says so (it once said "Convert done." as for whole files).
      {"every row with warnings", tmp / "warned", QMessageBox::Yes,
       {"completed with warnings", "completed with warnings", "completed with warnings"},
       "Conversion finished. 0 of 3 files failed, 3 converted with warnings. Do you want to open the folder?",
       {"Yes", "No"}, true},
      {"every row failed", tmp / "none", QMessageBox::Yes,
       {"failed: the file is damaged", "failed: the file is damaged", "failed: the file is damaged"},
       "Conversion finished. 3 of 3 files failed.", {"OK"}, false},
      {"an output folder that cannot be made", tmp / "plain", QMessageBox::Ok, {"", "", ""},
       "The output folder cannot be created:\n" + Q(tmp / "plain" / folderName) + "\nA part of the path is not a folder",
       {"OK"}, false},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::filesystem::path in = tmp / ("in" + std::to_string(index++));
    apptest::TTestFactory factory;
    TTestMain w(factory);
    w.SetJobClock(apptest::FixedTime);
    w.show();
    w.RadioDxfToDwg->click();
    for (const char* name : {"a.dxf", "b.dxf", "c.dxf"}) {
      Touch(in / name);
      w.AppendRow(name, Q(in / name));
    }
    w.Edit_OutPath->setText(Q(c.OutPath));
    if (std::string(c.Name) == "failures and warnings") {
      factory.WriteWarnings = {{"a.dxf", {"TEXT 2F: its text was cut to 65535 characters"}}};
      std::filesystem::create_directories(c.OutPath / folderName / "b.dwg");  // b's target cannot be written
      factory.Damaged = {"c.dxf"};
    }
    if (std::string(c.Name) == "every row failed") factory.Damaged = {"a.dxf", "b.dxf", "c.dxf"};
    if (std::string(c.Name) == "every row with warnings")
      for (const char* name : {"a.dxf", "b.dxf", "c.dxf"}) factory.LoadWarnings[name] = {"2 RAY entities were not converted"};
    TBoxRecorder boxes(c.Answer);
    testing::internal::CaptureStderr();
    w.Btn_ConvertList->click();
    ASSERT_TRUE(apptest::WaitFor([&] { return !TFrmMain::Busy(); }));
    testing::internal::GetCapturedStderr();

    EXPECT_EQ(StatusTexts(w), c.Statuses);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, c.Box);
    EXPECT_EQ(boxes.Boxes[0].Buttons, c.Buttons);
    const std::filesystem::path folder = c.OutPath / folderName;
    EXPECT_EQ(w.Opened, c.Opened ? std::vector<std::filesystem::path>{folder} : std::vector<std::filesystem::path>{});
    EXPECT_EQ(std::filesystem::is_directory(folder), c.Opened);
    for (int row = 0; row < 3; ++row) {
      // A row that failed or lost something has a mark and says why in its tooltip; a whole one has neither.
      const QTreeWidgetItem* item = w.ListView1->topLevelItem(row);
      const bool marked = c.Statuses[row] != "completed" && !c.Statuses[row].isEmpty();
      EXPECT_EQ(item->icon(1).isNull(), !marked) << row;
      EXPECT_EQ(item->toolTip(0).isEmpty(), !marked) << row;
    }
    if (std::string(c.Name) == "failures and warnings") {
      EXPECT_EQ(w.ListView1->topLevelItem(0)->toolTip(1), "TEXT 2F: its text was cut to 65535 characters");
    }
    if (c.Statuses[0].isEmpty()) {
      EXPECT_TRUE(factory.Loaded.empty());
    }
    EXPECT_TRUE(w.Btn_ConvertList->isEnabled());
  }
}

TEST_F(Window, ClosingTheWindowDuringAJobNeverDeadlocks)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  qtest::TempDir tmp;
  std::filesystem::create_directories(tmp / "out");
  TLoadGate gate;
  Factory.OnLoad = [&](int ANumber) {
    if (ANumber == 0) gate.Wait();
  };
  {
    TTestMain w(Factory);
    w.show();
    for (int i = 1; i <= 3; ++i) {
      const std::string name = "g" + std::to_string(i) + ".dwg";
      w.AppendRow(QString::fromStdString(name), Q(apptest::CopySample(samples, "dwg-dxf/sample_2000.dwg", tmp / "in", name)));
    }
    w.Edit_OutPath->setText(Q(tmp / "out"));
    w.Btn_ConvertList->click();
    ASSERT_TRUE(apptest::WaitFor([&] { return gate.Waiting(); }));
    // The window goes while the worker is inside a load; the worker is let go from another thread a moment later.
    std::thread opener([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      gate.Open();
    });
    opener.detach();
  }
  EXPECT_FALSE(TFrmMain::Busy());
  // The stop was asked for: the file being loaded was the last.
  EXPECT_EQ(Factory.Loaded.size(), 1u);
}

TEST_F(Window, LanguageByLocaleAtFirstShowAndOnSwitch)
{
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  TTestMain w(Factory);
  TFormlocal::SetMainForm(&w);
  w.show();
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(CurrentLanguage(), 2);
  EXPECT_EQ(w.Btn_AddFolder->text(), QString::fromUtf8("Ordner hinzuf\xC3\xBCgen"));
  EXPECT_EQ(QCoreApplication::applicationName(), "Quorvex");
  // A visible window takes the new texts at once; a hidden one when it next shows.
  TTestMain hidden(Factory);
  hidden.show();
  hidden.hide();
  SelectLanguage(1);
  EXPECT_EQ(w.BtnStop->text(), QString::fromUtf8("\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xAB"));
  EXPECT_FALSE(hidden.Localized());
  EXPECT_NE(hidden.BtnStop->text(), w.BtnStop->text());
  hidden.show();
  EXPECT_EQ(hidden.BtnStop->text(), w.BtnStop->text());
  // Right-to-left languages keep the window's layout.
  SelectLanguage(12);
  EXPECT_EQ(w.layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(w.BtnStop->text(), QString::fromUtf8("\xD8\xA5\xD9\x84\xD8\xBA\xD8\xA7\xD8\xA1"));
  TFormlocal::SetMainForm(nullptr);
}

TEST_F(Window, LanguageWindowListsTheLanguagesAndEntryZeroIsTheAutomaticChoice)
{
  TFormLang lang;
  EXPECT_TRUE(TFormLang::ListNotYetFilled());
  lang.show();
  EXPECT_FALSE(TFormLang::ListNotYetFilled());
  EXPECT_EQ(lang.windowTitle(), "Language");
  ASSERT_EQ(lang.CLanguage->count(), 24);
  EXPECT_EQ(lang.CLanguage->itemText(0), QString::fromUtf8("(Auto-s\xC3\xA9lection)"));
  EXPECT_EQ(lang.CLanguage->itemText(3), "Deutsch");
  EXPECT_EQ(lang.CLanguage->currentIndex(), 0);
  emit lang.CLanguage->activated(3);
  EXPECT_EQ(CurrentLanguage(), 2);
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  emit lang.CLanguage->activated(0);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(CurrentLanguage(), 13);
  // Later showings change nothing.
  lang.hide();
  lang.CLanguage->setCurrentIndex(5);
  lang.show();
  EXPECT_EQ(lang.CLanguage->count(), 24);
  EXPECT_EQ(lang.CLanguage->currentIndex(), 5);
}

TEST_F(Window, MessageDialogCaptionsFollowTheButtonOrder)
{
  TBoxRecorder boxes(QMessageBox::Yes);
  const int answer = ShowMessageWithCaptions("Text", mtConfirmation, QMessageBox::No | QMessageBox::Yes | QMessageBox::Cancel,
                                             "", 1, {"Ja", "Nein", "unused"});
  EXPECT_EQ(answer, int(QMessageBox::Yes));
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Buttons, QStringList({"Ja", "Nein", "Cancel"}));
  EXPECT_EQ(boxes.Boxes[0].Icon, QMessageBox::Question);
}

}  // namespace wintest
