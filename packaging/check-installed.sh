#!/usr/bin/env bash
# Installs the package `make package` built, as a user would (apt-get pulls
# its dependencies), starts the installed program with nobody at the screen
# and a fresh HOME, checks that it made its books in that HOME and nowhere
# beside itself, then removes the package again, also when a check fails.
#   bash packaging/check-installed.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

version=$("$build/tavik_cost_suite" --version | awk '{print $NF}')
deb="$PWD/$build/tavik-cost-suite_${version}_amd64.deb"
[ -f "$deb" ] || { echo "No existe $deb (ejecute make package)." >&2; exit 1; }

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
installed() { dpkg-query -W -f='${Status}' tavik-cost-suite 2>/dev/null | grep -q "install ok installed"; }
# Removing a copy someone installed on purpose is not this check's business.
if installed; then
  echo "tavik-cost-suite ya esta instalado en esta maquina; retirelo antes de la prueba." >&2
  exit 1
fi

fail() { echo "package-check: FALLA: $*" >&2; exit 1; }
home=$(mktemp -d /tmp/tavik-home.XXXXXX)
cleanup() {
  local rc=$?
  if dpkg-query -W tavik-cost-suite >/dev/null 2>&1; then
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get remove -y tavik-cost-suite >/dev/null 2>&1 || true
  fi
  if installed; then
    echo "package-check: FALLA: no se pudo retirar el paquete" >&2
    rc=1
  else
    echo "package-check: paquete retirado"
  fi
  rm -rf "$home" "$home.apt.log"
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT TERM

$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb" >"$home.apt.log" 2>&1 ||
  { cat "$home.apt.log" >&2; exit 1; }
echo "package-check: instalado $(basename "$deb")"

[ "$(command -v tavik-cost-suite)" = /usr/bin/tavik-cost-suite ] || fail "tavik-cost-suite no esta en /usr/bin"
[ -f /usr/share/applications/tavik-cost-suite.desktop ] || fail "falta la entrada del menu"
for icon in scalable/apps/tavik-cost-suite.svg 48x48/apps/tavik-cost-suite.png 256x256/apps/tavik-cost-suite.png; do
  [ -f "/usr/share/icons/hicolor/$icon" ] || fail "falta el icono $icon"
done
[ "$(tavik-cost-suite --version)" = "Tavik Cost Suite $version" ] || fail "--version no dice $version"

# A user's fresh session: nothing of this machine's environment leaks in.
mkdir -m 700 "$home/run"
run() {
  env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 XDG_RUNTIME_DIR="$home/run" \
    QT_QPA_PLATFORM=offscreen tavik-cost-suite --comprobar "$@"
}
libros="$home/.local/share/tavik-cost-suite"
run || fail "el programa instalado no arranco (estado $?)"
[ "$(head -c 15 "$libros/tavik_cost.db" 2>/dev/null)" = "SQLite format 3" ] ||
  fail "no creo sus libros en $libros"
run || fail "el segundo arranque sobre los mismos libros fallo"
run --datos "$home/empresa2" || fail "--datos fallo"
[ -s "$home/empresa2/tavik_cost.db" ] || fail "--datos no creo sus libros en $home/empresa2"
[ ! -e /usr/bin/data ] || fail "escribio junto al ejecutable (/usr/bin/data)"
echo "package-check: libros creados en \$HOME/.local/share/tavik-cost-suite y en --datos; salida limpia"

