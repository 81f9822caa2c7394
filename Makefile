# Quorvex: the two set-up commands are `make run` and `make test`; `make bench` prints the benchmark figures.
# `make test` builds two trees: build/test (g++, sanitizers, the test executables) and build/fuzz (clang, the
# libFuzzer targets of tests/fuzz), then runs every CTest test of build/test, the fuzzing runs (label `fuzz`) included.
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja

.PHONY: run test bench deps build-release build-test build-bench clean

deps:
	@scripts/install-deps

build-release: deps
	@cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build/release --target quorvex

run: build-release
	@build/release/App/quorvex

build-test: deps
	@cmake -S . -B build/test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQUORVEX_SANITIZE=ON -DQUORVEX_TESTS=ON -DQUORVEX_UNITY=ON >/dev/null
	@cmake --build build/test
	@CC=clang CXX=clang++ cmake -S . -B build/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE= -DQUORVEX_FUZZ=ON -DQUORVEX_UNITY=ON >/dev/null
	@cmake --build build/fuzz

test: build-test
	@cd build/test && ctest --output-on-failure -j $(JOBS)

build-bench: deps
	@cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BENCH=ON >/dev/null
	@cmake --build build/bench

# bench_convert times whole converter processes: `make bench BEFORE=other/qvconvert` measures a second converter (a
# build of an earlier commit) in the same run, LARGE=1 adds the drawings of 1e6 entities (several minutes).
CONVERT_ARGS := $(if $(BEFORE),--before $(BEFORE)) $(if $(LARGE),--large)

bench: build-bench
	@set -e; for b in build/bench/bench/bench_*; do [ -x "$$b" ] || continue; echo "== $$(basename $$b)"; \
	  if [ "$$(basename $$b)" = bench_convert ]; then "$$b" $(CONVERT_ARGS); else "$$b"; fi; done; true

clean:
	rm -rf build
