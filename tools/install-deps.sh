#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks use,
# makes Debian source packages reachable for the patched Lua dialects and
# the node library, installs the node library's build dependencies and
# builds that library into its cache (tools/libnode.sh) unless it is there.
# Idempotent: it asks apt only for what is missing, and refreshes the package
# lists only when something is.
set -euo pipefail

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  # toolchain and build
  build-essential cmake ninja-build pkg-config dpkg-dev clang libclang-rt-14-dev ccache
  # libraries
  libuv1-dev libbotan-2-dev libfmt-dev nlohmann-json3-dev rapidjson-dev
  libmsgpack-cxx-dev libmsgpack-dev libboost-dev libboost-program-options-dev
  libtbb-dev libconcurrentqueue-dev libxenium-dev liblz4-dev zlib1g-dev
  libminizip-dev libnghttp2-dev libcurl4-openssl-dev libnng-dev libcpprest-dev
  libutfcpp-dev libglm-dev libcpu-features-dev libmimalloc-dev libedit-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libprotobuf-dev protobuf-compiler libmbedtls-dev
  # the resource key-value store
  librocksdb-dev
  # the console window: SDL2 with OpenGL 3, Dear ImGui, stb for icons, Mesa's software GL
  libimgui-dev libsdl2-dev libstb-dev fonts-dejavu-core libgl1-mesa-dri libglx-mesa0
  # what the node library links (its build dependencies bring the rest)
  libicu72 libc-ares2 libbrotli1 libssl-dev
  # the .NET script runtime: Mono, its C# compiler and the framework assemblies
  mono-runtime libmono-2.0-dev mono-mcs libmono-corlib4.5-cil libmono-system4.0-cil libmono-system-core4.0-cil
  # test peers and load tools
  curl openssl nghttp2-client wrk nginx-light lua5.4 lua5.3 libenet-dev netcat-openbsd zip unzip
  procps python3 python3-msgpack python3-enet python3-lz4 nodejs iproute2 util-linux lldb tmux
  # independent bcrypt peers for the password-hash natives
  python3-bcrypt apache2-utils
  # the trace viewer check drives it headless (speedscope through playwright-core)
  chromium
  # the console window's end-to-end test: a headless X server, typed input and captures
  xvfb xdotool x11-apps netpbm
  # voice test peer (its system service is stopped below)
  mumble-server
  # systemd-analyze, which checks the service units (packaging/debian)
  systemd
  # the Debian package (make deb): debhelper for dpkg-buildpackage, lintian,
  # and strace, which shows the calls the units' system-call filter must allow
  debhelper lintian strace
  # the local-network announcement: Avahi's client library, and a daemon and
  # browser that the test starts on a bus of its own (the system service is
  # stopped below)
  libavahi-client-dev avahi-daemon avahi-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Debian's nodejs comes without npm; other builds of nodejs bring their own,
# which Debian's npm package would conflict with.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

# `apt-get source` needs a deb-src entry for bookworm.
need_src=0
if ! grep -rqs -E '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  need_src=1
  sudo_if_needed tee /etc/apt/sources.list.d/quovan-deb-src.sources >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
fi

if [ "${#missing[@]}" -gt 0 ] || [ "$need_src" -eq 1 ]; then
  sudo_if_needed apt-get update -qq
fi
if [ "${#missing[@]}" -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive sudo_if_needed apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# promtool checks the /perf/ text in the tests. Only that one program of
# Debian's prometheus package is wanted, so the package is unpacked aside
# instead of installed.
if ! command -v promtool >/dev/null 2>&1 && [ ! -x /usr/local/bin/promtool ]; then
  unpack=$(mktemp -d)
  # apt downloads as its own user.
  chmod 0755 "$unpack"
  (cd "$unpack" && apt-get download -qq prometheus)
  dpkg -x "$unpack"/prometheus_*.deb "$unpack/root"
  sudo_if_needed install -m 0755 "$unpack/root/usr/bin/promtool" /usr/local/bin/promtool
  rm -rf "$unpack"
fi

# avahi-daemon is only a peer that the announcement test starts on its own bus.
if [[ " ${missing[*]} " == *" avahi-daemon "* ]]; then
  sudo_if_needed systemctl disable --now avahi-daemon.socket avahi-daemon >/dev/null 2>&1 ||
    { sudo_if_needed service avahi-daemon stop; sudo_if_needed update-rc.d avahi-daemon disable; } >/dev/null 2>&1 || true
fi

# mumble-server is only a peer that tests start with their own settings.
if [[ " ${missing[*]} " == *" mumble-server "* ]]; then
  sudo_if_needed systemctl disable --now mumble-server >/dev/null 2>&1 ||
    { sudo_if_needed service mumble-server stop; sudo_if_needed update-rc.d mumble-server disable; } >/dev/null 2>&1 || true
fi

# The node library's build dependencies (Debian's own list for its source
# package, the script packages it loads from /usr/share/nodejs among them),
# asked of apt only when some are missing; then the library itself, which
# is built only when its cache lacks it.
node_source=$(bash "$here/tools/libnode.sh" source)
if apt-get build-dep -s "$node_source" 2>/dev/null | grep -q '^Inst '; then
  echo "install-deps: installing the build dependencies of $node_source"
  DEBIAN_FRONTEND=noninteractive sudo_if_needed apt-get build-dep -y -qq "$node_source"
fi
bash "$here/tools/libnode.sh" build >/dev/null
