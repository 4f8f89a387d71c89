#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks use,
# and makes Debian source packages reachable for the patched Lua dialects.
# Idempotent: it asks apt only for what is missing, and refreshes the package
# lists only when something is.
set -euo pipefail

# Node.js for the JavaScript runtime is Debian's libnode108, which apt cannot
# install beside another vendor's nodejs: the packages are downloaded,
# checked against pinned sums and unpacked with dpkg -x. The library and its
# headers go into the build tree (first argument, default build/libnode);
# the three script packages it loads by absolute /usr/share/nodejs paths are
# unpacked onto / when those files are missing. `--libnode DIR` does only
# this part (the build calls it when its tree lacks the library).
libnode_debs=(
  "libnode108 18.20.4+dfsg-1~deb12u3 4d1b4ba623b2f65a1b8a9524d3ecccd535388acbac1f9ce810eab017bbc01036"
  "libnode-dev 18.20.4+dfsg-1~deb12u3 bc65d683437b088672e05305847675d3a3da45a36b6f6b8d00b4f9a3286e886c"
)
node_script_debs=(
  "node-acorn 8.8.1+ds+~cs25.17.7-2 5c6814cf6536892b3a93cc72a0a3792beb0d3f6be3d69f499ca7d764583479a9 /usr/share/nodejs/acorn/dist/acorn.js"
  "node-cjs-module-lexer 1.2.2+dfsg-5 8393ae2e6b596068bd13b165a678fb33a3d5e58de6571fa5370d30b20b7b3e5a /usr/share/nodejs/cjs-module-lexer/lexer.js"
  "node-undici 5.15.0+dfsg1+~cs20.10.9.3-1+deb12u4 78ec8918d63e365bbdec6edd35bebec9e20cc931f084f24e8673badf191d100c /usr/share/nodejs/undici/undici-fetch.js"
)

# fetch_checked_deb NAME VERSION SHA256 DIR: the .deb in DIR, or a failure.
fetch_checked_deb() {
  local name=$1 version=$2 sum=$3 dir=$4
  (cd "$dir" && apt-get download -qq "$name=$version")
  local deb
  deb=$(ls "$dir"/"${name}"_*.deb)
  if ! echo "$sum  $deb" | sha256sum -c --quiet -; then
    echo "install-deps: $deb does not match its pinned SHA-256" >&2
    return 1
  fi
  echo "$deb"
}

unpack_libnode() {
  local target=$1
  local scratch
  scratch=$(mktemp -d)
  # apt downloads as its own user.
  chmod 0755 "$scratch"
  trap 'rm -rf "$scratch"' RETURN
  if [ ! -e "$target/usr/lib/x86_64-linux-gnu/libnode.so.108" ] || [ ! -e "$target/usr/include/node/node.h" ]; then
    rm -rf "$target.partial"
    mkdir -p "$target.partial"
    for entry in "${libnode_debs[@]}"; do
      read -r name version sum <<<"$entry"
      dpkg -x "$(fetch_checked_deb "$name" "$version" "$sum" "$scratch")" "$target.partial"
    done
    rm -rf "$target"
    mv "$target.partial" "$target"
  fi
  for entry in "${node_script_debs[@]}"; do
    read -r name version sum marker <<<"$entry"
    if [ ! -e "$marker" ]; then
      sudo_if_needed dpkg -x "$(fetch_checked_deb "$name" "$version" "$sum" "$scratch")" /
    fi
  done
}

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

if [ "${1:-}" = "--libnode" ]; then
  unpack_libnode "$2"
  exit 0
fi
libnode_target=${1:-$(cd "$(dirname "$0")/.." && pwd)/build/libnode}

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
  # the resource key-value store
  librocksdb-dev
  # the console window: SDL2 with OpenGL 3, Dear ImGui, stb for icons, Mesa's software GL
  libimgui-dev libsdl2-dev libstb-dev fonts-dejavu-core libgl1-mesa-dri libglx-mesa0
  # what the unpacked libnode108 links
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

# After the packages above: libnode's own libraries (ICU 72, c-ares, brotli,
# libuv, OpenSSL) come through apt.
unpack_libnode "$libnode_target"
