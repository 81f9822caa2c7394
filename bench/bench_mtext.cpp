// Parsing and laying out wrapped MTEXT: one long paragraph of N words wrapped by words and by characters
// (hyphenation), one long word broken by characters, a text of short paragraphs with colours and stacks, and the long
// paragraphs of the sample drawings as they are stored there (QUORVEX_SAMPLES_DIR in the environment names the
// samples folder when it is not beside the source tree). The document's STANDARD style draws with the substitute
// TrueType face.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/DXFConv.h"
#include "foundation/kvFunctionText.h"
#include "foundation/kvSysUtils.h"
#include "text/DXFConvText.h"
#include "text/MText.h"

namespace {

const char16_t* const LoremWords[] = {u"lorem", u"ipsum", u"dolor", u"sit", u"amet,", u"consetetur", u"sadipscing",
                                      u"elitr"};

// ACount words of one paragraph.
UnicodeString Paragraph(int64_t ACount)
{
  UnicodeString t;
  for (int64_t i = 0; i < ACount; ++i) {
    if (i > 0) t += u' ';
    t += LoremWords[i % 8];
  }
  return t;
}

// ACount words in paragraphs of 37 words, with colour groups and stacked fractions.
UnicodeString FormattedWords(int64_t ACount)
{
  static const char16_t* words[] = {u"lorem", u"ipsum", u"dolor", u"sit", u"amet", u"{\\C1;red}", u"\\S1/2;", u"x"};
  UnicodeString t;
  for (int64_t i = 0; i < ACount; ++i) {
    t += words[i % 8];
    t += (i % 37 == 36) ? u"\\P" : u" ";
  }
  return t;
}

TObjectPtr<TkvDXFConverter> NewDocument()
{
  RegisterTextClasses();
  TObjectPtr<TkvDXFConverter> doc = TkvDXFConverter::CreateEx();
  doc->InitializeSectionsEnd();
  return doc;
}

void LoadText(benchmark::State& AState, const UnicodeString& AText, double AHeight, double AWidth, bool AHyphenation)
{
  TObjectPtr<TkvDXFConverter> doc = NewDocument();
  TObjectPtr<TkvDXFMText> mtext(new TkvDXFMText());
  mtext->SetText(AText);
  mtext->SetHeight(AHeight);
  mtext->SetRectWidth(AWidth);
  mtext->SetHyphenation(AHyphenation);
  for (auto _ : AState) {
    mtext->Loaded(doc.get());
    benchmark::DoNotOptimize(mtext->GetBox());
  }
  AState.counters["runs"] = mtext->GetBlock()->GetCount();
  AState.SetBytesProcessed(AState.iterations() * static_cast<int64_t>(AText.size() * sizeof(char16_t)));
}

void BM_MTextWrapWords(benchmark::State& state)
{
  LoadText(state, Paragraph(state.range(0)), 2.5, 60, false);
  state.SetComplexityN(state.range(0));
}
void BM_MTextWrapChars(benchmark::State& state)
{
  LoadText(state, Paragraph(state.range(0)), 2.5, 60, true);
  state.SetComplexityN(state.range(0));
}
// One word of N characters broken by characters (hyphenation).
void BM_MTextWrapCharsLongWord(benchmark::State& state)
{
  LoadText(state, UnicodeString(static_cast<size_t>(state.range(0)), u'm'), 2.5, 60, true);
  state.SetComplexityN(state.range(0));
}
void BM_MTextShortParagraphs(benchmark::State& state)
{
  LoadText(state, FormattedWords(state.range(0)), 2.5, 60, false);
  state.SetComplexityN(state.range(0));
}

// --- The long paragraphs of the sample drawings -----------------------------------------------------------------

struct SampleMText {
  std::string File;
  UnicodeString Text;
  double Height = 0;
  double Width = 0;
  int Align = 1;
};

// The MTEXT entities of a DXF file whose text (groups 3, then 1) is at least AMinSize characters, read by a crude
// scan of the group pairs: enough for the files of the samples folder, not a DXF reader.
std::vector<SampleMText> ScanMTexts(const std::string& APath, size_t AMinSize)
{
  std::ifstream in(APath, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  auto trimmed = [](const std::string& S) {
    const size_t a = S.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : S.substr(a);
  };
  bool utf8 = false;
  std::vector<SampleMText> found;
  for (size_t i = 0; i + 1 < lines.size();) {
    const std::string code = trimmed(lines[i]);
    if (code == "1" && i > 0 && lines[i - 1] == "$ACADVER") utf8 = lines[i + 1] >= "AC1021";
    if (code != "0" || lines[i + 1] != "MTEXT") {
      i += 2;
      continue;
    }
    SampleMText m;
    m.File = APath.substr(APath.find_last_of('/') + 1);
    std::string bytes;
    for (i += 2; i + 1 < lines.size() && trimmed(lines[i]) != "0"; i += 2) {
      const std::string c = trimmed(lines[i]);
      const std::string& v = lines[i + 1];
      if (c == "1" || c == "3") bytes += v;
      if (c == "40") m.Height = std::stod(v);
      if (c == "41") m.Width = std::stod(v);
      if (c == "71") m.Align = std::stoi(v);
    }
    m.Text = utf8 ? Utf8ToUnicode(bytes) : CodePageToWideString(bytes, 1252);
    if (m.Text.size() >= AMinSize) found.push_back(std::move(m));
  }
  return found;
}

// The samples folder: QUORVEX_SAMPLES_DIR from the environment when set, else the one of the source tree.
std::string SamplesDir()
{
  const char* dir = std::getenv("QUORVEX_SAMPLES_DIR");
  return dir && *dir ? dir : QUORVEX_SAMPLES_DIR;
}

const std::vector<SampleMText>& SampleParagraphs()
{
  static const std::vector<SampleMText> all = [] {
    std::vector<SampleMText> result;
    for (const char* name : {"mtext_columns_R2000.dxf", "mtext_complex_inline_codes.dxf"}) {
      // One of each size: the files repeat their paragraphs.
      for (SampleMText& m : ScanMTexts(SamplesDir() + "/ezdxf-examples/" + name, 1500)) {
        bool seen = false;
        for (const SampleMText& r : result) seen = seen || r.Text == m.Text;
        if (!seen) result.push_back(std::move(m));
      }
    }
    return result;
  }();
  return all;
}

void BM_MTextSampleParagraph(benchmark::State& state)
{
  const auto& paragraphs = SampleParagraphs();
  if (static_cast<size_t>(state.range(0)) >= paragraphs.size()) {
    state.SkipWithError("sample drawing not found");
    return;
  }
  const SampleMText& m = paragraphs[static_cast<size_t>(state.range(0))];
  state.SetLabel(m.File + ", " + std::to_string(m.Text.size()) + " characters");
  TObjectPtr<TkvDXFConverter> doc = NewDocument();
  TObjectPtr<TkvDXFMText> mtext(new TkvDXFMText());
  mtext->SetText(m.Text);
  mtext->SetHeight(m.Height);
  mtext->SetRectWidth(m.Width);
  mtext->SetAlign(static_cast<uint8_t>(m.Align));
  for (auto _ : state) {
    mtext->Loaded(doc.get());
    benchmark::DoNotOptimize(mtext->GetBox());
  }
  state.counters["runs"] = mtext->GetBlock()->GetCount();
}

}  // namespace

BENCHMARK(BM_MTextWrapWords)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_MTextWrapChars)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_MTextWrapCharsLongWord)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_MTextShortParagraphs)->RangeMultiplier(4)->Range(16, 1024)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_MTextSampleParagraph)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
