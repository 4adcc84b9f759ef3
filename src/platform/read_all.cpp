#include "read_all.h"

#include <cstring>

namespace kestrune::paths::detail {

FileRead readAll(std::uintmax_t expected, std::uintmax_t limit, const std::function<char*(std::size_t)>& resize,
                 const ReadSome& readSome) {
  FileRead result;
  size_t capacity = static_cast<size_t>(expected), done = 0;
  char* data = resize(capacity);
  for (;;) {
    std::error_code ec;
    if (done == capacity) {
      // The size found may be out of date (a file that grows): what follows is read too.
      char more[1 << 16];
      const long long n = readSome(more, sizeof more, ec);
      if (n < 0) {
        result.status = FileRead::Status::failed;
        result.error = ec;
        return result;
      }
      if (n == 0) break;
      if (done + static_cast<size_t>(n) > limit) {
        result.status = FileRead::Status::tooLarge;
        result.size = done + static_cast<size_t>(n);
        return result;
      }
      capacity = done + static_cast<size_t>(n);
      data = resize(capacity);
      std::memcpy(data + done, more, static_cast<size_t>(n));
      done = capacity;
      continue;
    }
    const long long n = readSome(data + done, capacity - done, ec);
    if (n < 0) {
      result.status = FileRead::Status::failed;
      result.error = ec;
      return result;
    }
    if (n == 0) break;  // shorter than its size said
    done += static_cast<size_t>(n);
  }
  resize(done);
  result.size = done;
  return result;
}

}  // namespace kestrune::paths::detail
