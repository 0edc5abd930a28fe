// Internal to the database layer: a prepared statement borrowed from the
// connection's cache and given back when destroyed.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/DaoStatus.h"
#include "platform/DaoValue.h"

namespace vexor {

class DaoConnection;

class DaoStatement {
 public:
  DaoStatement(std::shared_ptr<DaoConnection> conn, std::string sql, sqlite3_stmt* stmt)
      : conn_(std::move(conn)), sql_(std::move(sql)), stmt_(stmt) {}
  ~DaoStatement();
  DaoStatement(const DaoStatement&) = delete;
  DaoStatement& operator=(const DaoStatement&) = delete;

  // Null once the connection closed: the engine's calls then fail (a step
  // gives SQLITE_MISUSE) or read Null.
  sqlite3_stmt* get() const { return stmt_; }
  // Binds parameter i (from 1). Texts are copied unless `stable` says the
  // value outlives the statement's next run.
  void Bind(int i, const DaoValue& v, bool stable = false) {
    // Rows are mostly numbers: those bound without the call below.
    if (const double* d = v.IfReal()) {
      sqlite3_bind_double(stmt_, i, *d);
    } else if (const std::int64_t* n = v.IfInteger()) {
      sqlite3_bind_int64(stmt_, i, *n);
    } else {
      BindOther(i, v, stable);
    }
  }
  // Reads column i of the current row.
  DaoValue Column(int i) const;
  void ReadColumn(int i, DaoValue& into) const;
  // Column i read as DaoReadKind's `kind` says: a required number of our
  // own kinds straight from the engine (walks read every row this way).
  void ReadColumnAs(int i, std::uint8_t kind, DaoValue& into) const {
    switch (kind) {
      case 1: into = DaoValue(static_cast<long long>(sqlite3_column_int64(stmt_, i))); break;
      case 2: into = DaoValue(sqlite3_column_double(stmt_, i)); break;
      default: ReadColumn(i, into); break;
    }
  }
  DaoValue ColumnAs(int i, std::uint8_t kind) const {
    DaoValue v;
    ReadColumnAs(i, kind, v);
    return v;
  }
  // The number column i holds, read as `kind` says, without a DaoValue;
  // nullopt when the engine holds no number there (Null, text, bytes).
  std::optional<double> NumberAs(int i, std::uint8_t kind) const {
    if (kind == 2) return sqlite3_column_double(stmt_, i);
    if (kind == 1) return static_cast<double>(sqlite3_column_int64(stmt_, i));
    sqlite3_value* v = sqlite3_column_value(stmt_, i);
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_INTEGER) return static_cast<double>(sqlite3_value_int64(v));
    if (type == SQLITE_FLOAT) return sqlite3_value_double(v);
    return std::nullopt;
  }
  int Step() { return sqlite3_step(stmt_); }
  void Reset() { sqlite3_reset(stmt_); }

 private:
  friend class DaoConnection;  // leaves stmt_ null when it closes first
  void BindOther(int i, const DaoValue& v, bool stable);

  std::shared_ptr<DaoConnection> conn_;
  std::string sql_;
  sqlite3_stmt* stmt_;
};

}  // namespace vexor
