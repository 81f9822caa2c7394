// The window under a real X server (ctest runs this suite through xvfb-run; elsewhere it skips): a folder of sample
// drawings holding bad files converted with the statuses filling in, a second run ended by Stop, every caption of
// every language whole on its control, and pictures of the window in German and in Japanese for a person to look at.
#include <cstdlib>
#include <fstream>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QStyleOptionGroupBox>

#include <gtest/gtest.h>

#include "Locale.h"
#include "WindowTestSupport.h"
#include "support/TestSupport.h"

namespace wintestx {

using wintest::StatusTexts;
using wintest::TBoxRecorder;
using wintest::TLoadGate;
using wintest::TTestMain;

QString QX(const std::filesystem::path& APath) { return QString::fromStdString(APath.string()); }

#define QV_X_SERVER_OR_SKIP()                                                                        \
  if (QGuiApplication::platformName() != "xcb") {                                                    \
    if (std::getenv("QUORVEX_REQUIRE_X")) FAIL() << "no X server: " << QGuiApplication::platformName().toStdString(); \
    GTEST_SKIP() << "runs under an X server (xvfb-run)";                                             \
  }

void SaveShot(QWidget& AWindow, const std::string& AName)
{
  const QImage shot = AWindow.grab().toImage();
  EXPECT_EQ(shot.size(), AWindow.size() * AWindow.devicePixelRatio());
  EXPECT_TRUE(shot.save(QX(qtest::ArtifactsDir() / AName)));
}

// How many pixels of a control's caption the control cuts off (0 when it shows it whole), measured with the control's
// font against the room its style gives the caption: a push button's contents beside its icon, a check box's text
// beside its indicator (the window's own measure), a group box's title inside its frame.
int CaptionCut(QAbstractButton* AButton) { return std::max(0, CaptionNeeds(AButton) - AButton->width()); }

int CaptionCut(QGroupBox* ABox)
{
  QStyleOptionGroupBox option;
  option.initFrom(ABox);
  option.text = ABox->title();
  option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
  const QRect label = ABox->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, ABox);
  const int needed = label.left() + ABox->fontMetrics().horizontalAdvance(option.text);
  return std::max(0, needed - ABox->width());
}

class WindowOnX : public testing::Test {
protected:
  void SetUp() override { apptest::App(); }
  void TearDown() override { SelectLanguage(0); }
};

