// Field kinds, their declared SQL types and the conversion of values into them.
#include "platform/DaoTableDef.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/DaySerial.h"
#include "platform/DaoConnection.h"

namespace vexor {

namespace {

// Turns values, field kinds and names into the forms the database stores, and back. DaoCoerceInto
// is the gate for values: it brings each one to the kind its field type stores, or answers with a
// status whose Portuguese message is built by the helpers here. DaoDeclaredType and
// DaoParseDeclaredType are a pair, as are DaoLiteral and DaoParseLiteral, so a change to one side
// needs the same change on the other. DaoReadKind chooses the column read that DaoStatement uses.
const char* TypeName(DaoType t) {
  switch (t) {
    case DaoType::Boolean: return "Boolean";
    case DaoType::Byte: return "Byte";
    case DaoType::Integer: return "Integer";
    case DaoType::Long: return "Long";
    case DaoType::Currency: return "Currency";
    case DaoType::Single: return "Single";
    case DaoType::Double: return "Double";
    case DaoType::Date: return "Date";
    case DaoType::Binary: return "Binary";
    case DaoType::Text: return "Text";
    case DaoType::LongBinary: return "LongBinary";
    case DaoType::Memo: return "Memo";
  }
  return "?";
}

// Characters of a UTF-8 text.
std::size_t CodePoints(const std::string& s) {
  std::size_t n = 0;
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "ção" has five bytes but
  // counts as 3.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

DaoStatus Mismatch(const DaoFieldDef& f, const DaoValue& v) {
  return {kDaoErrTypeMismatch, "Tipos incompatíveis: o campo " + std::string(TypeName(f.type)) + " '" + f.name +
                                   "' não aceita o valor '" + v.AsText() + "'."};
}

DaoStatus Overflow(const DaoFieldDef& f, const DaoValue& v) {
  return {kDaoErrOverflow, "Estouro: o valor " + v.AsText() + " não cabe no campo " + std::string(TypeName(f.type)) +
                               " '" + f.name + "'."};
}

// The number a value stands for, or nullopt for a non-numeric text or bytes.
bool NumberOf(const DaoValue& v, double& d, bool& isInt, std::int64_t& i) {
  // When isInt is set, callers should use i: d is only the nearest double and loses digits above
  // 2^53. For the other kinds i is left untouched.
  isInt = false;
  switch (v.kind()) {
    case DaoValue::Kind::Integer:
      i = *v.IfInteger();
      d = static_cast<double>(i);
      isInt = true;
      return true;
    case DaoValue::Kind::Real: d = *v.IfReal(); return true;
    case DaoValue::Kind::Text: return DaoParseNumber(v.AsBytes(), d);
    default: return false;
  }
}

// Range of the dates the old engine accepted: years 100 to 9999.
constexpr double kMinDate = -657434.0;
// Exclusive bound: serial 2958465 is 31 December 9999, and any time within that day must still
// pass.
constexpr double kMaxDate = 2958466.0;

}  // namespace

// Relies on the codes of DaoType running from 1 to 12 without a gap.
bool IsDaoType(int code) { return code >= 1 && code <= 12; }

// The default gets the kind that DaoCoerceInto produces for the type: Real for Single, Double and
// Date, Integer for Boolean to Currency. The two binary kinds are not required and keep a Null
// default. The size is taken as given.
DaoFieldDef::DaoFieldDef(std::string fieldName, DaoType fieldType, int fieldSize)
    : name(std::move(fieldName)), type(fieldType), size(fieldSize) {
  switch (type) {
    case DaoType::Text:
    case DaoType::Memo:
      required = false;
      allowZeroLength = true;
      defaultValue = DaoValue("");
      break;
    case DaoType::Binary:
    case DaoType::LongBinary: required = false; break;
    case DaoType::Single:
    case DaoType::Double:
    case DaoType::Date:
      required = true;
      defaultValue = DaoValue(0.0);
      break;
    default:
      required = true;
      defaultValue = DaoValue(0);
      break;
  }
}

int DaoTableDef::FieldIndex(std::string_view fieldName) const {
  // An exact match anywhere wins over an earlier one that differs in case: with fields "codigo"
  // and "Codigo", looking up "Codigo" gives 1, not 0. Only the second pass pays for folding.
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name == fieldName) return static_cast<int>(i);
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (DaoSameName(fields[i].name, fieldName)) return static_cast<int>(i);
  return -1;
}

// Failing paths return before they touch out, so the caller's earlier value survives a refusal.
// Null passes for every type, and neither required nor allowZeroLength is tested here.
DaoStatus DaoCoerceInto(const DaoFieldDef& f, const DaoValue& v, DaoValue& out) {
  if (v.IsNull()) {
    out = DaoValue();
    return DaoStatus::Ok();
  }
  double d = 0;
  bool isInt = false;
  std::int64_t i = 0;
  switch (f.type) {
    case DaoType::Boolean:
      if (!NumberOf(v, d, isInt, i)) {
        // Only texts that are not numbers get this far with a chance to pass: "True" folds to
        // "true" and stores 1. The kind test keeps out bytes that happen to spell the word.
        const std::string t = DaoFoldName(v.AsBytes());
        if (v.kind() == DaoValue::Kind::Text && (t == "true" || t == "false")) {
          out.SetInteger(t == "true" ? 1 : 0);
          return DaoStatus::Ok();
        }
        return Mismatch(f, v);
      }
      out.SetInteger(d != 0.0 ? 1 : 0);
      return DaoStatus::Ok();
    case DaoType::Byte:
    case DaoType::Integer:
    case DaoType::Long:
    case DaoType::Currency: {
      if (!NumberOf(v, d, isInt, i)) return Mismatch(f, v);
      if (!isInt) {
        // The limit lies a little under 2^63 (about 9.223e18), so the cast below stays defined.
        // Values that are already Integer skip this and keep all their digits.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return Overflow(f, v);
        // Halves go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5
        // gives 4. Nothing is scaled, so a Currency value must already be in ten-thousandths.
        i = static_cast<std::int64_t>(std::nearbyint(d));
      }
      std::int64_t lo = INT64_MIN, hi = INT64_MAX;
      if (f.type == DaoType::Byte) lo = 0, hi = 255;
      if (f.type == DaoType::Integer) lo = INT16_MIN, hi = INT16_MAX;
      if (f.type == DaoType::Long) lo = INT32_MIN, hi = INT32_MAX;
      // The range is tested after rounding: for a Byte, 255.4 becomes 255 and fits, while 255.5
      // becomes 256 and overflows.
      if (i < lo || i > hi) return Overflow(f, v);
      out.SetInteger(i);
      return DaoStatus::Ok();
    }
    case DaoType::Single:
      if (!NumberOf(v, d, isInt, i)) return Mismatch(f, v);
      // Must come before the cast to float, which is undefined for a value beyond float's range.
      if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) return Overflow(f, v);
      // The trip through float drops the digits a Single cannot keep, so 0.1 is stored as about
      // 0.100000001490116.
      out.SetReal(static_cast<double>(static_cast<float>(d)));
      return DaoStatus::Ok();
    case DaoType::Double:
      if (!NumberOf(v, d, isInt, i)) return Mismatch(f, v);
      if (!std::isfinite(d)) return Overflow(f, v);
      out.SetReal(d);
      return DaoStatus::Ok();
    case DaoType::Date:
      // Only numeric kinds are taken as day serials; even the text "45000" is a mismatch here.
      if (const double* real = v.IfReal()) {
        d = *real;
      } else if (const std::int64_t* whole = v.IfInteger()) {
        d = static_cast<double>(*whole);
      } else {
        return Mismatch(f, v);
      }
      if (!std::isfinite(d) || d < kMinDate || d >= kMaxDate) return Overflow(f, v);
      // Whole seconds, so that the same instant is always the same double; a
      // whole day is one already (and zero is never negative).
      out.SetReal(d == std::trunc(d) ? d + 0.0 : SecondsToSerial(SerialToSeconds(d)));
      return DaoStatus::Ok();
    case DaoType::Text: {
      if (v.kind() == DaoValue::Kind::Binary) return Mismatch(f, v);
      // Numbers are accepted and stored as their text, so Integer 12 becomes "12".
      DaoValue t = v.kind() == DaoValue::Kind::Text ? v : DaoValue(v.AsText());
      // The limit counts characters, not bytes, and a size of 0 means no limit.
      if (f.size > 0 && CodePoints(t.AsBytes()) > static_cast<std::size_t>(f.size))
        return DaoStatus(kDaoErrFieldTooSmall, "O campo '" + f.name + "' é pequeno demais para o texto '" +
                                                   t.AsBytes() + "' (no máximo " + std::to_string(f.size) +
                                                   " caracteres).");
      out = std::move(t);
      return DaoStatus::Ok();
    }
    case DaoType::Memo:
      if (v.kind() == DaoValue::Kind::Binary) return Mismatch(f, v);
      out = v.kind() == DaoValue::Kind::Text ? v : DaoValue(v.AsText());
      return DaoStatus::Ok();
    case DaoType::Binary:
    case DaoType::LongBinary: {
      if (v.kind() != DaoValue::Kind::Binary && v.kind() != DaoValue::Kind::Text) return Mismatch(f, v);
      // A text is taken as its raw UTF-8 bytes. The limit below therefore counts bytes, and
      // LongBinary has none.
      DaoValue b = DaoValue::FromBytes(v.AsBytes());
      if (f.type == DaoType::Binary && f.size > 0 && b.AsBytes().size() > static_cast<std::size_t>(f.size))
        return DaoStatus(kDaoErrFieldTooSmall, "O campo '" + f.name + "' é pequeno demais para " +
                                                   std::to_string(b.AsBytes().size()) + " bytes.");
      out = std::move(b);
      return DaoStatus::Ok();
    }
  }
  // Reached only when f.type holds a number outside the enum.
  return Mismatch(f, v);
}

