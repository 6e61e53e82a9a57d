#pragma once

#include <string>
#include <string_view>

namespace marlune {

// File names travel as wide-character text from the window to the file object and the
// converter; the system takes them as UTF-8 bytes. A code unit that is no character becomes U+FFFD.
std::string toUtf8(std::wstring_view text);

// The converter's messages carry file names as UTF-8; a byte that starts no character becomes U+FFFD.
std::wstring fromUtf8(std::string_view text);

} // namespace marlune
