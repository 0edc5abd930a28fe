// A table-type recordset: the rows of one table in "primarykey" order, with
// Seek, moves, and row edits through an edit buffer.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DaoStatus.h"
#include "platform/DaoTableDef.h"
#include "platform/DaoValue.h"

namespace vexor {

class DaoConnection;
class DaoStatement;

enum class DaoSeek { Equal, GreaterEqual, Greater, LessEqual, Less };
// "=", ">=", ">", "<=", "<"; nullopt for anything else.
std::optional<DaoSeek> ParseDaoSeek(std::string_view comparison);

enum class DaoEditMode { None = 0, Edit = 1, AddNew = 2 };

// Obtained from DaoDatabase::OpenRecordset. Move-only. While it is open, the
// table's layout cannot be changed (kDaoErrTableInUse).
//
// Position: on a row, or BOF (before the first) or EOF (after the last); on
// an empty table both. A Seek without a match sets NoMatch and leaves no
// current row (EOF). After Delete the position stays on the deleted row
// until a move; MoveNext then goes to the row after it.
//
// Rows written by this or another recordset of the same database are seen by
// the next move, which continues from the current key.
//
// A recordset standing on a row keeps a read snapshot of the file open (that
// is what makes MoveNext cheap); another DaoDatabase on the same file cannot
// commit meanwhile. Close recordsets when done with them; reaching EOF or BOF,
// a Seek without a match or a transaction of this database release it too.
class DaoRecordset {
 public:
  DaoRecordset();
  ~DaoRecordset();
  DaoRecordset(DaoRecordset&&) noexcept;
  DaoRecordset& operator=(DaoRecordset&&) noexcept;
  DaoRecordset(const DaoRecordset&) = delete;
  DaoRecordset& operator=(const DaoRecordset&) = delete;

  void Close();
  bool IsOpen() const;
  const std::string& Name() const { return def_.name; }
  const DaoTableDef& Def() const { return def_; }

  // Only "primarykey" exists; anything else gives kDaoErrNotAnIndex.
  DaoStatus SetIndex(std::string_view indexName);
  std::string Index() const { return std::string(kDaoPrimaryKey); }

  // Seeks over the key fields. Fewer values than key fields compare only
  // that leading part of the key. "=", ">=" and ">" find the first such
  // row in key order, "<=" and "<" the last. Values are converted to the key
  // fields' kinds (a value the key cannot take is an error, not a NoMatch).
  DaoStatus Seek(DaoSeek comparison, const std::vector<DaoValue>& keys);
  DaoStatus Seek(std::string_view comparison, const std::vector<DaoValue>& keys);
  DaoStatus Seek(DaoSeek comparison, std::initializer_list<DaoValue> keys);
  DaoStatus Seek(std::string_view comparison, std::initializer_list<DaoValue> keys);
  bool NoMatch() const { return noMatch_; }

  // Moving drops an edit in progress, as the old engine did. MoveNext at EOF
  // and MovePrevious at BOF give kDaoErrNoCurrentRecord.
  DaoStatus MoveFirst();
  DaoStatus MoveLast();
  DaoStatus MoveNext();
  DaoStatus MovePrevious();
  // BOF and EOF of the old engine (EOF is a C macro, hence the spelling).
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }

  DaoResult<long long> RecordCount() const;

  int FieldCount() const { return static_cast<int>(def_.fields.size()); }
  // Position of a field by name, without regard to case; -1 when absent.
  int FieldIndex(std::string_view name) const;
  // The value of the current row, or of the edit buffer during AddNew/Edit.
  // kDaoErrItemNotFound for an unknown field, kDaoErrNoCurrentRecord with no
  // current row, kDaoErrRecordDeleted after Delete.
  DaoResult<DaoValue> Field(std::string_view name) const;
  DaoResult<DaoValue> Field(int index) const;
  // Field(index) for walks that read every row: the same value, Null where
  // Field gives an error, without the checks and the wrapper of each call.
  DaoValue FieldOrNull(int index) const;
  // FieldOrNull(index).AsInt64() and .AsDouble(), read straight from the
  // engine when it holds the number as such.
  std::int64_t FieldInt64(int index) const;
  double FieldDouble(int index) const;
  // The number Field(index) holds, read straight from the engine while a
  // walk stands on a row; nullopt where Field must be asked instead (no such
  // row, an edit, Null, a text or bytes).
  std::optional<double> FieldNumber(int index) const;

  // Starts a new row with every field at its default.
  DaoStatus AddNew();
  // Starts editing the current row.
  DaoStatus Edit();
  // Sets a field of the edit buffer, converted and checked by DaoCoerce.
  DaoStatus SetField(std::string_view name, const DaoValue& value);
  DaoStatus SetField(int index, const DaoValue& value);
  // Saves the buffer: a new row (the position stays where it was) or the
  // edited one (the position follows it). A duplicate key gives
  // kDaoErrDuplicateKey, a Null in a required field kDaoErrNullInRequired,
  // "" where the field refuses it kDaoErrZeroLength; the buffer is kept.
  DaoStatus Update();
  // Writes one row by its key: Seek "=" on the key, Edit or AddNew,
  // SetField(fields[i], values[i]) for each i, then Update, with their errors
  // and the position they leave. Every key field is among the fields given.
  DaoStatus PutRow(std::initializer_list<int> fields, std::initializer_list<DaoValue> values);
  void CancelUpdate();
  DaoEditMode EditMode() const { return editMode_; }
  // Deletes the current row.
  DaoStatus Delete();

