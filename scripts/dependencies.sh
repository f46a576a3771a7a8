# Sourced by the other scripts: installs the Debian packages velto needs that
# are missing, with apt-get as root or through sudo. Safe to run again.

VELTO_BUILD_PACKAGES="cmake ninja-build g++ pkg-config qt6-base-dev libdbus-1-dev libxcb-xinput-dev libgl-dev libssl-dev fonts-dejavu-core"
# iproute2 (ip) and util-linux (unshare) give each test a network namespace
# with only loopback; locales builds the decimal-comma locale a test needs.
VELTO_TEST_PACKAGES="libgtest-dev libgmock-dev libbenchmark-dev dbus xvfb xauth clang libclang-rt-14-dev iproute2 util-linux locales"
# A locale that writes numbers with a decimal comma, for the tests that check
# that readings keep their point.
VELTO_TEST_LOCALE="de_DE.UTF-8"
# A real tray host for the end-to-end run; that run is skipped without them.
VELTO_TRAY_HOST_PACKAGES="xfce4-panel xdotool x11-utils"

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
    fi
    echo "velto: installing ${missing[*]}" >&2
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Generates locale $1 (such as de_DE.UTF-8) with Debian's locale-gen unless it
# is there already. Safe to run again.
velto_generate_locale() {
    local name="$1"
    local normalized="${name%%.*}.$(printf '%s' "${name#*.}" | tr -d '-' | tr '[:upper:]' '[:lower:]')"
    if locale -a 2>/dev/null | grep -qxF "$normalized"; then
        return 0
    fi
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "velto: generating the $name locale" >&2
    local pattern="${name//./[.]}"
    if ! grep -qE "^[[:space:]]*$pattern[[:space:]]" /etc/locale.gen 2>/dev/null; then
        if grep -qE "^#[[:space:]]*$pattern[[:space:]]" /etc/locale.gen 2>/dev/null; then
            "${sudo[@]}" sed -i -E "s/^#[[:space:]]*($pattern[[:space:]])/\\1/" /etc/locale.gen
        else
            echo "$name ${name#*.}" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
        fi
    fi
    "${sudo[@]}" locale-gen
}

velto_jobs() {
    nproc 2>/dev/null || echo 2
}

# Configures and builds the Release app bundle in build/.
velto_build_release() {
    cmake -S "$VELTO_ROOT" -B "$VELTO_ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVELTO_BUILD_TESTS=OFF -DVELTO_BUILD_BENCHMARKS=OFF >/dev/null &&
        cmake --build "$VELTO_ROOT/build" --target package -j "$(velto_jobs)"
}
