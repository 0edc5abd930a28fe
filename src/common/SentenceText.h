// Texts joined into one sentence of a box or a log line: a reason that
// came with its own full stop (a database's description, a loader's why)
// ends the sentence it is put in once, never as ".." or ".).".
#pragma once

#include <string>
#include <string_view>

namespace vexor {

// The text without the stops and spaces that end it, also those just inside
// a closing parenthesis that ends it: "x (y.)." is "x (y)".
std::string WithoutFinalStop(std::string_view text);

// The text ended by one full stop.
std::string Sentence(std::string_view text);

}  // namespace vexor
