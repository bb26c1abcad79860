#!/usr/bin/env bash
# Makes the sample green-screen clip: a simple presenter figure swaying on pure green, with a 440 Hz tone.
# Usage: make-sample-clip.sh [OUTPUT.mp4] [SECONDS]   (default: presenter.mp4 beside this script, 10 s)
# H.264 (yuv420p) and AAC in MP4, 640x360 at 25 frames per second, 48 kHz stereo.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/presenter.mp4}
seconds=${2:-10}
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing (Debian package ffmpeg)" >&2; exit 1; }

# The figure: legs, a jacket with arms and a head, moved together by one horizontal sway.
sway="120*sin(t*0.8)"
tmp="$out.part.mp4"
ffmpeg -nostdin -v error -y \
  -f lavfi -i "color=c=0x00FF00:s=640x360:r=25:d=$seconds" \
  -f lavfi -i "color=c=0x303040:s=70x90:r=25:d=$seconds" \
  -f lavfi -i "color=c=0x2848A8:s=130x110:r=25:d=$seconds" \
  -f lavfi -i "color=c=0xE8B894:s=46x54:r=25:d=$seconds" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
  -filter_complex "[0][1]overlay=x='285+$sway':y=270:eval=frame[a];[a][2]overlay=x='255+$sway':y=160:eval=frame[b];[b][3]overlay=x='297+$sway':y=106:eval=frame,format=yuv420p[v];[4]aformat=channel_layouts=stereo[s]" \
  -map "[v]" -map "[s]" -c:v libx264 -preset veryfast -crf 16 -g 25 -c:a aac -b:a 128k \
  -t "$seconds" -movflags +faststart "$tmp"
mv -f "$tmp" "$out"
echo "$out"
