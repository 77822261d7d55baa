# Shared set-up of the benchmark scripts: folders, a Release build of the
# given targets, and the 256 MB corpus. Sourced, not run.
# Environment: KESTRINO_BENCH_BUILD (build folder, default build-bench),
# KESTRINO_BENCH_MB (corpus size, default 256).
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KESTRINO_BENCH_BUILD:-$root/build-bench}"
out="$root/bench/out"
mb="${KESTRINO_BENCH_MB:-256}"
corpus="$out/corpus"

# build_release TARGET...: configures the Release build once, then builds.
build_release() {
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DKESTRINO_BUILD_TESTS=OFF -DKESTRINO_BUILD_BENCH=OFF >/dev/null
  fi
  cmake --build "$build" --target "$@" >/dev/null
}
