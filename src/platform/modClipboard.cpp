/*
 * Moves byte blocks between the program and the system clipboard. A table turns each format code
 * into the MIME type to write, the types accepted on reading and whether the text changes
 * encoding. Writing and reading both cut at the first NUL, and change notices are passed on
 * through a Qt connection.
 */
#include "platform/modClipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>
#include <utility>

#include "common/CodePage.h"

namespace vexor {
namespace {

// The MIME type written for a code, and the prefixes a read accepts.
struct Format {
  const char* mime;
  QStringList readPrefixes;
  bool text;  // converted between Windows-1252 and UTF-8
  // The own format only under its exact type: another program's type that
  // merely begins like it is not ours.
  bool exact = false;
};

// The rows stand in the order of the format codes, since the code is the index.
const Format* FormatOf(std::int32_t code) {
  static const Format formats[] = {
      {kVexorFormatMime, {QString::fromLatin1(kVexorFormatMime)}, false, true},
      {"text/plain", {QStringLiteral("text/plain")}, true},
      {"text/html", {QStringLiteral("text/html")}, true},
      {"text/rtf", {QStringLiteral("text/rtf"), QStringLiteral("application/rtf")}, false},
  };
  if (code < 0 || code > 3) return nullptr;
  return &formats[code];
}

}  // namespace

bool WriteClipboardData(const ByteString& data, std::int32_t formatCode) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return false;
  const Format* format = FormatOf(formatCode);
  if (format == nullptr) {
    clipboard->clear();
    return false;
  }
  // Without a NUL, find gives npos and min picks the full size; "ab\0cd" yields two bytes.
  const std::string_view bytes(data.data(), std::min(data.size(), data.find('\0')));
  const std::string payload = format->text ? Win1252ToUtf8(bytes) : std::string(bytes);
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(format->mime), QByteArray(payload.data(), static_cast<qsizetype>(payload.size())));
  clipboard->setMimeData(mime);  // the clipboard owns it from here
  return true;
}

std::int32_t ReadClipboardData(std::int32_t formatCode, ByteString& data, std::size_t maxBytes) {
  const Format* format = FormatOf(formatCode);
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (format == nullptr || clipboard == nullptr) return 0;
  const QMimeData* mime = clipboard->mimeData();
  if (mime == nullptr) return 0;
  // The first matching type decides: "text/plain;charset=utf-8" serves plain text by its prefix,
  // and if its block is too long no later type is tried.
  for (const QString& name : mime->formats()) {
    bool match = false;
    for (const QString& prefix : format->readPrefixes)
      match = match || (format->exact ? name == prefix : name.startsWith(prefix));
    if (!match) continue;
    const QByteArray raw = mime->data(name);
    const qsizetype nul = raw.indexOf('\0');
    // A view into raw, which therefore has to live until the conversion below is done.
    const std::string_view bytes(raw.constData(), static_cast<std::size_t>(nul < 0 ? raw.size() : nul));
    // Counts bytes as they lie on the clipboard: "é" is two there, though one in Windows-1252.
    if (bytes.size() > maxBytes) return 0;
    data = format->text ? Utf8ToWin1252(bytes) : ByteString(bytes);
    return static_cast<std::int32_t>(data.size());
  }
  return 0;
}

QMetaObject::Connection ClipboardViewerSet(QObject* receiver, std::function<void()> onChange) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr || receiver == nullptr) return {};
  // Passing receiver as the context lets Qt end the connection when it is destroyed.
  return QObject::connect(clipboard, &QClipboard::dataChanged, receiver, std::move(onChange));
}

void ClipboardViewerRemove(QMetaObject::Connection& connection) {
  QObject::disconnect(connection);
  // Cleared so that a second removal is a harmless no-op.
  connection = {};
}

}  // namespace vexor
