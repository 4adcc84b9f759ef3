#!/usr/bin/env bash
# Builds, for 64-bit Windows, the libraries that Debian ships for Linux only, from Debian's own
# source packages, as static libraries:
#   modest, pcre2, utf8proc, curl (Schannel TLS, HTTP and HTTPS only), cpp-httplib (header),
#   googletest (from /usr/src/googletest), boost (header-only Boost.JSON: the boost headers only),
#   cli11 (header-only: its headers only).
#   fmt (header-only {fmt}: the headers of Debian's fmtlib source),
#   zlib, libzip (stored and deflated entries, no encryption) and libcsv, with Debian's patches.
# Each lands in $KESTRUNE_WIN64_CACHE (default ~/.cache/kestrune/win64)/<package>-<version>/ with a
# .complete marker that holds the hash of the package's recipe (its builder, the helpers every
# build goes through, and the packages it is built against): a finished package is not built again
# until its recipe changes, and a new build takes the place of the old one only once it is finished.
# A marker without a hash (written before markers held one) is taken as made by today's recipe.
# Prints the cache folder on its last line of standard output.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
cache=${KESTRUNE_WIN64_CACHE:-$HOME/.cache/kestrune/win64}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=${KESTRUNE_JOBS:-$(nproc)}
mkdir -p "$cache"
# One build at a time per cache (other worktrees on this machine share it).
exec 8>"$cache/.lock"
flock 8

fail() { echo "build-deps: $*" >&2; exit 1; }
log() { echo "build-deps: $*" >&2; }

if [ "$(id -u)" -eq 0 ]; then SUDO=; else SUDO=sudo; fi

# --- deb-src entries, in a sources file of our own, copied from the machine's own Debian entries.
src_list=/etc/apt/sources.list.d/kestrune-deb-src.list
src_deb822=/etc/apt/sources.list.d/kestrune-deb-src.sources
write_deb_src() {
  local tmp
  tmp=$(mktemp)
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    # deb822: every block whose Types has "deb", turned into a deb-src block.
    awk 'BEGIN { RS=""; ORS="\n\n" }
         /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' \
      /etc/apt/sources.list.d/debian.sources >"$tmp"
    [ -s "$tmp" ] || fail "no 'Types: deb' entry in /etc/apt/sources.list.d/debian.sources to derive deb-src from"
    $SUDO install -m 644 "$tmp" "$src_deb822" || fail "could not write $src_deb822 (run as root)"
    rm -f "$tmp"
    echo "$src_deb822"
  elif [ -f /etc/apt/sources.list ] && grep -Eq '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list; then
    sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' /etc/apt/sources.list >"$tmp"
    $SUDO install -m 644 "$tmp" "$src_list" || fail "could not write $src_list (run as root)"
    rm -f "$tmp"
    echo "$src_list"
  else
    rm -f "$tmp"
    fail "found neither /etc/apt/sources.list.d/debian.sources nor a 'deb' line in /etc/apt/sources.list"
  fi
}

sources_file=
ensure_sources() {
  [ -n "$sources_file" ] && return 0
  sources_file=$(write_deb_src)
  log "updating the package lists of $sources_file"
  local out
  if ! out=$($SUDO apt-get update -qq -o Dir::Etc::sourcelist="$sources_file" -o Dir::Etc::sourceparts=- \
    -o APT::Get::List-Cleanup=0 2>&1); then
    printf '%s\n' "$out" | tail -n 20 >&2
    fail "'apt-get update' with the source entries of $sources_file failed (output above): check the network and those entries"
  fi
}

# Version of a source package, from the deb-src lists.
src_version() {
  local v
  v=$(apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -1 || true)
  [ -n "$v" ] || fail "apt-cache showsrc $1 gives no version (is a deb-src entry reachable?)"
  echo "$v"
}

