// Borrowed prepared statements of the database layer.
#include "platform/DaoStatement.h"

#include "platform/DaoConnection.h"

namespace vexor {

// Lends a prepared statement to one user at a time: the destructor hands it back to the connection
// with the SQL text it was prepared from, and conn_ keeps that connection alive until then.
// Parameters go in through the header's Bind, which leaves non-numbers to BindOther, and after a
// step ReadColumn copies the engine's value into a DaoValue of the matching kind. Parameters count
// from 1, columns from 0.
DaoStatement::~DaoStatement() { conn_->Return(sql_, stmt_); }

void DaoStatement::BindOther(int i, const DaoValue& v, bool stable) {
  // SQLITE_STATIC makes the engine keep a pointer into v's own string, so v must stay alive and
  // unchanged while bound.
  const auto dtor = stable ? SQLITE_STATIC : SQLITE_TRANSIENT;
  switch (v.kind()) {
    case DaoValue::Kind::Null: sqlite3_bind_null(stmt_, i); break;
    case DaoValue::Kind::Integer: sqlite3_bind_int64(stmt_, i, v.AsInt64()); break;
    case DaoValue::Kind::Real: sqlite3_bind_double(stmt_, i, v.AsDouble()); break;
    case DaoValue::Kind::Text: {
      const std::string& s = v.AsBytes();
      sqlite3_bind_text64(stmt_, i, s.data(), s.size(), dtor, SQLITE_UTF8);
      break;
    }
    case DaoValue::Kind::Binary: {
      const std::string& s = v.AsBytes();
      sqlite3_bind_blob64(stmt_, i, s.data(), s.size(), dtor);
      break;
    }
  }
}

DaoValue DaoStatement::Column(int i) const {
  DaoValue v;
  ReadColumn(i, v);
  return v;
}

void DaoStatement::ReadColumn(int i, DaoValue& into) const {
  // One lookup of the column, then cheap reads of its value.
  sqlite3_value* v = sqlite3_column_value(stmt_, i);
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: into = DaoValue(static_cast<long long>(sqlite3_value_int64(v))); break;
    case SQLITE_FLOAT: into = DaoValue(sqlite3_value_double(v)); break;
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
      into = DaoValue(std::string(p, static_cast<std::size_t>(sqlite3_value_bytes(v))));
      break;
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
      const auto n = static_cast<std::size_t>(sqlite3_value_bytes(v));
      // The engine gives a null pointer for a zero-length blob, and std::string cannot be built
      // from one. The result is empty bytes, not Null.
      into = DaoValue::FromBytes(p ? std::string(p, n) : std::string());
      break;
    }
    default: into = DaoValue(); break;
  }
}

}  // namespace vexor
