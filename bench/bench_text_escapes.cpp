// Decoding "\U+" and "\M+" escapes stays linear in the length of the text, also on a hostile chain in which every
// decoded backslash starts the next escape.
#include <benchmark/benchmark.h>

#include "foundation/kvFunctionText.h"

namespace {

// Both pieces are ten UTF-16 units long, so 256 escapes give 2560 units and the text grows evenly
// with the count.
UnicodeString MixedText(int64_t escapes)
{
  UnicodeString t;
  for (int64_t i = 0; i < escapes; ++i) t += (i % 2) ? u"ab\\U+00E9 " : u"\\M+182A0cd";
  return t;
}

// Code 005C is the backslash itself, and the tail has none of its own. With one escape the text is
// "\U+005CU+0041", and decoding its start leaves "\U+0041", an escape for "A".
UnicodeString Chain(int64_t escapes)
{
  UnicodeString t;
  for (int64_t i = 0; i < escapes; ++i) t += u"\\U+005C";
  return t + u"U+0041";
}

void BM_DecodeMixedEscapes(benchmark::State& state)
{
  const UnicodeString text = MixedText(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(DecodeUnicodeEscapes(text, kvDecodeU | kvDecodeM));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * sizeof(char16_t)));
}

void BM_DecodeBackslashChain(benchmark::State& state)
{
  const UnicodeString text = Chain(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(DecodeUnicodeEscapes(text, kvDecodeU));
  state.SetComplexityN(state.range(0));
}

// Code page 1252 holds the first of the three special letters but not the Cyrillic or the Japanese
// one.
void BM_EncodeEscapes(benchmark::State& state)
{
  UnicodeString text;
  for (int64_t i = 0; i < state.range(0); ++i) text += u"Plan \u00E9\u0416\u3042 ";
  for (auto _ : state) benchmark::DoNotOptimize(EncodeUnicodeEscapes(text, 1252));
  state.SetComplexityN(state.range(0));
}

}  // namespace

// The fit uses the n given to SetComplexityN. It only reports how well a straight line matches;
// nothing fails when the growth is steeper.
BENCHMARK(BM_DecodeMixedEscapes)->RangeMultiplier(8)->Range(1 << 8, 1 << 17)->Complexity(benchmark::oN);
BENCHMARK(BM_DecodeBackslashChain)->RangeMultiplier(8)->Range(1 << 8, 1 << 17)->Complexity(benchmark::oN);
BENCHMARK(BM_EncodeEscapes)->RangeMultiplier(8)->Range(1 << 8, 1 << 14)->Complexity(benchmark::oN);
