// The languages of the converter's windows: one process-wide text record (Tlocalestrings) that the routine of the
// selected language fills, the registry of languages in registration order, and the command-line switches that
// steer the choice. Everything here runs on the main thread. The windows' part of a language change (the
// application title, localising the windows) and the user's locale come from hooks that the window layer
// (FormLocal) installs, so that this part needs no window system.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The texts of the windows, UTF-8. A language routine assigns each field it sets and leaves the others as they
// were. The job's report: a failed row's status (%1 the reason), a row converted with warnings, the closing message
// of a job with failed rows (%1 of %2 rows) without and with the question whether to open the output folder, and
// the start of the message of a job refused because its output folder cannot be made; then the closing message of
// a job with rows converted with warnings (%1 failed and %2 with warnings of %3 rows), of a stopped job (%1 of %2
// rows converted), each without and with that question, and the status of a row a stopped job did not reach.
struct Tlocalestrings {
  std::string _Lv_File, _Lv_Status, _Lv_Path, _Yes, _No, _Btn_ConvertList, _Chk_SameSource, _Btn_RemoveAll,
      _Btn_RemoveSelected, _Btn_AddFolder, _btn_AddFiles, _GroupBoxVersion, _RadioSelect, _Select_a_directory,
      _converting, _completed, _Convert_Done_Open_Folder, _Convert_done, _AddFiles, _BtnStop;
  std::string _failed, _completed_warnings, _Convert_done_failed, _Convert_done_failed_Open_Folder,
      _Output_folder_failed;
  std::string _Convert_done_warned, _Convert_done_warned_Open_Folder, _Convert_stopped, _Convert_stopped_Open_Folder,
      _not_reached;
  std::string Title, AutoLocale;
};

// The process-wide text record.
Tlocalestrings& LocaleStrings();

using TLocaleFunc = void (*)();

// One registered language.
struct TLocale {
  std::string Name;
  TLocaleFunc Func = nullptr;
  int32_t LangID = 0;    // the Windows primary language id compared with the user's locale
  uint8_t Charset = 0;   // the Windows character set of the language; kept as data only
};

void RegisterLanguage(const std::string& AName, TLocaleFunc AFunc, int32_t ALangID, uint8_t ACharset);
const std::vector<TLocale>& Languages();
// The index of the current language; -1 until one is selected.
int CurrentLanguage();
// Empties the registry and forgets the current language (the end of the program).
void ClearLanguages();

// The language a Windows locale id selects: the first registered language whose LangID equals the id's primary
// language (its low 10 bits); 0 (English) when none does.
int LanguageIndexForLocaleId(uint32_t ALocaleId);

// -1: the language of the user's locale (LanguageIndexForLocaleId of the locale-id hook). Otherwise the index: one
// outside the registry does nothing; a valid one becomes current, its routine fills the record, and the
// language-changed hook runs (the title and the windows take the new texts).
void SelectLanguage(int AIndex);

// Hooks of the window layer: the user's default locale id, and what follows a language change.
void SetUserLocaleIdHook(std::function<uint32_t()> AHook);
void SetLanguageChangedHook(std::function<void()> AHook);

// What the command line asks (the first argument compared, trimmed and lower-cased, by its first 5 characters with
// "-lang" and by its first 7 with "-select"): the index to pass to SelectLanguage after the automatic choice (the
// second argument, trimmed, when it is a decimal integer) and whether to open the language window.
struct TLanguageSwitches {
  bool HasLanguage = false;
  int Language = 0;
  bool Select = false;
};
TLanguageSwitches ParseLanguageSwitches(const std::vector<std::string>& AArgs);

// The 23 languages of the text tables, registered in their order (English, Japanese, German, ...) when the
// registry is empty (LocaleTables.cpp).
void RegisterLanguages();
