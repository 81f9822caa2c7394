// The packed sorted lists: adding keys in order (appends) against random order (each add moves the tail of the
// block), and the quicksort.
#include <benchmark/benchmark.h>

#include <random>

#include "foundation/kvLists.h"

// Times building and sorting lists whose input is prepared before the timed loop, from fixed seeds
// where it is random, so that runs see the same data. A fresh list is made in each iteration,
// which puts its construction, growth and destruction inside the measured time.
static void BM_CollectionAddAscending(benchmark::State& state)
{
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TkvCollection c;
    for (int i = 0; i < n; ++i) c.Add(nullptr, uint64_t(i));
    benchmark::DoNotOptimize(c.List());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CollectionAddAscending)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_CollectionAddRandom(benchmark::State& state)
{
  const int n = static_cast<int>(state.range(0));
  std::mt19937_64 rng(1);
  std::vector<uint64_t> keys(static_cast<size_t>(n));
  for (auto& k : keys) k = rng();
  for (auto _ : state) {
    // An empty collection each time: one kept between iterations would grow by n keys per pass and
    // make later passes slower.
    TkvCollection c;
    for (uint64_t k : keys) c.Add(nullptr, k);
    benchmark::DoNotOptimize(c.List());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CollectionAddRandom)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_DoubleListSort(benchmark::State& state)
{
  const int n = static_cast<int>(state.range(0));
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> dist(-1e6, 1e6);
  std::vector<double> values(static_cast<size_t>(n));
  for (auto& v : values) v = dist(rng);
  for (auto _ : state) {
    TkvDoubleList l;
    // The unsorted values are copied in again before each sort, since otherwise later iterations
    // would sort a list already in order.
    l.AppendArray(values.data(), n);
    l.Sort();
    benchmark::DoNotOptimize(l.List());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DoubleListSort)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
