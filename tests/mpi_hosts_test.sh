#!/usr/bin/env bash
# actor-centrality-mpi across hosts: network namespaces on this machine stand for the machines of
# a cluster. Each host namespace has its own address on a private /24 (10.213.7.0/24, no default
# route), joined by a bridge that lives in a namespace of its own; mpirun runs in a fourth
# namespace on the same bridge and starts each host's daemon through an agent script that stands
# in for ssh: it enters the host's namespace and gives it its own host name (so each host has its
# own Open MPI session directory in the shared /tmp). Every host sees the same tree, as on NFS.
# The hostfile's names resolve from an /etc/hosts seen only inside the namespaces (ip netns exec
# bind-mounts /etc/netns/NAME/hosts over /etc/hosts), with "hosts: files" in nsswitch.conf, so no
# lookup leaves the machine.
#
# Checks, on two and on three hosts whose ranks run different numbers of workers (one a single
# worker), that the result files hold the program's values, that rank 0's table (from
# --output-filename: mpirun's merged standard output cuts lines) shows the result files, and that
# rank 0 warns when the launch leaves the wait for a cut host at Open MPI's 8 minutes; that a stale
# copy of the input on one host ranks nothing and that the messages name each rank's own host.
# Then three faults mid-run, while rank 0 waits at a stage so that the run cannot finish
# first (ACTOR_CENTRALITY_MPI_TEST_STALL): every process of one host killed, and one host's link
# cut during the exchange rounds and during the final gathers. Each must end the job within two
# minutes with a non-zero status and a message naming the host, and leave the previous result
# files whole.
# Last, mpirun's own link cut while the ranks rank: mpirun exits non-zero, and the ranks, which
# finish first, replace both result files.
#
# Usage: mpi_hosts_test.sh ACTOR_CENTRALITY_MPI ACTOR_CENTRALITY GENERATE_SAMPLE MPIRUN
# Needs root and iproute2; exits 77 (skipped) when the namespaces cannot be made.
set -uo pipefail

mpi_program=$1
program=$2
generate=$3
mpirun=$4

