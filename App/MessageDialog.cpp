/*
 * Builds a modal message box whose buttons can carry given captions, and runs it.
 * ShowMessageWithCaptions prepares the box and passes it to ExecMessageBox, which hands it to the
 * process-wide hook when one is set and otherwise shows it and translates the clicked button.
 */
#include "MessageDialog.h"

#include <QAbstractButton>
#include <QPushButton>

namespace {

TMessageBoxHook& Hook()
{
  static TMessageBoxHook hook;
  return hook;
}

QMessageBox::Icon IconOf(TMsgDlgType AType)
{
  switch (AType) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

void SetMessageBoxHook(TMessageBoxHook AHook) { Hook() = std::move(AHook); }

int ExecMessageBox(QMessageBox& ABox)
{
  if (Hook()) return Hook()(ABox);
  ABox.exec();
  QAbstractButton* clicked = ABox.clickedButton();
  return clicked ? int(ABox.standardButton(clicked)) : 0;
}

int ShowMessageWithCaptions(const QString& AMessage, TMsgDlgType AType, QMessageBox::StandardButtons AButtons,
                            const QString& ATitle, int ALastCaption, const QStringList& ACaptions, QWidget* AParent)
{
  // Starts without buttons, so that the loop alone sets the order in which they are added and
  // captioned.
  QMessageBox box(IconOf(AType), ATitle, AMessage, QMessageBox::NoButton, AParent);
  static const QMessageBox::StandardButton kOrder[] = {
      QMessageBox::Yes,   QMessageBox::No,     QMessageBox::Ok,       QMessageBox::Cancel,  QMessageBox::Abort,
      QMessageBox::Retry, QMessageBox::Ignore, QMessageBox::YesToAll, QMessageBox::NoToAll, QMessageBox::Help};
  int caption = 0;
  for (QMessageBox::StandardButton button : kOrder) {
    if (!AButtons.testFlag(button)) continue;
    QAbstractButton* added = box.addButton(button);
    // With Yes and No, ALastCaption 1 and two captions, Yes takes caption 0 and No caption 1; with
    // ALastCaption -1 the first test fails and each button keeps its own text.
    if (caption <= ALastCaption && caption < ACaptions.size()) added->setText(ACaptions[caption]);
    ++caption;
  }
  return ExecMessageBox(box);
}
