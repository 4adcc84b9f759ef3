#pragma once
// The page's address with its token: the token itself, the user-only files in which the running
// program leaves its address for a second start on the same port, and the check that the program
// named there still serves.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace kestrune::shell {

// 32 random bytes as base64url: 43 characters of A-Z, a-z, 0-9, '-' and '_'.
std::string newPageToken();

// The token of an address "http://127.0.0.1:PORT/main.html?token=T", or "" when it has none.
std::string tokenOf(const std::string& address);

// The running program's files for one port, in the user's private folder: its address, and a page
// that forwards the browser to it (opened in place of the address, which would show the token on
// a command line that other users can read).
class PageAddressFiles {
 public:
  PageAddressFiles(const std::filesystem::path& folder, int port);
  const std::filesystem::path& addressFile() const { return address_; }
  const std::filesystem::path& forwardPage() const { return forward_; }
  // Writes both files, readable by the user only. Throws kestrune::Error (kind file).
  void write(const std::string& address) const;
  // The address of the file when it names this port and carries a token.
  std::optional<std::string> readAddress() const;
  void remove() const;

 private:
  int port_;
  std::filesystem::path address_, forward_;
};

// Whether a Kestrune page server that takes the address's token answers on `port`, decided
// within `within`.
bool answersWithToken(const std::string& address, int port, std::chrono::milliseconds within);

}  // namespace kestrune::shell