# Downloads source package $1 into $2 and prints the path of its upstream source folder. Debian's
# packaging tarball of some packages answers 404 and apt then exits non-zero although the orig
# tarball arrived: the outcome is judged by the files, not by apt's exit code.
fetch_source() {
  local name=$1 work=$2 orig
  mkdir -p "$work"
  (cd "$work" && apt-get source --download-only -qq "$name" >apt-source.log 2>&1) ||
    log "apt-get source $name exited non-zero; checking what arrived"
  orig=$(ls "$work"/*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -1 || true)
  [ -n "$orig" ] || { cat "$work/apt-source.log" >&2; fail "apt-get source $name brought no upstream tarball"; }
  mkdir -p "$work/src"
  tar -xf "$orig" -C "$work/src" || fail "could not unpack $orig"
  # The upstream folder: the one top-level folder of the tarball.
  local top
  top=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d | head -1)
  [ -n "$top" ] || fail "$orig holds no folder"
  echo "$top"
}

# Downloads source package $1 at version $2 into $3, unpacks it with Debian's patches applied
# (dpkg-source), and prints the path of the unpacked folder.
fetch_patched_source() {
  local name=$1 version=$2 work=$3 dsc
  mkdir -p "$work"
  (cd "$work" && apt-get source --download-only -qq "$name=$version" >apt-source.log 2>&1) ||
    { cat "$work/apt-source.log" >&2; fail "apt-get source $name=$version failed (output above)"; }
  dsc=$(ls "$work"/*.dsc 2>/dev/null | head -1 || true)
  [ -n "$dsc" ] || fail "apt-get source $name=$version brought no .dsc file"
  dpkg-source --no-check -x "$dsc" "$work/src" >"$work/dpkg-source.log" 2>&1 ||
    { tail -n 20 "$work/dpkg-source.log" >&2; fail "dpkg-source could not unpack $dsc with its patches (output above)"; }
  echo "$work/src"
}

cmake_cross() {  # cmake_cross SOURCE BUILD PREFIX [options...]
  local src=$1 bld=$2 prefix=$3; shift 3
  cmake -S "$src" -B "$bld" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_CROSSCOMPILING_EMULATOR= -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >"$bld.configure.log" 2>&1 ||
    { tail -40 "$bld.configure.log" >&2; return 1; }
  cmake --build "$bld" -j"$jobs" >"$bld.build.log" 2>&1 || { tail -40 "$bld.build.log" >&2; return 1; }
  cmake --install "$bld" >"$bld.install.log" 2>&1 || { tail -40 "$bld.install.log" >&2; return 1; }
}

# The folder of package NAME at VERSION in the cache.
package_prefix() { echo "$cache/$1-${2//[:~]/_}"; }

# The hash of a recipe: the builder's code, the helpers every build goes through (as bash prints
# them: comments and layout do not count), and the name and recipe of each package it is built
# against (a folder of the cache).
recipe_hash() {
  local builder=$1 dependency
  shift
  {
    declare -f "$builder" fetch_source fetch_patched_source cmake_cross
    for dependency in "$@"; do echo "${dependency##*/} $(cat "$dependency/.complete")"; done
  } | sha256sum | cut -c1-16
}

# package NAME VERSION BUILDER [DEPENDENCY...]: runs BUILDER PREFIX WORK VERSION DEPENDENCY...
# unless NAME-VERSION is complete with the same recipe. A dependency is the folder of a package it
# is built against, so that a new build of that one builds this one again.
package() {
  local name=$1 version=$2 builder=$3
  shift 3
  local prefix recipe marker
  prefix=$(package_prefix "$name" "$version")
  recipe=$(recipe_hash "$builder" "$@")
  marker=$prefix/.complete
  if [ -f "$marker" ]; then
    if [ ! -s "$marker" ]; then echo "$recipe" >"$marker"; fi
    if [ "$(cat "$marker")" = "$recipe" ]; then return 0; fi
    log "the recipe of $name $version has changed: building it again"
  fi
  log "building $name $version for Windows"
  local started=$SECONDS work staged
  ensure_sources
  work=$(mktemp -d "$cache/.work-$name-XXXXXX")
  # Installed into the work folder first: a build of the program that reads the cache meanwhile
  # finds the earlier folder or the finished new one, never half of one.
  staged=$work/prefix
  if ! "$builder" "$staged" "$work" "$version" "$@"; then
    fail "building $name $version failed (work folder kept: $work)"
  fi
  echo "$recipe" >"$staged/.complete"
  if [ -e "$prefix" ]; then mv "$prefix" "$work/replaced"; fi
  mv "$staged" "$prefix"
  rm -rf "$work"
  log "built $name $version in $((SECONDS - started)) s"
}

