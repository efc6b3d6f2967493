#!/bin/sh
# Builds the MP3 module's decoder from an unpacked FFmpeg source tree
# (Debian's source package or an FFmpeg release): libavcodec with only the
# MP3 (float) decoder and the MPEG audio parser, and the libavutil it needs,
# static, position-independent, every symbol hidden, and installs their
# headers and archives into STAGE/usr/local. Usage:
#   ffmpeg-build.sh SOURCE BUILD STAGE JOBS [CONFIGURE_OPTION...]
# The options that follow JOBS go to configure as they are: for a cross
# build the tools and the target (--enable-cross-compile, --cc=..., --arch=...).
# The compiler flags come in CFLAGS, CPPFLAGS and LDFLAGS; the build
# directory's path is mapped here.
set -eu

source=$1
build=$2
stage=$3
jobs=$4
shift 4

# Variables set on an outer make's command line (ARCH=armhf, say) would
# reach this make through MAKEFLAGS and override FFmpeg's own.
unset MAKEFLAGS MFLAGS MAKEOVERRIDES MAKELEVEL

mkdir -p "$build"
cd "$build"
# configure takes a link named src in the working directory for the source
# tree and then names every source file relative to it: no path of this
# machine goes into the objects through __FILE__, nor into the configuration
# string that avcodec_configuration() returns, which holds the arguments
# below alone (the compiler flags come through the environment).
ln -sfn "$source" src
# The debug information records the compilation directory, this one, as
# "ffmpeg". configure splits CFLAGS on blanks, so the map, which holds this
# directory's path, reaches the compiler in a response file named relative
# to it (configure and make run every compile here), every character
# escaped.
printf '%s\n' "-ffile-prefix-map=$PWD=ffmpeg" | sed 's/./\\&/g' >prefix-map.rsp
export CFLAGS="${CFLAGS:+$CFLAGS }@prefix-map.rsp"

set -- --disable-everything --enable-decoder=mp3float --enable-parser=mpegaudio \
  --disable-programs --disable-doc --disable-avdevice --disable-avformat --disable-avfilter \
  --disable-swresample --disable-swscale --disable-postproc --disable-network \
  --disable-autodetect --enable-static --disable-shared --enable-pic "$@"

# The configuration is redone only when the flags or arguments change.
wanted=$(printf '%s\n' "CFLAGS=${CFLAGS:-}" "CPPFLAGS=${CPPFLAGS:-}" "LDFLAGS=${LDFLAGS:-}" "$@")
if [ ! -f ffbuild/config.mak ] || [ "$(cat .voxlathe-configured 2>/dev/null)" != "$wanted" ]; then
  rm -f .voxlathe-configured
  ./src/configure "$@" >configure.log 2>&1 || {
    cat configure.log ffbuild/config.log >&2
    exit 1
  }
  printf '%s\n' "$wanted" >.voxlathe-configured
fi

make -j "$jobs" libavcodec/libavcodec.a libavutil/libavutil.a >make.log 2>&1 || {
  tail -n 50 make.log >&2
  exit 1
}
make install-libs install-headers DESTDIR="$stage" >>make.log 2>&1 || {
  tail -n 50 make.log >&2
  exit 1
}
