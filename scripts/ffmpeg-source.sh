#!/bin/sh
# Debian's ffmpeg source package, the version of the installed
# libavcodec-dev, fetched into the cache (scripts/debian-source.sh). Usage:
#   ffmpeg-source.sh [--tarball] [CACHE_DIR]
set -eu
if [ "${1:-}" = --tarball ]; then
  shift
  exec sh "$(dirname "$0")/debian-source.sh" --tarball ffmpeg libavcodec-dev "$@"
fi
exec sh "$(dirname "$0")/debian-source.sh" ffmpeg libavcodec-dev "$@"
