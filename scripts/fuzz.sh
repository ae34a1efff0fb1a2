#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan and UBSan; build-fuzz/) and
# runs one of them, or all in turn, for SECONDS each.
#
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#   scripts/fuzz.sh all SECONDS
#
# TARGET: settings, list_file, script, legacy_command_line, wmv_profile,
# progress_scan. Each run starts from small valid inputs made from the
# project's own files (build-fuzz/seeds/TARGET) and keeps what it learns in
# build-fuzz/corpus/TARGET. A crash stops the run with a non-zero exit and
# leaves its input in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
TARGETS=(settings list_file script source_notes legacy_command_line wmv_profile progress_scan)
if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET|all SECONDS [libFuzzer options...]" >&2
  echo "targets: ${TARGETS[*]}" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
if [ "$target" = all ]; then
  selected=("${TARGETS[@]}")
else
  case " ${TARGETS[*]} " in
    *" $target "*) selected=("$target") ;;
    *) echo "unknown target: $target (one of: ${TARGETS[*]})" >&2; exit 2 ;;
  esac
fi

build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DQS_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
names=()
for t in "${selected[@]}"; do names+=("qs_fuzz_$t"); done
# Quiet when it builds; its errors when it does not.
if ! cmake --build "$build" --target "${names[@]}" >"$build/build.log" 2>&1; then
  grep -v '^\[' "$build/build.log" | tail -n 60 >&2
  echo "the fuzz targets did not build (full output in $build/build.log)" >&2
  exit 1
fi
tail -n 1 "$build/build.log"

# Seeds: valid inputs of each reader, from the files the tests use.
seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds"/{settings,list_file,script,source_notes,legacy_command_line,wmv_profile,progress_scan}
cp resources/settings.xml tests/presets/data/*.xml tests/cli/data/*.xml "$seeds/settings/"
printf '/media/a.avi\r\n/media/b c.mkv\r\n' >"$seeds/list_file/crlf"
printf '\xef\xbb\xbfa.avi\nb.avi\r\n\r\nc.avi' >"$seeds/list_file/mixed"
cp resources/wmv_profiles/*.prx "$seeds/wmv_profile/"
for f in tests/filters/golden/*.avs.txt; do
  # Sources by base name: the fuzz target's work folder has files of those names.
  sed -E 's#"/[^"]*/([^/"]*)"#"\1"#g' "$f" >"$seeds/script/$(basename "$f" .avs.txt)"
done
printf 'DirectShowSource("clip.avi", fps=25).ConvertToYUY2\nTrim(0, 9)\nBilinearResize(32, 24)\n' \
  >"$seeds/script/plain"
printf 'qova-source-notes 1\n/v/a\\tb.mp4\t2049\t131\t40960\t1700000000123456789\t1700000000123456789\t1\t0\t320\t240\t2\t25\t1\t1\t44100\t1\tmono\t2.0000001\n' \
  >"$seeds/source_notes/clip"
printf '%s\n' -i ds.avs -f mp4 -vcodec h264 -acodec aac -b 1000 -r 25 -aspect 4:3 -ab 128 -ar 44100 \
  -ac 2 '"/out/a b_new.mp4"' >"$seeds/legacy_command_line/mp4"
printf '%s\n' -i ds.avs -target pal-dvd -aspect 16:9 /out/x.mpg >"$seeds/legacy_command_line/dvd"
{
  printf 'A'
  printf 'Input #0, avisynth, from ds.avs:\n  Duration: 00:00:04.00\n'
  printf 'frame=   57 fps=0.0 q=0.0 size=       0kB time=00:00:00.00 bitrate=N/A    \r'
  printf 'frame=  123 fps= 25 q=2.0 size=     512kB time=00:00:04.92 bitrate= 852.3kbits/s\r\n'
} >"$seeds/progress_scan/progress"
printf 'x[mpeg4] maybe incorrect parameters such as bit_rate, rate, width or height\n' \
  >"$seeds/progress_scan/error"

mkdir -p "$build/artifacts"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for t in "${selected[@]}"; do
  corpus=$build/corpus/$t
  mkdir -p "$corpus"
  echo "== fuzzing $t for ${seconds}s"
  nice -n 10 "$build/bin/qs_fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" "$@" \
    "$corpus" "$seeds/$t" 2>"$build/fuzz-$t.log" || {
    tail -n 60 "$build/fuzz-$t.log" >&2
    echo "fuzz target $t failed; its input is in $build/artifacts/" >&2
    exit 1
  }
  grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$build/fuzz-$t.log" | tr '\n' ' '
  echo
done
