#!/usr/bin/env bash
# Builds Koefuda and runs every test. Tests that need a display or a sound server start
# their own (Xvfb, a private PulseAudio or PipeWire with a null sink). Then builds the Debian package,
# installs it, runs the installed program end to end and purges it. Then runs the whole suite
# again built with AddressSanitizer and UndefinedBehaviorSanitizer, and fuzzes the card file
# loader for a minute (the code page trip of voice names for half a minute, the reading front-end
# for 40 s). Each stage prints how long it took.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KOEFUDA_BUILD_DIR:-$root/build}
asan_build=${KOEFUDA_ASAN_BUILD_DIR:-$root/build-asan}
fuzz_build=${KOEFUDA_FUZZ_BUILD_DIR:-$root/build-fuzz}
fuzz_seconds=${KOEFUDA_FUZZ_SECONDS:-60}

stage() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}

run_ctest() {
  ctest --test-dir "$1" --output-on-failure --parallel 2 --timeout 600
}

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
apt_get() { DEBIAN_FRONTEND=noninteractive $SUDO apt-get -y "$@"; }

# The package as a user gets it: no lintian errors, installed with apt-get, the installed
# program through the end-to-end test, the file types a desktop sees, and "Open with" through its
# desktop entry, on a deck of any name heard at the sink. Purged after, whatever the outcome.
test_package() {
  local deb status=0
  bash "$root/scripts/package.sh"
  deb=$(cd "$build" && echo koefuda_*.deb)
  lintian --fail-on error,warning "$build/$deb"
  (cd "$build" && apt_get install --reinstall "./$deb")
  exercise_installed_package || status=$?
  apt_get purge koefuda
  return "$status"
}

exercise_installed_package() {
  local kind
  for kind in pulseaudio pipewire; do
    QT_QPA_PLATFORM=xcb bash "$root/scripts/with-sound-server.sh" "$kind" \
      bash "$root/scripts/with-xvfb.sh" bash "$root/tests/e2e/koefuda-e2e.sh" /usr/bin/koefuda \
      "$root/tests/e2e/fixtures/karuta.txt" "$build/installed-e2e-$kind" || return 1
  done
  bash "$root/tests/e2e/desktop-types.sh" || return 1
  bash "$root/tests/e2e/open-with.sh" gio launch /usr/share/applications/koefuda.desktop || return 1
  for kind in pulseaudio pipewire; do
    QT_QPA_PLATFORM=xcb bash "$root/scripts/with-sound-server.sh" "$kind" \
      bash "$root/scripts/with-xvfb.sh" bash "$root/tests/e2e/open-with-heard.sh" \
      /usr/share/applications/koefuda.desktop || return 1
  done
}

build_sanitized() {
  cmake -S "$root" -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKOEFUDA_SANITIZE=ON >/dev/null
  cmake --build "$asan_build"
}

# The suppressions name only system libraries' caches; see the file.
test_sanitized() {
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1} \
    LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/sanitizer/lsan.supp} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} run_ctest "$asan_build"
}

build_fuzzer() {
  CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOEFUDA_FUZZ=ON >/dev/null
  cmake --build "$fuzz_build" --target card_list_fuzzer code_page_repertoire_fuzzer \
    reading_plan_fuzzer
}

# Fuzzes a target for a number of seconds, on a fresh copy of its seeds so that the corpus in
# the tree changes only by hand. A crash leaves its input in the fuzz build folder and fails.
# Further arguments go to the fuzzer.
run_fuzzer() {
  local target=$1 seconds=$2 corpus=$fuzz_build/corpus-run/$1
  shift 2
  rm -rf "$corpus"
  mkdir -p "$corpus"
  cp "$root/tests/fuzz/corpus/$target"/* "$corpus"
  "$fuzz_build/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$fuzz_build/$target-" "$@" "$corpus"
}

stage "build" bash "$root/scripts/build.sh"
stage "tests" run_ctest "$build"
stage "package" test_package
stage "sanitizer build" build_sanitized
stage "sanitizer tests" test_sanitized
stage "fuzz build" build_fuzzer
stage "fuzzing the card file loader" run_fuzzer card_list_fuzzer "$fuzz_seconds"
stage "fuzzing the code page trip" run_fuzzer code_page_repertoire_fuzzer 30
# The time limit per input as tests/fuzz/CMakeLists.txt gives it, and why.
stage "fuzzing the reading front-end" run_fuzzer reading_plan_fuzzer 40 -timeout=5
