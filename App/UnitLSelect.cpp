/*
 * Shows a small window with the language list and passes a pick on to SelectLanguage. The
 * constructor sets a process-wide flag, the first showing fills the list and clears the flag, and
 * picks are ignored until then.
 */
#include "UnitLSelect.h"

#include <QGuiApplication>
#include <QScreen>

#include "FormLocal.h"
#include "Locale.h"

namespace {
bool GListNotYetFilled = false;
}

TFormLang::TFormLang(QWidget* AParent) : QWidget(AParent, Qt::Tool)
{
  setWindowTitle(QStringLiteral("Language"));
  setFixedSize(369, 94);
  CLanguage = new QComboBox(this);
  CLanguage->setGeometry(32, 32, 305, 21);
  // activated fires for the user's picks only, so setCurrentIndex in showEvent selects no
  // language.
  connect(CLanguage, &QComboBox::activated, this, &TFormLang::LanguagePicked);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  GListNotYetFilled = true;
}

bool TFormLang::ListNotYetFilled() { return GListNotYetFilled; }

void TFormLang::showEvent(QShowEvent* AEvent)
{
  if (GListNotYetFilled) {
    GListNotYetFilled = false;
    const QString autoText = LocText(LocaleStrings().AutoLocale);
    if (CLanguage->count() > 0) {
      CLanguage->setItemText(0, autoText);
    } else {
      CLanguage->clear();
      CLanguage->addItem(autoText);
      for (const TLocale& language : Languages()) CLanguage->addItem(LocText(language.Name));
      CLanguage->setCurrentIndex(0);
    }
  }
  QWidget::showEvent(AEvent);
}

void TFormLang::LanguagePicked(int AIndex)
{
  if (GListNotYetFilled) return;
  // The automatic entry stands in front of the registry: entry 0 gives -1, entry 1 gives index 0.
  SelectLanguage(AIndex - 1);
}
