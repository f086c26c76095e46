#!/usr/bin/env bash
# Builds the kit three times, normally (build/), optimised as users build it
# (build-release/) and with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/), with warnings as errors, and runs every test in each.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
# Ninja when it is there, unless a build folder was already made with another generator.
generator() {
  if [ ! -f "$1/CMakeCache.txt" ] && command -v ninja >/dev/null; then echo "-G Ninja"; fi
}

cmake -S . -B build $(generator build) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIT_WERROR=ON
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-release $(generator build-release) -DCMAKE_BUILD_TYPE=Release -DKIT_WERROR=ON
cmake --build build-release -j "$jobs"
(cd build-release && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-asan $(generator build-asan) -DCMAKE_BUILD_TYPE=Debug -DKIT_SANITIZE=ON -DKIT_WERROR=ON
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j "$jobs")

# As a packager builds it: no tests, no benchmarks, and GoogleTest out of
# reach, in a clean build folder, with the compiler's warnings as warnings
# (build-release has them as errors); then installed into a scratch prefix,
# the programs and the man pages checked.
rm -rf build-package
cmake -S . -B build-package $(generator build-package) -DCMAKE_BUILD_TYPE=Release \
  -DKIT_BUILD_TESTS=OFF -DKIT_BUILD_BENCHMARKS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
cmake --build build-package -j "$jobs"
cmake --install build-package --prefix build-package/prefix
for program in velmot korval tabulon bbscheck tabidx make_sample_bbs; do
  test -x "build-package/prefix/bin/$program"
  test -f "build-package/prefix/share/man/man1/$program.1"
done
test -f build-package/prefix/include/bbs_kit/toolkit/table/table.h