DaoResult<DaoValue> DaoCoerce(const DaoFieldDef& f, const DaoValue& v) {
  DaoValue out;
  if (DaoStatus s = DaoCoerceInto(f, v, out); !s) return s;
  return out;
}

// Works on UTF-8 bytes and never changes the length, which DaoSameName relies on. "Ç" is C3 87 and
// becomes C3 A7, the bytes of "ç".
std::string DaoFoldName(std::string_view name) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      // U+00C0..U+00DE (but not U+00D7, the multiplication sign) fold to
      // their small letters 0x20 further on.
      const unsigned char n = static_cast<unsigned char>(out[i + 1]);
      if (n >= 0x80 && n <= 0x9E && n != 0x97) out[i + 1] = static_cast<char>(n + 0x20);
      // Steps over the second byte of the pair, which has been dealt with.
      ++i;
    }
  }
  return out;
}

bool DaoSameName(std::string_view a, std::string_view b) {
  // Folding keeps the length, so names of different sizes cannot match and are turned away without
  // building two strings.
  return a.size() == b.size() && DaoFoldName(a) == DaoFoldName(b);
}

std::uint8_t DaoReadKind(const DaoFieldDef& f, bool key) {
  // A column that may hold Null must take the general read (0), because the engine's direct number
  // reads return 0 for Null and the difference would be lost. Key fields count as never Null even
  // when not marked required.
  if (!f.required && !key) return 0;
  switch (f.type) {
    case DaoType::Boolean:
    case DaoType::Byte:
    case DaoType::Integer:
    case DaoType::Long:
    case DaoType::Currency: return 1;
    case DaoType::Single:
    case DaoType::Double:
    case DaoType::Date: return 2;
    default: return 0;
  }
}

