/*
 * Holds the registered languages, the current choice and two hooks in one process-wide registry,
 * and parses the language switches of the command line. Registration order gives each language its
 * index. SelectLanguage records the index, runs the language's function and then calls the changed
 * hook. The registry has no lock, so calls from several threads must be serialised by the caller.
 */
#include "Locale.h"

#include <charconv>

namespace {

struct TLocaleRegistry {
  std::vector<TLocale> Items;
  // -1 until a selection succeeds, and again after ClearLanguages.
  int Current = -1;
  std::function<uint32_t()> UserLocaleId;
  std::function<void()> LanguageChanged;
};

TLocaleRegistry& Registry()
{
  // Built at first use, so it is ready even for registrations made during static initialisation.
  static TLocaleRegistry registry;
  return registry;
}

std::string TrimmedArg(const std::string& AText)
{
  // The unsigned cast keeps UTF-8 bytes above 127 from being trimmed as negative values where char
  // is signed.
  size_t first = 0, last = AText.size();
  while (first < last && static_cast<unsigned char>(AText[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(AText[last - 1]) <= ' ') --last;
  return AText.substr(first, last - first);
}

std::string LowerArg(std::string AText)
{
  for (char& c : AText)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return AText;
}

}  // namespace

Tlocalestrings& LocaleStrings()
{
  static Tlocalestrings strings;
  return strings;
}

void RegisterLanguage(const std::string& AName, TLocaleFunc AFunc, int32_t ALangID, uint8_t ACharset)
{
  Registry().Items.push_back({AName, AFunc, ALangID, ACharset});
}

const std::vector<TLocale>& Languages() { return Registry().Items; }

int CurrentLanguage() { return Registry().Current; }

void ClearLanguages()
{
  // The hooks stay installed; only the languages and the choice are dropped.
  Registry().Items.clear();
  Registry().Current = -1;
}

int LanguageIndexForLocaleId(uint32_t ALocaleId)
{
  // The low ten bits are the primary language: 0x0407 gives 7, whatever the region.
  const int32_t primary = static_cast<int32_t>(ALocaleId & 0x3FF);
  const std::vector<TLocale>& items = Registry().Items;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].LangID == primary) return static_cast<int>(i);
  // Also the answer for an empty list, where SelectLanguage's range check then rejects it.
  return 0;
}

void SelectLanguage(int AIndex)
{
  TLocaleRegistry& registry = Registry();
  if (AIndex == -1) AIndex = LanguageIndexForLocaleId(registry.UserLocaleId ? registry.UserLocaleId() : 0);
  if (AIndex < 0 || AIndex >= static_cast<int>(registry.Items.size())) return;
  // Set before the callbacks, so that CurrentLanguage already answers the new index inside them.
  registry.Current = AIndex;
  if (registry.Items[static_cast<size_t>(AIndex)].Func) registry.Items[static_cast<size_t>(AIndex)].Func();
  if (registry.LanguageChanged) registry.LanguageChanged();
}

void SetUserLocaleIdHook(std::function<uint32_t()> AHook) { Registry().UserLocaleId = std::move(AHook); }

void SetLanguageChangedHook(std::function<void()> AHook) { Registry().LanguageChanged = std::move(AHook); }

TLanguageSwitches ParseLanguageSwitches(const std::vector<std::string>& AArgs)
{
  TLanguageSwitches result;
  if (AArgs.empty()) return result;
  const std::string first = LowerArg(TrimmedArg(AArgs[0]));
  // Only the first five characters count, so "-LANG" and "-language" both match.
  if (first.compare(0, 5, "-lang") == 0 && AArgs.size() > 1) {
    const std::string number = TrimmedArg(AArgs[1]);
    const char* begin = number.data();
    const char* end = number.data() + number.size();
    if (begin != end && *begin == '+') ++begin;  // an explicit plus sign is a decimal integer too
    int value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // The whole text must be a number: "7x" stops at the x and is ignored, as is a value too large
    // for int.
    if (ec == std::errc() && ptr == end && begin != end) {
      result.HasLanguage = true;
      result.Language = value;
    }
  }
  result.Select = first.compare(0, 7, "-select") == 0;
  return result;
}
