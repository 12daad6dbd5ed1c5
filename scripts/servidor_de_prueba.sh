#!/usr/bin/env bash
# Runs a command beside a throwaway PostgreSQL server: its files and its
# socket in one new temporary folder, no TCP port, trust on that socket only,
# run by an unprivileged user (postgres when started as root, since the
# server refuses root). The command finds the socket's folder in
# TAVIK_PG_PRUEBA and the user in TAVIK_PG_PRUEBA_USUARIO; the server is
# stopped and its folder removed however the command ends.
#   bash scripts/servidor_de_prueba.sh <command> [args...]
set -euo pipefail

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "servidor_de_prueba: PostgreSQL no esta instalado (scripts/bootstrap.sh lo instala)" >&2
  exit 1
fi

como=()
if [ "$(id -u)" -eq 0 ]; then
  como=(runuser -u postgres --)
fi

carpeta=$(mktemp -d /tmp/tavik-pg.XXXXXX)
chmod 755 "$carpeta"
if [ "$(id -u)" -eq 0 ]; then
  chown postgres "$carpeta"
fi

parar() {
  "${como[@]}" "$bin/pg_ctl" -D "$carpeta/datos" -m immediate -w stop >/dev/null 2>&1 || true
  # The server's log (each refused statement with its text), when asked for.
  if [ -n "${TAVIK_PG_PRUEBA_REGISTRO:-}" ]; then cp "$carpeta/servidor.log" "$TAVIK_PG_PRUEBA_REGISTRO" || true; fi
  rm -rf "$carpeta"
}
trap parar EXIT

usuario=tavik_prueba
"${como[@]}" "$bin/initdb" -D "$carpeta/datos" -U "$usuario" -A trust -E UTF8 --locale=C.UTF-8 --no-sync \
  >"$carpeta/initdb.log" 2>&1 || { cat "$carpeta/initdb.log" >&2; exit 1; }
"${como[@]}" "$bin/pg_ctl" -D "$carpeta/datos" -l "$carpeta/servidor.log" -w \
  -o "-k $carpeta -c listen_addresses= -c fsync=off" start >/dev/null ||
  { cat "$carpeta/servidor.log" >&2; exit 1; }

export TAVIK_PG_PRUEBA="$carpeta"
export TAVIK_PG_PRUEBA_USUARIO="$usuario"
"$@"