TEST_F(WindowOnX, FolderJobGoesPastBadFilesAndStopEndsASecondRun)
{
  QV_X_SERVER_OR_SKIP();
  QV_SAMPLES_DIR_OR_SKIP(samples);
  EXPECT_FALSE(QFontDatabase::families(QFontDatabase::Japanese).isEmpty()) << "no font with Japanese glyphs";
  qtest::TempDir tmp;
  const auto in = tmp / "drawings";
  for (const char* name : {"example_2000.dwg", "example_2004.dwg", "example_2013.dwg", "sample_2018.dwg"})
    apptest::CopySample(samples, std::string("dwg-dxf/") + name, in);
  {
    const std::string bytes = qtest::ReadFileBytes(samples / "dwg-dxf/example_2000.dwg");
    std::ofstream(in / "bad.dwg", std::ios::binary) << bytes.substr(0, 2000);
  }
  std::filesystem::create_directories(tmp / "out");

  apptest::TTestFactory factory;
  factory.Damaged = {"bad.dwg"};
  TTestMain w(factory);
  TFormlocal::SetMainForm(&w);
  w.SetJobClock(apptest::FixedTime);
  w.show();
  SelectLanguage(1);
  ASSERT_TRUE(apptest::WaitFor([&] { return w.isVisible(); }));
  wintest::Drop(w, w.ListView1, {QX(in)});
  ASSERT_TRUE(apptest::WaitFor([&] { return !w.Searching(); }));
  ASSERT_EQ(wintest::Names(w), QStringList({"bad.dwg", "example_2000.dwg", "example_2004.dwg", "example_2013.dwg",
                                            "sample_2018.dwg"}));
  w.Edit_OutPath->setText(QX(tmp / "out"));
  w.ComboBox1->setCurrentIndex(4);  // AutoCAD 2000/2002

  // The third load waits until the window was seen with the rows before it done and the rows after it empty.
  TLoadGate gate;
  factory.OnLoad = [&](int ANumber) {
    if (ANumber == 2) gate.Wait();
  };
  const QString completed = LocText(LocaleStrings()._completed);
  const auto failed = [](const char* AReason) {
    return LocText(LocaleStrings()._failed).replace(QLatin1String("%1"), QString::fromUtf8(AReason));
  };
  const QString damaged = failed("the file is damaged"), ac1032 = failed("unsupported DWG version \"AC1032\"");
  TBoxRecorder boxes(QMessageBox::No);
  testing::internal::CaptureStderr();
  w.Btn_ConvertList->click();
  ASSERT_TRUE(apptest::WaitFor([&] { return gate.Waiting(); }));
  EXPECT_EQ(StatusTexts(w), QStringList({damaged, completed, "", "", ""}));
  gate.Open();
  ASSERT_TRUE(apptest::WaitFor([&] { return !TFrmMain::Busy(); }));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(StatusTexts(w), QStringList({damaged, completed, completed, completed, ac1032}));
  EXPECT_NE(log.find("bad.dwg: the file is damaged"), std::string::npos) << log;
  EXPECT_FALSE(w.ListView1->topLevelItem(4)->toolTip(1).isEmpty());
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Buttons, QStringList({LocText(LocaleStrings()._Yes), LocText(LocaleStrings()._No)}));
  SaveShot(w, "app_window_ja_after_job.png");
  const auto folder = tmp / "out" / "CAD Convert 2024-3-5 9.7.12";
  for (const char* name : {"example_2000", "example_2004", "example_2013"}) {
    const auto kept = qtest::ArtifactsDir() / "app-dxf" / (std::string("window_") + name + ".dxf");
    std::filesystem::create_directories(kept.parent_path());
    std::filesystem::copy_file(folder / (std::string(name) + ".dxf"), kept,
                               std::filesystem::copy_options::overwrite_existing);
    apptest::WriteLineManifest(kept, apptest::TestDrawingLines(in / (std::string(name) + ".dwg")));
  }

  // A second run, stopped during its second file: that file finishes, the rows after it say they were not reached,
  // and the closing message counts the one file converted (a stopped run once ended without a word, its rows
  // empty as if never run).
  TLoadGate second;
  factory.OnLoad = [&, start = factory.Loaded.size()](int ANumber) {
    if (static_cast<size_t>(ANumber) == start + 1) second.Wait();
  };
  w.Btn_ConvertList->click();
  ASSERT_TRUE(apptest::WaitFor([&] { return second.Waiting(); }));
  w.BtnStop->click();
  second.Open();
  ASSERT_TRUE(apptest::WaitFor([&] { return !TFrmMain::Busy(); }));
  const QString notReached = LocText(LocaleStrings()._not_reached);
  EXPECT_EQ(StatusTexts(w), QStringList({damaged, completed, notReached, notReached, notReached}));
  ASSERT_EQ(boxes.Boxes.size(), 2u);
  EXPECT_EQ(boxes.Boxes[1].Text, LocText(LocaleStrings()._Convert_stopped_Open_Folder).arg("1", "5"));
  EXPECT_EQ(boxes.Boxes[1].Buttons, QStringList({LocText(LocaleStrings()._Yes), LocText(LocaleStrings()._No)}));
  EXPECT_TRUE(w.Btn_ConvertList->isEnabled());
  SaveShot(w, "app_window_ja_after_stop.png");

  // A third run of three files, each converted with warnings: the closing message counts them (it once said the
  // conversion was done, as for whole files).
  factory.OnLoad = nullptr;
  for (int row = 4; row >= 0; row -= 4) delete w.ListView1->takeTopLevelItem(row);  // bad.dwg and the AC1032 file
  for (const char* name : {"example_2000.dwg", "example_2004.dwg", "example_2013.dwg"})
    factory.LoadWarnings[name] = {"1 MULTILEADER entity was not converted"};
  SelectLanguage(0);
  w.Btn_ConvertList->click();
  ASSERT_TRUE(apptest::WaitFor([&] { return !TFrmMain::Busy(); }));
  const QString warned = LocText(LocaleStrings()._completed_warnings);
  EXPECT_EQ(StatusTexts(w), QStringList({warned, warned, warned}));
  ASSERT_EQ(boxes.Boxes.size(), 3u);
  EXPECT_EQ(boxes.Boxes[2].Text,
            "Conversion finished. 0 of 3 files failed, 3 converted with warnings. Do you want to open the folder?");
  EXPECT_EQ(boxes.Boxes[2].Icon, QMessageBox::Warning);
  SaveShot(w, "app_window_after_warnings.png");
  TFormlocal::SetMainForm(nullptr);
}

