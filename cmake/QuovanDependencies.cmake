# Every third-party library is a Debian package installed by
# tools/install-deps.sh; this file finds them once for the whole tree so that
# components only name the imported targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(TBB REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(utf8cpp REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS program_options)
find_package(ZLIB REQUIRED)
# pplx tasks for asynchronous resource loading.
find_package(cpprestsdk REQUIRED)
find_package(CpuFeatures REQUIRED)
# The Lua runtime's allocator (its global functions; its heaps are thread-bound).
find_package(mimalloc REQUIRED)

pkg_check_modules(LIBUV REQUIRED IMPORTED_TARGET libuv)
pkg_check_modules(BOTAN REQUIRED IMPORTED_TARGET botan-2)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(NGHTTP2 REQUIRED IMPORTED_TARGET libnghttp2)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
pkg_check_modules(LIBEDIT REQUIRED IMPORTED_TARGET libedit)
pkg_check_modules(MSGPACKC REQUIRED IMPORTED_TARGET msgpack)
# The resources' stored values.
pkg_check_modules(ROCKSDB REQUIRED IMPORTED_TARGET rocksdb)
# The local-network announcement goes through the Avahi daemon.
pkg_check_modules(AVAHI_CLIENT REQUIRED IMPORTED_TARGET avahi-client)

# RapidJSON ships headers only.
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
add_library(quovan_rapidjson INTERFACE)
target_include_directories(quovan_rapidjson SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIR})

# The console window's Dear ImGui, SDL2 and stb.
include(QuovanImGui)
