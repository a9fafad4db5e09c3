# Sourced by the benchmarks: bench_needs PACKAGE... installs the Debian packages a benchmark's peers need and
# the machine lacks (the benchmarks' peers are not among what building and testing need). Returns non-zero
# when one could not be installed; the benchmark then leaves that peer out with a note.
bench_needs() {
    local missing=() pkg sudo_cmd=""
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    ((${#missing[@]})) || return 0
    [[ $(id -u) -eq 0 ]] || sudo_cmd="sudo"
    echo "Installing ${missing[*]} for the peers" >&2
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null 2>&1 ||
        { DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get update -qq >/dev/null 2>&1 &&
          DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null 2>&1; }
}
