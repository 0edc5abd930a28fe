/*
 * Keeps one database connection open and reuses it while both the path and the file behind it stay
 * the same. Get settles which file is open, Table caches recordsets over it, and InTransaction
 * goes through Get and drops the connection on failure. Close ends everything, so pointers handed
 * out earlier die with it, including when Get switches files.
 */
#include "units/framework/SessionDatabase.h"

#include <sys/stat.h>

#include <optional>

#include "platform/moduleFileIO.h"
#include "units/framework/SettingsRows.h"

namespace vexor {

namespace {

std::optional<std::pair<std::uint64_t, std::uint64_t>> FileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::pair<std::uint64_t, std::uint64_t>{st.st_dev, st.st_ino};
}

}  // namespace

DaoResult<DaoDatabase*> SessionDatabase::Get(const std::string& path) {
  const auto identity = FileIdentity(path);
  // A failed stat gives no identity, which never equals file_, so a removed file also leads to a
  // fresh open.
  if (db_ && db_->IsOpen() && path == path_ && identity == file_) return db_.get();
  Close();
  auto db = DaoDatabase::Open(path);
  if (!db) return db.status();
  db_ = std::make_unique<DaoDatabase>(std::move(*db));
  if (bulk_) batch_.emplace(*db_);
  path_ = path;
  // Asked again after the open, since the identity taken above may be missing or belong to a file
  // replaced meanwhile.
  file_ = FileIdentity(path).value_or(std::pair<std::uint64_t, std::uint64_t>{});
  return db_.get();
}

DaoResult<DaoRecordset*> SessionDatabase::Table(std::string_view name) {
  if (!db_ || !db_->IsOpen()) return DaoStatus(kDaoErrObjectClosed, "O banco de dados está fechado.");
  for (auto& [table, rs] : tables_)
    if (table == name) return rs.get();
  auto rs = OpenTable(*db_, name);
  if (!rs) return rs.status();
  // The vector may grow and move its entries, but each recordset stays at its own address, so
  // pointers returned earlier hold until Close.
  tables_.emplace_back(std::string(name), std::make_unique<DaoRecordset>(std::move(*rs)));
  return tables_.back().second.get();
}

DaoStatus SessionDatabase::InTransaction(const std::string& path, const std::function<DaoStatus(DaoDatabase&)>& work) {
  DaoResult<DaoDatabase*> db = Get(path);
  const DaoStatus s = db ? DaoRunInTransaction(**db, work) : db.status();
  if (!s) Close();
  return s;
}

void SessionDatabase::Close() {
  tables_.clear();
  if (batch_) {
    // The work that committed is over by now: the program's log tells.
    if (const DaoStatus s = batch_->Finish(); !s)
      (void)WriteLog("Os dados gravados em \"" + path_ + "\" não puderam ser confirmados no disco: " + s.description());
    batch_.reset();
  }
  db_.reset();
  path_.clear();
  file_ = {};
}

}  // namespace vexor
