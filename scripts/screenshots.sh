#!/usr/bin/env bash
# Renders the desktop program's screens to PNG files (the README's pictures).
#
#   screenshots.sh BUILD_DIR OUT_DIR [SHOT:LANGUAGE...]
#
# Each SHOT (home, join, settings, prompt, chat) is taken in LANGUAGE, zh or en; English
# pictures are named SHOT-en.png. Without shots: every screen in Chinese, and the home
# page and the sharing window in English too.
#
# The program runs on a virtual display (Xvfb) inside a network namespace of its own,
# whose two interfaces carry example addresses (the first listed is the first link): its announcement and its servers stay
# there, and the settings page has links to show.
set -euo pipefail

build=${1:?build folder}
out=${2:?output folder}
shots=("${@:3}")
((${#shots[@]})) || shots=(home:zh join:zh settings:zh prompt:zh chat:zh home:en chat:en)
tour=$(realpath "$build/tests/gui/screenshots/tolvane_screenshots")
mkdir -p "$out"
out=$(realpath "$out")

if [[ ${TOLVANE_SCREENSHOT_NETNS:-} != 1 ]]; then
  export TOLVANE_SCREENSHOT_NETNS=1
  exec unshare --net -- "$0" "$@"
fi

ip link set lo up
ip link add tv0 type veth peer name tv1
ip addr add 192.168.1.20/24 dev tv1
ip addr add 10.8.0.3/24 dev tv0
ip link set tv0 up
ip link set tv1 up
# Group sends and joins go over the example link, as on a LAN.
ip route add 224.0.0.0/4 dev tv1

# A private data folder, so a run leaves nothing behind.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/.local/share TMPDIR=$home
export QT_SCALE_FACTOR=${QT_SCALE_FACTOR:-2}
# One walk through the screens per language, taking that language's shots.
for language in zh en; do
  wanted=()
  for shot in "${shots[@]}"; do
    [[ $shot == *:* ]] || { echo "screenshots: $shot: expected SHOT:LANGUAGE" >&2; exit 2; }
    [[ ${shot#*:} == "$language" ]] && wanted+=("${shot%%:*}")
  done
  ((${#wanted[@]})) || continue
  xvfb-run -a -s "-screen 0 1280x2600x24" "$tour" "$out" "$language" "${wanted[@]}"
done