skip() {
  echo "skipped: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
command -v ip >/dev/null || skip "ip not found (Debian's iproute2)"
command -v unshare >/dev/null || skip "unshare not found (util-linux)"
[ -x "$mpirun" ] || skip "mpirun not found at $mpirun"

prefix="acm$$"
subnet=10.213.7
hosts=(node1 node2 node3)
launcher=launcher
work=$(mktemp -d)
made_netns_dir=0
[ -d /etc/netns ] || made_netns_dir=1
mpirun_pid=

cleanup() {
  [ -n "$mpirun_pid" ] && kill -9 "$mpirun_pid" 2>/dev/null
  local name
  for name in "${hosts[@]}" "$launcher" switch; do
    ip netns pids "$prefix-$name" 2>/dev/null | xargs -r kill -9 2>/dev/null
    ip netns del "$prefix-$name" 2>/dev/null
    rm -rf "/etc/netns/$prefix-$name"
  done
  [ "$made_netns_dir" -eq 1 ] && rmdir /etc/netns 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The namespaces: a switch holding the bridge, then one namespace per host and the launcher's,
# each with one end of a veth pair as eth0 and the other end on the bridge.
ip netns add "$prefix-switch" 2>"$work/netns.err" ||
  skip "cannot make a network namespace: $(cat "$work/netns.err")"
ip -n "$prefix-switch" link add br0 type bridge && ip -n "$prefix-switch" link set br0 up ||
  skip "cannot make a bridge"
host_lines="127.0.0.1 localhost"
address=1
for name in "${hosts[@]}" "$launcher"; do
  ns="$prefix-$name"
  ip netns add "$ns" &&
    ip link add eth0 netns "$ns" type veth peer name "v-$name" netns "$prefix-switch" &&
    ip -n "$prefix-switch" link set "v-$name" master br0 up &&
    ip -n "$ns" addr add "$subnet.$address/24" dev eth0 &&
    ip -n "$ns" link set eth0 up && ip -n "$ns" link set lo up || skip "cannot make host $name"
  host_lines+=$'\n'"$subnet.$address $name"
  address=$((address + 1))
done
for name in "${hosts[@]}" "$launcher"; do
  mkdir -p "/etc/netns/$prefix-$name"
  echo "$host_lines" >"/etc/netns/$prefix-$name/hosts"
  echo "hosts: files" >"/etc/netns/$prefix-$name/nsswitch.conf"
  : >"/etc/netns/$prefix-$name/resolv.conf"
done

# The agent: `agent HOST COMMAND...` runs COMMAND in HOST's namespace under its host name, as
# `ssh HOST COMMAND` would run it there. It stays outside the namespace, like the ssh client on
# mpirun's machine, and when the host's side is killed it says what ssh says and exits as ssh does.
agent="$work/agent"
cat >"$agent" <<END
#!/usr/bin/env bash
host=\$1
shift
echo "\$host" >>"$work/agent.log"
ip netns exec "$prefix-\$host" unshare --uts sh -c 'hostname "\$0" && eval "\$1"' "\$host" "\$*"
status=\$?
if [ "\$status" -gt 128 ]; then
  echo "Connection to \$host closed by remote host." >&2
  exit 255
fi
exit "\$status"
END
chmod +x "$agent"

# The tree every host sees, with a small generated graph; the program's own run gives what the
# distributed runs must match.
tree="$work/tree"
mkdir -p "$tree/data/data_actor_graph" "$tree/run/data" "$tree/run/visualization" "$work/expected"
"$generate" --actors 3000 --films 1500 --lists-dir "$tree/data/data_actor_graph" \
  --relations "$tree/run/data/Relazioni.txt" >/dev/null 2>&1 ||
  { echo "generate-sample failed"; exit 1; }
(cd "$tree/run" && "$program" >"$work/expected/out") || { echo "the program failed"; exit 1; }
mv "$tree/run/visualization/top_actors_c.txt" "$tree/run/visualization/top_actors_h.txt" \
  "$work/expected/"

# How long the launcher waits for a cut host: Open MPI's daemons keep a TCP connection to mpirun
# with keepalive probes, and mpirun ends the job when one goes unanswered; the defaults (300 s
# idle, then 9 probes 20 s apart) take 8 minutes, these take about 11 s.
keepalive=(--mca oob_tcp_keepalive_time 5 --mca oob_tcp_keepalive_intvl 2
  --mca oob_tcp_keepalive_probes 3)

# The workers of each rank, host by host: hosts of different core counts run ranks of different
# thread counts (start_mpirun's ranks 0 and 1 on node1, 2 and 3 on node2, ...).
host_threads=(2 2 2)
# The working directory of the ranks, host by host (the same tree unless a case says otherwise).
host_dirs=("$tree/run" "$tree/run" "$tree/run")

# Starts mpirun in the launcher's namespace on the first N hosts, 2 ranks each, with
# ${host_threads[i]} workers and ${host_dirs[i]} as working directory on host i; further arguments
# go to mpirun. Its standard output and error go to $work/$run.{out,err}, each rank's to
# $work/$run.ranks/1/rank.R/.
start_mpirun() {
  local run=$1 count=$2
  shift 2
  : >"$work/$run.hosts"
  local programs=() i
  for ((i = 0; i < count; ++i)); do
    echo "${hosts[i]} slots=2" >>"$work/$run.hosts"
    [ "$i" -eq 0 ] || programs+=(:)
    programs+=(-np 2 --wdir "${host_dirs[i]}" "$mpi_program" --threads "${host_threads[i]}")
  done
  (cd "$tree/run" && exec ip netns exec "$prefix-$launcher" unshare --uts sh -c \
    'hostname "$0" && exec "$@"' "$launcher" \
    env OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 \
    timeout -k 5 150 "$mpirun" --hostfile "$work/$run.hosts" \
    --mca plm_rsh_agent "$agent" --mca btl tcp,self \
    --mca btl_tcp_if_include "$subnet.0/24" --mca oob_tcp_if_include "$subnet.0/24" \
    --bind-to none --output-filename "$work/$run.ranks" "$@" \
    "${programs[@]}" >"$work/$run.out" 2>"$work/$run.err") &
  mpirun_pid=$!
}

# Waits until rank 0 of the run has printed its banner (or mpirun has ended, or a minute has
# passed).
await_banner() {
  local tries
  for ((tries = 0; tries < 600; ++tries)); do
    grep -q 'Grafo, grafo' "$work/$1.ranks/1/rank.0/stdout" 2>/dev/null && return
    kill -0 "$mpirun_pid" 2>/dev/null || return
    sleep 0.1
  done
}

# Waits for the mpirun started last; sets status and seconds.
wait_mpirun() {
  local began=$1
  wait "$mpirun_pid"
  status=$?
  mpirun_pid=
  seconds=$(($(date +%s) - began))
}

# Equal scores are ordered by actor id, so the ranks' result file is the program's byte for byte.
compare_result_file() {
  local what=$1 expected=$2 actual=$3
  cmp -s "$expected" "$actual" || fail "$what: the result file differs from the program's"
}

# The final table of a standard output as "closeness name<TAB>value<TAB>harmonic name<TAB>value".
table_rows() {
  sed -n '/CLOSENESS CENTRALITY/,$p' "$1" | tail -n +2 |
    sed -E 's/^ *([^:]*[^ :]) : +([^ ]+) +([^:]*[^ :]) : +([^ ]+)$/\1\t\2\t\3\t\4/'
}

check_success() {
  local run=$1 count=$2
  local dir="$tree/run/visualization"
  if [ "$status" -ne 0 ]; then
    fail "$run: exit status $status: $(tail -n 20 "$work/$run.err")"
    return
  fi
  compare_result_file "$run: closeness" "$work/expected/top_actors_c.txt" "$dir/top_actors_c.txt"
  compare_result_file "$run: harmonic" "$work/expected/top_actors_h.txt" "$dir/top_actors_h.txt"
  local rank0="$work/$run.ranks/1/rank.0/stdout"
  [ -f "$rank0" ] || { fail "$run: no output of rank 0"; return; }
  # Rank 0's table shows its result files line by line, with the program's values.
  diff <(table_rows "$rank0" | cut -f1,3) \
    <(paste <(cut -f2 "$dir/top_actors_c.txt") <(cut -f2 "$dir/top_actors_h.txt")) >/dev/null ||
    fail "$run: rank 0's table does not show the result files' actors"
  diff <(table_rows "$rank0") <(table_rows "$work/expected/out") >/dev/null ||
    fail "$run: rank 0's table is not the program's"
  # Every host's daemon was started through the agent, and every rank ran.
  local name r
  for name in "${hosts[@]:0:count}"; do
    grep -qx "$name" "$work/agent.log" || fail "$run: $name was not started through the agent"
  done
  for ((r = 0; r < 2 * count; ++r)); do
    [ -f "$work/$run.ranks/1/rank.$r/stdout" ] || fail "$run: no output of rank $r"
  done
}

# Hosts of different core counts, one with a single worker per rank: 1 and 3 workers a rank on
# two hosts, 3, 1 and 2 on three.
for count in 2 3; do
  run="hosts-$count"
  echo "== $count hosts"
  rm -f "$tree/run/visualization/"* "$work/agent.log"
  # Without the keepalive settings, rank 0 says how to bound the wait for a cut host.
  if [ "$count" -eq 2 ]; then
    host_threads=(1 3 2)
    start_mpirun "$run" "$count"
  else
    host_threads=(3 1 2)
    start_mpirun "$run" "$count" "${keepalive[@]}"
  fi
  wait_mpirun "$(date +%s)"
  check_success "$run" "$count"
  warned=0
  grep -q 'cut off from the network only after 8 minutes; --mca oob_tcp_keepalive_time' \
    "$work/$run.ranks/1/rank.0/stderr" 2>/dev/null && warned=1
  [ "$warned" -eq $((count == 2)) ] ||
    fail "$run: rank 0's warning on the keepalive settings: $warned, expected $((count == 2))"
  echo "   exit status $status after $seconds s"
done

host_threads=(2 2 2)

# A copy of the input out of date on node2 (its ranks read another tree): nothing is ranked, and
# every message names each rank's own host.
echo "== a stale copy of the input on node2"
stale="$work/stale"
cp -r "$tree" "$stale"
head -n -1 "$tree/run/data/Relazioni.txt" >"$stale/run/data/Relazioni.txt"
rm -f "$tree/run/visualization/"*
host_dirs=("$tree/run" "$stale/run" "$tree/run")
run=stale
start_mpirun "$run" 3 "${keepalive[@]}"
wait_mpirun "$(date +%s)"
host_dirs=("$tree/run" "$tree/run" "$tree/run")
echo "   exit status $status after $seconds s"
[ "$status" -eq 1 ] || fail "$run: exit status $status, expected 1"
grep -qF "stopped: ranks 2 (host node2), 3 (host node2) loaded another graph than rank 0 (host node1, in $tree/run: " \
  "$work/$run.ranks/1/rank.0/stderr" ||
  fail "$run: rank 0 does not name the ranks with their host: $(cat "$work/$run.ranks/1/rank.0/stderr")"
for r in 2 3; do
  grep -qF "rank $r (host node2, in $stale/run) loaded another graph than rank 0 (host node1): " \
    "$work/$run.ranks/1/rank.$r/stderr" ||
    fail "$run: rank $r does not name its host: $(cat "$work/$run.ranks/1/rank.$r/stderr")"
done
[ -z "$(ls "$tree/run/visualization")" ] || fail "$run: a result file was written"

# The faults. Each case: a stage where rank 0 waits, the host hit, and how.
kill_host() { ip netns pids "$prefix-$1" | xargs -r kill -9; }
cut_link() { ip -n "$prefix-switch" link set "v-$1" down; }
faults=(
  "loaded node3 kill_host every process of node3 killed during the exchange rounds"
  "loaded node3 cut_link node3's link cut during the exchange rounds"
  "closeness node2 cut_link node2's link cut during the final gathers"
)
snapshot() { (cd "$tree/run/visualization" && for f in *; do echo "== $f"; cat "$f"; done); }
n=0
for fault in "${faults[@]}"; do
  read -r stage host action what <<<"$fault"
  n=$((n + 1))
  run="fault-$n"
  echo "== $what"
  rm -f "$tree/run/visualization/"*
  echo "previous closeness" >"$tree/run/visualization/top_actors_c.txt"
  echo "previous harmonic" >"$tree/run/visualization/top_actors_h.txt"
  before=$(snapshot)
  start_mpirun "$run" 3 "${keepalive[@]}" -x "ACTOR_CENTRALITY_MPI_TEST_STALL=0:$stage"
  # Mid-run: once rank 0 has printed its banner, give the ranks a moment to reach the stage.
  await_banner "$run"
  sleep 2
  began=$(date +%s)
  "$action" "$host"
  wait_mpirun "$began"
  echo "   exit status $status after $seconds s"
  messages=$(cat "$work/$run.err" "$work/$run.ranks"/1/rank.*/stderr 2>/dev/null)
  [ "$status" -ne 0 ] || fail "$run: exit status 0"
  case $status in 124 | 137) fail "$run: the job did not end by itself: timeout ended it" ;; esac
  [ "$seconds" -le 120 ] || fail "$run: the job took $seconds s to end"
  grep -q "$host" <<<"$messages" ||
    fail "$run: no message names $host: $(tail -n 20 <<<"$messages")"
  [ "$(snapshot)" = "$before" ] || fail "$run: the previous result files changed"
  [ "$action" = cut_link ] && ip -n "$prefix-switch" link set "v-$host" up
  # Nothing of the job may be left on the hosts that stayed reachable (given a few seconds to
  # exit on a loaded machine).
  for name in "${hosts[@]}"; do
    [ "$name" = "$host" ] && [ "$action" = cut_link ] && continue
    for ((tries = 0; tries < 50; ++tries)); do
      left=$(ip netns pids "$prefix-$name" | wc -l)
      [ "$left" -eq 0 ] && break
      sleep 0.2
    done
    [ "$left" -eq 0 ] || fail "$run: $left processes left on $name"
  done
  # A cut host's daemon gives up on mpirun in its own time: end what is left there.
  kill_host "$host"
done

# mpirun's own host cut off while the ranks still reach one another: mpirun loses its daemons and
# exits non-zero, but the ranks go on until their daemons notice the lost connection, and when
# they finish first, rank 0 replaces both result files. Here rank 0 waits 3 s once loaded, and the
# probes take about 11 s: both files must be the program's, never one of each. Once the probes
# have failed on one daemon's connection, mpirun writes to the others and waits until its kernel
# gives up resending (net.ipv4.tcp_retries2, about 15 minutes by default): 5 resends, about 13 s,
# in the launcher's namespace.
echo "== the launcher's link cut while the ranks rank"
run=launcher-cut
ip netns exec "$prefix-$launcher" sysctl -qw net.ipv4.tcp_retries2=5 ||
  fail "$run: cannot set net.ipv4.tcp_retries2 in the launcher's namespace"
echo "previous closeness" >"$tree/run/visualization/top_actors_c.txt"
echo "previous harmonic" >"$tree/run/visualization/top_actors_h.txt"
start_mpirun "$run" 3 "${keepalive[@]}" -x "ACTOR_CENTRALITY_MPI_TEST_STALL=0:loaded:3"
await_banner "$run"
began=$(date +%s)
cut_link "$launcher"
wait_mpirun "$began"
echo "   exit status $status after $seconds s"
[ "$status" -ne 0 ] || fail "$run: exit status 0"
case $status in 124 | 137) fail "$run: the job did not end by itself: timeout ended it" ;; esac
[ "$seconds" -le 120 ] || fail "$run: the job took $seconds s to end"
compare_result_file "$run: closeness" "$work/expected/top_actors_c.txt" \
  "$tree/run/visualization/top_actors_c.txt"
compare_result_file "$run: harmonic" "$work/expected/top_actors_h.txt" \
  "$tree/run/visualization/top_actors_h.txt"
ip -n "$prefix-switch" link set "v-$launcher" up
for name in "${hosts[@]}"; do kill_host "$name"; done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all cases passed"
