/*
 * Makes the token that admits a browser to the page server and keeps the page's full address on
 * disk. PageAddressFiles writes two files per port, the bare address and an HTML page that
 * forwards to it, and reads back only an address of the form it expects. answersWithToken() then
 * asks the port itself whether that address still works. tokenOf() is the common check: it yields
 * a token only when it is spelled in the alphabet newPageToken() uses.
 */
#include "page/page_address.h"

#include <httplib.h>

#include <boost/json.hpp>

#include <array>
#include <fstream>
#include <sstream>

#include "platform/page_private.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace kestrune::shell {

std::string newPageToken() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::array<unsigned char, 33> bytes{};  // 33 bytes give 44 characters; 43 are kept (256 bits)
  systemRandomBytes(bytes.data(), bytes.size());
  std::string token;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes make 24 bits, cut from the top into four 6-bit indexes: 0x00, 0x00, 0x41 give 0,
    // 0, 1, 1, thus "AABB".
    const unsigned v = (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) token += kAlphabet[(v >> shift) & 63];
  }
  token.resize(43);
  return token;
}

std::string tokenOf(const std::string& address) {
  const std::string key = "?token=";
  const std::size_t at = address.find(key);
  if (at == std::string::npos) return {};
  std::string token = address.substr(at + key.size());
  // All that follows the key counts as the token, so a further "&x=1" makes the whole address
  // fail.
  const bool urlSafe = !token.empty() && token.find_first_not_of(
                                             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                             "0123456789-_") == std::string::npos;
  return urlSafe ? token : std::string();
}

PageAddressFiles::PageAddressFiles(const fs::path& folder, int port)
    : port_(port),
      address_(folder / ("page-" + std::to_string(port) + ".address")),
      forward_(folder / ("page-" + std::to_string(port) + ".html")) {}

void PageAddressFiles::write(const std::string& address) const {
  writePrivateFile(address_, address + "\n");
  writePrivateFile(forward_,
                   "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">\n"
                   "<meta http-equiv=\"refresh\" content=\"0;url=" +
                       address + "\">\n<title>Kestrune</title></head>\n<body><p><a href=\"" + address +
                       "\">Kestrune のページを開く</a></p></body></html>\n");
}

std::optional<std::string> PageAddressFiles::readAddress() const {
  std::ifstream in(address_, std::ios::binary);
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  const std::string prefix = "http://127.0.0.1:" + std::to_string(port_) + "/main.html?token=";
  if (line.rfind(prefix, 0) != 0 || tokenOf(line).empty()) return std::nullopt;
  return line;
}

void PageAddressFiles::remove() const {
  // With an error code the calls do not throw, and a file that is already gone is no error.
  std::error_code ec;
  fs::remove(address_, ec);
  fs::remove(forward_, ec);
}

bool answersWithToken(const std::string& address, int port, std::chrono::milliseconds within) {
  const std::string token = tokenOf(address);
  if (token.empty()) return false;
  httplib::Client client("127.0.0.1", port);
  // The three waits together stay within the time given.
  client.set_connection_timeout(within / 4);
  client.set_write_timeout(within / 4);
  client.set_read_timeout(within / 2);
  const auto answer = client.Get("/state?token=" + token);
  if (!answer || answer->status != 200) return false;
  // A 200 alone could come from another program on this port; the "running" key is what
  // PageServer::stateObject() puts in each answer.
  boost::system::error_code ec;
  const boost::json::value state = boost::json::parse(answer->body, ec);
  return !ec && state.is_object() && state.as_object().contains("running");
}

}  // namespace kestrune::shell
