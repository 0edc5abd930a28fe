# shellcheck shell=bash
# What the benchmarks run on the program itself share; sourced, never run.
# The processes a script starts go in `pids`, the program's own in `pid`.
pids=()
pid=

# Ends with a message unless every file named after $1 (the build folder) is
# an executable.
require_built() {
  local build=$1 f
  shift
  for f in "$@"; do
    [ -x "$f" ] || { echo "missing $f (build it in $build)" >&2; exit 1; }
  done
}

# Installs, with apt-get, the packages of the tools named that are missing
# (as scripts/deps.sh does for the build and the tests), then makes sure
# each is there.
require_tools() {
  local tool missing=()
  for tool in "$@"; do
    command -v "$tool" >/dev/null && continue
    case $tool in
      Xvfb) missing+=(xvfb) ;;
      xdpyinfo) missing+=(x11-utils) ;;
      taskset) missing+=(util-linux) ;;
      import) missing+=(imagemagick) ;;
      *) missing+=("$tool") ;;
    esac
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
  done
}

# Starts Xvfb on display $1 unless a server answers there, then the window
# manager $2 if one is named.
start_display() {
  local display=$1 manager=${2:-}
  xdpyinfo -display "$display" >/dev/null 2>&1 && return 0
  Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
  [ -n "$manager" ] || return 0
  DISPLAY=$display "$manager" >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
}

# Starts the program $1 on the installation under $2, with the arguments
# that follow, as the user's session would on the display in $DISPLAY; its
# process id in `pid`.
launch_program() {
  local program=$1 home=$2
  shift 2
  HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/share QT_QPA_PLATFORM=xcb "$program" "$@" \
    >/dev/null 2>&1 &
  pid=$!
}

# Waits until the program's start-up log $1 says the system is starting;
# fails when the program has gone or after $2 seconds (300 unless given).
wait_program_up() {
  local log=$1 limit=$((SECONDS + ${2:-300}))
  until grep -qs "System starting" "$log"; do
    if ! kill -0 "$pid" 2>/dev/null || [ $SECONDS -gt $limit ]; then
      echo "the program did not come up ($log)" >&2
      return 1
    fi
    sleep 0.01
  done
}

# Waits, polling every 10 ms (xdotool's own --sync looks every half second),
# until a visible window's title matches $1, and prints its id; fails after
# $2 seconds or when the program has gone.
visible_window() {
  local limit=$((SECONDS + $2)) id
  while :; do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    if ! kill -0 "$pid" 2>/dev/null || [ $SECONDS -gt "$limit" ]; then
      echo "no window \"$1\" on screen" >&2
      return 1
    fi
    sleep 0.01
  done
}

# Ends the program started last: asked to quit as SIGTERM does, then killed
# after $1 seconds.
stop_program() {
  [ -n "$pid" ] || return 0
  local tries=$(($1 * 100))
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq "$tries"); do kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}

# The program and everything else started goes on every way out, the
# failures and interruptions included.
end_started() {
  stop_program 3
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  # Reaped here: no one else would.
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap_end_started() {
  trap end_started EXIT
  trap 'exit 130' INT TERM
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The options of a script that measures two builds side by side (start_ab.sh,
# salvar_ab.sh): -a build -b build [-c cores] [-d display] [-n passes]
# [-r root], into builds, cores, display, passes and root (set the defaults
# before); the count of arguments taken in `ab_taken`. Ends with the usage,
# $1, unless both builds hold the program and the installation maker.
ab_options() {
  local usage=$1 opt x OPTIND=1
  shift
  builds=()
  # shellcheck disable=SC2034  # set for the calling script
  while getopts a:b:c:d:n:r: opt; do
    case $opt in
      a) builds[0]=$OPTARG ;;
      b) builds[1]=$OPTARG ;;
      c) cores=$OPTARG ;;
      d) display=$OPTARG ;;
      n) passes=$OPTARG ;;
      r) root=$OPTARG ;;
      *) exit 2 ;;
    esac
  done
  # shellcheck disable=SC2034  # for the calling script
  ab_taken=$((OPTIND - 1))
  [ ${#builds[@]} -eq 2 ] || { echo "usage: $usage" >&2; exit 2; }
  for x in 0 1; do
    require_built "${builds[$x]}" "${builds[$x]}/src/app/vexormondrel" "${builds[$x]}/bench/app/start/bench_make_installation"
  done
}

ab_header() {
  printf '%-22s  %-22s  %-20s  %s\n' "A median (wall cpu main)" "B median (wall cpu main)" "B/A (wall cpu main)" \
    "B later than A"
}

# One line of two builds' passes, $1 A's and $2 B's, a "wall cpu main" line
# per pass: the medians, B/A of each and in how many passes B took longer.
ab_summary() {
  local a b later ratio
  col() { printf '%s' "$1" | awk -v k="$2" 'NF { print $k }' | median; }
  a=("$(col "$1" 1)" "$(col "$1" 2)" "$(col "$1" 3)")
  b=("$(col "$2" 1)" "$(col "$2" 2)" "$(col "$2" 3)")
  later=$(paste <(printf '%s' "$1") <(printf '%s' "$2") |
    awk 'NF { if ($4 > $1) k++ } END { printf "%d of %d", k, NR }')
  ratio=$(awk -v a="${a[*]}" -v b="${b[*]}" 'BEGIN { split(a, x); split(b, y); out = "";
    for (i = 1; i <= 3; i++) { r = 0; if (x[i] > 0) r = y[i] / x[i]; out = out sprintf("%.2f ", r) }
    print out }')
  printf '%-22s  %-22s  %-20s  %s\n' "${a[*]}" "${b[*]}" "$ratio" "$later"
}
