// Results of the database layer: an error number and description, never exceptions.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <variant>

namespace vexor {

// Error numbers of the database layer. They follow the numbering that the
// stored messages and callers expect of the old engine, so that "Erro " +
// number texts keep their meaning; 3343 is the one that starts a repair.
enum DaoErrorNumber : int {
  kDaoOk = 0,
  kDaoErrOverflow = 6,            // number outside the field's range
  kDaoErrTypeMismatch = 13,       // value that the field kind cannot take
  kDaoErrEngine = 3000,           // other engine failure (description says which)
  kDaoErrInvalidArgument = 3001,  // bad argument (Seek comparison, key count...)
  kDaoErrTableExists = 3010,
  kDaoErrNoCurrentIndex = 3019,     // Seek on a table without a primary key
  kDaoErrUpdateWithoutEdit = 3020,  // Update without AddNew or Edit
  kDaoErrNoCurrentRecord = 3021,
  kDaoErrDuplicateKey = 3022,
  kDaoErrFileNotFound = 3024,
  kDaoErrDiskFull = 3026,
  kDaoErrDiskIo = 3043,
  kDaoErrCannotOpen = 3051,   // locked, permission denied...
  kDaoErrRefusedName = 3055,  // a link, a second name, a folder or a device under a file's name
  kDaoErrTableNotFound = 3078,
  kDaoErrFieldTooSmall = 3163,  // text longer than the field's size
  kDaoErrRecordDeleted = 3167,
  kDaoErrDuplicateField = 3191,
  kDaoErrDatabaseExists = 3204,
  kDaoErrTableInUse = 3211,       // schema change while a recordset has the table open
  kDaoErrLocked = 3218,           // another process holds the file
  kDaoErrInvalidFieldDef = 3259,  // unknown kind or bad size
  kDaoErrItemNotFound = 3265,     // no field of that name or position
  kDaoErrIndexedField = 3280,     // deleting a key field
  kDaoErrNullInRequired = 3314,
  kDaoErrZeroLength = 3315,
  kDaoErrUnrecognisedFormat = 3343,  // not a database, damaged or truncated: repair it
  kDaoErrObjectClosed = 3420,
  kDaoErrNotAnIndex = 3800,
};

// Outcome of an operation: number 0 and an empty description on success.
// Descriptions are in Portuguese, ready for the messages that quote them.
class [[nodiscard]] DaoStatus {
 public:
  DaoStatus() = default;
  DaoStatus(int number, std::string description) : number_(number), description_(std::move(description)) {}
  static DaoStatus Ok() { return {}; }

  bool ok() const { return number_ == kDaoOk; }
  explicit operator bool() const { return ok(); }
  int number() const { return number_; }
  const std::string& description() const { return description_; }
  // The file is not a database of ours or is damaged: callers start a repair.
  bool IsUnrecognisedFormat() const { return number_ == kDaoErrUnrecognisedFormat; }

 private:
  int number_ = kDaoOk;
  std::string description_;
};

// A value or the status that explains its absence. Dereferencing a failed
// result is a programming error and aborts; test ok() first.
template <class T>
class [[nodiscard]] DaoResult {
 public:
  DaoResult(const T& value) : v_(std::in_place_index<0>, value) {}
  DaoResult(T&& value) : v_(std::in_place_index<0>, std::move(value)) {}
  DaoResult(DaoStatus status) : v_(std::in_place_index<1>, std::move(status)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Success status when a value is held.
  DaoStatus status() const { return ok() ? DaoStatus::Ok() : std::get<1>(v_); }

  T& operator*() & { return Checked(); }
  const T& operator*() const& { return const_cast<DaoResult*>(this)->Checked(); }
  T&& operator*() && { return std::move(Checked()); }
  T* operator->() { return &Checked(); }
  const T* operator->() const { return &const_cast<DaoResult*>(this)->Checked(); }
  T value_or(T fallback) const { return ok() ? std::get<0>(v_) : std::move(fallback); }

 private:
  T& Checked() {
    if (!ok()) {
      std::fprintf(stderr, "DaoResult: value of a failed result (%d: %s)\n", std::get<1>(v_).number(),
                   std::get<1>(v_).description().c_str());
      std::abort();
    }
    return std::get<0>(v_);
  }
  std::variant<T, DaoStatus> v_;
};

}  // namespace vexor
