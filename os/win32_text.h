// Text at the Windows API's door: the program keeps UTF-8 inside and hands
// the system UTF-16 (files_win32.cpp).
#pragma once

#include <string>
#include <string_view>

namespace zelvanor {

std::wstring Utf16(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);

}  // namespace zelvanor
