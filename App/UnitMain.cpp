/*
 * Runs the converter's main window: the list of drawings, the choice of direction and version, the
 * output folder and the conversion job. Buttons, dialogs and drops fill the list; DoJob copies the
 * rows and settings and starts a worker, whose reports come back through FJobGate and touch the
 * widgets on the window's thread only. JobEnded then posts FinishJob, which joins the worker and
 * gives the controls back. A folder search has its own thread and gate. GBusy and searching decide
 * what is allowed meanwhile, and a thread that may still wait in a call must have its gate closed
 * before it is joined.
 */
#include "UnitMain.h"

#include <atomic>
#include <cmath>

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QUrl>

#include "Locale.h"
#include "MessageDialog.h"
#include "UnitLSelect.h"
#include "platform/ShellFolders.h"

const char* const kVersionTexts[11] = {"AutoCAD2013->2019",      "AutoCAD 2010/2011/2012", "AutoCAD 2007/2008/2009",
                                       "AutoCAD 2004/2005/2006", "AutoCAD 2000/2002",      "AutoCAD 14",
                                       "AutoCAD 13",             "AutoCAD 12",             "AutoCAD 11",
                                       "AutoCAD 10",             "AutoCAD 09"};
// Runs parallel to kVersionTexts: ComboBox1Change uses the index of the chosen text to pick the
// version here, so both arrays must keep the same order and length. Entry 3, for example, is
// "AutoCAD 2004/2005/2006" and acR2004.
const TkvDWGVersion kVersionOfEntry[11] = {acR2013, acR2010, acR2007, acR2004, acR2000, acR14,
                                           acR13,   acR12,   acR11,   acR10,   acR09};

namespace {

// Process-wide, not per window: set by DoJob before the worker starts and cleared by FinishJob or
// the destructor after it is joined. While it is set no second job starts, the window refuses to
// close and the rows must not change.
std::atomic<bool> GBusy{false};

// The maker's name and web address shown at the bottom left; the link label stays hidden without an address.
const char* const kMakerName = "Quorvex";
const char* const kMakerWebAddress = "";

QString WithTrailingSeparator(QString AFolder)
{
  if (!AFolder.endsWith(QLatin1Char('/'))) AFolder += QLatin1Char('/');
  return AFolder;
}

// The part after the last dot, in lower case and with its dot: "Plan.V2.DWG" gives ".dwg". A name
// without a suffix gives just ".", which matches none of the wanted suffixes.
QString LowerSuffix(const QString& AFile) { return QLatin1Char('.') + QFileInfo(AFile).suffix().toLower(); }

// The picture of the empty list: a sheet with the two formats and an arrow between them.
QPixmap EmptyListPicture()
{
  QPixmap picture(220, 130);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(150, 160, 175);
  p.setPen(QPen(ink, 2, Qt::DashLine));
  p.drawRoundedRect(QRectF(4, 4, 212, 122), 12, 12);
  QFont font = p.font();
  font.setPixelSize(22);
  font.setBold(true);
  p.setFont(font);
  p.setPen(ink);
  p.drawText(QRectF(4, 20, 212, 40), Qt::AlignCenter, QStringLiteral("DWG  \u21C4  DXF"));
  QPainterPath arrow;
  arrow.moveTo(110, 72);
  arrow.lineTo(110, 104);
  arrow.moveTo(98, 92);
  arrow.lineTo(110, 106);
  arrow.lineTo(122, 92);
  p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(arrow);
  return picture;
}

}  // namespace

// The width a button or check box must have to show its whole caption in the current style and
// font: what the style takes around the contents, plus the caption and, on a push button, its icon
// with a gap of 4. A button 118 wide with 110 of room and a caption of 100 beside a 16 pixel icon
// needs 118 - 110 + 120 = 128.
int CaptionNeeds(QAbstractButton* AButton)
{
  QStyleOptionButton option;
  option.initFrom(AButton);
  option.text = AButton->text();
  option.icon = AButton->icon();
  option.iconSize = AButton->iconSize();
  const bool check = qobject_cast<QCheckBox*>(AButton) != nullptr;
  const QStyle::SubElement contents = check ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents;
  const QRect room = AButton->style()->subElementRect(contents, &option, AButton);
  int caption = AButton->fontMetrics().horizontalAdvance(option.text);
  // A check box's indicator already lies outside its contents rectangle, so only push buttons add
  // their icon here.
  if (!check && !option.icon.isNull()) caption += option.iconSize.width() + 4;
  return AButton->width() - room.width() + caption;
}

// ---------------------------------------------------------------------------------------------------------------
// The file list.

TFileListView::TFileListView(QWidget* AParent) : QTreeWidget(AParent) {}

