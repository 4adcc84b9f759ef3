#include "net/url.h"

#include "common/error.h"

#include <curl/curl.h>

#include <memory>

namespace kestrune::url {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Handle = std::unique_ptr<CURLU, UrlDeleter>;

Handle handleOf(std::string_view address) {
  Handle u(curl_url());
  if (!u) throw Error(ErrorKind::internal, "アドレスを読む用意ができません");
  if (curl_url_set(u.get(), CURLUPART_URL, std::string(address).c_str(), 0) != CURLUE_OK) return nullptr;
  return u;
}

std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags) {
  char* text = nullptr;
  if (curl_url_get(u, which, &text, flags) != CURLUE_OK || !text) {
    curl_free(text);
    return std::nullopt;
  }
  std::string out(text);
  curl_free(text);
  return out;
}

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

std::optional<Parts> parse(std::string_view address) {
  Handle u = handleOf(address);
  if (!u) return std::nullopt;
  Parts parts;
  parts.scheme = lower(part(u.get(), CURLUPART_SCHEME, 0).value_or(""));
  parts.host = lower(part(u.get(), CURLUPART_HOST, 0).value_or(""));
  if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']')
    parts.host = parts.host.substr(1, parts.host.size() - 2);
  parts.port = part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
  if (parts.scheme.empty() || parts.host.empty()) return std::nullopt;
  return parts;
}

bool hasUserInfo(std::string_view address) {
  Handle u = handleOf(address);
  return u && (part(u.get(), CURLUPART_USER, 0) || part(u.get(), CURLUPART_PASSWORD, 0));
}

std::string withoutUserInfo(std::string_view address) {
  Handle u = handleOf(address);
  if (!u) return std::string(address);
  curl_url_set(u.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(u.get(), CURLUPART_PASSWORD, nullptr, 0);
  return part(u.get(), CURLUPART_URL, 0).value_or(std::string(address));
}

std::optional<std::string> resolve(std::string_view base, std::string_view reference) {
  Handle u = handleOf(base);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, std::string(reference).c_str(), 0) != CURLUE_OK) return std::nullopt;
  return part(u.get(), CURLUPART_URL, 0);
}

bool isLoopbackHost(std::string_view host) { return host == "127.0.0.1" || host == "::1" || host == "localhost"; }

std::string withQuery(std::string_view address, const std::vector<std::pair<std::string, std::string>>& params) {
  Handle u = handleOf(address);
  if (!u) throw Error(ErrorKind::input, "アドレスとして読めません: " + withoutQuery(address));
  for (const auto& [name, value] : params) {
    // curl encodes all of it but the first "=", and keeps escapes in its own (lower-case) form.
    std::string pair = name;
    pair += '=';
    pair += value;
    if (curl_url_set(u.get(), CURLUPART_QUERY, pair.c_str(), CURLU_APPENDQUERY | CURLU_URLENCODE) != CURLUE_OK)
      throw Error(ErrorKind::input, "アドレスに問い合わせを加えられません: " + withoutQuery(address));
  }
  std::optional<std::string> built = part(u.get(), CURLUPART_URL, 0);
  if (!built) throw Error(ErrorKind::input, "アドレスを組み立てられません: " + withoutQuery(address));
  return *built;
}

std::string withoutQuery(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (true) {
    const size_t scheme = text.find("://", pos);
    if (scheme == std::string_view::npos) break;
    // The address runs to the next blank, quote or ">".
    size_t end = scheme + 3;
    while (end < text.size() && text[end] != ' ' && text[end] != '"' && text[end] != '\'' && text[end] != '\n' &&
           text[end] != '\r' && text[end] != '\t' && text[end] != '>') {
      ++end;
    }
    const size_t query = text.substr(scheme, end - scheme).find_first_of("?#");
    if (query == std::string_view::npos) {
      out.append(text.substr(pos, end - pos));
    } else {
      out.append(text.substr(pos, scheme + query - pos));
    }
    pos = end;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace kestrune::url