TEST_F(WindowOnX, GermanWindowWithItsRows)
{
  QV_X_SERVER_OR_SKIP();
  apptest::TTestFactory factory;
  TTestMain w(factory);
  TFormlocal::SetMainForm(&w);
  w.show();
  SaveShot(w, "app_window_empty.png");
  SelectLanguage(2);
  for (const char* name : {"Grundriss EG.dwg", "Schnitt A-A.dwg", "Details.dwg"})
    w.AppendRow(name, QString("/home/planer/Zeichnungen/") + name);
  w.ListView1->topLevelItem(0)->setText(1, LocText(LocaleStrings()._completed));
  w.ListView1->topLevelItem(1)->setText(1, LocText(LocaleStrings()._converting));
  QCoreApplication::processEvents();
  EXPECT_EQ(w.Btn_AddFolder->text(), QString::fromUtf8("Ordner hinzuf\xC3\xBCgen"));
  SaveShot(w, "app_window_de.png");
  TFormlocal::SetMainForm(nullptr);
}

// In every language each caption shows whole: the buttons grow to their captions and the window with them; the
// controls keep their places otherwise.
TEST_F(WindowOnX, NoCaptionIsCutInAnyLanguage)
{
  QV_X_SERVER_OR_SKIP();
  apptest::TTestFactory factory;
  TTestMain w(factory);
  TFormlocal::SetMainForm(&w);
  w.show();
  ASSERT_TRUE(apptest::WaitFor([&] { return w.isVisible(); }));
  ASSERT_EQ(Languages().size(), 23u);
  for (int i = 0; i < 23; ++i) {
    SelectLanguage(i);
    QCoreApplication::processEvents();
    SCOPED_TRACE(Languages()[static_cast<size_t>(i)].Name);
    for (QPushButton* button : {w.btn_AddFiles, w.Btn_AddFolder, w.Btn_RemoveSelected, w.Btn_RemoveAll, w.BtnStop,
                                w.Btn_ConvertList, w.Btn_OutPath})
      EXPECT_EQ(CaptionCut(button), 0) << button->text().toStdString();
    EXPECT_EQ(CaptionCut(w.Chk_SameSource), 0) << w.Chk_SameSource->text().toStdString();
    for (QGroupBox* box : {w.RadioSelect, w.GroupBoxVersion}) {
      EXPECT_EQ(CaptionCut(box), 0) << box->title().toStdString();
    }
    // Every control inside the window, 8 pixels of margin on the right; the list as placed.
    for (QWidget* control : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (control->isVisible()) {
        EXPECT_LE(control->geometry().right() + 1 + 8, w.width());
      }
    }
    EXPECT_EQ(w.ListView1->geometry(), QRect(8, 80, 509, 246));
    EXPECT_EQ(w.height(), 438);
    EXPECT_GE(w.width(), 649);
  }
  // Back in English the window has the size it was made with.
  SelectLanguage(0);
  EXPECT_EQ(w.size(), QSize(649, 438));
  TFormlocal::SetMainForm(nullptr);
}

}  // namespace wintestx
