// The localisable window base and the window layer's part of the language choice: the user's locale as a Windows
// language id, the application title and the windows that take the texts of a newly selected language.
#pragma once

#include <QLocale>
#include <QString>
#include <QWidget>

#include <string>

// A window whose texts come from the text record (Locale.h). It takes them before it shows when they are stale,
// and at once on a language change while it is visible.
class TFormlocal : public QWidget {
  Q_OBJECT
public:
  explicit TFormlocal(QWidget* AParent = nullptr, Qt::WindowFlags AFlags = {});

  // Copies the window's texts from the record; a derived window overrides it and calls the base, which marks the
  // window localised.
  virtual void DoLocalize();
  // Visible: localises at once. Hidden: marks the texts stale, so that they are taken at the next showing.
  void NotifyLocalize();
  bool Localized() const { return localized; }

  // The application's main window (localised first on a language change); nil when none.
  static TFormlocal* MainForm();
  static void SetMainForm(TFormlocal* AForm);

protected:
  void showEvent(QShowEvent* AEvent) override;

  bool localized = false;
};

// A text of the record as Qt text.
inline QString LocText(const std::string& AText) { return QString::fromUtf8(AText.data(), qsizetype(AText.size())); }

// The Windows primary language id of a Qt language, for the 23 languages of the text tables; 0 for any other.
uint32_t WindowsLangIdOf(QLocale::Language ALanguage);

// Installs the hooks of the language registry: the user's locale is QLocale's default locale (the system's unless a
// default was set), and a language change renames the application and localises the windows (the main window at
// once, every other localisable top-level window by NotifyLocalize).
void InstallLocaleWindowHooks();
