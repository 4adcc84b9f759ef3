# The compiler warnings of the program's own code: every library and program links this target
# PRIVATE (third-party headers and the fuzz flags are not its business). KESTRUNE_WERROR makes
# them errors; the CMake presets and CI (scripts/test.sh under CI=true) set it.
option(KESTRUNE_WERROR "Treat the compiler warnings of the program's own code as errors" OFF)

add_library(kestrune_warnings INTERFACE)
target_compile_options(kestrune_warnings INTERFACE -Wall -Wextra -Wshadow -Wconversion)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 reports an overlapping memcpy inside std::string's own code wherever a string literal
  # and a temporary string are joined with + and inlined (GCC bug 105329): never about our code.
  target_compile_options(kestrune_warnings INTERFACE -Wno-restrict)
endif()
if(KESTRUNE_WERROR)
  target_compile_options(kestrune_warnings INTERFACE -Werror)
endif()
