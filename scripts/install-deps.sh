#!/usr/bin/env bash
# Installs, only where missing, every Debian package that building, running and
# testing Tolvane needs, and the npm packages of the browser tests.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config zip ccache
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-websockets-dev qt6-multimedia-dev
  qt6-l10n-tools qt6-tools-dev
  libgl-dev libxkbcommon-dev
  nlohmann-json3-dev libzip-dev zlib1g-dev libqrencode-dev libzxing-dev libboost-dev libssl-dev
  googletest libgtest-dev libgmock-dev
  iproute2 util-linux procps curl python3 wget aria2
  # the two-host test stalls a link and counts the bytes that cross it
  nftables
  chromium
  nginx-light wrk xvfb xauth
  # the Debian package: built by CPack (dpkg-shlibdeps, file), icons rendered from SVG,
  # the manual page from the help texts; checked by the package test
  dpkg-dev file help2man librsvg2-bin
  lintian desktop-file-utils appstream man-db bash-completion zsh fish
  fonts-noto-cjk
  # Qt Multimedia's GStreamer backend plays videos (HTTP, common codecs) and opens cameras
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  # the fuzz targets (make fuzz): clang with libFuzzer and its sanitizer runtimes
  clang-16 libclang-rt-16-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Node.js may come from another source that bundles npm; ask Debian only when absent.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)

if ((${#missing[@]})); then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  echo "install-deps: installing ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Browser tests drive Debian's Chromium through playwright-core; no browser download.
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ -f "$root/tests/web/package.json" && ! -d "$root/tests/web/node_modules/playwright-core" ]]; then
  (cd "$root/tests/web" && npm ci --no-audit --no-fund --silent || npm install --no-audit --no-fund --silent)
fi

# Benchmarks compare against peers built on npm packages (the relay's `ws`).
if [[ -f "$root/bench/package.json" && ! -d "$root/bench/node_modules/ws" ]]; then
  (cd "$root/bench" && npm ci --no-audit --no-fund --silent || npm install --no-audit --no-fund --silent)
fi
