#pragma once
// The part of paths::readRegularFile that both platforms share: reading an open file to its end.
#include "platform/paths.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <system_error>

namespace kestrune::paths::detail {

// Gives up to `size` bytes into `to`: their number, 0 at the end, or -1 with `ec` set.
using ReadSome = std::function<long long(char* to, std::size_t size, std::error_code& ec)>;

// Reads until `readSome` ends, into the destination that `resize` sizes, from a first size of
// `expected` bytes (the file's size when it was opened; a file that grows is read on). Refused
// as tooLarge once past `limit`.
FileRead readAll(std::uintmax_t expected, std::uintmax_t limit, const std::function<char*(std::size_t)>& resize,
                 const ReadSome& readSome);

}  // namespace kestrune::paths::detail
