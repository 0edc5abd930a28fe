// Table definitions of the database layer: fields with their kind codes and
// the primary index "primarykey".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/DaoStatus.h"
#include "platform/DaoValue.h"

namespace vexor {

// Field kinds, numbered as the stored schemas number them.
enum class DaoType : int {
  Boolean = 1,
  Byte = 2,      // 0..255
  Integer = 3,   // 16-bit signed
  Long = 4,      // 32-bit signed
  Currency = 5,  // int64 ten-thousandths
  Single = 6,    // 32-bit float
  Double = 7,
  Date = 8,    // day serial, kept to the whole second
  Binary = 9,  // bytes, at most Size
  Text = 10,   // at most Size characters (1..255)
  LongBinary = 11,
  Memo = 12,  // long text
};

// Whether a number is one of the codes above.
bool IsDaoType(int code);

// The name of the primary index of every table.
inline constexpr std::string_view kDaoPrimaryKey = "primarykey";

struct DaoFieldDef {
  std::string name;
  DaoType type = DaoType::Long;
  // Characters of a Text field, bytes of a Binary field; 0 otherwise.
  int size = 0;
  bool required = false;
  bool allowZeroLength = true;
  // Null means no default.
  DaoValue defaultValue;

  DaoFieldDef() = default;
  // A field as database creation sets it up: Text and Memo allow the empty
  // text and default to it; every other kind is required and defaults to 0.
  DaoFieldDef(std::string fieldName, DaoType fieldType, int fieldSize = 0);

  bool operator==(const DaoFieldDef&) const = default;
};

struct DaoTableDef {
  std::string name;
  // Fields in table order.
  std::vector<DaoFieldDef> fields;
  // Leading fields that form "primarykey"; 0 means no primary index.
  int keyFieldCount = 1;

  // Position of a field, names compared without regard to case; -1 if none.
  int FieldIndex(std::string_view fieldName) const;
};

// Converts a value to what a field of that definition stores, refusing what
// it cannot hold: a number out of range (kDaoErrOverflow), a text longer than
// the size (kDaoErrFieldTooSmall), a text that is not a number for a numeric
// field (kDaoErrTypeMismatch). Dates are rounded to the whole second so that
// equal instants compare equal. Null passes (Update checks Required).
DaoResult<DaoValue> DaoCoerce(const DaoFieldDef& field, const DaoValue& value);
// The same, writing into `out` only on success.
DaoStatus DaoCoerceInto(const DaoFieldDef& field, const DaoValue& value, DaoValue& out);

// Names compared as the old engine did: without regard to case, for ASCII
// and the accented Latin letters.
bool DaoSameName(std::string_view a, std::string_view b);
std::string DaoFoldName(std::string_view name);

}  // namespace vexor
