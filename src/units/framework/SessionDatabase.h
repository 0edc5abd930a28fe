// A unit database kept open between stores (through a polling pass, or
// across passes for a unit storing a row a pass): opening and checking the
// file for every block costs more than storing the block. A file replaced or
// removed meanwhile (a rebuild, a copy) is opened afresh, so no row goes to a
// file nobody reads again; a file about to move is released
// (DaoReleaseFile), which closes this connection too, and the next Get opens
// it afresh.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/DaoStatus.h"

namespace vexor {

class SessionDatabase {
 public:
  SessionDatabase() = default;
  // A session for bulk work (a web exchange's year of day answers): while
  // the file stays open its commits are one batch (DaoBatch), not synced one
  // by one, and closing it makes them all durable with one sync.
  struct Bulk {};
  explicit SessionDatabase(Bulk) : bulk_(true) {}
  ~SessionDatabase() { Close(); }
  SessionDatabase(const SessionDatabase&) = delete;
  SessionDatabase& operator=(const SessionDatabase&) = delete;

  // The open database of path, opened now when it is not.
  DaoResult<DaoDatabase*> Get(const std::string& path);
  // A recordset over a table of the database the last Get gave, in key
  // order, kept with it: its statements are prepared once per file. Take it
  // inside a transaction: a recordset standing on a row holds a read snapshot
  // until the transaction ends, and others could not write meanwhile.
  DaoResult<DaoRecordset*> Table(std::string_view name);
  // Runs work in one transaction on the database of path. Any failure
  // closes the file: a refused commit may leave the transaction open on the
  // kept connection, blocking every other writer; the next call opens afresh.
  DaoStatus InTransaction(const std::string& path, const std::function<DaoStatus(DaoDatabase&)>& work);
  // Closes the file (a unit that leaves it alone between turns, before a
  // rebuild, after a failure); a bulk session's commits are synced first.
  void Close();

 private:
  bool bulk_ = false;
  std::unique_ptr<DaoDatabase> db_;
  // Declared after db_: the batch ends before its database closes.
  std::optional<DaoBatch> batch_;
  std::string path_;
  // The file db_ holds (device, inode).
  std::pair<std::uint64_t, std::uint64_t> file_{};
  // Declared after db_: recordsets go before their database.
  std::vector<std::pair<std::string, std::unique_ptr<DaoRecordset>>> tables_;
};

}  // namespace vexor
