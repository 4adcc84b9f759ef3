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

add_library(PkgConfig::PCRE2 INTERFACE IMPORTED)
set_target_properties(PkgConfig::PCRE2 PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${PCRE2_DIR}/include"
  INTERFACE_COMPILE_DEFINITIONS PCRE2_STATIC
  INTERFACE_LINK_LIBRARIES "${PCRE2_DIR}/lib/libpcre2-8.a")

add_library(PkgConfig::UTF8PROC INTERFACE IMPORTED)
set_target_properties(PkgConfig::UTF8PROC PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${UTF8PROC_DIR}/include"
  INTERFACE_COMPILE_DEFINITIONS UTF8PROC_STATIC
  INTERFACE_LINK_LIBRARIES "${UTF8PROC_DIR}/lib/libutf8proc.a")

# libcurl with Schannel: Windows' certificate store and TLS; winhttp for the proxy settings.
add_library(CURL::libcurl INTERFACE IMPORTED)
set_target_properties(CURL::libcurl PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${CURL_DIR}/include"
  INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "${CURL_DIR}/lib/libcurl.a;ws2_32;crypt32;secur32;bcrypt;advapi32;iphlpapi;winhttp")

# The page server: cpp-httplib's single header, without TLS or compression (it serves 127.0.0.1).
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
set_target_properties(PkgConfig::HTTPLIB PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${HTTPLIB_DIR}/include"
  INTERFACE_LINK_LIBRARIES "ws2_32")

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
add_library(fmt::fmt INTERFACE IMPORTED)
set_target_properties(fmt::fmt PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${FMT_DIR}/include"
  INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY)

# Feeds: zlib, libzip (stored and deflated entries; ZIP_STATIC: no DLL import) and libcsv, under
# the names of the Linux build (FindZLIB, pkg-config, the top CMakeLists.txt).
add_library(ZLIB::ZLIB INTERFACE IMPORTED)
set_target_properties(ZLIB::ZLIB PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${ZLIB_DIR}/include"
  INTERFACE_LINK_LIBRARIES "${ZLIB_DIR}/lib/libz.a")
add_library(PkgConfig::LIBZIP INTERFACE IMPORTED)
set_target_properties(PkgConfig::LIBZIP PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${LIBZIP_DIR}/include"
  INTERFACE_COMPILE_DEFINITIONS ZIP_STATIC
  INTERFACE_LINK_LIBRARIES "${LIBZIP_DIR}/lib/libzip.a;ZLIB::ZLIB;advapi32")
add_library(libcsv::csv INTERFACE IMPORTED)
set_target_properties(libcsv::csv PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${LIBCSV_DIR}/include"
  INTERFACE_LINK_LIBRARIES "${LIBCSV_DIR}/lib/libcsv.a")

# GoogleTest, built from /usr/src/googletest; found through its own CMake package files.
list(PREPEND CMAKE_PREFIX_PATH "${GOOGLETEST_DIR}")
set(GTest_DIR "${GOOGLETEST_DIR}/lib/cmake/GTest")
