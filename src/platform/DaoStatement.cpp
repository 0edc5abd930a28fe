// Borrowed prepared statements of the database layer.
#include "platform/DaoStatement.h"

#include "platform/DaoConnection.h"

namespace vexor {

DaoStatement::~DaoStatement() { conn_->Return(sql_, stmt_); }

void DaoStatement::Bind(int i, const DaoValue& v, bool stable) {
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
  switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER: return DaoValue(static_cast<long long>(sqlite3_column_int64(stmt_, i)));
    case SQLITE_FLOAT: return DaoValue(sqlite3_column_double(stmt_, i));
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
      return DaoValue(std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i))));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
      const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i));
      return DaoValue::FromBytes(p ? std::string(p, n) : std::string());
    }
    default: return {};
  }
}

void DaoStatement::ReadColumn(int i, DaoValue& into) const { into = Column(i); }

}  // namespace vexor
