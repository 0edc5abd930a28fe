// Blocks of bytes on the clipboard under the program's four formats, and
// listening for clipboard changes.
#pragma once

#include <QMetaObject>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/ByteString.h"

class QObject;

namespace vexor {

// Format codes: 0 the program's own "Vexor Format", 1 plain text,
// 2 "HTML Format", 3 "Rich Text Format". Texts (1, 2) are Windows-1252 bytes
// here and UTF-8 on the clipboard, as other programs expect.
inline constexpr char kVexorFormatMime[] = "application/x-vexor-format";

// The data ends at its first NUL byte. False for an unknown code, which
// leaves the clipboard empty.
bool WriteClipboardData(const ByteString& data, std::int32_t formatCode);

// The bytes under the format, up to the first NUL; their count. 0, with data
// untouched, when the clipboard holds no such format or its block is longer
// than maxBytes. The program's own format is matched by its exact MIME type.
std::int32_t ReadClipboardData(std::int32_t formatCode, ByteString& data,
                               std::size_t maxBytes = static_cast<std::size_t>(-1));

// Calls onChange on every clipboard change for as long as receiver lives or
// until ClipboardViewerRemove.
QMetaObject::Connection ClipboardViewerSet(QObject* receiver, std::function<void()> onChange);
void ClipboardViewerRemove(QMetaObject::Connection& connection);

}  // namespace vexor
