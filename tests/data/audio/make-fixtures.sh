#!/usr/bin/env bash
# Regenerates the short MP3 fixtures of the audio tests (mono sine tones at 56 kbit/s; the encoder
# resamples them to 32 kHz). At this rate it has room for its gapless header, so the decoded length is the
# tone's exact length (smaller frames leave it out and the length grows by the encoder delay).
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for tone in "tone_0_5:0.5:440" "tone_1_0:1.0:550" "tone_1_5:1.5:660" "tone_0_25:0.25:880"; do
    IFS=: read -r name secs freq <<<"$tone"
    sox -n -r 44100 -c 1 -b 16 "$tmp/$name.wav" synth "$secs" sine "$freq" vol 0.5
    lame --quiet --cbr -b 56 -m m "$tmp/$name.wav" "$name.mp3"
done
# A file with the right extension that holds no audio at all.
printf 'this is not an mp3 file, only text with an mp3 name\n%.0s' {1..20} >not_audio.mp3