// Declared types: one name per kind, a size in parentheses for Text and
// Binary, and "NONEMPTY " in front of a text kind that refuses "".
std::string DaoDeclaredType(const DaoFieldDef& f) {
  std::string base;
  // These names must match the table in DaoParseDeclaredType. The second words also steer SQLite's
  // column affinity: INT gives integer and REAL gives real, where DATETIME alone would give
  // numeric.
  switch (f.type) {
    case DaoType::Boolean: base = "BOOLEAN INT"; break;
    case DaoType::Byte: base = "TINYINT"; break;
    case DaoType::Integer: base = "SMALLINT"; break;
    case DaoType::Long: base = "INT"; break;
    case DaoType::Currency: base = "CURRENCY BIGINT"; break;
    case DaoType::Single: base = "SINGLE REAL"; break;
    case DaoType::Double: base = "DOUBLE"; break;
    case DaoType::Date: base = "DATETIME REAL"; break;
    case DaoType::Binary: base = "BINARY BLOB(" + std::to_string(f.size) + ")"; break;
    case DaoType::Text: base = "VARCHAR(" + std::to_string(f.size) + ")"; break;
    case DaoType::LongBinary: base = "LONGBLOB"; break;
    case DaoType::Memo: base = "LONGTEXT"; break;
  }
  if ((f.type == DaoType::Text || f.type == DaoType::Memo) && !f.allowZeroLength) base = "NONEMPTY " + base;
  return base;
}