build_modest() {
  local src
  src=$(fetch_source modest "$2") || return 1
  # Two changes to its CMake file: the build-tree alias of the shared library is dropped (it
  # breaks a static-only build), and warnings are not errors (the cross compiler warns more).
  sed -i -e '/ALIAS \${PROJECT_LIB_SHARED}/d' -e 's/ -Werror / /' "$src/CMakeLists.txt"
  cmake_cross "$src" "$2/build" "$1" -DMODEST_BUILD_SHARED=OFF -DMODEST_BUILD_STATIC=ON \
    -DMyCORE_BUILD_WITHOUT_THREADS=YES -DMyHTML_BUILD_WITHOUT_THREADS=YES || return 1
  # The static archive is named libmodest_a.a where a shared library could clash; one name here.
  if [ ! -f "$1/lib/libmodest.a" ] && [ -f "$1/lib/libmodest_a.a" ]; then
    mv "$1/lib/libmodest_a.a" "$1/lib/libmodest.a"
  fi
  [ -f "$1/lib/libmodest.a" ] && [ -f "$1/include/modest/finder/finder.h" ]
}

build_pcre2() {
  local src
  src=$(fetch_source pcre2 "$2") || return 1
  cmake_cross "$src" "$2/build" "$1" -DPCRE2_SUPPORT_UNICODE=ON -DPCRE2_SUPPORT_JIT=OFF \
    -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF \
    -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_LIBBZ2=OFF \
    -DPCRE2_SUPPORT_LIBZ=OFF -DPCRE2_SUPPORT_LIBEDIT=OFF -DPCRE2_SUPPORT_LIBREADLINE=OFF || return 1
  [ -f "$1/lib/libpcre2-8.a" ] || [ -f "$1/lib/libpcre2-8-static.a" ]
}

build_utf8proc() {
  local src
  src=$(fetch_source utf8proc "$2") || return 1
  cmake_cross "$src" "$2/build" "$1" -DUTF8PROC_ENABLE_TESTING=OFF -DUTF8PROC_INSTALL=ON || return 1
  [ -f "$1/lib/libutf8proc.a" ]
}

build_curl() {
  local src
  src=$(fetch_source curl "$2") || return 1
  # HTTP and HTTPS only, TLS through Windows' Schannel (Windows' own certificate store), no
  # compression (answers are not decompressed), no other protocol or optional library.
  cmake_cross "$src" "$2/build" "$1" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF \
    -DCURL_USE_GSSAPI=OFF -DENABLE_UNIX_SOCKETS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DENABLE_MANUAL=OFF -DCURL_CA_PATH=none \
    -DCURL_CA_BUNDLE=none -DCURL_STATICLIB=ON || return 1
  [ -f "$1/lib/libcurl.a" ]
}

build_cpp_httplib() {
  local src
  src=$(fetch_source cpp-httplib "$2") || return 1
  # The whole library is this one header (Debian's Linux package splits it into a shared library).
  [ -f "$src/httplib.h" ] || return 1
  mkdir -p "$1/include"
  cp "$src/httplib.h" "$1/include/httplib.h"
}

build_fmt() {
  local src
  src=$(fetch_source fmtlib "$2") || return 1
  # Used header-only (FMT_HEADER_ONLY): the headers are the whole library.
  [ -f "$src/include/fmt/format.h" ] || { log "the fmtlib source has no include/fmt/format.h"; return 1; }
  mkdir -p "$1/include"
  cp -a "$src/include/fmt" "$1/include/fmt"
}

build_googletest() {
  [ -f /usr/src/googletest/CMakeLists.txt ] || { log "no /usr/src/googletest (package googletest)"; return 1; }
  cmake_cross /usr/src/googletest "$2/build" "$1" -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF || return 1
  [ -f "$1/lib/libgtest.a" ] && [ -f "$1/lib/libgmock.a" ]
}

build_boost() {
  # Header-only Boost.JSON needs only the boost header folder, never the rest of /usr/include.
  [ -f /usr/include/boost/json/src.hpp ] || { log "no /usr/include/boost/json (package libboost-json1.81-dev)"; return 1; }
  mkdir -p "$1/include"
  cp -a /usr/include/boost "$1/include/boost"
}

