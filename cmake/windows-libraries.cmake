# The libraries of the Windows build, built by scripts/windows/build-deps.sh into a cache folder
# (<cache>/<package>-<version>/, finished ones marked .complete). Each is offered under the target
# name that the Linux build gets from find_package / pkg-config, so the rest of the build is the
# same on both platforms. Everything is linked statically: kestrune.exe needs no DLL beside it.
if(DEFINED ENV{KESTRUNE_WIN64_CACHE})
  set(kestrune_default_cache "$ENV{KESTRUNE_WIN64_CACHE}")
else()
  set(kestrune_default_cache "$ENV{HOME}/.cache/kestrune/win64")
endif()
set(KESTRUNE_WIN64_CACHE "${kestrune_default_cache}" CACHE PATH
  "Folder of the Windows libraries built by scripts/windows/build-deps.sh")

# The newest finished <cache>/<name>-<version>/ folder.
function(kestrune_win64_package name out)
  file(GLOB candidates LIST_DIRECTORIES true "${KESTRUNE_WIN64_CACHE}/${name}-*")
  set(found "")
  foreach(dir IN LISTS candidates)
    if(EXISTS "${dir}/.complete")
      list(APPEND found "${dir}")
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "No Windows build of ${name} in ${KESTRUNE_WIN64_CACHE}: run scripts/windows/build-deps.sh")
  endif()
  list(SORT found COMPARE NATURAL)
  list(POP_BACK found dir)
  set(${out} "${dir}" PARENT_SCOPE)
  message(STATUS "Windows ${name}: ${dir}")
endfunction()

kestrune_win64_package(modest MODEST_DIR)
kestrune_win64_package(pcre2 PCRE2_DIR)
kestrune_win64_package(utf8proc UTF8PROC_DIR)
kestrune_win64_package(curl CURL_DIR)
kestrune_win64_package(cpp-httplib HTTPLIB_DIR)
kestrune_win64_package(googletest GOOGLETEST_DIR)
kestrune_win64_package(boost BOOST_DIR)
kestrune_win64_package(cli11 CLI11_DIR)
kestrune_win64_package(fmt FMT_DIR)
kestrune_win64_package(zlib ZLIB_DIR)
kestrune_win64_package(libzip LIBZIP_DIR)
kestrune_win64_package(libcsv LIBCSV_DIR)

# Static C and C++ runtimes (libgcc, libstdc++, winpthread) inside every program.
add_link_options(-static -static-libgcc -static-libstdc++)

find_package(Threads REQUIRED)

set(MODEST_INCLUDE_DIR "${MODEST_DIR}/include")
set(MODEST_LIBRARY "${MODEST_DIR}/lib/libmodest.a")

# An imported target for the include/ folder of a package folder, with what a user links (a file
# of the package's lib/ folder by its name, or a system library) and defines.
#   kestrune_win64_import(TARGET DIR [LINK item...] [DEFINE definition...])
function(kestrune_win64_import target dir)
  cmake_parse_arguments(IMPORT "" "" "LINK;DEFINE" ${ARGN})
  set(links "")
  foreach(item IN LISTS IMPORT_LINK)
    if(item MATCHES "\\.a$")
      set(item "${dir}/lib/${item}")
    endif()
    list(APPEND links "${item}")
  endforeach()
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${dir}/include"
    INTERFACE_COMPILE_DEFINITIONS "${IMPORT_DEFINE}"
    INTERFACE_LINK_LIBRARIES "${links}")
endfunction()

kestrune_win64_import(PkgConfig::PCRE2 "${PCRE2_DIR}" LINK libpcre2-8.a DEFINE PCRE2_STATIC)
kestrune_win64_import(PkgConfig::UTF8PROC "${UTF8PROC_DIR}" LINK libutf8proc.a DEFINE UTF8PROC_STATIC)
# libcurl with Schannel: Windows' certificate store and TLS; winhttp for the proxy settings.
kestrune_win64_import(CURL::libcurl "${CURL_DIR}" DEFINE CURL_STATICLIB
  LINK libcurl.a ws2_32 crypt32 secur32 bcrypt advapi32 iphlpapi winhttp)
# The page server: cpp-httplib's single header, without TLS or compression (it serves 127.0.0.1).
kestrune_win64_import(PkgConfig::HTTPLIB "${HTTPLIB_DIR}" LINK ws2_32)

# Boost.JSON header-only: its sources are compiled once, into this library.
add_library(kestrune_boost_json STATIC ${CMAKE_CURRENT_LIST_DIR}/windows/boost_json.cpp)
target_include_directories(kestrune_boost_json SYSTEM PUBLIC "${BOOST_DIR}/include")
target_compile_definitions(kestrune_boost_json PUBLIC BOOST_ALL_NO_LIB)
add_library(Boost::json ALIAS kestrune_boost_json)

# CLI11, header-only: its headers copied from the Linux package.
add_library(kestrune_cli11 INTERFACE)
target_include_directories(kestrune_cli11 SYSTEM INTERFACE "${CLI11_DIR}/include")
add_library(CLI11::CLI11 ALIAS kestrune_cli11)
# {fmt} header-only: its headers from Debian's fmtlib source, compiled into each user.
kestrune_win64_import(fmt::fmt "${FMT_DIR}" DEFINE FMT_HEADER_ONLY)

# Feeds: zlib, libzip (stored and deflated entries; ZIP_STATIC: no DLL import; advapi32 for its
# random numbers) and libcsv, under the names of the Linux build (FindZLIB, pkg-config, the top
# CMakeLists.txt).
kestrune_win64_import(ZLIB::ZLIB "${ZLIB_DIR}" LINK libz.a)
kestrune_win64_import(PkgConfig::LIBZIP "${LIBZIP_DIR}" LINK libzip.a ZLIB::ZLIB advapi32 DEFINE ZIP_STATIC)
kestrune_win64_import(libcsv::csv "${LIBCSV_DIR}" LINK libcsv.a)

# GoogleTest, built from /usr/src/googletest; found through its own CMake package files.
list(PREPEND CMAKE_PREFIX_PATH "${GOOGLETEST_DIR}")
set(GTest_DIR "${GOOGLETEST_DIR}/lib/cmake/GTest")
