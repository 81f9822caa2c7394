// The converter's main window: the file list, the conversion type, the target DXF version, the output folder, and
// the conversion job it starts, watches and stops (ConvertJob.h).
//
// States: idle, searching (a dropped folder is searched on a thread of its own; conversion cannot start) and busy
// (a job runs; the list and the settings are frozen: the popup commands and drops onto the list do nothing, so row
// i of the job stays row i of the window). The busy flag is process-wide and atomic; it is set here when a job
// starts and cleared by the window's answer to the job's last call, which also joins the worker. The search and the
// job reach the window only through calls that run on the window's thread (MainThreadCall.h); closing is refused
// while busy, and the window's end closes those calls and joins both threads, so neither outlives it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QIcon>
#include <QPaintEvent>
#include <QPixmap>
#include <QPoint>
#include <QShowEvent>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "ConvertJob.h"
#include "FolderSearch.h"
#include "FormLocal.h"
#include "MainThreadCall.h"

class TFormLang;

// The file list: a report-style list that shows a picture centred in itself while it has no rows.
class TFileListView : public QTreeWidget {
  Q_OBJECT
public:
  explicit TFileListView(QWidget* AParent);
  // The picture shown while the list is empty.
  QPixmap Image1;

protected:
  void paintEvent(QPaintEvent* AEvent) override;
};

class TFrmMain : public TFormlocal, public TJobSink {
  Q_OBJECT
public:
  // AFactory loads and writes the drawings of every job; it must outlive the window.
  explicit TFrmMain(TJobFactory& AFactory, QWidget* AParent = nullptr);
  ~TFrmMain() override;

  // --- Controls ------------------------------------------------------------------------------------------------
  QGroupBox* RadioSelect = nullptr;
  QRadioButton* RadioDwgToDxf = nullptr;
  QRadioButton* RadioDxfToDwg = nullptr;
  QButtonGroup* RadioGroup = nullptr;
  QGroupBox* GroupBoxVersion = nullptr;
  QComboBox* ComboBox1 = nullptr;
  TFileListView* ListView1 = nullptr;
  QPushButton* btn_AddFiles = nullptr;
  QPushButton* Btn_AddFolder = nullptr;
  QPushButton* Btn_RemoveSelected = nullptr;
  QPushButton* Btn_RemoveAll = nullptr;
  QLineEdit* Edit_OutPath = nullptr;
  QPushButton* Btn_OutPath = nullptr;
  QCheckBox* Chk_SameSource = nullptr;
  QPushButton* BtnStop = nullptr;
  QPushButton* Btn_ConvertList = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* sWebLabel1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* MenuDeleteSelected = nullptr;
  QAction* MenuDeleteAll = nullptr;
  QAction* MenuEmpty = nullptr;
  QAction* MenuAddFiles = nullptr;
  QAction* MenuAddFolder = nullptr;

  // --- State ---------------------------------------------------------------------------------------------------
  TkvDWGVersion ACADVersion = acR2013;
  QString CurrentDir;
  bool Searching() const { return searching; }
  // True while a conversion job runs (process-wide).
  static bool Busy();
  // The conversion type: 0 DWG to DXF, 1 DXF to DWG.
  int ConversionType() const;
  // The job's output folder (absolute) while and after it runs; empty before the first job.
  std::filesystem::path LastOutputFolder() const { return FLastOutputFolder; }
  // The clock of the jobs this window starts (the local time by default).
  void SetJobClock(TJobClock AClock) { FClock = std::move(AClock); }

  void DoLocalize() override;

  // --- Handlers ------------------------------------------------------------------------------------------------
  void AddFilesClick();
  void AddFolderClick();
  void RemoveSelectedClick();
  void RemoveAllClick();
  void RadioSelectClick();
  void Chk_SameSourceClick();
  void Btn_OutPathClick();
  void ComboBox1Change(int AIndex);
  void Btn_ConvertListClick();
  void BtnStopClick();
  void DoJob();
  // A drop of local paths at APos (window coordinates): onto the output-folder edit or the file list.
  void HandleDrop(const QPoint& APos, const QStringList& APaths);
  // Appends a row (file name, empty status, full path).
  void AppendRow(const QString& AName, const QString& APath);
  // The path column of a row.
  QString RowPath(int ARow) const;

  // --- The job's reports (worker thread) -----------------------------------------------------------------------
  void UpdateStatus(int ARow, TJobRowStatus AStatus) override;
  void RowWarned(int ARow, const std::vector<std::string>& AWarnings) override;
  void RowFailed(int ARow, const std::string& AReason) override;
  void RowsNotReached(int AFirstRow) override;
  void ShowFinished(const TJobSummary& ASummary) override;
  void JobEnded() override;

protected:
  // The dialogs, overridable so that tests answer them: the chosen files (empty: cancelled), the chosen folder
  // (empty: cancelled).
  virtual QStringList ChooseFiles(const QString& AFilter);
  virtual QString ChooseFolder(const QString& ATitle);
  // Opens a folder in the desktop's file manager (never through a shell command line).
  virtual void OpenFolder(const std::filesystem::path& AFolder);

  void showEvent(QShowEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;
  void dragEnterEvent(QDragEnterEvent* AEvent) override;
  void dragMoveEvent(QDragMoveEvent* AEvent) override;
  void dropEvent(QDropEvent* AEvent) override;

private:
  void BuildControls();
  void FitCaptions();
  void DisableControls();
  void EnableControls();
  void StartSearch(const QString& AFolder);
  void SearchEnded();
  void FinishJob();
  // Row ARow's status text, its mark and its tooltip.
  void ShowRowStatus(int ARow, const QString& AText, const QIcon& AMark, const QString& ATip);
  void ClearStatuses();
  void AbortSearch();

  TJobFactory& FFactory;
  TJobClock FClock = LocalJobTime;
  bool FirstShow = true;
  bool searching = false;
  bool FLanguageWindowOpened = false;
  // The window's copies of the texts of the current language that the job's reports and the dialogs show.
  QString FSelect_a_directory, FConverting, FCompleted, FConvert_Done_Open_Folder, FConvert_done, FAddFiles;
  QString FFailed, FCompletedWarnings, FConvert_done_failed, FConvert_done_failed_Open_Folder, FOutput_folder_failed;
  QString FConvert_done_warned, FConvert_done_warned_Open_Folder, FConvert_stopped, FConvert_stopped_Open_Folder,
      FNotReached;

  TFolderSearch FSearch;
  std::shared_ptr<TCallGate> FSearchGate;
  std::unique_ptr<TThreadTaf> FJob;
  std::shared_ptr<TCallGate> FJobGate;
  std::filesystem::path FLastOutputFolder;
  TFormLang* FLanguageWindow = nullptr;
};

// The width a push button or a check box needs to show its caption whole: the caption (with the icon and the gap
// the style puts after it) in the room the style leaves inside the control's frame.
int CaptionNeeds(QAbstractButton* AButton);

// The version list: its eleven texts, and the version of each entry (acR2013 for entry 0 down to acR09).
extern const char* const kVersionTexts[11];
extern const TkvDWGVersion kVersionOfEntry[11];
