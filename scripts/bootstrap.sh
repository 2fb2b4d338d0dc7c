#!/usr/bin/env bash
# Installs the Debian packages the project needs.  Idempotent, quiet when all
# is present.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins qt6-translations-l10n libgl-dev qtkeychain-qt6-dev
  libasio-dev zlib1g-dev libsqlite3-dev sqlite3 libsodium-dev libcpp-httplib-dev postgresql libpq-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-webengine-dev libjs-leaflet qt6-multimedia-dev
  fonts-wqy-microhei xvfb xauth imagemagick x11-utils ccache clang-format
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "bootstrap: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
