#!/usr/bin/env bash
# Runs one fuzz target for CTest (see README.md):
#
#   run-fuzz.sh replay NAME BINARY SOURCE_DIR WORK_DIR   every kept regression of NAME once
#   run-fuzz.sh fuzz   NAME BINARY SOURCE_DIR WORK_DIR   a bounded fuzzing run from the seeds and the regressions
#
# regressions/pending.txt lists the cases (and the fuzzing runs) held back until their fix lands; a held-back run
# exits with 77, which CTest reports as skipped.
#
# Settings from the environment: QUORVEX_FUZZ_SECONDS (seconds of fuzzing; default QUORVEX_FUZZ_DEFAULT_SECONDS,
# which CMake sets, else 20), QUORVEX_FUZZ_RSS_MB (2048), QUORVEX_FUZZ_MALLOC_MB (1024), QUORVEX_FUZZ_TIMEOUT
# (seconds per input, 10), QUORVEX_FUZZ_MAX_LEN (longest input; libFuzzer's choice when empty),
# QUORVEX_FUZZ_KEEP_CORPUS (1: start from the working corpus of earlier runs instead of the seeds alone).
#
# Everything the run writes goes below WORK_DIR (in the build tree): the seeds, the working corpus, what a crash
# leaves behind, temporary files. The source tree is only read.
set -euo pipefail

mode=$1 name=$2 binary=$3 source_dir=$4 work=$5

seconds=${QUORVEX_FUZZ_SECONDS:-${QUORVEX_FUZZ_DEFAULT_SECONDS:-20}}
limits=(-rss_limit_mb="${QUORVEX_FUZZ_RSS_MB:-2048}" -malloc_limit_mb="${QUORVEX_FUZZ_MALLOC_MB:-1024}"
        -timeout="${QUORVEX_FUZZ_TIMEOUT:-10}")
regressions=$source_dir/regressions/$name
pending=$source_dir/regressions/pending.txt

if [ ! -x "$binary" ]; then
  echo "The fuzz target $binary is not built: build the fuzzing tree first (make test does)." >&2
  exit 1
fi

mkdir -p "$work/tmp"
export TMPDIR=$work/tmp
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
cd "$work"

# The kept regressions of this target, less those listed in pending.txt (faults whose fix has not landed yet).
replay_files=()
if [ -d "$regressions" ]; then
  while IFS= read -r -d '' file; do
    rel=$name/$(basename "$file")
    if [ -f "$pending" ] && grep -q "^$rel\b" "$pending"; then
      echo "pending, not replayed: $rel"
      continue
    fi
    replay_files+=("$file")
  done < <(find "$regressions" -maxdepth 1 -type f ! -name '.*' -print0 | sort -z)
fi

case $mode in
  replay)
    if [ ${#replay_files[@]} -eq 0 ]; then
      echo "fuzz_$name: no regressions kept"
      exit 0
    fi
    # Given files, libFuzzer runs each once and stops at the first that fails.
    "$binary" "${limits[@]}" -error_exitcode=1 -timeout_exitcode=1 "${replay_files[@]}"
    echo "fuzz_$name: ${#replay_files[@]} regressions replayed"
    ;;
  fuzz)
    if [ -f "$pending" ] && grep -q "^$name/fuzz\b" "$pending"; then
      echo "fuzz_$name skipped: $(grep "^$name/fuzz\b" "$pending" | head -1)"
      exit 77
    fi
    # A fresh corpus each run keeps its cost bounded (libFuzzer first runs every input of the corpus);
    # QUORVEX_FUZZ_KEEP_CORPUS=1 keeps and extends the one of earlier runs, for hand runs that build on each other.
    rm -rf seeds
    if [ "${QUORVEX_FUZZ_KEEP_CORPUS:-0}" != 1 ]; then rm -rf corpus; fi
    QUORVEX_FUZZ_SEED_DIR=$work/seeds "$binary"
    mkdir -p corpus artifacts
    cp seeds/* corpus/
    if [ ${#replay_files[@]} -gt 0 ]; then cp "${replay_files[@]}" corpus/; fi
    # libFuzzer ends a failing run with 77 by default, the code CTest takes for "skipped": failures end with 1.
    options=("${limits[@]}" -error_exitcode=1 -timeout_exitcode=1 -max_total_time="$seconds" -artifact_prefix="$work/artifacts/" -print_final_stats=1)
    if [ -n "${QUORVEX_FUZZ_MAX_LEN:-}" ]; then options+=(-max_len="$QUORVEX_FUZZ_MAX_LEN"); fi
    status=0
    "$binary" "${options[@]}" corpus 2> >(tee fuzz.log >&2) || status=$?
    wait
    if [ $status -ne 0 ]; then
      echo "fuzz_$name failed; the input is kept in $work/artifacts/." >&2
      echo "Add it as a case under tests/fuzz/regressions/$name/ once the fault is understood." >&2
      exit $status
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' fuzz.log | tail -1)
    echo "fuzz_$name: ${runs:-?} executions in $seconds s; corpus of $(ls corpus | wc -l) inputs"
    ;;
  *)
    echo "usage: run-fuzz.sh replay|fuzz NAME BINARY SOURCE_DIR WORK_DIR" >&2
    exit 2
    ;;
esac
