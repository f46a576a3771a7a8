# Sourced by the other scripts: installs the Debian packages velto needs that
# are missing, with apt-get as root or through sudo. Safe to run again.

VELTO_BUILD_PACKAGES="cmake ninja-build g++ pkg-config qt6-base-dev libdbus-1-dev libxcb-xinput-dev libgl-dev libssl-dev fonts-dejavu-core librsvg2-bin qtkeychain-qt6-dev"
# Building the Debian package (cpack, dpkg-shlibdeps) and checking what it installs.
VELTO_PACKAGING_PACKAGES="dpkg-dev file lintian desktop-file-utils appstream"
# iproute2 (ip) and util-linux (unshare) give each test a network namespace
# with only loopback; locales builds the decimal-comma locale a test needs;
# python3-dbusmock plays the notification server the alert tests talk to, and UPower
# for the battery tests; prometheus gives promtool, which checks the metrics text, and
# with prometheus-node-exporter the server the remote hosts widget is tested against;
# gnome-keyring is the secret service that keeps its token.
VELTO_TEST_PACKAGES="libgtest-dev libgmock-dev libbenchmark-dev dbus xvfb xauth clang libclang-rt-14-dev iproute2 util-linux locales python3-dbusmock prometheus prometheus-node-exporter gnome-keyring"
# A locale that writes numbers with a decimal comma, for the tests that check
# that readings keep their point.
VELTO_TEST_LOCALE="de_DE.UTF-8"
# A real tray host for the end-to-end run; that run is skipped without them.
VELTO_TRAY_HOST_PACKAGES="xfce4-panel xdotool x11-utils"
# The peers `Benchmarks/idle-cost --peers` measures velto against: Xfce's System
# Load Monitor panel plug-in and conky. Only that benchmark needs them; it reports
# a missing one and skips its ratios.
VELTO_BENCHMARK_PACKAGES="xfce4-systemload-plugin conky-cli"

velto_install_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "velto: these packages are missing and there is no sudo to install them: ${missing[*]}" >&2
            return 1
        fi
        sudo=(sudo)
        # Ask for the password now rather than in the middle of the step's line.
        sudo -v || return
    fi
    local what="${#missing[@]} Debian packages"
    [ ${#missing[@]} -gt 1 ] || what="the Debian package ${missing[0]}"
    velto_step "installing $what with apt-get" "${VELTO_LOG:-}" -- \
        velto__apt_install "${sudo[@]}" -- "${missing[@]}"
}

# velto__apt_install [sudo] -- PACKAGE...
velto__apt_install() {
    local sudo=()
    while [ "$1" != -- ]; do
        sudo+=("$1")
        shift
    done
    shift
    echo "packages to install: $*"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$@"
}

# Generates locale $1 (such as de_DE.UTF-8) with Debian's locale-gen unless it
# is there already. Safe to run again.
velto_generate_locale() {
    local name="$1"
    local normalized="${name%%.*}.$(printf '%s' "${name#*.}" | tr -d '-' | tr '[:upper:]' '[:lower:]')"
    if locale -a 2>/dev/null | grep -qxF "$normalized"; then
        return 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
        sudo -v || return
    fi
    velto_step "generating the $name locale" "${VELTO_LOG:-}" -- velto__enable_locale "$name"
}

velto__enable_locale() {
    local name="$1"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    local pattern="${name//./[.]}"
    if ! grep -qE "^[[:space:]]*$pattern[[:space:]]" /etc/locale.gen 2>/dev/null; then
        if grep -qE "^#[[:space:]]*$pattern[[:space:]]" /etc/locale.gen 2>/dev/null; then
            "${sudo[@]}" sed -i -E "s/^#[[:space:]]*($pattern[[:space:]])/\\1/" /etc/locale.gen || return
        else
            echo "$name ${name#*.}" | "${sudo[@]}" tee -a /etc/locale.gen || return
        fi
    fi
    "${sudo[@]}" locale-gen
}

velto_jobs() {
    nproc 2>/dev/null || echo 2
}

# Configures and builds the Release app bundle in build/.
velto_build_release() {
    velto_step "configuring the Release build in $VELTO_ROOT/build" "${VELTO_LOG:-}" -- \
        cmake -S "$VELTO_ROOT" -B "$VELTO_ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVELTO_BUILD_TESTS=OFF -DVELTO_BUILD_BENCHMARKS=OFF -DVELTO_PACKAGE_BUILD=ON &&
        velto_step "building the app" "${VELTO_LOG:-}" -- \
            cmake --build "$VELTO_ROOT/build" --target package -j "$(velto_jobs)"
}

# velto_log_open FILE: starts FILE afresh (making its folder) as the log that
# the steps of this run append to, and says so on standard error.
velto_log_open() {
    mkdir -p "$(dirname "$1")" && : >"$1" || return
    VELTO_LOG="$1"
    echo "velto: the full output of each step goes to $VELTO_LOG" >&2
}

# velto_step NAME LOG -- COMMAND [ARG...]: says NAME on standard error, runs
# COMMAND with its standard output and error appended to LOG, and returns its
# exit status. Ninja's "[N/M]" progress lines are shown as they come: on one
# updating line when standard error is a terminal, otherwise at each quarter.
# When COMMAND fails, the step's name and the last VELTO_LOG_TAIL (40) lines
# of LOG follow. Without a LOG the output is left as it is.
velto_step() {
    local name="$1" log="$2"
    shift 2
    if [ "${1:-}" = -- ]; then
        shift
    fi
    [ -z "$log" ] || printf '\n==== %s\n' "$name" >>"$log"
    # On a terminal the progress counter is drawn on this same line.
    if [ -n "$log" ] && [ -t 2 ]; then
        printf 'velto: %s' "$name" >&2
    else
        echo "velto: $name" >&2
    fi
    local status=0
    if [ -z "$log" ]; then
        "$@" || status=$?
    else
        "$@" 2>&1 </dev/null | velto__log_progress "$name" "$log" || status=$?
    fi
    if [ "$status" -ne 0 ]; then
        echo "velto: $name: failed (exit status $status)" >&2
        if [ -n "$log" ]; then
            local lines="${VELTO_LOG_TAIL:-40}"
            echo "velto: the last $lines lines of $log:" >&2
            tail -n "$lines" "$log" >&2
            echo "velto: $name: failed; the full output is in $log" >&2
        fi
    fi
    return "$status"
}

# Appends standard input to the log $2 and shows the Ninja progress in it; on
# a terminal it ends the line velto_step began.
velto__log_progress() {
    local name="$1" log="$2" line done total shown=0
    local terminal=0
    [ -t 2 ] && terminal=1
    while IFS= read -r line || [ -n "$line" ]; do
        printf '%s\n' "$line"
        [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\  ]] || continue
        done="${BASH_REMATCH[1]}" total="${BASH_REMATCH[2]}"
        [ "$total" -gt 0 ] || continue
        if [ "$terminal" -eq 1 ]; then
            printf '\r\033[Kvelto: %s [%d/%d]' "$name" "$done" "$total" >&2
        elif [ $((done * 4 / total)) -gt "$shown" ]; then
            shown=$((done * 4 / total))
            echo "velto: $name [$done/$total]" >&2
        fi
    done >>"$log"
    [ "$terminal" -eq 0 ] || printf '\n' >&2
}
