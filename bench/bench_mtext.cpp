// Parsing and laying out a long wrapped MTEXT. Every run is reloaded (measured again) after each change of its
// text, so wrapping costs a load per word, and per character with hyphenation: the figures show how that grows with
// the length of the text. The document's STANDARD style draws with the substitute TrueType face.
#include <benchmark/benchmark.h>

#include "document/DXFConv.h"
#include "text/DXFConvText.h"
#include "text/MText.h"

namespace {

UnicodeString Words(int64_t ACount)
{
  static const char16_t* words[] = {u"lorem", u"ipsum", u"dolor", u"sit", u"amet", u"{\\C1;red}", u"\\S1/2;", u"x"};
  UnicodeString t;
  for (int64_t i = 0; i < ACount; ++i) {
    t += words[i % 8];
    t += (i % 37 == 36) ? u"\\P" : u" ";
  }
  return t;
}

void Run(benchmark::State& state, bool AHyphenation)
{
  RegisterTextClasses();
  TObjectPtr<TkvDXFConverter> doc = TkvDXFConverter::CreateEx();
  doc->InitializeSectionsEnd();
  TObjectPtr<TkvDXFMText> mtext(new TkvDXFMText());
  mtext->SetText(Words(state.range(0)));
  mtext->SetHeight(2.5);
  mtext->SetRectWidth(60);
  mtext->SetHyphenation(AHyphenation);
  for (auto _ : state) {
    mtext->Loaded(doc.get());
    benchmark::DoNotOptimize(mtext->GetBox());
  }
  state.counters["runs"] = mtext->GetBlock()->GetCount();
  state.SetComplexityN(state.range(0));
}

void BM_MTextWrapWords(benchmark::State& state) { Run(state, false); }
void BM_MTextWrapChars(benchmark::State& state) { Run(state, true); }

}  // namespace

BENCHMARK(BM_MTextWrapWords)->RangeMultiplier(4)->Range(16, 1024)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_MTextWrapChars)->RangeMultiplier(4)->Range(16, 1024)->Unit(benchmark::kMillisecond)->Complexity();