build_cli11() {
  [ -f /usr/include/CLI/CLI.hpp ] || { log "no /usr/include/CLI (package libcli11-dev)"; return 1; }
  mkdir -p "$1/include"
  cp -a /usr/include/CLI "$1/include/CLI"
}

build_zlib() {
  local src bld=$2/build
  src=$(fetch_patched_source zlib "$3" "$2") || return 1
  # The static library only: Debian's source has no win32/ folder, whose resource file zlib's
  # DLL needs. Installed by hand under the usual name (zlib's CMake calls it libzlibstatic.a),
  # with zconf.h as the configure step wrote it.
  cmake -S "$src" -B "$bld" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_CROSSCOMPILING_EMULATOR= -DCMAKE_BUILD_TYPE=Release >"$bld.configure.log" 2>&1 ||
    { tail -40 "$bld.configure.log" >&2; return 1; }
  cmake --build "$bld" -j"$jobs" --target zlibstatic >"$bld.build.log" 2>&1 ||
    { tail -40 "$bld.build.log" >&2; return 1; }
  mkdir -p "$1/lib" "$1/include"
  cp "$bld/libzlibstatic.a" "$1/lib/libz.a" && cp "$src/zlib.h" "$bld/zconf.h" "$1/include/"
}

build_libzip() {  # the fourth argument: zlib's folder
  local src zlib=$4
  src=$(fetch_patched_source libzip "$3" "$2") || return 1
  # Stored and deflated entries only: no bzip2, xz or encryption, no tools, tests or manuals.
  cmake_cross "$src" "$2/build" "$1" -DZLIB_INCLUDE_DIR="$zlib/include" -DZLIB_LIBRARY="$zlib/lib/libz.a" \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF \
    -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF || return 1
  [ -f "$1/lib/libzip.a" ] && [ -f "$1/include/zip.h" ] && [ -f "$1/include/zipconf.h" ]
}

build_libcsv() {
  local src
  src=$(fetch_patched_source libcsv "$3" "$2") || return 1
  # The library is one C file and its header; its autotools files would want automake again after
  # Debian's patches, so a CMake file of its own builds it with the same toolchain.
  mkdir -p "$2/project"
  cat >"$2/project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.13)
project(libcsv C)
add_library(csv STATIC "$src/libcsv.c")
install(TARGETS csv ARCHIVE DESTINATION lib)
install(FILES "$src/csv.h" DESTINATION include)
EOF
  cmake_cross "$2/project" "$2/build" "$1" || return 1
  [ -f "$1/lib/libcsv.a" ] && [ -f "$1/include/csv.h" ]
}

# The deb-src lists are fetched once, when they are not there yet; a package about to be built
# fetches them afresh (ensure_sources), so that its download finds the current files.
if [ -z "$(apt-cache showsrc modest 2>/dev/null)" ]; then ensure_sources; fi

dpkg_version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || fail "package $1 is not installed"; }

# Each version is read into a variable first: a failed look-up then stops the script with its
# message (inside a command's arguments its failure would go unnoticed).
v=$(src_version modest)
package modest "$v" build_modest
v=$(src_version pcre2)
package pcre2 "$v" build_pcre2
v=$(src_version utf8proc)
package utf8proc "$v" build_utf8proc
v=$(src_version curl)
package curl "$v" build_curl
v=$(src_version cpp-httplib)
package cpp-httplib "$v" build_cpp_httplib
v=$(dpkg_version googletest)
package googletest "$v" build_googletest
v=$(dpkg_version libboost1.81-dev)
package boost "$v" build_boost
v=$(dpkg_version libcli11-dev)
package cli11 "$v" build_cli11
v=$(src_version fmtlib)
package fmt "$v" build_fmt
v=$(src_version zlib)
package zlib "$v" build_zlib
zlib_prefix=$(package_prefix zlib "$v")
v=$(src_version libzip)
package libzip "$v" build_libzip "$zlib_prefix"
v=$(src_version libcsv)
package libcsv "$v" build_libcsv

echo "$cache"
