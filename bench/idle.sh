#!/bin/sh
# The cost of the idle dialog in the window host: builds the run command's build (build/), makes the demo
# medium, starts vlk2-setup in a window on a virtual display (Xvfb, or the current $DISPLAY with
# USE_DISPLAY=1), lets it settle, then measures the CPU time the process uses over SECONDS of wall time
# while nobody touches it, and prints it as a share of one core.
#   bench/idle.sh [SECONDS]          (default 10)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
build="$root/build"
"$root/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLK2_TESTS=OFF >/dev/null
work=$(mktemp -d)
trap 'kill "$app" "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT INT TERM
"$build/bin/demoapp" "$work/app" && "$build/bin/mkmedium" "$work/app" "$work/medium"
mkdir -p "$work/c"
xvfb=""
if [ "${USE_DISPLAY:-0}" != 1 ]; then
  display=":$(( $$ % 500 + 100 ))"
  Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY="$display"
  sleep 1
fi
SDL_AUDIODRIVER=dummy "$build/bin/vlk2-setup" --medium "$work/medium" --drive "C=$work/c" --mute \
  >/dev/null 2>&1 &
app=$!
sleep 3  # start-up, picture and first draw
ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$app/stat"; }
start=$(cpu)
sleep "$seconds"
end=$(cpu)
awk -v c=$((end - start)) -v t="$ticks" -v s="$seconds" \
  'BEGIN { printf "idle dialog: %.2f%% of a core (%.2f s CPU in %d s)\n", 100 * c / t / s, c / t, s }'
