// The 23 text tables, the language registry and its choice by locale, and the command-line switches.
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "FormLocal.h"
#include "Locale.h"

namespace localetest {

using TField = std::string Tlocalestrings::*;
// Selecting a language writes into one record shared by the whole process, and these tests read
// that record back through pointers to its members. The first tests fix the registry order,
// because the later ones pass a registry index to SelectLanguage and expect that language's texts.
// TextsOf marks the record, selects, and returns the texts in the order of this array, so a
// position here is also the position in the expected lists and in subscripts such as [9] or [19].
// Inserting or moving an entry shifts them all. The switch parser is tested apart, on plain
// argument lists.
const TField kFields[] = {&Tlocalestrings::_Lv_File,
                          &Tlocalestrings::_Lv_Status,
                          &Tlocalestrings::_Lv_Path,
                          &Tlocalestrings::_Yes,
                          &Tlocalestrings::_No,
                          &Tlocalestrings::_Btn_ConvertList,
                          &Tlocalestrings::_Chk_SameSource,
                          &Tlocalestrings::_Btn_RemoveAll,
                          &Tlocalestrings::_Btn_RemoveSelected,
                          &Tlocalestrings::_Btn_AddFolder,
                          &Tlocalestrings::_btn_AddFiles,
                          &Tlocalestrings::_GroupBoxVersion,
                          &Tlocalestrings::_RadioSelect,
                          &Tlocalestrings::_Select_a_directory,
                          &Tlocalestrings::_converting,
                          &Tlocalestrings::_completed,
                          &Tlocalestrings::_Convert_Done_Open_Folder,
                          &Tlocalestrings::_Convert_done,
                          &Tlocalestrings::_AddFiles,
                          &Tlocalestrings::_BtnStop};

// The record's 20 texts after selecting a language over a record whose every field holds "#".
std::vector<std::string> TextsOf(int AIndex)
{
  // The reference is taken once and read again after SelectLanguage, so this relies on the
  // selection filling the same record in place.
  Tlocalestrings& s = LocaleStrings();
  // A text that the selected language fails to set keeps the mark, where otherwise it would still
  // show the previous language's words and pass unnoticed.
  for (TField f : kFields) s.*f = "#";
  // These two are marked as well but are not part of the returned list; a caller that cares reads
  // them from LocaleStrings() afterwards.
  s.Title = s.AutoLocale = "#";
  SelectLanguage(AIndex);
  std::vector<std::string> out;
  for (TField f : kFields) out.push_back(s.*f);
  return out;
}

// Restores English after each test.
class LocaleTables : public testing::Test {
protected:
  void SetUp() override { apptest::App(); }
  void TearDown() override { SelectLanguage(0); }
};

// The row number is the index used throughout the other tests: 2 is German, 13 Russian, 21 French.
// A language inserted in the middle would renumber those after it.
TEST_F(LocaleTables, TwentyThreeLanguagesInOrderWithTheirIdsAndCharsets)
{
  struct TRow {
    const char* Name;
    // Matched against the primary language part of a locale id: 0x0419 has 0x19 = 25 in its low
    // byte, which is the Russian row.
    int32_t LangID;
    uint8_t Charset;
  };
  const TRow expected[] = {{"English", 9, 0},
                           {"日本語 (Japanese)", 17, 128},
                           {"Deutsch", 7, 1},
                           {"简体中文 (Simplified Chinese)", 4, 134},
                           {"Italiano (Italian)", 16, 0},
                           {"Español (Espanol)", 10, 1},
                           {"Belarusian", 35, 204},
                           {"Български (Bulgarian)", 2, 204},
                           {"GREEK", 8, 161},
                           {"VIETNAMESE", 42, 163},
                           {"TURKISH", 31, 162},
                           {"HEBREW", 13, 177},
                           {"Arabic", 1, 178},
                           {"Русский (Russian)", 25, 204},
                           {"CZ-Cesky", 5, 238},
                           {"Nederlands (Dutch)", 19, 0},
                           {"Dansk", 6, 0},
                           {"Magyar (Hungarian)", 14, 238},
                           {"Română (Romania)", 24, 238},
                           {"Українська (Ukrainian)", 34, 204},
                           {"Português (Portuguese)", 22, 1},
                           {"Français", 12, 1},
                           {"Polski (Polish)", 21, 238}};
  const std::vector<TLocale>& languages = Languages();
  // ASSERT stops the test here on a mismatch. With EXPECT the loop below, which runs to the
  // registry's size, could read past the end of the expected rows.
  ASSERT_EQ(languages.size(), std::size(expected));
  for (size_t i = 0; i < languages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(languages[i].Name, expected[i].Name);
    EXPECT_EQ(languages[i].LangID, expected[i].LangID);
    EXPECT_EQ(languages[i].Charset, expected[i].Charset);
  }
}

TEST_F(LocaleTables, EveryLanguageSetsEveryText)
{
  for (int i = 0; i < static_cast<int>(Languages().size()); ++i) {
    SCOPED_TRACE(Languages()[static_cast<size_t>(i)].Name);
    for (const std::string& text : TextsOf(i)) {
      EXPECT_NE(text, "#");
      EXPECT_FALSE(text.empty());
    }
    EXPECT_EQ(LocaleStrings().Title, "Quorvex");
    // This text is the same French one under every language. The escape \xA9 ends correctly only
    // because the next letter, l, is not a hexadecimal digit; a letter from a to f there would be
    // taken into the escape.
    EXPECT_EQ(LocaleStrings().AutoLocale, "(Auto-s\xC3\xA9lection)");
    EXPECT_EQ(CurrentLanguage(), i);
  }
}

TEST_F(LocaleTables, EnglishTextsAreExact)
{
  EXPECT_EQ(TextsOf(0), (std::vector<std::string>{"File",
                                                  "status",
                                                  "Path",
                                                  "Yes",
                                                  "No",
                                                  "Convert Now",
                                                  "Same as source",
                                                  "Remove All",
                                                  "Remove Selected",
                                                  "Add Folder",
                                                  "Add Files",
                                                  "Choose a version : ",
                                                  "Please select a conversion type :",
                                                  "Select a directory",
                                                  "converting",
                                                  "completed",
                                                  "Convert done. Do you want open the folder ?",
                                                  "Convert done.",
                                                  "Please add files to the conversion list",
                                                  "Cancel"}));
}

// The job's report of failures and warnings: every language has its own words for each text, with the places of the
// numbers and the reason.
TEST_F(LocaleTables, EveryLanguageReportsFailuresInItsOwnWords)
{
  // Kept apart from kFields so that its 20 positions stay as they are. Positions here are used
  // below: 0 takes one number, 2 and 3 take two, 1 and 4 take none.
  const TField report[] = {&Tlocalestrings::_failed, &Tlocalestrings::_completed_warnings,
                           &Tlocalestrings::_Convert_done_failed, &Tlocalestrings::_Convert_done_failed_Open_Folder,
                           &Tlocalestrings::_Output_folder_failed};
  const auto textsOf = [&](int AIndex) {
    Tlocalestrings& s = LocaleStrings();
    for (TField f : report) s.*f = "#";
    SelectLanguage(AIndex);
    std::vector<std::string> out;
    for (TField f : report) out.push_back(s.*f);
    return out;
  };
  const std::vector<std::string> english = textsOf(0);
  EXPECT_EQ(english, (std::vector<std::string>{"failed: %1", "completed with warnings",
                                               "Conversion finished. %1 of %2 files failed.",
                                               "Conversion finished. %1 of %2 files failed. Do you want to open the folder?",
                                               "The output folder cannot be created:"}));
  // Counts the occurrences of a part, resuming one character after each hit. In "%1 of %2 files
  // failed" it finds "%1" once.
  const auto count = [](const std::string& AText, const std::string& APart) {
    size_t n = 0;
    for (size_t at = AText.find(APart); at != std::string::npos; at = AText.find(APart, at + 1)) ++n;
    return n;
  };
  for (int i = 0; i < static_cast<int>(Languages().size()); ++i) {
    SCOPED_TRACE(Languages()[static_cast<size_t>(i)].Name);
    const std::vector<std::string> texts = textsOf(i);
    for (size_t k = 0; k < texts.size(); ++k) {
      EXPECT_NE(texts[k], "#") << k;
      // English is the yardstick, so comparing it with itself would fail. Unlike the main texts,
      // where Polish may repeat the English words, a repeat here is an error.
      if (i != 0) {
        EXPECT_NE(texts[k], english[k]) << k;
      }
    }
    EXPECT_EQ(count(texts[0], "%1"), 1u);
    // Order is left free, since a translation may put the total before the failures; each
    // placeholder must just occur exactly once.
    for (size_t k : {size_t{2}, size_t{3}}) {
      EXPECT_EQ(count(texts[k], "%1"), 1u) << k;
      EXPECT_EQ(count(texts[k], "%2"), 1u) << k;
    }
    // Joining the two texts lets one count cover both: neither may hold a percent sign at all.
    EXPECT_EQ(count(texts[1] + texts[4], "%"), 0u);
  }
}

TEST_F(LocaleTables, TextsAreKeptByteForByteOdditiesIncluded)
{
  // German "Ordner hinzufügen": ü as the two UTF-8 bytes C3 BC.
  EXPECT_EQ(TextsOf(2)[9], "Ordner hinzuf\xC3\xBCgen");
  // Arabic "Cancel": إلغاء.
  EXPECT_EQ(TextsOf(12)[19], "\xD8\xA5\xD9\x84\xD8\xBA\xD8\xA7\xD8\xA1");
  // French texts that end in a blank.
  const auto french = TextsOf(21);
  EXPECT_EQ(french[11], "Choisir la version: ");
  EXPECT_EQ(french[17], "Termin\xC3\xA9. ");
  // Japanese: "No" is 番号 (number), the path column 道 (road).
  const auto japanese = TextsOf(1);
  EXPECT_EQ(japanese[4], "\xE7\x95\xAA\xE5\x8F\xB7");
  EXPECT_EQ(japanese[2], "\xE9\x81\x93");
  // Polish is English but for "tak"; Portuguese asks for files in English.
  auto polish = TextsOf(22);
  EXPECT_EQ(polish[3], "tak");
  // With its single differing text replaced, the whole Polish list can be compared with the
  // English one.
  polish[3] = "Yes";
  EXPECT_EQ(polish, TextsOf(0));
  EXPECT_EQ(TextsOf(20)[18], "Please add files to the conversion list");
}

TEST_F(LocaleTables, LocaleIdsSelectByTheirPrimaryLanguage)
{
  EXPECT_EQ(LanguageIndexForLocaleId(7), 2);       // German
  EXPECT_EQ(LanguageIndexForLocaleId(0x0807), 2);  // Swiss German
  EXPECT_EQ(LanguageIndexForLocaleId(0x0419), 13);  // Russian
  EXPECT_EQ(LanguageIndexForLocaleId(0x0804), 3);  // Chinese (PRC)
  // 0x36 is 54, an id that no row carries, so the choice falls back to index 0.
  EXPECT_EQ(LanguageIndexForLocaleId(0x0436), 0);  // Afrikaans: none, English
  EXPECT_EQ(LanguageIndexForLocaleId(0), 0);

  // Index -1 asks for the language of the user's locale. The hook supplies a fixed id, 0x0407,
  // whose primary language 7 is German, so the result does not depend on the machine.
  SetUserLocaleIdHook([] { return 0x0407u; });
  SelectLanguage(-1);
  EXPECT_EQ(CurrentLanguage(), 2);
  EXPECT_EQ(LocaleStrings()._BtnStop, "Stornieren");
  // An index outside the registry changes nothing.
  SelectLanguage(99);
  // 23 is the first index past the last row, 22, and -2 lies just below the special value -1, so
  // both edges are covered.
  SelectLanguage(23);
  SelectLanguage(-2);
  // German was selected beforehand, so an ignored index can be told from one that falls back to
  // English.
  EXPECT_EQ(CurrentLanguage(), 2);
  EXPECT_EQ(LocaleStrings()._BtnStop, "Stornieren");
  // Comes last, after the checks that need the fixed locale id.
  InstallLocaleWindowHooks();
}

TEST_F(LocaleTables, JapaneseAfterGermanReplacesEveryText)
{
  // The reference list comes from a marked record. The selections that follow run without marks,
  // so a text that Japanese left unset would show up as German.
  const auto japanese = TextsOf(1);
  SelectLanguage(2);
  SelectLanguage(1);
  std::vector<std::string> now;
  // Read directly, because TextsOf would overwrite the record with marks before selecting.
  for (TField f : kFields) now.push_back(LocaleStrings().*f);
  EXPECT_EQ(now, japanese);
  // And English after any other gives every English text.
  const auto english = TextsOf(0);
  SelectLanguage(13);
  SelectLanguage(0);
  // Without this the English texts would be appended to the 20 Japanese ones.
  now.clear();
  for (TField f : kFields) now.push_back(LocaleStrings().*f);
  EXPECT_EQ(now, english);
}

// Needs no fixture, since it selects no language and leaves the shared record alone.
TEST(LanguageSwitches, LangByFiveCharactersAndSelectBySeven)
{
  struct TCase {
    std::vector<std::string> Args;
    bool HasLanguage;
    int Language;
    bool Select;
  };
  // Case and surrounding blanks are ignored, and only the start of the switch counts: "-language"
  // passes as "-lang", while "-selec" is one character short. The number must be whole, so "3x"
  // gives no language. "99" is accepted, as the range is not checked at this stage; SelectLanguage
  // ignores such an index later.
  const TCase cases[] = {
      {{"-LANG", "3"}, true, 3, false},    {{"-language", "3"}, true, 3, false}, {{" -lang ", " 12 "}, true, 12, false},
      {{"-lang", "x"}, false, 0, false},   {{"-lang", "3x"}, false, 0, false},   {{"-lang"}, false, 0, false},
      {{"-lan", "3"}, false, 0, false},    {{"-lang", "99"}, true, 99, false},   {{"-select"}, false, 0, true},
      {{"-SELECTION"}, false, 0, true},    {{"-selec"}, false, 0, false},         {{}, false, 0, false},
      {{"file.dwg", "3"}, false, 0, false},
  };
  for (const TCase& c : cases) {
    const TLanguageSwitches s = ParseLanguageSwitches(c.Args);
    // The empty argument list has no first element to name the case by.
    SCOPED_TRACE(c.Args.empty() ? std::string("(none)") : c.Args[0]);
    EXPECT_EQ(s.HasLanguage, c.HasLanguage);
    // Without a language the number is left unchecked, and the 0 in those rows is only a filler.
    if (c.HasLanguage) {
      EXPECT_EQ(s.Language, c.Language);
    }
    EXPECT_EQ(s.Select, c.Select);
  }
}

}  // namespace localetest
