#!/usr/bin/env bash
# Today's formats on generated 1080p clips (an 8-bit and a 10-bit one, 25 fps
# with 48 kHz stereo): for every starting preset of the formats added after the
# first twelve, and the H.264 starting preset beside them, the encoding speed
# (frames per second of the whole conversion by qova-strandel-cli), the file
# size and the picture's PSNR and SSIM against the source (FFmpeg's psnr and
# ssim filters; the reference is brought to the output's size first, so a
# preset's own resize is not counted as loss). Then the converter's wall time
# over FFmpeg run directly with the same encoder settings on one job.
#
#   bench/encoder/today_formats_bench.sh [PROGRAM_FOLDER] [SECONDS] [RUNS] [PART]
#
# PROGRAM_FOLDER defaults to build-test/bin, SECONDS (the clips' length) to 30,
# RUNS (of each side of the wall-time comparison; the fastest counts) to 2,
# PART to "all"; "table" runs only the presets' table, "ratio" only the
# wall-time comparison (on a slow machine the table can take shorter clips
# than the comparison).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:-$root/build-test/bin}
seconds=${2:-30}
runs=${3:-2}
part=${4:-all}
settings=$root/resources/settings.xml
cli=$program/qova-strandel-cli
work=$(mktemp -d "${TMPDIR:-/tmp}/qs-today-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
frames=$((seconds * 25))

ffmpeg_quiet() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
now() { date +%s.%N; }
calc() { awk "BEGIN { print $* }"; }

# Test pattern with moving noise, so the encoders have texture to keep.
picture="testsrc2=size=1920x1080:rate=25:duration=$seconds,noise=alls=5:allf=t+u"
sound="sine=frequency=440:sample_rate=48000:duration=$seconds"
echo "Making the ${seconds}-second 1080p sources ..." >&2
ffmpeg_quiet -f lavfi -i "$picture" -f lavfi -i "$sound" -ac 2 -c:v libx264 -preset veryfast \
  -crf 6 -pix_fmt yuv420p -color_primaries bt709 -color_trc bt709 -colorspace bt709 \
  -c:a flac "$work/source 8-bit.mkv"
[ "$part" = ratio ] || ffmpeg_quiet -f lavfi -i "$picture" -f lavfi -i "$sound" -ac 2 -c:v libx264 -preset veryfast \
  -crf 6 -pix_fmt yuv420p10le -color_primaries bt709 -color_trc bt709 -colorspace bt709 \
  -c:a flac "$work/source 10-bit.mkv"

# "<psnr> <ssim>" of `output` against `source`, compared in `format`.
fidelity() {
  local output=$1 source=$2 format=$3 size
  size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x \
    "$output")
  local log
  log=$(ffmpeg -nostdin -hide_banner -i "$output" -i "$source" -lavfi \
    "[1:v]scale=${size/x/:}:flags=bilinear,format=$format,split[r1][r2];[0:v]format=$format,split[d1][d2];[d1][r1]psnr;[d2][r2]ssim" \
    -f null - 2>&1)
  local psnr ssim
  psnr=$(grep -o 'PSNR y:[^ ]* u:[^ ]* v:[^ ]* average:[0-9.inf]*' <<<"$log" | sed 's/.*average://')
  ssim=$(grep -o 'SSIM Y:[^ ]* .*All:[0-9.]*' <<<"$log" | sed 's/.*All://')
  echo "$psnr $ssim"
}

presets=(
  "MPEG 4 H264 original size 2500 kbit/s"
  "MP4 H.265 original size, quality 24"
  "MP4 H.265 10-bit original size (HDR kept)"
  "MKV AV1 10-bit for archiving + FLAC"
  "MKV H.264 for old players"
  "MKV H.265 10-bit original size + Opus"
  "WebM VP9 720p for the web"
  "WebM AV1 1080p for the web"
)

[ "$part" = ratio ] || printf '%-44s %-7s %8s %10s %9s %8s %8s\n' preset source fps "size MB" "kbit/s" "PSNR dB" SSIM
depths=(8 10)
[ "$part" = ratio ] && depths=()
for depth in "${depths[@]}"; do
  source="$work/source $depth-bit.mkv"
  format=yuv420p
  [ "$depth" = 10 ] && format=yuv420p10le
  for preset in "${presets[@]}"; do
    out="$work/out"
    rm -rf "$out"
    mkdir -p "$out"
    start=$(now)
    "$cli" --settings "$settings" --preset "$preset" --output-dir "$out" "$source" >/dev/null
    wall=$(calc "$(now) - $start")
    output=$(find "$out" -type f -name '*_new.*' | head -1)
    bytes=$(stat -c %s "$output")
    read -r psnr ssim < <(fidelity "$output" "$source" "$format")
    printf '%-44s %-7s %8.2f %10.2f %9.0f %8s %8s\n' "$preset" "$depth-bit" \
      "$(calc "$frames / $wall")" "$(calc "$bytes / 1000000")" \
      "$(calc "$bytes * 8 / $seconds / 1000")" "$psnr" "$ssim"
  done
done

# The converter against FFmpeg run directly: "MKV H.264 for old players" on
# the 8-bit clip, and the FFmpeg command with that preset's encoder settings.
[ "$part" = table ] && exit 0
source="$work/source 8-bit.mkv"
best() { sort -g | head -1; }
converter=()
direct=()
for ((i = 0; i < runs; ++i)); do
  rm -rf "$work/out" && mkdir -p "$work/out"
  start=$(now)
  "$cli" --settings "$settings" --preset "MKV H.264 for old players" --output-dir "$work/out" \
    "$source" >/dev/null
  converter+=("$(calc "$(now) - $start")")
  start=$(now)
  ffmpeg_quiet -i "$source" -map 0:v -map 0:a -c:v libx264 -pix_fmt yuv420p -crf 21 \
    -preset medium -c:a aac -b:a 192k -ac 2 "$work/direct.mkv"
  direct+=("$(calc "$(now) - $start")")
done
c=$(printf '%s\n' "${converter[@]}" | best)
d=$(printf '%s\n' "${direct[@]}" | best)
printf '\nconverter %.2f s, FFmpeg directly %.2f s (fastest of %d): ratio %.3f (goal <= 1.02)\n' \
  "$c" "$d" "$runs" "$(calc "$c / $d")"