void TFileListView::paintEvent(QPaintEvent* AEvent)
{
  // The base class paints first and the picture goes on top. The painter must be opened on the
  // viewport, because that is the widget a scroll area paints its contents on.
  QTreeWidget::paintEvent(AEvent);
  if (topLevelItemCount() != 0 || Image1.isNull()) return;
  QPainter painter(viewport());
  const QPoint topLeft(qRound((viewport()->width() - Image1.width()) / 2.0),
                       qRound((viewport()->height() - Image1.height()) / 2.0));
  painter.drawPixmap(topLeft, Image1);
}

// ---------------------------------------------------------------------------------------------------------------
// The window.

TFrmMain::TFrmMain(TJobFactory& AFactory, QWidget* AParent) : TFormlocal(AParent), FFactory(AFactory)
{
  // Comes first because the lines below already write to Edit_OutPath. The captions are still
  // missing after it; DoLocalize supplies them.
  BuildControls();
  setAcceptDrops(true);
  // The start folder of the dialogs and the output folder: the desktop (the home folder when there is none: the
  // program's own folder is not writable where programs are installed).
  std::filesystem::path desktop = plat::DesktopFolder();
  CurrentDir = WithTrailingSeparator(desktop.empty() ? QDir::homePath() : QString::fromStdString(desktop.string()));
  Edit_OutPath->setText(CurrentDir);
  // The first window made becomes the main form; a later one leaves it alone, and the destructor
  // withdraws only its own registration.
  if (!TFormlocal::MainForm()) TFormlocal::SetMainForm(this);
}

TFrmMain::~TFrmMain()
{
  // Nothing of the job or the search may outlive the window: their calls into it are closed first, so that
  // joining them cannot wait for this thread.
  if (FJobGate) FJobGate->Close();
  if (FJob) {
    FJob->RequestStop();
    FJob->Join();
    FJob.reset();
    // The closed gate drops a FinishJob call still in the queue, so the flag has to be cleared
    // here; otherwise a later window in the same process would count as busy for good.
    GBusy.store(false);
  }
  AbortSearch();
  if (TFormlocal::MainForm() == this) TFormlocal::SetMainForm(nullptr);
}

