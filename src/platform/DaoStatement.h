// Internal to the database layer: a prepared statement borrowed from the
// connection's cache and given back when destroyed.
#pragma once

#include <sqlite3.h>

#include <memory>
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

  sqlite3_stmt* get() const { return stmt_; }
  // Binds parameter i (from 1). Texts are copied unless `stable` says the
  // value outlives the statement's next run.
  void Bind(int i, const DaoValue& v, bool stable = false);
  // Reads column i of the current row.
  DaoValue Column(int i) const;
  void ReadColumn(int i, DaoValue& into) const;
  int Step() { return sqlite3_step(stmt_); }
  void Reset() { sqlite3_reset(stmt_); }

 private:
  std::shared_ptr<DaoConnection> conn_;
  std::string sql_;
  sqlite3_stmt* stmt_;
};

}  // namespace vexor
