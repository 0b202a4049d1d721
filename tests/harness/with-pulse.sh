#!/usr/bin/env bash
# Runs a command with a private PulseAudio daemon whose default sink is a
# null sink "cap" (44100 Hz stereo). Needs a private HOME/XDG_RUNTIME_DIR
# (run it inside with-env.sh).
set -u
pulseaudio -D -n --exit-idle-time=-1 --disallow-exit --use-pid-file=yes \
  --load="module-null-sink sink_name=cap rate=44100 channels=2" \
  --load=module-native-protocol-unix >/dev/null 2>&1
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.05
done
if ! pactl info >/dev/null 2>&1; then
  echo "with-pulse: PulseAudio did not start" >&2
  exit 1
fi
pactl set-default-sink cap
"$@"
rc=$?
pulseaudio --kill 2>/dev/null
exit $rc