// Makes the controls at their first places and connects them. Those shown in the selected language
// get no text here: DoLocalize sets it and FitCaptions then moves and widens them, so a changed
// position or width must be changed in FitCaptions too.
void TFrmMain::BuildControls()
{
  setFixedSize(649, 438);
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  QStyle* st = style();

  RadioSelect = new QGroupBox(this);
  RadioSelect->setGeometry(8, 8, 217, 66);
  RadioDwgToDxf = new QRadioButton(QStringLiteral(" DWG ==> DXF"), RadioSelect);
  RadioDwgToDxf->setGeometry(10, 20, 200, 20);
  RadioDxfToDwg = new QRadioButton(QStringLiteral(" DXF   ==> DWG"), RadioSelect);
  RadioDxfToDwg->setGeometry(10, 40, 200, 20);
  RadioGroup = new QButtonGroup(this);
  RadioGroup->addButton(RadioDwgToDxf, 0);
  RadioGroup->addButton(RadioDxfToDwg, 1);
  RadioDwgToDxf->setChecked(true);
  // idClicked answers clicks only, so the setChecked above does not run the handler, which empties
  // the list.
  connect(RadioGroup, &QButtonGroup::idClicked, this, [this] { RadioSelectClick(); });

  GroupBoxVersion = new QGroupBox(this);
  GroupBoxVersion->setGeometry(240, 8, 401, 66);
  ComboBox1 = new QComboBox(GroupBoxVersion);
  ComboBox1->setGeometry(96, 24, 294, 21);
  for (const char* text : kVersionTexts) ComboBox1->addItem(QString::fromUtf8(text));
  ComboBox1->setCurrentIndex(0);
  // Connected after the list is filled, so filling it does not call ComboBox1Change; ACADVersion
  // keeps its initial value until another entry is chosen.
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TFrmMain::ComboBox1Change);

  ListView1 = new TFileListView(this);
  ListView1->setGeometry(8, 80, 509, 246);
  ListView1->setColumnCount(3);
  ListView1->setRootIsDecorated(false);
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setUniformRowHeights(true);
  ListView1->header()->setStretchLastSection(false);
  ListView1->header()->setMinimumSectionSize(0);
  ListView1->setColumnWidth(0, 360);
  ListView1->setColumnWidth(1, 150);
  // The list, its viewport and the output field take no drops themselves. Qt then offers the drop
  // to the window, where HandleDrop finds out from the position which of them was meant.
  ListView1->setAcceptDrops(false);
  ListView1->viewport()->setAcceptDrops(false);
  ListView1->Image1 = EmptyListPicture();
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);

  PopupMenu1 = new QMenu(this);
  MenuDeleteSelected = PopupMenu1->addAction(QStringLiteral("Delete Selected"));
  MenuDeleteAll = PopupMenu1->addAction(QStringLiteral("Delete All"));
  MenuEmpty = PopupMenu1->addAction(QString());
  MenuAddFiles = PopupMenu1->addAction(QStringLiteral("Add Files"));
  MenuAddFolder = PopupMenu1->addAction(QStringLiteral("Add Folder"));
  // While a job runs the popup's commands do nothing: the rows stay as the job copied them.
  connect(MenuDeleteSelected, &QAction::triggered, this, [this] { if (!Busy()) RemoveSelectedClick(); });
  connect(MenuDeleteAll, &QAction::triggered, this, [this] { if (!Busy()) RemoveAllClick(); });
  connect(MenuAddFiles, &QAction::triggered, this, [this] { if (!Busy()) AddFilesClick(); });
  connect(MenuAddFolder, &QAction::triggered, this, [this] { if (!Busy()) AddFolderClick(); });
  // The position arrives in viewport coordinates, so the viewport and not the list itself has to
  // map it to the screen.
  connect(ListView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(pos)); });

  auto button = [&](int x, int y, int w, int h, QStyle::StandardPixmap icon) {
    auto* b = new QPushButton(this);
    b->setGeometry(x, y, w, h);
    b->setIcon(st->standardIcon(icon));
    return b;
  };
  btn_AddFiles = button(523, 80, 118, 33, QStyle::SP_FileIcon);
  Btn_AddFolder = button(523, 119, 118, 33, QStyle::SP_DirIcon);
  Btn_RemoveSelected = button(523, 252, 118, 34, QStyle::SP_DialogDiscardButton);
  Btn_RemoveAll = button(523, 292, 118, 34, QStyle::SP_TrashIcon);
  connect(btn_AddFiles, &QPushButton::clicked, this, &TFrmMain::AddFilesClick);
  connect(Btn_AddFolder, &QPushButton::clicked, this, &TFrmMain::AddFolderClick);
  connect(Btn_RemoveSelected, &QPushButton::clicked, this, &TFrmMain::RemoveSelectedClick);
  connect(Btn_RemoveAll, &QPushButton::clicked, this, &TFrmMain::RemoveAllClick);

  Edit_OutPath = new QLineEdit(this);
  Edit_OutPath->setGeometry(8, 349, 446, 21);
  Edit_OutPath->setAcceptDrops(false);
  Btn_OutPath = new QPushButton(QStringLiteral("..."), this);
  Btn_OutPath->setGeometry(460, 349, 49, 22);
  connect(Btn_OutPath, &QPushButton::clicked, this, &TFrmMain::Btn_OutPathClick);
  Chk_SameSource = new QCheckBox(this);
  Chk_SameSource->setGeometry(529, 351, 112, 17);
  connect(Chk_SameSource, &QCheckBox::clicked, this, &TFrmMain::Chk_SameSourceClick);

  BtnStop = button(365, 399, 125, 31, QStyle::SP_MediaStop);
  BtnStop->setEnabled(false);
  Btn_ConvertList = button(496, 399, 145, 31, QStyle::SP_MediaPlay);
  connect(BtnStop, &QPushButton::clicked, this, &TFrmMain::BtnStopClick);
  connect(Btn_ConvertList, &QPushButton::clicked, this, &TFrmMain::Btn_ConvertListClick);

  Label1 = new QLabel(QString::fromUtf8(kMakerName), this);
  Label1->setGeometry(16, 384, 76, 13);
  sWebLabel1 = new QLabel(this);
  sWebLabel1->setGeometry(16, 417, 123, 13);
  const QString address = QString::fromUtf8(kMakerWebAddress);
  sWebLabel1->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(address.toHtmlEscaped()));
  sWebLabel1->setVisible(!address.isEmpty());
  connect(sWebLabel1, &QLabel::linkActivated, this, [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
}

bool TFrmMain::Busy() { return GBusy.load(); }

// 0 is DWG to DXF and 1 is DXF to DWG, the ids given to the radio buttons; no checked button (id
// -1) counts as 0.
int TFrmMain::ConversionType() const { return RadioGroup->checkedId() == 1 ? 1 : 0; }

// Takes the texts of the current language from the record. Captions go straight to the controls,
// and the texts of messages and row statuses are kept in members for later use. Rows that already
// show a status keep its old wording, since only new reports read the members.
void TFrmMain::DoLocalize()
{
  const Tlocalestrings& s = LocaleStrings();
  setWindowTitle(LocText(s.Title));
  RadioSelect->setTitle(LocText(s._RadioSelect));
  GroupBoxVersion->setTitle(LocText(s._GroupBoxVersion));
  ListView1->setHeaderLabels({LocText(s._Lv_File), LocText(s._Lv_Status), LocText(s._Lv_Path)});
  btn_AddFiles->setText(LocText(s._btn_AddFiles));
  Btn_AddFolder->setText(LocText(s._Btn_AddFolder));
  Btn_RemoveSelected->setText(LocText(s._Btn_RemoveSelected));
  Btn_RemoveAll->setText(LocText(s._Btn_RemoveAll));
  Chk_SameSource->setText(LocText(s._Chk_SameSource));
  BtnStop->setText(LocText(s._BtnStop));
  Btn_ConvertList->setText(LocText(s._Btn_ConvertList));
  FSelect_a_directory = LocText(s._Select_a_directory);
  FConverting = LocText(s._converting);
  FCompleted = LocText(s._completed);
  FConvert_Done_Open_Folder = LocText(s._Convert_Done_Open_Folder);
  FConvert_done = LocText(s._Convert_done);
  FAddFiles = LocText(s._AddFiles);
  FFailed = LocText(s._failed);
  FCompletedWarnings = LocText(s._completed_warnings);
  FConvert_done_failed = LocText(s._Convert_done_failed);
  FConvert_done_failed_Open_Folder = LocText(s._Convert_done_failed_Open_Folder);
  FOutput_folder_failed = LocText(s._Output_folder_failed);
  FConvert_done_warned = LocText(s._Convert_done_warned);
  FConvert_done_warned_Open_Folder = LocText(s._Convert_done_warned_Open_Folder);
  FConvert_stopped = LocText(s._Convert_stopped);
  FConvert_stopped_Open_Folder = LocText(s._Convert_stopped_Open_Folder);
  FNotReached = LocText(s._not_reached);
  // Has to follow the captions above, because it measures the texts the controls hold now.
  FitCaptions();
  TFormlocal::DoLocalize();
}

// The window's places are those of its first design, 649 x 438 with every right edge 8 pixels inside the window; but
// its fixed widths were chosen for one font, and captions in other languages and fonts need more. A control whose
// caption needs more room grows: the radio group to the right (the version group moving along), the column of list
// buttons (all four one width), the check box and the two bottom buttons (to the left). The right edge is then the
// largest any of them needs, every right-hand control reaches it, and the window is as wide as that edge and its
// margin. Back in a language whose captions fit, the window has its first size again.
void TFrmMain::FitCaptions()
{
  // A control whose caption fits keeps its width; one whose caption does not grows to its preferred width, which
  // leaves the style's margins beside the caption.
  const auto needs = [](int APlaced, QAbstractButton* AControl) {
    const int caption = CaptionNeeds(AControl);
    // A button placed at 118 whose caption needs 118 or less stays at 118; one that needs 130 and
    // prefers 142 becomes 142. The larger of the two is taken, so that a small preferred width
    // cannot cut the caption.
    return caption <= APlaced ? APlaced : std::max(caption, AControl->sizeHint().width());
  };
  const int radio = std::max(217, RadioSelect->minimumSizeHint().width());
  // The left margin of 8, the radio group and a gap of 15: 8 + 217 + 15 gives the version group
  // its first place at 240.
  const int versionLeft = 8 + radio + 15;
  int column = 0;
  for (QPushButton* button : {btn_AddFiles, Btn_AddFolder, Btn_RemoveSelected, Btn_RemoveAll})
    column = std::max(column, needs(118, button));
  const int check = needs(112, Chk_SameSource);
  const int stop = needs(125, BtnStop), convert = needs(145, Btn_ConvertList);
  // The stop button keeps clear of the link label at the bottom left (16 + 123 and a margin).
  const int right = std::max({641, versionLeft + 401, 523 + column, 529 + check, 147 + stop + 6 + convert});

  // When all captions fit, right is 641: the version group ends at 240 + 401, the list buttons at
  // 523 + 118, the check box at 529 + 112, while the bottom row needs only 147 + 125 + 6 + 145 =
  // 423. A radio group of 237 moves the version group to 260, right to 661 and the window's width
  // to 669.
  RadioSelect->setGeometry(8, 8, radio, 66);
  GroupBoxVersion->setGeometry(versionLeft, 8, right - versionLeft, 66);
  btn_AddFiles->setGeometry(523, 80, right - 523, 33);
  Btn_AddFolder->setGeometry(523, 119, right - 523, 33);
  Btn_RemoveSelected->setGeometry(523, 252, right - 523, 34);
  Btn_RemoveAll->setGeometry(523, 292, right - 523, 34);
  Chk_SameSource->setGeometry(529, 351, right - 529, 17);
  // The bottom buttons are placed from the right edge leftwards, 6 pixels apart: with right at 641
  // the convert button starts at 496 and the stop button at 365.
  Btn_ConvertList->setGeometry(right - convert, 399, convert, 31);
  BtnStop->setGeometry(right - convert - 6 - stop, 399, stop, 31);
  setFixedSize(right + 8, 438);
}

void TFrmMain::showEvent(QShowEvent* AEvent)
{
  TFormlocal::showEvent(AEvent);
  // Qt calls this on every showing, also after the window was hidden; the start-up work below must
  // run once only, or it would undo a language chosen since.
  if (!FirstShow) return;
  FirstShow = false;
  // The automatic choice comes before the switches, so an index outside the registry on the
  // command line leaves the user's own language in place instead of a window without texts.
  SelectLanguage(-1);
  update();
  QStringList args = QCoreApplication::arguments();
  // The first argument is the program's own name, while the switches are looked for from the first
  // element on.
  if (!args.isEmpty()) args.removeFirst();
  std::vector<std::string> argv;
  for (const QString& a : args) argv.push_back(a.toStdString());
  const TLanguageSwitches switches = ParseLanguageSwitches(argv);
  if (switches.HasLanguage) SelectLanguage(switches.Language);
  if (switches.Select && !FLanguageWindowOpened) {
    FLanguageWindowOpened = true;
    // The window is the parent, so the language window is deleted with it.
    FLanguageWindow = new TFormLang(this);
    FLanguageWindow->setWindowFlag(Qt::Tool);
    FLanguageWindow->show();
  }
}

// A running job keeps the window open: the close is refused and the user has to stop the job or
// let it end. A folder search does not hold it back but is broken off.
void TFrmMain::closeEvent(QCloseEvent* AEvent)
{
  if (Busy()) {
    AEvent->ignore();
    return;
  }
  // An accepted close normally just hides the window, so the search is ended here and not left to
  // the destructor.
  AbortSearch();
  AEvent->accept();
}

// Ends a folder search at once and waits for its thread; also called when none runs. The order
// matters: the search is told to stop, then the gate is closed, then the thread is joined. Joining
// before closing would hang, with the search waiting for this thread to add a row and this thread
// waiting for the search.
void TFrmMain::AbortSearch()
{
  FSearch.Abort();
  if (FSearchGate) FSearchGate->Close();
  FSearch.Join();
  // A SearchEnded call still in the queue is dropped by the closed gate, so its resetting of the
  // flag and the button is done here. During a job the button stays off until FinishJob.
  if (searching) {
    searching = false;
    if (!Busy()) Btn_ConvertList->setEnabled(true);
  }
}

// --- Rows --------------------------------------------------------------------------------------------------------

void TFrmMain::AppendRow(const QString& AName, const QString& APath)
{
  // Constructed with the list as parent, the item appends itself as the last row and belongs to
  // the list. The columns are the file name, the status (empty at first) and the full path.
  auto* item = new QTreeWidgetItem(ListView1, {AName, QString(), APath});
  (void)item;
  ListView1->viewport()->update();
}

QString TFrmMain::RowPath(int ARow) const
{
  const QTreeWidgetItem* item = ListView1->topLevelItem(ARow);
  // Column 2 holds the full path even when its width is 0; a row number outside the list gives an
  // empty string.
  return item ? item->text(2) : QString();
}

void TFrmMain::ClearStatuses()
{
  for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListView1->topLevelItem(i);
    item->setText(1, QString());
    item->setIcon(1, QIcon());
    // ShowRowStatus puts its tooltip on all three columns, so all three are cleared.
    for (int c = 0; c < 3; ++c) item->setToolTip(c, QString());
  }
}

