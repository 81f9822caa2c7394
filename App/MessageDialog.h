// The message dialog whose button captions come from the text record.
#pragma once

#include <functional>

#include <QMessageBox>
#include <QStringList>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Shows a modal message box for the message, kind and buttons with the title (empty when none is given). The
// box's buttons, in the order it holds them (Yes, No, OK, Cancel, Abort, Retry, Ignore, Yes to All, No to All,
// Help), take the captions 0 to ALastCaption in turn; buttons beyond keep their own. Answers the button pressed
// (QMessageBox::StandardButton), or 0 when the box was closed without one.
int ShowMessageWithCaptions(const QString& AMessage, TMsgDlgType AType, QMessageBox::StandardButtons AButtons,
                            const QString& ATitle, int ALastCaption, const QStringList& ACaptions,
                            QWidget* AParent = nullptr);

// Tests answer message boxes through this hook instead of a modal run: it gets the box as it would show and
// returns the button to answer. Empty (the default) shows the box.
using TMessageBoxHook = std::function<int(QMessageBox&)>;
void SetMessageBoxHook(TMessageBoxHook AHook);
// Runs a prepared box modally, or through the hook.
int ExecMessageBox(QMessageBox& ABox);
