/*
 * Keeps one process-wide locale, Brazilian Portuguese until replaced, which callers read by
 * reference.
 */
#include "common/LocaleInfo.h"

namespace vexor {

LocaleInfo PtBrLocale() {
  // Separators and date order keep the struct's defaults, so changing those defaults changes this
  // locale too.
  LocaleInfo l;
  l.monthNames = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                  "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
  l.monthAbbrev = {"jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"};
  l.dayNames = {"domingo", "segunda-feira", "terça-feira", "quarta-feira", "quinta-feira", "sexta-feira", "sábado"};
  l.dayAbbrev = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};
  return l;
}

namespace {
LocaleInfo& Current() {
  static LocaleInfo current = PtBrLocale();
  return current;
}
}  // namespace

const LocaleInfo& CurrentLocale() { return Current(); }
// Assigns into the same object, so references taken earlier stay valid and show the new values.
void SetCurrentLocale(const LocaleInfo& locale) { Current() = locale; }

}  // namespace vexor
