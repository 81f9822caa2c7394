// The "Language" window: a drop-down list of the automatic choice and the registered languages; picking an entry
// selects that language (entry 0: the user's locale).
#pragma once

#include <QComboBox>
#include <QWidget>

class TFormLang : public QWidget {
  Q_OBJECT
public:
  // Sets the process-wide list-not-yet-filled flag.
  explicit TFormLang(QWidget* AParent = nullptr);

  QComboBox* CLanguage = nullptr;

  // Whether the list still waits for its first filling (process-wide).
  static bool ListNotYetFilled();

protected:
  // On the first showing while the flag is set: fills the list (or renames entry 0 of a list already filled).
  void showEvent(QShowEvent* AEvent) override;

private:
  void LanguagePicked(int AIndex);
};