// --- Buttons -----------------------------------------------------------------------------------------------------

QStringList TFrmMain::ChooseFiles(const QString& AFilter)
{
  return QFileDialog::getOpenFileNames(this, QString(), CurrentDir, AFilter);
}

QString TFrmMain::ChooseFolder(const QString& ATitle)
{
  return QFileDialog::getExistingDirectory(this, ATitle, CurrentDir);
}

void TFrmMain::AddFilesClick()
{
  const bool dxf = ConversionType() == 1;
  const QStringList files = ChooseFiles(dxf ? QStringLiteral("DXF (*.dxf)") : QStringLiteral("DWG (*.dwg)"));
  if (files.isEmpty()) return;
  CurrentDir = WithTrailingSeparator(QFileInfo(files.first()).absolutePath());
  const QString wanted = dxf ? QStringLiteral(".dxf") : QStringLiteral(".dwg");
  // The suffix is checked again because the dialog's filter does not bind a name typed by hand.
  // The comparison ignores case, so "A.DWG" is taken.
  for (const QString& file : files)
    if (LowerSuffix(file) == wanted) AppendRow(QFileInfo(file).fileName(), QFileInfo(file).absoluteFilePath());
}

void TFrmMain::AddFolderClick()
{
  const QString folder = ChooseFolder(FSelect_a_directory);
  if (folder.isEmpty()) return;
  CurrentDir = WithTrailingSeparator(folder);
  const std::atomic<bool> never{false};
  // The direction decides which files are added here, unlike the search for a dropped folder,
  // which takes both kinds.
  const std::string ext = ConversionType() == 1 ? ".dxf" : ".dwg";
  // This folder alone; regular files only.
  SearchFolder(folder.toStdString(), {ext}, false, never, [&](const std::filesystem::path& file) {
    // Adds the row directly, with no gate between, so this callback has to run on the window's
    // thread.
    AppendRow(QString::fromStdString(file.filename().string()),
              WithTrailingSeparator(folder) + QString::fromStdString(file.filename().string()));
  });
}

