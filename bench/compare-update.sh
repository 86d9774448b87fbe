#!/bin/bash
# One full automatic update check (bench_update: four questions, a verified
# TLS connection each) side by side with the same four queries sent by the
# mariadb client in one session, against one throwaway server started here.
#   bench/compare-update.sh [BUILD_DIR]
set -eu
BUILD=$(cd "${1:-build}" && pwd)
ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${COMPARE_RUNS:-21}
T=$(mktemp -d /tmp/fenlo-bench-update.XXXXXX)
PID=""
cleanup() {
  [ -n "$PID" ] && { kill "$PID" 2>/dev/null; wait "$PID" 2>/dev/null || true; }
  rm -rf "$T"
}
trap cleanup EXIT

# Test CA and a server certificate for 127.0.0.1, as scripts/run-tests makes them.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Fenlo Bench CA" -keyout "$T/ca-key.pem" -out "$T/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$T/server-key.pem" -out "$T/server.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\n' >"$T/server.ext"
openssl x509 -req -in "$T/server.csr" -CA "$T/ca.pem" -CAkey "$T/ca-key.pem" -CAcreateserial -days 2 \
  -extfile "$T/server.ext" -out "$T/server.pem" 2>/dev/null
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mariadb-install-db --no-defaults --datadir="$T/db" --user=root --auth-root-authentication-method=normal \
  --skip-test-db --skip-name-resolve >"$T/install.log" 2>&1
mariadbd --no-defaults --datadir="$T/db" --socket="$T/sock" --pid-file="$T/pid" --port="$PORT" \
  --bind-address=127.0.0.1 --user=root --skip-name-resolve --skip-log-bin --log-error="$T/mariadb.log" \
  --innodb-buffer-pool-size=64M --ssl-ca="$T/ca.pem" --ssl-cert="$T/server.pem" --ssl-key="$T/server-key.pem" </dev/null &
PID=$!
for _ in $(seq 100); do mariadb-admin --no-defaults --socket="$T/sock" -uroot ping >/dev/null 2>&1 && break; sleep 0.1; done
USER=fenlo_bench PASSWORD=bench-$$-pw DB=fenlo_bench
sed -e "s/@DB@/$DB/g" -e "s/@USER@/$USER/g" -e "s/@PASSWORD@/$PASSWORD/g" "$ROOT/tests/fixtures/version_server.sql" |
  mariadb --no-defaults --socket="$T/sock" -uroot

echo "== bench_update (one check = four connections, each TLS-verified)"
FENLO_BENCH_MYSQL_PORT=$PORT FENLO_BENCH_MYSQL_USER=$USER FENLO_BENCH_MYSQL_PASSWORD=$PASSWORD \
FENLO_BENCH_MYSQL_DATABASE=$DB FENLO_BENCH_MYSQL_CA="$T/ca.pem" \
  "$BUILD/bench/bench_update" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$T/bench.json" --benchmark_out_format=json >/dev/null
python3 - "$T/bench.json" <<'PY'
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name", "median") in ("median",) or "aggregate_name" not in b:
        print(f'{b["name"]}: {b["real_time"]:.1f} {b["time_unit"]}')
PY

echo "== mariadb client: the same four queries in one session, $RUNS runs"
QUERIES="SELECT products_model FROM updates_critical WHERE products_model='100' AND build_number='2.0.9' LIMIT 1;
SELECT version FROM products WHERE products_model='100' LIMIT 1;
SELECT upgrade_fee_type FROM updates_detailed WHERE products_model='100' AND base_version='2' LIMIT 1;
SELECT full_price, discount_upgrade_price, minimum_OS FROM updates_charges WHERE products_model='100' LIMIT 1;"
times=()
for _ in $(seq "$RUNS"); do
  start=$(date +%s%N)
  MYSQL_PWD=$PASSWORD mariadb --no-defaults -h127.0.0.1 -P"$PORT" -u"$USER" --ssl-ca="$T/ca.pem" \
    --ssl-verify-server-cert "$DB" -e "$QUERIES" >/dev/null
  times+=($(( ($(date +%s%N) - start) / 1000 )))
done
python3 - "$T/bench.json" "${times[@]}" <<'PY'
import json, statistics, sys
client = statistics.median(int(t) for t in sys.argv[2:]) / 1000.0
ours = [b for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b["name"].startswith("BM_FullAutomaticCheck") and b.get("aggregate_name") == "median"]
print(f"mariadb client, one session: median {client:.1f} ms")
if ours:
    print(f"ratio check / client session: {ours[0]['real_time'] / client:.2f}")
PY
