#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks use,
# and makes Debian source packages reachable for the patched Lua dialects.
# Idempotent: it asks apt only for what is missing, and refreshes the package
# lists only when something is.
set -euo pipefail

packages=(
  # toolchain and build
  build-essential cmake ninja-build pkg-config dpkg-dev clang libclang-rt-14-dev
  # libraries
  libuv1-dev libbotan-2-dev libfmt-dev nlohmann-json3-dev rapidjson-dev
  libmsgpack-cxx-dev libmsgpack-dev libboost-dev libboost-program-options-dev
  libtbb-dev libconcurrentqueue-dev libxenium-dev liblz4-dev zlib1g-dev
  libminizip-dev libnghttp2-dev libcurl4-openssl-dev libnng-dev libcpprest-dev
  libutfcpp-dev libglm-dev libcpu-features-dev libmimalloc-dev libedit-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libprotobuf-dev protobuf-compiler libmbedtls-dev
  # the console window: SDL2 with OpenGL 3, Dear ImGui, stb for icons, Mesa's software GL
  libimgui-dev libsdl2-dev libstb-dev fonts-dejavu-core libgl1-mesa-dri libglx-mesa0
  # test peers and load tools
  curl openssl nghttp2-client wrk nginx-light lua5.4 lua5.3 libenet-dev netcat-openbsd zip unzip
  procps python3 python3-msgpack python3-enet python3-lz4 nodejs iproute2 util-linux lldb tmux
  # the trace viewer check drives it headless (speedscope through playwright-core)
  chromium
  # the console window's end-to-end test: a headless X server, typed input and captures
  xvfb xdotool x11-apps netpbm
  # voice test peer (its system service is stopped below)
  mumble-server
)

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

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

# mumble-server is only a peer that tests start with their own settings.
if [[ " ${missing[*]} " == *" mumble-server "* ]]; then
  sudo_if_needed systemctl disable --now mumble-server >/dev/null 2>&1 ||
    { sudo_if_needed service mumble-server stop; sudo_if_needed update-rc.d mumble-server disable; } >/dev/null 2>&1 || true
fi
