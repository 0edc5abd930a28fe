#include "common/SentenceText.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

// A reason put into a sentence ends it with one stop, whatever stops it
// brought along (a database's own "." inside the parenthesis of its error).
TEST(SentenceText, EndsWithOneStop) {
  const struct {
    const char* in;
    const char* sentence;
  } cases[] = {
      {"sem configurações no seu banco de dados", "sem configurações no seu banco de dados."},
      {"O registro foi excluído.", "O registro foi excluído."},
      {"nada ..", "nada."},
      {"lido (erro 11: O banco de dados está fechado.)", "lido (erro 11: O banco de dados está fechado)."},
      {"lido (erro 11: fechado (5).).", "lido (erro 11: fechado (5))."},
      {"(a).", "(a)."},
      {"(x) e y.", "(x) e y."},
      {"", ""},
      {" . ", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sentence(c.in), c.sentence) << c.in;
    const std::string clause = WithoutFinalStop(c.in);
    EXPECT_TRUE(clause.empty() || (clause.back() != '.' && clause.back() != ' ')) << c.in;
  }
}

}  // namespace
}  // namespace vexor
