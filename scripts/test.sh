#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test with CTest.
#
# Under CI (CI=true) two checks come first: the layers below the windows and
# the server are configured and built alone, without QtWidgets, so that a
# window dependency in them fails the build; and warnings are errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/bootstrap.sh"
build="${VTL_BUILD_DIR:-$root/build}"
jobs="$(nproc)"

# Objects are shared between the build folders (and kept between runs).
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
strict=()
if [ "${CI:-}" = "true" ]; then
  strict=(-DVTL_WERROR=ON)
  echo "test: checking the formatting of every C++ file"
  (cd "$root" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)
  echo "test: building the layers below the windows and the server without QtWidgets"
  cmake -S "$root" -B "$build-nogui" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "${strict[@]}" \
    -DVTL_GUI=OFF -DVTL_BENCH=OFF -DVTL_TESTS=OFF >/dev/null
  if grep -q "Qt6Widgets_DIR:PATH=/" "$build-nogui/CMakeCache.txt"; then
    echo "test: QtWidgets was looked up by a build without windows" >&2
    exit 1
  fi
  cmake --build "$build-nogui" -j"$jobs"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "${strict[@]}" >/dev/null
cmake --build "$build" -j"$jobs"
cd "$build"
# The server's PostgreSQL tests run against a throw-away cluster.
"$root/scripts/with_pg.sh" ctest --output-on-failure -j"$jobs" --timeout 300 "$@"
