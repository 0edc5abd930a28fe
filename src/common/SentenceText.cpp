#include "common/SentenceText.h"

namespace vexor {

std::string WithoutFinalStop(std::string_view text) {
  std::string out(text);
  // An ellipsis is a stop too: a clause that trails off still ends once.
  const auto trim = [&out] {
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  };
  trim();
  // Stops inside each closing parenthesis the text ends with: "(a (b.).)".
  std::size_t close = out.size();
  while (close > 0 && out[close - 1] == ')') {
    --close;
    std::size_t end = close;
    while (end > 0 && (out[end - 1] == '.' || out[end - 1] == ' ')) --end;
    out.erase(end, close - end);
    close = end;
  }
  return out;
}

std::string Sentence(std::string_view text) {
  std::string out = WithoutFinalStop(text);
  return out.empty() ? out : out + ".";
}

}  // namespace vexor