 private:
  friend class DaoDatabase;
  friend class DaoConnection;
  void ReadLive(int i, DaoValue& into) const;
  DaoValue LiveValue(int i) const;
  // Whether Field(i) reads column i of the running cursor.
  bool LiveColumn(int i) const;
  enum class Pos { None, Row, Deleted };
  enum class Dir { Forward, Backward };
  // Which statement: cursor kinds are combined with the key prefix length.
  enum Kind : int {
    kFirst,
    kLast,
    kAfter,
    kBefore,
    kSeekGe,
    kSeekGt,
    kSeekLe,
    kSeekLt,
    kInsert,
    kUpdate,
    kDelete,
    kCount,
    kMaxKey,
    kKinds
  };

  DaoStatus Attach(std::shared_ptr<DaoConnection> conn, DaoTableDef def);
  DaoStatus SeekKeys(DaoSeek comparison, const DaoValue* keys, int n);
  // Whether lastKey_ is still an upper bound of the table's keys, as long as
  // this connection holds the write lock.
  bool LastKeyCurrent() const;
  // True when no row can have a key at or above the first n of seekKey_.
  bool BeyondLastKey(int n);
  // Keeps the last key known across this recordset's own writes: `key` is
  // that of the row written (null for a deletion).
  void NoteWrite(const DaoValue* key, bool inserted);
  DaoStatus Usable() const;
  DaoResult<DaoStatement*> Statement(Kind kind, int nkeys);
  DaoResult<DaoStatement*> PrepareStatement(Kind kind, int nkeys);
  DaoStatus StartCursor(Kind kind, const std::vector<DaoValue>& key, int nkeys, bool unbounded);
  DaoStatus StepCursor(bool unbounded);
  DaoStatus MoveOn(Dir dir);
  void OnRow();
  // Copies the current row out of the running cursor.
  void Materialize();
  std::vector<DaoValue> CurrentKey() const;
  DaoStatus CheckBuffer() const;
  // The buffer written as a new row (adding) or over the edited one, and the
  // write noted for the last-key bookkeeping.
  DaoStatus WriteBuffer(bool adding);
  int FindField(std::string_view name) const;
  DaoResult<DaoValue> Value(int index) const;

  std::shared_ptr<DaoConnection> conn_;
  DaoTableDef def_;
  std::string foldedName_;
  bool keyless_ = false;                               // no primary key: rows ordered by the hidden rowid
  int keyCount_ = 0;                                   // key columns, the hidden rowid counting as one
  std::vector<std::pair<std::size_t, int>> nameHash_;  // sorted (hash of name, index)
  // Callers name fields with literals: remember where each name text lives,
  // so repeated lookups skip hashing.
  mutable std::array<std::pair<const char*, int>, 64> nameCache_{};
  std::vector<std::unique_ptr<DaoStatement>> stmts_;  // by Kind * (keyCount_ + 1) + key prefix
  std::vector<DaoValue> defaults_;
  // Per field: 1 a required integer kind, 2 a required real kind (read with
  // one engine call), 0 anything else.
  std::vector<std::uint8_t> readKind_;
  std::vector<DaoValue> seekKey_;  // converted keys of the running Seek

  // Rows written to this table through this connection.
  std::uint64_t* tableWrites_ = nullptr;
  // Seeks past the end of a table that is being appended to are answered
  // without a query: while this connection holds the write lock and nothing
  // but this recordset has written the table, no key lies beyond lastKey_.
  bool numericKey_ = false;  // every key field a number kind
  bool lastKnown_ = false;
  std::vector<DaoValue> lastKey_;  // empty: the table has no rows
  std::uint64_t lastWrites_ = 0;
  std::uint64_t lastResets_ = 0;
  bool appending_ = false;  // the last write was an insert
  bool lastUseless_ = false;  // the last look-up of the last key answered nothing

  // The running cursor; valid while gen_ matches the connection's write
  // generation, so plain reads step it instead of querying again.
  DaoStatement* cursor_ = nullptr;
  Dir cursorDir_ = Dir::Forward;
  std::uint64_t gen_ = 0;

  Pos pos_ = Pos::None;
  // The current row is still in the cursor's result (row_ not filled yet):
  // a plain walk reads only the fields asked for.
  bool live_ = false;
  bool bof_ = true;
  bool eof_ = true;
  bool noMatch_ = false;
  std::vector<DaoValue> row_;
  std::vector<DaoValue> deletedKey_;

  DaoEditMode editMode_ = DaoEditMode::None;
  std::vector<DaoValue> buffer_;
  std::vector<DaoValue> editKey_;
};

}  // namespace vexor
