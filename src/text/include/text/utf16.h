#pragma once
// Conversion between UTF-8 and UTF-16, the encoding of the Windows system calls.
#include <string>
#include <string_view>

namespace kestrune::utf16 {

// A lone or reversed surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);
// Each ill-formed UTF-8 sequence becomes U+FFFD (as unicode::decode reads it).
std::u16string fromUtf8(std::string_view text);

}  // namespace kestrune::utf16
