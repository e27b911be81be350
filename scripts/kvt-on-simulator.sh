# shellcheck shell=bash
# Sourced by the run scripts that show KVT on a simulator: run_kvt_on_simulator starts
# kvt-handset-sim on a pseudo-terminal linked at the given path, waits for its device, then runs
# KVT in the prepared working folder until it ends, and stops the simulator after it.
# SIGTERM, SIGINT or SIGHUP to the script close KVT as a desktop session does.

# run_kvt_on_simulator <simulator> <KVT> <work folder> <link> <what it simulates> <simulator options...>
run_kvt_on_simulator() {
  local simulator_program=$1 kvt_program=$2 work=$3 port=$4 what=$5
  shift 5
  local ready="$port.path"
  # What an earlier run left behind must not pass for this simulator being ready.
  rm -f "$ready"
  [[ -L "$port" ]] && rm -f "$port"

  # The simulator prints its device path once the link is in place. It runs in a session of its
  # own, so that a signal to the whole group (Ctrl-C, timeout) reaches only KVT and this script,
  # and the simulator goes on answering until KVT has closed.
  setsid "$simulator_program" --symlink "$port" "$@" >"$ready" &
  simulator=$!
  kvt=""
  trap stop_kvt_and_simulator EXIT
  # A close request to this script closes KVT the same polite way.
  trap 'exit 143' TERM
  trap 'exit 130' INT
  trap 'exit 129' HUP
  for _ in $(seq 100); do
    [[ -s "$ready" && -L "$port" ]] && break
    if ! kill -0 "$simulator" 2>/dev/null; then
      echo "The $what simulator did not start." >&2
      exit 1
    fi
    sleep 0.1
  done
  [[ -s "$ready" && -L "$port" ]] || {
    echo "The $what simulator gave no device." >&2
    exit 1
  }
  echo "The $what simulator ($*) on $(head -n 1 "$ready"), linked as $port"

  cd "$work" || exit 1
  # In the background, so that the traps run while KVT is open.
  "$kvt_program" &
  kvt=$!
  local status=0
  wait "$kvt" || status=$?
  kvt=""
  exit "$status"
}

# shellcheck disable=SC2317 # called by the EXIT trap
stop_kvt_and_simulator() {
  if [[ -n "${kvt:-}" ]]; then
    kill -TERM "$kvt" 2>/dev/null || true
    wait "$kvt" 2>/dev/null || true
  fi
  kill -TERM "$simulator" 2>/dev/null || true
  wait "$simulator" 2>/dev/null || true
  # A script that started more beside the simulator stops it here.
  if declare -F stop_extra >/dev/null; then
    stop_extra
  fi
}
