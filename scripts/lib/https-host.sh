# Shell functions for a throw-away HTTPS static file host on 127.0.0.1: a certificate authority
# made for the occasion and nginx serving one folder with a certificate it signed. Used by the
# demo, the window tests and the benchmarks. Source this file; nothing runs on its own.

# make_throwaway_ca DIR: DIR/ca.pem (the root to trust), DIR/server.pem and DIR/server.key (for
# 127.0.0.1 and localhost). Reuses what DIR already holds.
make_throwaway_ca() {
  local dir=$1
  mkdir -p "$dir"
  [ -f "$dir/ca.pem" ] && [ -f "$dir/server.pem" ] && return 0
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3650 \
    -subj "/CN=nelvo setup throw-away CA" -keyout "$dir/ca.key" -out "$dir/ca.pem" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
    2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=127.0.0.1" \
    -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n' >"$dir/ext.cnf"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
    -CAcreateserial -days 3650 -extfile "$dir/ext.cnf" -out "$dir/server.pem" 2>/dev/null
}

# start_https_host DIR ROOT PORT: nginx on 127.0.0.1:PORT serving ROOT over TLS with DIR's
# certificate; its prefix, configuration and logs live in DIR/nginx. Stop it with
# stop_https_host DIR.
start_https_host() {
  local dir=$1 root=$2 port=$3
  mkdir -p "$dir/nginx/logs" "$dir/nginx/tmp"
  cat >"$dir/nginx/nginx.conf" <<CONF
daemon on;
pid $dir/nginx/nginx.pid;
error_log $dir/nginx/logs/error.log warn;
worker_processes 1;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $dir/nginx/tmp;
  proxy_temp_path $dir/nginx/tmp;
  fastcgi_temp_path $dir/nginx/tmp;
  uwsgi_temp_path $dir/nginx/tmp;
  scgi_temp_path $dir/nginx/tmp;
  types { application/zip zip; }
  default_type application/octet-stream;
  sendfile on;
  server {
    listen 127.0.0.1:$port ssl;
    ssl_certificate $dir/server.pem;
    ssl_certificate_key $dir/server.key;
    ssl_protocols TLSv1.2 TLSv1.3;
    root $root;
  }
}
CONF
  stop_https_host "$dir"
  nginx -c "$dir/nginx/nginx.conf" -p "$dir/nginx" -e "$dir/nginx/logs/error.log"
}

stop_https_host() {
  local pid_file=$1/nginx/nginx.pid
  if [ -f "$pid_file" ]; then
    kill "$(cat "$pid_file")" 2>/dev/null || true
    for _ in $(seq 50); do [ -f "$pid_file" ] || break; sleep 0.1; done
    rm -f "$pid_file"
  fi
}
