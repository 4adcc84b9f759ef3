# The compiler warnings of the program's own code: every library and program links this target
# PRIVATE (third-party headers and the fuzz flags are not its business).
add_library(kestrune_warnings INTERFACE)
target_compile_options(kestrune_warnings INTERFACE -Wall -Wextra)
