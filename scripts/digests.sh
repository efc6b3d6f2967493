#!/bin/sh
# Prints a digest of every output type from a few inputs, with and without
# normalizing and with a size limit: two builds that print the same table
# write the same bytes. Usage: digests.sh BUILD_DIR WORK_DIR
# The inputs are made in WORK_DIR/inputs on first use (espeak-ng, sox, lame
# and ffmpeg) and kept, so that both builds convert the very same files.
# The types are the ones the program's usage text lists.
set -eu
bin=$1/voxlathe
work=$2
in=$work/inputs
mkdir -p "$in" "$work/out"

# make NAME COMMAND...: runs the command that writes NAME unless it is there.
make_input() {
  name=$1
  shift
  [ -f "$in/$name" ] || "$@"
}
make_input voice.wav espeak-ng -w "$in/voice.wav" \
  "Thank you for calling. Please leave a message after the tone, and we will call you back."
make_input s44.wav sox "$in/voice.wav" -r 44100 -c 2 -b 16 "$in/s44.wav"
make_input m16.wav sox "$in/voice.wav" -r 16000 -c 1 -b 16 "$in/m16.wav"
make_input m8.wav sox "$in/voice.wav" -r 8000 -c 1 -b 16 "$in/m8.wav"
# sox writes a 24-bit stereo WAV in the extensible layout, which the reader
# refuses; wavpcm is the plain one.
make_input s48x24.wav sox "$in/voice.wav" -r 48000 -c 2 -b 24 "$in/s48x24.wav"
make_input s48x24p.wav sox "$in/voice.wav" -r 48000 -c 2 -b 24 -t wavpcm "$in/s48x24p.wav"
make_input cbr44.mp3 lame --quiet -b 128 "$in/s44.wav" "$in/cbr44.mp3"
make_input vbr22.mp3 lame --quiet -V 4 --resample 22.05 "$in/s44.wav" "$in/vbr22.mp3"
make_input untagged44.mp3 lame --quiet -t -b 64 "$in/s44.wav" "$in/untagged44.mp3"
make_input ff16.mp3 ffmpeg -loglevel error -y -i "$in/m16.wav" -c:a libmp3lame -b:a 32k \
  "$in/ff16.mp3"

last_type=$("$bin" -h 2>&1 | grep -o '[0-9][0-9]*:' | tr -d : | sort -n | tail -n 1)
for f in s44.wav m16.wav m8.wav s48x24.wav s48x24p.wav cbr44.mp3 vbr22.mp3 ff16.mp3 \
  untagged44.mp3; do
  for t in $(seq 0 "$last_type"); do
    for opts in "+n" "-n" "+n --limit 8" "-n --limit 8"; do
      out=$work/out/o
      rm -f "$out"
      # shellcheck disable=SC2086
      line=$("$bin" -i "$in/$f" -o "$out" --type $t $opts 2>/dev/null) && rc=0 || rc=$?
      sum=$( [ -f "$out" ] && md5sum < "$out" | cut -c1-12 || echo none)
      # Paths are the work directory's: left out, so two directories compare.
      echo "$f type $t $opts: rc=$rc $sum $(echo "${line##*(}" | sed "s|$work|WORK|g")"
    done
  done
done
