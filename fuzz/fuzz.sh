#!/usr/bin/env bash
# Builds the fuzz targets in their own folder and runs each for the given seconds.
#   fuzz/fuzz.sh SOURCE_FOLDER [SECONDS]
# Ends with one line per target, "fuzz NAME: N execuções, C falhas"; a target that failed
# names the folder where its failing inputs were kept. Exits non-zero when any target failed.
set -uo pipefail

FONTE="$1"
SEGUNDOS="${2:-60}"
PASTA="${MIRTANA_BUILD_FUZZ:-$FONTE/build-fuzz}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$FONTE")}" CCACHE_NOHASHDIR=1

# The fuzz preset of CMakePresets.json: clang, libFuzzer, ASan and UBSan, warnings as errors.
cmake -S "$FONTE" --preset fuzz -B "$PASTA" >/dev/null || exit 1
cmake --build "$PASTA" -j"${MIRTANA_JOBS:-$(nproc)}" --target fuzz_todos || exit 1

# Scratch files of the targets in memory: the loaders read real files.
export TMPDIR=/dev/shm LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8 TZ=America/Sao_Paulo QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

ALVOS=()
for exe in "$PASTA"/fuzz/fuzz_*; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue
  ALVOS+=("$(basename "$exe" | sed 's/^fuzz_//')")
done

# Inputs kept for a failure; a "slow-unit-" input (slow, not failing, common on a loaded
# machine) is not one.
falhas_em() {
  find "$1" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l
}

RESUMO=()
FALHOU=0
for nome in "${ALVOS[@]}"; do
  sementes="$FONTE/fuzz/corpus/$nome"
  trabalho="$PASTA/corpus/$nome"
  falhas="$PASTA/falhas/$nome"
  mkdir -p "$trabalho" "$falhas" "$sementes"
  antes=$(falhas_em "$falhas")
  log="$PASTA/falhas/$nome.log"
  # New inputs go to the work folder; the seeds in the repository are only read.
  "$PASTA/fuzz/fuzz_$nome" -max_total_time="$SEGUNDOS" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$falhas/" \
    "$trabalho" "$sementes" >"$log" 2>&1
  rc=$?
  execucoes=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  [ -n "$execucoes" ] || execucoes=$(grep -o '#[0-9]*' "$log" | tail -1 | tr -d '#')
  [ -n "$execucoes" ] || execucoes=0
  depois=$(falhas_em "$falhas")
  c=$((depois - antes))
  if [ "$rc" -ne 0 ] && [ "$c" -eq 0 ]; then c=1; fi
  if [ "$c" -gt 0 ]; then
    FALHOU=1
    tail -40 "$log" >&2
    RESUMO+=("fuzz $nome: $execucoes execuções, $c falhas ($falhas)")
  else
    RESUMO+=("fuzz $nome: $execucoes execuções, $c falhas")
  fi
done
printf '%s\n' "${RESUMO[@]}"
exit $FALHOU