void TFrmMain::RemoveSelectedClick()
{
  QTreeWidgetItem* item = ListView1->currentItem();
  // The current row can be unselected, and then nothing is removed. Deleting the item also takes
  // it out of the list.
  if (item && item->isSelected()) delete item;
  ListView1->viewport()->update();
}

void TFrmMain::RemoveAllClick()
{
  ListView1->clear();
  ListView1->viewport()->update();
}

// A click on the direction already chosen also arrives here and empties the list.
void TFrmMain::RadioSelectClick() { RemoveAllClick(); }

void TFrmMain::Chk_SameSourceClick()
{
  const bool same = Chk_SameSource->isChecked();
  Edit_OutPath->setEnabled(!same);
  Btn_OutPath->setEnabled(!same);
}

void TFrmMain::Btn_OutPathClick()
{
  const QString folder = ChooseFolder(FSelect_a_directory);
  if (folder.isEmpty()) return;
  CurrentDir = WithTrailingSeparator(folder);
  Edit_OutPath->setText(WithTrailingSeparator(folder));
}

void TFrmMain::ComboBox1Change(int AIndex)
{
  // Qt reports -1 when no entry is current; such an index leaves the version as it was.
  if (AIndex >= 0 && AIndex < 11) ACADVersion = kVersionOfEntry[AIndex];
}

