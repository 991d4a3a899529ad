#!/usr/bin/env bash
# Makes the video clips that the video tests and benchmark play, with
# Debian's ffmpeg command (apt-get install ffmpeg). Usage:
#   scripts/make_video_clips.sh test  OUT.mp4   small clip: 0.5 s red, then 0.5 s blue
#   scripts/make_video_clips.sh 720p  OUT.mp4   5 s moving pattern at 1280x720, 30 fps
set -euo pipefail
kind="${1:?test or 720p}"
out="${2:?output file}"
command -v ffmpeg >/dev/null || { echo "make_video_clips: ffmpeg is not installed" >&2; exit 1; }
common=(-hide_banner -loglevel error -y -an -c:v libx264 -pix_fmt yuv420p -movflags +faststart)
case "$kind" in
  test)
    ffmpeg -f lavfi -i "color=c=red:s=64x64:r=10:d=0.5" -f lavfi -i "color=c=blue:s=64x64:r=10:d=0.5" \
      -filter_complex "[0:v][1:v]concat=n=2:v=1[v]" -map "[v]" -g 5 "${common[@]}" "$out" ;;
  720p)
    ffmpeg -f lavfi -i "testsrc2=s=1280x720:r=30:d=5" -g 60 "${common[@]}" "$out" ;;
  *) echo "make_video_clips: unknown kind $kind" >&2; exit 2 ;;
esac
