// The three codings of the bodies exchanged with the central web server.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/ByteString.h"

namespace vexor {

// Scheme 0 plain; 1 the CRC appended and each byte shifted by one with 254
// and 255 escaped by 255; 2 the CRC appended and hexadecimal. Other schemes
// give an empty string.
ByteString EncodeBody(std::string_view body, std::int32_t scheme);

// The inverse, without checking or removing the CRC; a body that cannot be
// decoded gives an empty string.
ByteString DecodeBody(std::string_view body, std::int32_t scheme);

}  // namespace vexor