void TFrmMain::Btn_ConvertListClick()
{
  if (Busy()) return;
  ClearStatuses();
  if (ListView1->topLevelItemCount() == 0) {
    // The last caption index -1 with an empty list lets the OK button keep its own text.
    ShowMessageWithCaptions(FAddFiles, mtInformation, QMessageBox::Ok, LocText(LocaleStrings().Title), -1, {}, this);
    return;
  }
  DoJob();
}

void TFrmMain::BtnStopClick()
{
  // Only asks the job to stop. The controls come back later, when the worker has ended and
  // FinishJob has run.
  if (Busy() && FJob) FJob->RequestStop();
}

// Locks what the job's rows and settings are read from. The list itself stays enabled for
// scrolling, which is why the popup's commands and HandleDrop check Busy themselves.
void TFrmMain::DisableControls()
{
  for (QWidget* w : std::initializer_list<QWidget*>{RadioSelect, ComboBox1, btn_AddFiles, Btn_AddFolder,
                                                    Btn_RemoveSelected, Btn_RemoveAll, Chk_SameSource, Btn_OutPath,
                                                    Edit_OutPath, Btn_ConvertList})
    w->setEnabled(false);
  BtnStop->setEnabled(true);
}

void TFrmMain::EnableControls()
{
  for (QWidget* w : std::initializer_list<QWidget*>{RadioSelect, ComboBox1, btn_AddFiles, Btn_AddFolder,
                                                    Btn_RemoveSelected, Btn_RemoveAll, Chk_SameSource,
                                                    Btn_ConvertList})
    w->setEnabled(true);
  // The output folder's controls are not simply switched on: they follow the check box, as in
  // Chk_SameSourceClick.
  const bool same = Chk_SameSource->isChecked();
  Btn_OutPath->setEnabled(!same);
  Edit_OutPath->setEnabled(!same);
  BtnStop->setEnabled(false);
}

void TFrmMain::DoJob()
{
  if (Busy()) return;
  DisableControls();
  GBusy.store(true);
  // The worker gets copies and never reads the widgets. Its reports name a row by its index in
  // this vector, which is also the index in the list, so a row removed or inserted during the job
  // would put later statuses on the wrong row.
  std::vector<TJobRow> rows;
  for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListView1->topLevelItem(i);
    item->setText(1, QString());
    rows.push_back({item->text(0).toStdString(), std::filesystem::path(item->text(2).toStdString())});
  }
  TJobSettings settings;
  settings.Version = ACADVersion;
  settings.SameAsSource = Chk_SameSource->isChecked();
  settings.OutPath = Edit_OutPath->text().toStdString();
  // The gate must exist before the worker starts, since its first report already goes through it.
  // Each job gets a new one because a closed gate cannot be opened again.
  FJobGate = TCallGate::Create(this);
  FJob = std::make_unique<TThreadTaf>(std::move(rows), std::move(settings), FFactory, *this, FClock);
  FJob->Start();
}

// --- The job's reports -------------------------------------------------------------------------------------------

void TFrmMain::ShowRowStatus(int ARow, const QString& AText, const QIcon& AMark, const QString& ATip)
{
  QTreeWidgetItem* item = ListView1->topLevelItem(ARow);
  if (!item) return;
  item->setText(1, AText);
  item->setIcon(1, AMark);
  for (int c = 0; c < 3; ++c) item->setToolTip(c, ATip);
}

