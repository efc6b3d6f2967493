#!/bin/sh
# Builds the product as a device's firmware build would: a toolchain file
# that sets only the compilers, the system, the processor and pkg-config's
# search path (no variable of the project's own), the tests left out, and
# the MP3 decoder and the libraries the product embeds from their release
# tarballs. Then checks that the
# program and both modules are for the target and that the program converts
# a WAV and an MP3 under qemu-user. Usage:
#   test-integrator.sh ARCH BUILD_DIR WAV MP3 JOBS
# ARCH is armhf or arm64; the target's -dev packages and the cross compiler
# are Debian's (make deps-cross), each tarball the one Debian's source
# package is made from (scripts/debian-source.sh --tarball), checked against
# the sha256 its .dsc gives.
set -eu

arch=$1
build=$2
wav=$3
mp3=$4
jobs=$5
case $arch in
  armhf) triplet=arm-linux-gnueabihf processor=arm qemu=qemu-arm-static machine="ARM," ;;
  arm64) triplet=aarch64-linux-gnu processor=aarch64 qemu=qemu-aarch64-static machine="ARM aarch64" ;;
  *) echo "test-integrator: unknown architecture '$arch' (armhf or arm64)" >&2; exit 2 ;;
esac
say() { echo "test-integrator: $*"; }
fail() { echo "test-integrator: $*" >&2; exit 1; }

# -DVOXLATHE_<LIB>_SOURCE=TARBALL -DVOXLATHE_<LIB>_SHA256=SUM for each.
sources=
for s in FFMPEG=ffmpeg=libavcodec-dev SOXR=libsoxr=libsoxr-dev SPEEX=speex=libspeex-dev \
    OPUS=opus=libopus-dev; do
  var=${s%%=*}
  rest=${s#*=}
  tarball=$(sh "$(dirname "$0")/debian-source.sh" --tarball "${rest%%=*}" "${rest#*=}")
  sources="$sources -DVOXLATHE_${var}_SOURCE=$tarball -DVOXLATHE_${var}_SHA256=$(cat "$tarball.sha256")"
done

rm -rf "$build"
mkdir -p "$build"
# The toolchain file as an SDK would write it; an SDK with a sysroot of its
# own also sets CMAKE_SYSROOT, Debian's multiarch needs none.
cat >"$build/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR $processor)
set(CMAKE_C_COMPILER $triplet-gcc)
set(CMAKE_CXX_COMPILER $triplet-g++)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/$triplet/pkgconfig:/usr/share/pkgconfig)
EOF

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$build/toolchain.cmake" \
  -DVOXLATHE_TESTS=OFF $sources -DVOXLATHE_FFMPEG_JOBS="$jobs" -DVOXLATHE_LIBS_JOBS="$jobs" \
  >"$build/configure.log" || {
  cat "$build/configure.log" >&2
  fail "configure failed"
}
grep ' built from ' "$build/configure.log" || true
cmake --build "$build" -j "$jobs" >"$build/build.log" || {
  tail -n 40 "$build/build.log" >&2
  fail "build failed"
}

for f in voxlathe libvoxmp3.so libceltcodec.so; do
  what=$(file -b "$build/$f")
  case $what in
    *"$machine"*) say "$f: $what" ;;
    *) fail "$f is not for $arch: $what" ;;
  esac
done

# The installed layout, staged: the program finds its modules in lib/voxlathe.
stage=$build/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
for in in "$wav" "$mp3"; do
  out=$build/converted.g722
  rm -f "$out"
  line=$("$qemu" "$stage/usr/bin/voxlathe" -i "$in" -o "$out" --type 1) ||
    fail "$(basename "$in") did not convert (status $?)"
  size=$(wc -c <"$out")
  case $line in
    *"decoded to"*"(size: $size)") say "$(basename "$in"): $line" ;;
    *) fail "$(basename "$in"): unexpected result line '$line' for $size bytes" ;;
  esac
done
