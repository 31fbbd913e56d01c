# Installs the Debian packages a script needs when they are missing. Sourced, not run.

ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing missing Debian packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Run as root or install: ${missing[*]}" >&2; return 1; }
        sudo=(sudo)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# What building the viewer needs.
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-translations-l10n
                fonts-dejavu-core fonts-liberation libxlsxwriter-dev)

# What the tests need besides: GoogleTest, clang with its libFuzzer and LLVM's linker for the
# sanitized build and the fuzzer, an X server
# with a keyboard driver, a clipboard reader and Xlib (to ask windows to close) for the test
# that runs the real program, Qt's platform interface to switch on its bridge to assistive
# technology in a test, poppler's tools to read printed PDF files back, and Python's openpyxl to
# read exported workbooks back.
TEST_PACKAGES=(googletest libgtest-dev libbenchmark-dev clang libclang-rt-14-dev lld
               xvfb xauth xdotool xclip x11-apps imagemagick libx11-dev qt6-base-private-dev
               poppler-utils python3 python3-openpyxl)

# What packing the viewer into a Debian package needs: dpkg-shlibdeps works out which libraries
# the package depends on, and CPack asks `file` which of its files are programs.
PACKAGE_PACKAGES=(dpkg-dev file)

# The tests pack it too, and check its desktop entry and software-centre description.
TEST_PACKAGES+=(desktop-file-utils appstream "${PACKAGE_PACKAGES[@]}")