// Runs on the worker and waits until the window has shown the status, so reports appear in order
// and cannot pile up. Every status but jsConverting is shown as completed.
void TFrmMain::UpdateStatus(int ARow, TJobRowStatus AStatus)
{
  FJobGate->Call([this, ARow, AStatus] {
    ShowRowStatus(ARow, AStatus == jsConverting ? FConverting : FCompleted, QIcon(), QString());
  });
}

void TFrmMain::RowWarned(int ARow, const std::vector<std::string>& AWarnings)
{
  // The tooltip lists the first warnings; all of them went to standard error.
  constexpr size_t kShown = 20;
  QStringList lines;
  for (size_t i = 0; i < AWarnings.size() && i < kShown; ++i) lines << QString::fromStdString(AWarnings[i]);
  // With 25 warnings the tooltip has the first 20 and a last line ending in (+5).
  if (AWarnings.size() > kShown) lines << QStringLiteral("\u2026 (+%1)").arg(AWarnings.size() - kShown);
  FJobGate->Call([this, ARow, tip = lines.join(QLatin1Char('\n'))] {
    ShowRowStatus(ARow, FCompletedWarnings, style()->standardIcon(QStyle::SP_MessageBoxWarning), tip);
  });
}

void TFrmMain::RowFailed(int ARow, const std::string& AReason)
{
  FJobGate->Call([this, ARow, reason = QString::fromStdString(AReason)] {
    // The text is copied first because replace changes the string it is called on. A translation
    // without %1 is shown as it stands, and the tooltip holds the full reason where the column is
    // too narrow for it.
    ShowRowStatus(ARow, QString(FFailed).replace(QLatin1String("%1"), reason),
                  style()->standardIcon(QStyle::SP_MessageBoxCritical), reason);
  });
}

void TFrmMain::RowsNotReached(int AFirstRow)
{
  FJobGate->Call([this, AFirstRow] {
    // The end is read from the list itself: with 10 rows and AFirstRow 4, rows 4 to 9 are marked.
    for (int row = AFirstRow; row < ListView1->topLevelItemCount(); ++row)
      ShowRowStatus(row, FNotReached, QIcon(), QString());
  });
}

void TFrmMain::ShowFinished(const TJobSummary& ASummary)
{
  // The worker waits here until the user has answered the message, so GBusy stays set and the
  // controls stay locked while the box is open.
  FJobGate->Call([this, ASummary] {
    const Tlocalestrings& s = LocaleStrings();
    // A refused job has no rows to count: the message gives the folder and the reason, and the
    // question about opening the folder is never asked.
    if (ASummary.Closing == jcRefused) {
      const QString text = FOutput_folder_failed + QLatin1Char('\n') + QString::fromStdString(ASummary.Folder.string()) +
                           QLatin1Char('\n') + QString::fromStdString(ASummary.Reason);
      ShowMessageWithCaptions(text, mtError, QMessageBox::Ok, LocText(s.Title), -1, {}, this);
      return;
    }
    // The message counts what did not go through whole: the failed rows, the rows converted with warnings; a stopped
    // job counts the rows it converted. It asks whether to open the output folder when something was written there.
    const bool ask = ASummary.Closing == jcOpenFolder;
    const QString failed = QString::number(ASummary.Failed), rows = QString::number(ASummary.Rows);
    QString text;
    TMsgDlgType kind = mtInformation;
    // The cases are tested in this order: stopped, then warned, then failed. A finished job of 10
    // rows with 1 failed and 2 with warnings thus takes the warned text, filled with 1, 2 and 10;
    // the failed text is used only when no row had warnings.
    if (ASummary.Stopped) {
      text = QString(ask ? FConvert_stopped_Open_Folder : FConvert_stopped)
                 .arg(QString::number(ASummary.Converted), rows);
      kind = ASummary.Failed > 0 || ASummary.Warned > 0 ? mtWarning : mtInformation;
    } else if (ASummary.Warned > 0) {
      // The three numbers go into one arg call, which fills all markers in a single pass.
      text = QString(ask ? FConvert_done_warned_Open_Folder : FConvert_done_warned)
                 .arg(failed, QString::number(ASummary.Warned), rows);
      kind = mtWarning;
    } else if (ASummary.Failed > 0) {
      text = QString(ask ? FConvert_done_failed_Open_Folder : FConvert_done_failed).arg(failed, rows);
      kind = mtWarning;
    } else {
      text = ask ? FConvert_Done_Open_Folder : FConvert_done;
    }
    if (!ask) {
      ShowMessageWithCaptions(text, kind, QMessageBox::Ok, LocText(s.Title), -1, {}, this);
      return;
    }
    // A plain information becomes a question because it now asks something, while a warning keeps
    // its icon. Captions 0 and 1 go to Yes and No in that order.
    const int answer = ShowMessageWithCaptions(text, kind == mtInformation ? mtConfirmation : kind,
                                               QMessageBox::Yes | QMessageBox::No, QString(), 1,
                                               {LocText(s._Yes), LocText(s._No)}, this);
    // Closing the box without a button gives 0 and opens nothing.
    if (answer == QMessageBox::Yes) OpenFolder(ASummary.Folder);
  });
}

