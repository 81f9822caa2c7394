/*
 * Keeps window texts in step with the selected language. A flag in each window tells whether its
 * texts are current: visible windows refresh at once, hidden ones when their show event arrives.
 * Two hooks tie this to the language registry, one supplying the user's language id, the other
 * running after each selection.
 */
#include "FormLocal.h"

#include <QApplication>
#include <QShowEvent>

#include "Locale.h"

namespace {
// Not owned, and not reset here when the window is destroyed.
TFormlocal* GMainForm = nullptr;
}

TFormlocal::TFormlocal(QWidget* AParent, Qt::WindowFlags AFlags) : QWidget(AParent, AFlags) {}

void TFormlocal::DoLocalize() { localized = true; }

void TFormlocal::NotifyLocalize()
{
  if (isVisible())
    DoLocalize();
  else
    localized = false;
}

TFormlocal* TFormlocal::MainForm() { return GMainForm; }

void TFormlocal::SetMainForm(TFormlocal* AForm) { GMainForm = AForm; }

void TFormlocal::showEvent(QShowEvent* AEvent)
{
  if (!localized) DoLocalize();
  QWidget::showEvent(AEvent);
}

uint32_t WindowsLangIdOf(QLocale::Language ALanguage)
{
  switch (ALanguage) {
    case QLocale::English: return 9;
    case QLocale::Japanese: return 17;
    case QLocale::German: return 7;
    case QLocale::Chinese: return 4;
    case QLocale::Italian: return 16;
    case QLocale::Spanish: return 10;
    case QLocale::Belarusian: return 35;
    case QLocale::Bulgarian: return 2;
    case QLocale::Greek: return 8;
    case QLocale::Vietnamese: return 42;
    case QLocale::Turkish: return 31;
    case QLocale::Hebrew: return 13;
    case QLocale::Arabic: return 1;
    case QLocale::Russian: return 25;
    case QLocale::Czech: return 5;
    case QLocale::Dutch: return 19;
    case QLocale::Danish: return 6;
    case QLocale::Hungarian: return 14;
    case QLocale::Romanian: return 24;
    case QLocale::Ukrainian: return 34;
    case QLocale::Portuguese: return 22;
    case QLocale::French: return 12;
    case QLocale::Polish: return 21;
    // LanguageIndexForLocaleId turns 0 into the first registered language, unless one is
    // registered under 0.
    default: return 0;
  }
}

void InstallLocaleWindowHooks()
{
  SetUserLocaleIdHook([] { return WindowsLangIdOf(QLocale().language()); });
  SetLanguageChangedHook([] {
    // SelectLanguage runs the language's own function before this hook, so the title and window
    // texts are read after it.
    QCoreApplication::setApplicationName(LocText(LocaleStrings().Title));
    TFormlocal* main = TFormlocal::MainForm();
    if (main) main->DoLocalize();
    // Only top-level windows are visited; a TFormlocal embedded in another widget is not reached.
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* form = qobject_cast<TFormlocal*>(widget); form && form != main) form->NotifyLocalize();
  });
}
