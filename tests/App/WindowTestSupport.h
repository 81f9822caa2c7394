// The main window for tests: dialogs answered by the test, message boxes recorded and answered, folders opened
// recorded; helpers to drop paths and to read the list.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include "AppTestSupport.h"
#include "MessageDialog.h"
#include "UnitMain.h"

namespace wintest {

class TTestMain : public TFrmMain {
public:
  using TFrmMain::TFrmMain;
  QStringList Files;        // what the file dialog answers
  QString Folder;           // what the folder dialog answers
  QStringList Filters;      // the filters the file dialog was given
  QStringList FolderTitles; // the titles the folder dialog was given
  std::vector<std::filesystem::path> Opened;

protected:
  QStringList ChooseFiles(const QString& AFilter) override
  {
    Filters << AFilter;
    return Files;
  }
  QString ChooseFolder(const QString& ATitle) override
  {
    FolderTitles << ATitle;
    return Folder;
  }
  void OpenFolder(const std::filesystem::path& AFolder) override { Opened.push_back(AFolder); }
};

// A message box as it was shown: its icon, title, text and the captions of its Yes, No, OK and Cancel buttons
// (those it has, in that order).
struct TShownBox {
  QMessageBox::Icon Icon;
  QString Title, Text;
  QStringList Buttons;
};

// Records the message boxes shown while it lives and answers each with AAnswer.
class TBoxRecorder {
public:
  explicit TBoxRecorder(QMessageBox::StandardButton AAnswer = QMessageBox::No)
  {
    SetMessageBoxHook([this, AAnswer](QMessageBox& ABox) {
      TShownBox shown{ABox.icon(), ABox.windowTitle(), ABox.text(), {}};
      for (QMessageBox::StandardButton which : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok, QMessageBox::Cancel})
        if (QAbstractButton* b = ABox.button(which)) shown.Buttons << b->text();
      Boxes.push_back(shown);
      return int(AAnswer);
    });
  }
  ~TBoxRecorder() { SetMessageBoxHook(nullptr); }
  std::vector<TShownBox> Boxes;
};

// Sends a drag entry and a drop of local paths onto the window at the centre of AWidget.
inline void Drop(TFrmMain& AWindow, QWidget* AWidget, const QStringList& APaths)
{
  QMimeData mime;
  QList<QUrl> urls;
  for (const QString& p : APaths) urls << QUrl::fromLocalFile(p);
  mime.setUrls(urls);
  const QPoint at = AWidget->mapTo(&AWindow, AWidget->rect().center());
  // Qt hands a drop to the widget that accepted the drag's entry.
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&AWindow, &enter);
  QDropEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&AWindow, &event);
}

inline QStringList Names(const TFrmMain& AWindow)
{
  QStringList out;
  for (int i = 0; i < AWindow.ListView1->topLevelItemCount(); ++i) out << AWindow.ListView1->topLevelItem(i)->text(0);
  return out;
}

inline QStringList StatusTexts(const TFrmMain& AWindow)
{
  QStringList out;
  for (int i = 0; i < AWindow.ListView1->topLevelItemCount(); ++i) out << AWindow.ListView1->topLevelItem(i)->text(1);
  return out;
}

// A gate a worker waits at until the test opens it.
class TLoadGate {
public:
  void Wait()
  {
    std::unique_lock lock(FLock);
    FWaiting = true;
    FCond.wait(lock, [&] { return FOpen; });
  }
  bool Waiting()
  {
    std::lock_guard lock(FLock);
    return FWaiting;
  }
  void Open()
  {
    std::lock_guard lock(FLock);
    FOpen = true;
    FCond.notify_all();
  }

private:
  std::mutex FLock;
  std::condition_variable FCond;
  bool FWaiting = false, FOpen = false;
};

}  // namespace wintest