// Posts instead of calling: FinishJob joins this very worker, so a worker waiting for it to return
// would never end.
void TFrmMain::JobEnded()
{
  // The worker returns right after this; the window joins it when it takes the call.
  FJobGate->Post([this] { FinishJob(); });
}

void TFrmMain::FinishJob()
{
  if (!FJob) return;
  FJob->Join();
  // Read after the join, when the worker can no longer change it, and before the job is deleted.
  FLastOutputFolder = FJob->OutputFolder();
  FJob.reset();
  GBusy.store(false);
  EnableControls();
  // EnableControls switches the convert button on without looking at the search; while one is
  // still adding rows the button has to stay off.
  if (searching) Btn_ConvertList->setEnabled(false);
}

void TFrmMain::OpenFolder(const std::filesystem::path& AFolder)
{
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(AFolder.string())));
}

// --- Drops and the folder search ---------------------------------------------------------------------------------

void TFrmMain::dragEnterEvent(QDragEnterEvent* AEvent)
{
  // Without accepting here Qt would send neither move nor drop events for this drag.
  if (AEvent->mimeData()->hasUrls()) AEvent->acceptProposedAction();
}

void TFrmMain::dragMoveEvent(QDragMoveEvent* AEvent)
{
  if (AEvent->mimeData()->hasUrls()) AEvent->acceptProposedAction();
}

void TFrmMain::dropEvent(QDropEvent* AEvent)
{
  QStringList paths;
  // Links that do not point to local files are left out.
  for (const QUrl& url : AEvent->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  HandleDrop(AEvent->position().toPoint(), paths);
  AEvent->acceptProposedAction();
}

void TFrmMain::HandleDrop(const QPoint& APos, const QStringList& APaths)
{
  // childAt gives the innermost widget, for the list usually its viewport, so the parents are
  // climbed until the list, the output field or the window itself is reached. A drop anywhere else
  // in the window does nothing.
  QWidget* target = childAt(APos);
  while (target && target != ListView1 && target != Edit_OutPath && target != this) target = target->parentWidget();
  if (target != ListView1 && target != Edit_OutPath) return;
  // Trailing slashes are cut first: "/data/plans//" becomes "/data/plans", while "/" alone stays.
  for (QString path : APaths) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    const QFileInfo info(path);
    // A path whose kind cannot be read counts as a folder.
    const bool folder = info.isDir() || !info.exists();
    if (target == Edit_OutPath) {
      // Of several folders dropped on the output field the last one remains; files are passed
      // over.
      if (folder) Edit_OutPath->setText(path);
      continue;
    }
    if (Busy()) continue;  // the rows stay as the running job copied them
    if (!folder) {
      const QString ext = LowerSuffix(path);
      if (ext == QLatin1String(".dwg") || ext == QLatin1String(".dxf")) AppendRow(info.fileName(), info.absoluteFilePath());
    } else if (!searching) {
      // Sets searching at once, so of several folders dropped together only the first is searched.
      StartSearch(path);
    }
  }
}

void TFrmMain::StartSearch(const QString& AFolder)
{
  FSearch.Join();  // a search that ended is joined before the next starts
  searching = true;
  // No job may start while rows are still being added, because DoJob copies the list as it is at
  // that moment.
  Btn_ConvertList->setEnabled(false);
  FSearchGate = TCallGate::Create(this);
  // The callbacks hold the gate themselves, so they stay with their own search's gate even after
  // FSearchGate has been replaced.
  std::shared_ptr<TCallGate> gate = FSearchGate;
  // Each found file waits for its row through Call, but the end is posted: SearchEnded joins the
  // search thread, which therefore must not wait for it.
  FSearch.Start(
      AFolder.toStdString(), {".dwg", ".dxf"}, nullptr,
      [this, gate](const std::filesystem::path& file) {
        // The search waits until the row is in the list.
        gate->Call([this, file] {
          AppendRow(QString::fromStdString(file.filename().string()), QString::fromStdString(file.string()));
        });
      },
      [this, gate] { gate->Post([this] { SearchEnded(); }); });
}

void TFrmMain::SearchEnded()
{
  FSearch.Join();
  const int width = ListView1->width();
  // For a list 509 wide the first column gets 407 and the second 509 - 407 - 7 = 95. The path
  // column shrinks to 0 but keeps its text, which DoJob reads.
  const int first = qRound(width * 0.8);
  ListView1->setColumnWidth(0, first);
  ListView1->setColumnWidth(1, width - first - 7);
  ListView1->setColumnWidth(2, 0);
  ListView1->viewport()->update();
  searching = false;
  // During a job the button is left off, and FinishJob switches it on because searching is already
  // false.
  if (!Busy()) Btn_ConvertList->setEnabled(true);
}
