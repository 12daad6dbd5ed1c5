#!/usr/bin/env bash
# Installs, with apt-get, every Debian package the build, the tests (a
# throwaway PostgreSQL server among them), the snapshot tool and the Debian
# package (dpkg-shlibdeps in dpkg-dev, file) need, and nothing when they are
# all present already.
set -euo pipefail

packages=(
  g++ cmake make ninja-build pkg-config
  qt6-base-dev qt6-translations-l10n qt6-charts-dev libqt6opengl6-dev qt6-svg-dev
  libsqlitecpp-dev libsqlite3-dev
  libpq-dev postgresql
  libgtest-dev libgmock-dev
  libbenchmark-dev
  libcsv-dev
  libxlsxwriter-dev unzip
  xvfb xauth
  fonts-dejavu-core
  dpkg-dev file
  poppler-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
