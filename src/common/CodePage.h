// Windows-1252 <-> UTF-8 at the boundaries where another program expects
// the bytes of a text (web bodies, NTLM, clipboard blocks, fixed-code-page files).
#pragma once

#include <string>
#include <string_view>

#include "common/ByteString.h"

namespace vexor {

// Each byte becomes its Windows-1252 character (0x80-0x9F differ from Latin-1).
std::string Win1252ToUtf8(std::string_view bytes);

// The code points of a UTF-8 text. Each malformed sequence (overlong,
// surrogate, above U+10FFFF, truncated, or a stray continuation byte)
// becomes one "?", so that no check made on the text can be slipped past.
std::u32string Utf8ToCodePoints(std::string_view utf8);

// Characters without a Windows-1252 byte, and malformed UTF-8, become "?".
ByteString Utf8ToWin1252(std::string_view utf8);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace vexor
