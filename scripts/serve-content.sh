#!/usr/bin/env bash
# Serves the demo content packages from a local nginx on 127.0.0.1 under /Interactive_data/.
#
#   scripts/serve-content.sh [--background] [--tls] [PORT] [DIR]   start (foreground unless
#                                                                    --background)
#   scripts/serve-content.sh stop [PORT]                            stop a background server
#
# PORT defaults to 8089; DIR is the folder holding Interactive_data/ (default: the server
# folder of the newest build's demo content). Configuration, pid, logs and temp files live in
# a private folder under ${TMPDIR:-/tmp}, so it runs as root and as a normal user alike.
# --tls serves HTTPS with a certificate for 127.0.0.1 and localhost, signed by a certificate
# authority made once in that folder: give its ca.crt to the player's --ca-file.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd -P)"

background=0
if [ "${1:-}" = "stop" ]; then
  port="${2:-8089}"
  [[ "$port" =~ ^[0-9]{1,5}$ ]] || { echo "serve-content: bad port '$port'" >&2; exit 2; }
  run="${TMPDIR:-/tmp}/playnest-serve-$(id -u)-$port"
  if [ -f "$run/nginx.pid" ]; then
    pid="$(cat "$run/nginx.pid")"
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    rm -f "$run/nginx.pid"
    echo "stopped the content server on port $port"
  else
    echo "no content server running on port $port"
  fi
  exit 0
fi
tls=0
while [ $# -gt 0 ]; do
  case "$1" in
    --background) background=1; shift ;;
    --tls) tls=1; shift ;;
    *) break ;;
  esac
done

port="${1:-8089}"
[[ "$port" =~ ^[0-9]{1,5}$ ]] && [ "$port" -ge 1 ] && [ "$port" -le 65535 ] ||
  { echo "serve-content: bad port '$port'" >&2; exit 2; }
dir="${2:-}"
if [ -z "$dir" ]; then
  dir="$(ls -td "$repo"/build/*/demo/server 2>/dev/null | head -n 1 || true)"
  [ -n "$dir" ] || { echo "serve-content: no demo content built yet (cmake --build ... --target demo_content)" >&2; exit 2; }
fi
[ -d "$dir/Interactive_data" ] || { echo "serve-content: $dir has no Interactive_data folder" >&2; exit 2; }
dir="$(cd "$dir" && pwd -P)"
# The path goes into the nginx configuration: only plain path characters may reach it.
[[ "$dir" =~ ^[A-Za-z0-9._/+@-]+$ ]] || { echo "serve-content: unsupported characters in '$dir'" >&2; exit 2; }

nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
[ -x "$nginx_bin" ] || { echo "serve-content: nginx is not installed (scripts/install-deps.sh)" >&2; exit 2; }

run="${TMPDIR:-/tmp}/playnest-serve-$(id -u)-$port"
mkdir -p "$run/tmp"
chmod 700 "$run"
if [ -f "$run/nginx.pid" ] && kill -0 "$(cat "$run/nginx.pid")" 2>/dev/null; then
  echo "serve-content: a server already runs on port $port (scripts/serve-content.sh stop $port)" >&2
  exit 1
fi
scheme=http
listen="$port"
tls_conf=""
if [ $tls -eq 1 ]; then
  command -v openssl >/dev/null || { echo "serve-content: openssl is not installed (scripts/install-deps.sh)" >&2; exit 2; }
  if [ ! -s "$run/server.crt" ] || ! openssl verify -CAfile "$run/ca.crt" "$run/server.crt" >/dev/null 2>&1; then
    ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
    openssl req -x509 "${ec[@]}" -keyout "$run/ca.key" -out "$run/ca.crt" -days 30 \
      -subj "/CN=playnest local content authority" 2>"$run/openssl.log"
    openssl req -new "${ec[@]}" -keyout "$run/server.key" -out "$run/server.csr" \
      -subj "/CN=127.0.0.1" 2>>"$run/openssl.log"
    printf 'subjectAltName = IP:127.0.0.1,DNS:localhost\nbasicConstraints = CA:FALSE\n' >"$run/server.ext"
    openssl x509 -req -in "$run/server.csr" -CA "$run/ca.crt" -CAkey "$run/ca.key" \
      -CAcreateserial -days 30 -extfile "$run/server.ext" -out "$run/server.crt" 2>>"$run/openssl.log"
  fi
  scheme=https
  listen="$port ssl"
  tls_conf="ssl_certificate $run/server.crt; ssl_certificate_key $run/server.key;"
fi
# One process serves everything (no workers that would switch user), so files readable by the
# caller are served whether it is root or not.
cat >"$run/nginx.conf" <<CONF
master_process off;
daemon $([ $background -eq 1 ] && echo on || echo off);
pid $run/nginx.pid;
error_log $run/error.log warn;
events { worker_connections 64; }
http {
  access_log $run/access.log;
  client_body_temp_path $run/tmp/body;
  proxy_temp_path $run/tmp/proxy;
  fastcgi_temp_path $run/tmp/fastcgi;
  uwsgi_temp_path $run/tmp/uwsgi;
  scgi_temp_path $run/tmp/scgi;
  types { application/zip zip; application/json json; }
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$listen;
    server_name localhost;
    $tls_conf
    root $dir;
    location /Interactive_data/ { autoindex on; }
    location / { return 404; }
  }
}
CONF

echo "content server: $scheme://127.0.0.1:$port/Interactive_data/ (serving $dir/Interactive_data)"
[ $tls -eq 0 ] || echo "certificate authority: $run/ca.crt (playnest-player --ca-file $run/ca.crt)"
if [ $background -eq 1 ]; then
  "$nginx_bin" -e "$run/error.log" -p "$run" -c "$run/nginx.conf"
  for _ in $(seq 50); do [ -s "$run/nginx.pid" ] && break; sleep 0.1; done
  [ -s "$run/nginx.pid" ] || { echo "serve-content: nginx did not start; see $run/error.log" >&2; exit 1; }
  echo "stop it with: scripts/serve-content.sh stop $port"
else
  exec "$nginx_bin" -e "$run/error.log" -p "$run" -c "$run/nginx.conf"
fi
