#!/usr/bin/env bash
# Installs, with apt-get, whatever the build and the tests need and this
# machine lacks. Safe to run again: when everything is present it installs
# nothing, runs no apt-get and asks for no password.
# Extra package names may be given as arguments (the fuzz script adds clang).
set -euo pipefail

packages=(
  # Build
  build-essential cmake ninja-build ccache pkg-config lld
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qtkeychain-qt6-dev
  qt6-translations-l10n
  libsqlite3-dev libssl-dev libxlsxwriter-dev libminizip-dev
  # Tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libmodbus-dev
  fonts-dejavu-core fonts-liberation2 socat python3 python3-pymodbus python3-crcmod
  squid apache2-utils openssl poppler-utils sqlite3
  python3-openpyxl python3-docx libxml2-utils python3-dbf python3-dbfread
  # Looking at the windows on a machine without a display (xvfb-run needs xauth)
  xvfb xauth
  "$@"
)

installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

# A name that apt-get accepts but dpkg never reports installed (a virtual or
# renamed package) would make every later run update and install again.
still=()
for p in "${missing[@]}"; do
  installed "$p" || still+=("$p")
done
if [ ${#still[@]} -ne 0 ]; then
  echo "deps.sh: not reported installed after apt-get: ${still[*]} (use the real package names)" >&2
  exit 1
fi