// Sets only type, size and allowZeroLength. For example, "nonempty varchar(50)" gives Text, size
// 50 and no empty text.
void DaoParseDeclaredType(std::string_view declared, DaoFieldDef& f) {
  std::string t(declared);
  for (char& c : t)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  int size = 0;
  if (const auto open = t.find('('); open != std::string::npos) {
    // Reading stops at the closing parenthesis or a comma; without digits size stays 0.
    std::from_chars(t.data() + open + 1, t.data() + t.size(), size);
    t.erase(open);
  }
  while (!t.empty() && t.back() == ' ') t.pop_back();
  f.allowZeroLength = true;
  if (t.rfind("NONEMPTY ", 0) == 0) {
    f.allowZeroLength = false;
    // 9 is the length of "NONEMPTY " with its space.
    t.erase(0, 9);
  }
  f.size = 0;
  static const std::pair<const char*, DaoType> kNames[] = {
      {"BOOLEAN INT", DaoType::Boolean},
      {"TINYINT", DaoType::Byte},
      {"SMALLINT", DaoType::Integer},
      {"INT", DaoType::Long},
      {"CURRENCY BIGINT", DaoType::Currency},
      {"SINGLE REAL", DaoType::Single},
      {"DOUBLE", DaoType::Double},
      {"DATETIME REAL", DaoType::Date},
      {"BINARY BLOB", DaoType::Binary},
      {"VARCHAR", DaoType::Text},
      {"LONGBLOB", DaoType::LongBinary},
      {"LONGTEXT", DaoType::Memo},
  };
  // The whole name must match, so "INTEGER" is not found here and becomes Long through the
  // affinity rules below.
  for (const auto& [name, type] : kNames) {
    if (t == name) {
      f.type = type;
      if (type == DaoType::Text || type == DaoType::Binary) f.size = size > 0 ? size : 255;
      return;
    }
  }
  // A file made elsewhere: go by SQLite's affinity rules.
  if (t.find("INT") != std::string::npos) {
    // INT is looked for first, as SQLite does, so a name holding both INT and CHAR counts as an
    // integer.
    f.type = DaoType::Long;
  } else if (t.find("CHAR") != std::string::npos || t.find("CLOB") != std::string::npos ||
             t.find("TEXT") != std::string::npos) {
    f.type = DaoType::Memo;
  } else if (t.empty() || t.find("BLOB") != std::string::npos) {
    f.type = DaoType::LongBinary;
  } else {
    // Takes real and numeric affinity alike: "DECIMAL(10,2)" has lost its parentheses by now and
    // ends as Double.
    f.type = DaoType::Double;
  }
}

std::string DaoLiteral(const DaoValue& v) {
  switch (v.kind()) {
    case DaoValue::Kind::Integer: return std::to_string(v.AsInt64());
    case DaoValue::Kind::Real: {
      char buf[40];
      const auto r = std::to_chars(buf, buf + sizeof buf, v.AsDouble());
      std::string s(buf, r.ptr);
      // to_chars writes the shortest digits that read back to the same double, which for 2.0 is
      // just "2". The added ".0" makes DaoParseLiteral return a Real again instead of an Integer.
      // The "n" leaves "inf" and "nan" as they are.
      if (s.find_first_of(".en") == std::string::npos) s += ".0";
      return s;
    }
    case DaoValue::Kind::Text: {
      std::string s = "'";
      for (char c : v.AsBytes()) {
        // A quote inside the text is doubled, as SQL requires: O'Brien becomes 'O''Brien'.
        if (c == '\'') s += '\'';
        s += c;
      }
      return s + "'";
    }
    case DaoValue::Kind::Binary: {
      static const char* hex = "0123456789ABCDEF";
      std::string s = "X'";
      for (unsigned char c : v.AsBytes()) {
        s += hex[c >> 4];
        s += hex[c & 15];
      }
      return s + "'";
    }
    default: return "NULL";
  }
}

DaoValue DaoParseLiteral(std::string_view lit) {
  // An empty literal counts as Null, just like the word itself.
  if (lit.empty() || lit == "NULL" || lit == "null") return {};
  if (lit.size() >= 2 && lit.front() == '\'' && lit.back() == '\'') {
    std::string s;
    for (std::size_t i = 1; i + 1 < lit.size(); ++i) {
      s += lit[i];
      // Of a doubled quote one is kept and its twin skipped: 'a''b' gives a'b. The bound on i + 2
      // stops the closing quote from being taken as a twin.
      if (lit[i] == '\'' && i + 2 < lit.size() && lit[i + 1] == '\'') ++i;
    }
    return DaoValue(std::move(s));
  }
  if (lit.size() >= 3 && (lit[0] == 'X' || lit[0] == 'x') && lit[1] == '\'') {
    std::string b;
    // Takes two hex digits per byte and stops before the closing quote: X'0F' has five characters,
    // so only i = 2 runs and gives the byte 0F.
    for (std::size_t i = 2; i + 2 < lit.size(); i += 2) {
      unsigned v = 0;
      std::from_chars(lit.data() + i, lit.data() + i + 2, v, 16);
      b += static_cast<char>(v);
    }
    return DaoValue::FromBytes(std::move(b));
  }
  if (lit.find_first_of(".eE") == std::string_view::npos) {
    long long i = 0;
    const auto r = std::from_chars(lit.data(), lit.data() + lit.size(), i);
    // The whole literal must be used up, so "12abc" is not read as 12. A whole number too large
    // for int64 goes on to be read as a double.
    if (r.ec == std::errc() && r.ptr == lit.data() + lit.size()) return DaoValue(i);
  }
  double d = 0;
  if (DaoParseNumber(lit, d)) return DaoValue(d);
  // Anything else, such as CURRENT_DATE, is kept as text.
  return DaoValue(std::string(lit));
}

}  // namespace vexor
