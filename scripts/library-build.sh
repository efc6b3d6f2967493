#!/bin/sh
# Builds one library the program embeds (libsoxr, libspeex or libopus) from
# its unpacked, patched source tree: the static, position-independent
# archive alone, no programs, tests, examples or documentation. Usage:
#   library-build.sh LIBRARY SOURCE BUILD JOBS [OPTION...]
# LIBRARY is soxr (built with CMake), speex or opus (autotools). The options
# go to the library's own configuration as they are: for a cross build the
# tools and the target (-DCMAKE_C_COMPILER=... for soxr, --host=... for the
# others). The compiler flags come in CFLAGS and CPPFLAGS. The archive is
# left in BUILD/out/, the headers to compile against in BUILD/include/.
set -eu

library=$1
source=$2
build=$3
jobs=$4
shift 4

# Variables set on an outer make's command line would reach the library's
# make through MAKEFLAGS and override its own.
unset MAKEFLAGS MFLAGS MAKEOVERRIDES MAKELEVEL

mkdir -p "$build/work" "$build/out" "$build/include"
cd "$build/work"

# The configuration is redone only when the flags or options change.
wanted=$(printf '%s\n' "CFLAGS=${CFLAGS:-}" "CPPFLAGS=${CPPFLAGS:-}" "$@")
configured() { [ "$(cat .voxlathe-configured 2>/dev/null)" = "$wanted" ]; }
log() {
  "$@" >>build.log 2>&1 || {
    tail -n 50 build.log >&2
    exit 1
  }
}

case $library in
  soxr)
    if ! configured; then
      find . -mindepth 1 -delete
      # CMake takes no CPPFLAGS: Debian's build adds them to CFLAGS too.
      log env CFLAGS="${CFLAGS:-} ${CPPFLAGS:-}" cmake -S "$source" -B . -G "Unix Makefiles" \
        -DCMAKE_BUILD_TYPE=None -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
        -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF \
        -DCMAKE_DISABLE_FIND_PACKAGE_LibAVCodec=ON -DCMAKE_DISABLE_FIND_PACKAGE_LibAVUtil=ON \
        "$@"
      printf '%s\n' "$wanted" >.voxlathe-configured
    fi
    log cmake --build . -j "$jobs" --target soxr
    cp src/libsoxr.a "$build/out/"
    cp "$source/src/soxr.h" "$build/include/"
    ;;
  speex | opus)
    if ! configured; then
      # make goes by time stamps alone: a new configuration starts afresh.
      find . -mindepth 1 -delete
      if [ "$library" = speex ]; then
        set -- --disable-binaries "$@"
      else
        set -- --enable-custom-modes --disable-doc --disable-extra-programs "$@"
      fi
      # The shipped configure and makefiles as they are: no autotools run.
      log "$source/configure" --enable-static --disable-shared --with-pic \
        --disable-maintainer-mode "$@"
      printf '%s\n' "$wanted" >.voxlathe-configured
    fi
    if [ "$library" = speex ]; then
      log make -j "$jobs" -C libspeex libspeex.la
      cp libspeex/.libs/libspeex.a "$build/out/"
      mkdir -p "$build/include/speex"
      cp "$source"/include/speex/*.h include/speex/speex_config_types.h "$build/include/speex/"
    else
      log make -j "$jobs" libopus.la
      cp .libs/libopus.a "$build/out/"
      mkdir -p "$build/include/opus"
      cp "$source"/include/*.h "$build/include/opus/"
    fi
    ;;
  *)
    echo "library-build: unknown library '$library'" >&2
    exit 2
    ;;
esac
