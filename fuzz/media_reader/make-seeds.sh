#!/usr/bin/env bash
# Makes the media harnesses' seeds with ffmpeg: a short small clip with sound in several containers and
# codecs, each under 64 KB (the campaign's largest input). Usage: make-seeds.sh FOLDER
set -euo pipefail
out=$1
mkdir -p "$out"
pic="-f lavfi -i testsrc2=size=64x48:rate=10:duration=0.5"
snd="-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.5"
make() {
  local name=$1; shift
  [ -s "$out/$name" ] && return 0
  ffmpeg -nostdin -v error -y "$@" "$out/$name.tmp.${name##*.}" && mv "$out/$name.tmp.${name##*.}" "$out/$name"
}
make mpeg4-mp2.avi $pic $snd -c:v mpeg4 -q:v 8 -c:a mp2 -b:a 32k -ac 1
make mpng-pcm.avi $pic $snd -c:v png -pix_fmt rgb24 -c:a pcm_s16le -ac 1 -frames:v 2
make mjpeg-pcm.avi $pic $snd -c:v mjpeg -q:v 20 -c:a pcm_u8 -ac 1
make wmv2-wmav2.asf $pic $snd -c:v wmv2 -q:v 20 -c:a wmav2 -b:a 32k -ac 1
make h264-aac.mp4 $pic $snd -c:v libx264 -preset ultrafast -crf 40 -pix_fmt yuv420p -c:a aac -b:a 16k -ac 1
make mpeg4-flac.mkv $pic $snd -c:v mpeg4 -q:v 10 -c:a flac -ac 1
make flv1-mp3.flv $pic $snd -c:v flv1 -q:v 20 -c:a libmp3lame -b:a 16k -ac 1 -ar 11025
make mjpeg-ima.mov $pic $snd -c:v mjpeg -q:v 20 -c:a adpcm_ima_qt -ac 1
make mpeg2-mp2.mpg $pic $snd -c:v mpeg2video -q:v 10 -c:a mp2 -b:a 32k -ac 1
make tone.wav $snd -c:a pcm_s16le
make vp8-vorbis.webm $pic $snd -c:v libvpx -crf 50 -b:v 50k -c:a libvorbis -ac 1 -ar 8000 -q:a 0
make still.png $pic -frames:v 1
