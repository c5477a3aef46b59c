# Shared by scripts/run and scripts/test: installing what is missing, building, and running a
# PostgreSQL cluster of our own (never the system's default one).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${PELVORO_BUILD_DIR:-$ROOT/build}
PG_BIN=/usr/lib/postgresql/15/bin

# Where scripts/run keeps the outlet database and the sandbox back office's data between runs.
if [ "$(id -u)" -eq 0 ]; then
    DATA_DIR=${PELVORO_DATA_DIR:-/var/lib/corvane-pelvoro}
else
    DATA_DIR=${PELVORO_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/corvane-pelvoro}
fi

# What building the terminal needs (scripts/package installs these only, scripts/run adds RUN_PACKAGES, scripts/test
# adds both lists below).
PACKAGES=(
    cmake ninja-build g++ pkg-config git libpq-dev
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6sql6-psql qt6-serialport-dev qt6-charts-dev qt6-svg-dev
    libgl-dev libqt6opengl6-dev libxkbcommon-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libxlsxwriter-dev libcpp-httplib-dev libminizip-dev
    zlib1g-dev libharfbuzz-dev libdeflate-dev
    dpkg-dev
    libcups2-dev
)
# What running the demo needs beyond the build: its database server, the fonts of both languages, time zones.
RUN_PACKAGES=(
    postgresql-15 postgresql-client-15 tzdata
    fonts-noto-core fonts-dejavu-core fonts-noto-color-emoji
)
# What only the tests need: the fuzz targets' compiler, the PDF tools the report tests read with (poppler's, which
# repair a broken file silently as they read it, and qpdf, which checks every offset and stream), the print server
# the printing tests start a private copy of, the compiler cache and linker that make a test build quick (the build
# uses them when they are there), "ip" for the network namespace the LAN tests make for themselves, the
# instruction counter of the benchmarks (scripts/bench --callgrind), what signs and checks updates with a throwaway
# key (debsigs, debsig-verify, gpg), polkit on a bus of its own, which answers for the update's rule, and what the
# package's tests check it with (lintian, desktop-file-validate, systemd-analyze verify, a certificate of the outlet
# database's test made by openssl).
TEST_PACKAGES=(
    poppler-utils qpdf
    cups-daemon cups-client
    clang-14 libclang-rt-14-dev
    ccache mold
    iproute2
    valgrind
    debsigs debsig-verify gnupg
    polkitd dbus-daemon
    lintian desktop-file-utils systemd openssl
)

log() { printf '\033[1m== %s\033[0m\n' "$*" >&2; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        log "installing packages needs root: run this once as root, or install sudo"
        exit 1
    fi
}

