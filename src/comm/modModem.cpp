// Reply recognition and dial-number checking for the modem transport.
#include "comm/modModem.h"

namespace vexor {

namespace {

// Recognises modem replies in the bytes received so far and filters a phone number for dialling.
// ModemReply keeps no state between calls: it searches the text it is given for the words that
// matter at the current step, mostly through HasLine, and answers None while a reply is
// incomplete. ModemDialString works on its own and yields either a cleaned number or nothing.
constexpr std::string_view kCrLf = "\r\n";

bool HasLine(std::string_view text, std::string_view word) {
  std::string_view::size_type from = 0;
  while (true) {
    const auto at = text.find(word, from);
    if (at == std::string_view::npos) return false;
    if (text.substr(at + word.size(), 2) == kCrLf) return true;
    // Tries again one character on, so "OKOK\r\n" matches at its second OK.
    from = at + 1;
  }
}

}  // namespace

ModemReplyKind ModemReply(std::string_view received, ModemLookFor lookFor) {
  switch (lookFor) {
    case ModemLookFor::Ok: return HasLine(received, "OK") ? ModemReplyKind::Ok : ModemReplyKind::None;
    case ModemLookFor::CarrierLoss:
      return HasLine(received, "NO CARRIER") ? ModemReplyKind::NoCarrier : ModemReplyKind::None;
    case ModemLookFor::DialResult: {
      const auto connect = received.find("CONNECT");
      if (connect != std::string_view::npos) {
        // The search starts after the 7 letters of CONNECT, so "CONNECT 9600\r\n" counts while
        // "CONNECT 96" still waits.
        return received.find(kCrLf, connect + 7) != std::string_view::npos ? ModemReplyKind::Connect
                                                                           : ModemReplyKind::None;
      }
      struct Word {
        std::string_view text;
        ModemReplyKind kind;
      };
      // Table order decides, not position in the text: a RING received before BUSY still gives
      // Busy.
      static constexpr Word kOrder[] = {
          {"NO DIALTONE", ModemReplyKind::NoDialtone},
          {"NO CARRIER", ModemReplyKind::NoCarrier},
          {"BUSY", ModemReplyKind::Busy},
          {"NO ANSWER", ModemReplyKind::NoAnswer},
          {"ERROR", ModemReplyKind::Error},
          {"RING", ModemReplyKind::Ring},
      };
      for (const auto& w : kOrder) {
        if (HasLine(received, w.text)) return w.kind;
      }
      return ModemReplyKind::None;
    }
  }
  return ModemReplyKind::None;
}

std::optional<std::string> ModemDialString(std::string_view phoneNumber) {
  std::string out;
  for (const char raw : phoneNumber) {
    char c = raw;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Separators are dropped before the length check: "(11) 5555-1234" becomes "11 55551234" and
    // counts as 11.
    if (c == '-' || c == '(' || c == ')') continue;
    const bool dial = (c >= '0' && c <= '9') || c == '*' || c == '#' || c == '+' || c == ',' || c == 'W' || c == 'P' ||
                      c == 'T' || c == '!' || c == '@' || c == ' ';
    if (!dial) return std::nullopt;
    out.push_back(c);
  }
  if (out.size() > kMaxDialDigits) return std::nullopt;
  // Also refuses an empty result, such as the one left by "--".
  if (out.find_first_not_of(' ') == std::string::npos) return std::nullopt;
  return out;
}

}  // namespace vexor