# install_missing PACKAGE...: installs those of the packages named that are not installed yet.
install_missing() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    log "installing ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# build [TARGET...]: configures $BUILD_DIR on first use (with the CMake arguments in the array
# CMAKE_EXTRA), then builds the targets named, or everything.
CMAKE_EXTRA=()
# The compiler cache is kept between runs in the user's cache folder (PELVORO_CCACHE_DIR moves it), shared by
# every checkout of the project on this machine: paths under the checkout are hashed relative to it.
export CCACHE_DIR=${PELVORO_CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane-pelvoro/ccache}
export CCACHE_BASEDIR=$ROOT CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
# Qt Test names the checkout's folders in two definitions that only QFINDTESTDATA reads, which no test uses.
export CCACHE_IGNOREOPTIONS="-DQT_TESTCASE_BUILDDIR=* -DQT_TESTCASE_SOURCEDIR=*"
# Seconds the last build() spent configuring and compiling (scripts/test reports them).
CONFIGURE_SECONDS=0
COMPILE_SECONDS=0
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }
# The files the build globs for (sources, headers, resources, tests), one path a line.
source_list() {
    find "$ROOT/src" "$ROOT/tests" "$ROOT/tools" "$ROOT/bench" -type f \
        \( -name '*.cpp' -o -name '*.h' -o -name '*.qrc' \) 2>/dev/null | LC_ALL=C sort
}
build() {
    log "building in $BUILD_DIR"
    local started
    started=$(now)
    if [ ! -f "$BUILD_DIR/build.ninja" ]; then
        local launcher=()
        if command -v ccache >/dev/null; then
            launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        fi
        cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "${CMAKE_EXTRA[@]}" \
            >/dev/null
        source_list >"$BUILD_DIR/.pelvoro-sources"
    elif ! source_list | cmp -s - "$BUILD_DIR/.pelvoro-sources"; then
        # Sources were added or removed: configure again, then make moc look again at every target whose file
        # list changed: with Ninja, CMake 3.25 does not rerun moc for a header added to an existing target.
        # (A changed CMakeLists.txt alone makes the build configure again by itself.)
        cmake "$BUILD_DIR" >/dev/null
        local info stamp
        while IFS= read -r info; do
            stamp=$(dirname "$(dirname "$(dirname "$info")")")/$(basename "$(dirname "$info")" .dir)/timestamp
            if [ -f "$stamp" ] && [ "$info" -nt "$stamp" ]; then rm -f "$stamp"; fi
        done < <(find "$BUILD_DIR" -path '*_autogen.dir/AutogenInfo.json')
        source_list >"$BUILD_DIR/.pelvoro-sources"
    fi
    CONFIGURE_SECONDS=$(elapsed "$started")
    started=$(now)
    if [ $# -gt 0 ]; then
        cmake --build "$BUILD_DIR" -j "${PELVORO_JOBS:-$(nproc)}" --target "$@"
    else
        cmake --build "$BUILD_DIR" -j "${PELVORO_JOBS:-$(nproc)}"
    fi
    COMPILE_SECONDS=$(elapsed "$started")
}

# PostgreSQL refuses to run as root; root runs the cluster as the postgres account the package made.
PG_OWNER=$(id -un)
if [ "$(id -u)" -eq 0 ]; then PG_OWNER=postgres; fi

as_pg() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# pg_init DIR: a new cluster in DIR whose superuser is the cluster owner, reachable by peer auth
# on its socket (kept inside DIR) and by password on loopback.
pg_init() {
    local dir=$1; shift
    mkdir -p "$dir"
    if [ "$(id -u)" -eq 0 ]; then chown postgres: "$dir"; fi
    chmod 700 "$dir"
    as_pg "$PG_BIN/initdb" -D "$dir" -U "$PG_OWNER" --auth-local=peer --auth-host=scram-sha-256 \
        -E UTF8 --locale=C.UTF-8 "$@" >/dev/null
}

# pg_init_with_password DIR PASSWORD: pg_init whose superuser also has PASSWORD. initdb reads it from a
# file readable by the cluster's owner alone, which is removed as soon as initdb has read it.
pg_init_with_password() {
    local dir=$1 password=$2 pwfile
    pwfile=$(dirname "$dir")/superuser-password
    (umask 077 && printf '%s\n' "$password" > "$pwfile")
    if [ "$(id -u)" -eq 0 ]; then chown "$PG_OWNER" "$pwfile"; fi
    local status=0
    pg_init "$dir" --pwfile="$pwfile" || status=$?
    rm -f "$pwfile"
    return $status
}

# pg_start DIR PORT [extra server options]
pg_start() {
    local dir=$1 port=$2; shift 2
    as_pg "$PG_BIN/pg_ctl" -D "$dir" -l "$dir/server.log" -w -t 60 \
        -o "-p $port -c listen_addresses=127.0.0.1 -c unix_socket_directories=$dir $*" start >/dev/null
}

pg_stop() {
    local dir=$1
    as_pg "$PG_BIN/pg_ctl" -D "$dir" -m fast -w stop >/dev/null 2>&1 || true
}

pg_running() {
    as_pg "$PG_BIN/pg_ctl" -D "$1" status >/dev/null 2>&1
}

# pg_psql DIR PORT SQL...: as the cluster's superuser over the socket.
pg_psql() {
    local dir=$1 port=$2; shift 2
    as_pg psql -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -d postgres "$@"
}
