// Table-type recordsets: key-ordered navigation with Seek over a running
// cursor, and row writes through an edit buffer.
#include "platform/DaoRecordset.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/DaoConnection.h"
#include "platform/DaoStatement.h"

namespace vexor {

// The text must match exactly: " =" or "==" gives nullopt, which the text overloads of Seek turn
// into kDaoErrInvalidArgument.
std::optional<DaoSeek> ParseDaoSeek(std::string_view c) {
  if (c == "=") return DaoSeek::Equal;
  if (c == ">=") return DaoSeek::GreaterEqual;
  if (c == ">") return DaoSeek::Greater;
  if (c == "<=") return DaoSeek::LessEqual;
  if (c == "<") return DaoSeek::Less;
  return std::nullopt;
}

DaoRecordset::DaoRecordset() = default;
DaoRecordset::~DaoRecordset() { Close(); }
// Starts from the default members, so the Close() inside the assignment finds no connection and
// returns at once.
DaoRecordset::DaoRecordset(DaoRecordset&& o) noexcept { *this = std::move(o); }

// The source gives up its connection, so its own later Close() does nothing: the table's user
// entry and the registration pass to this object, not ended and made anew. That is why Replace
// gets both addresses and neither RemoveUser nor Unregister is called for the source.
DaoRecordset& DaoRecordset::operator=(DaoRecordset&& o) noexcept {
  if (this == &o) return *this;
  Close();
  conn_ = std::move(o.conn_);
  if (conn_) conn_->Replace(&o, this);
  live_ = std::exchange(o.live_, false);
  def_ = std::move(o.def_);
  foldedName_ = std::move(o.foldedName_);
  keyless_ = o.keyless_;
  keyCount_ = o.keyCount_;
  nameHash_ = std::move(o.nameHash_);
  nameCache_ = o.nameCache_;
  // Moving the vector leaves the statements where they are in memory, so the cursor_ taken over
  // below still points at one of them.
  stmts_ = std::move(o.stmts_);
  defaults_ = std::move(o.defaults_);
  readKind_ = std::move(o.readKind_);
  seekKey_ = std::move(o.seekKey_);
  tableWrites_ = std::exchange(o.tableWrites_, nullptr);
  numericKey_ = o.numericKey_;
  lastKnown_ = std::exchange(o.lastKnown_, false);
  lastKey_ = std::move(o.lastKey_);
  lastWrites_ = o.lastWrites_;
  lastResets_ = o.lastResets_;
  appending_ = o.appending_;
  lastUseless_ = o.lastUseless_;
  cursor_ = std::exchange(o.cursor_, nullptr);
  cursorDir_ = o.cursorDir_;
  gen_ = o.gen_;
  pos_ = o.pos_;
  bof_ = o.bof_;
  eof_ = o.eof_;
  noMatch_ = o.noMatch_;
  row_ = std::move(o.row_);
  deletedKey_ = std::move(o.deletedKey_);
  editMode_ = o.editMode_;
  buffer_ = std::move(o.buffer_);
  editKey_ = std::move(o.editKey_);
  return *this;
}

// Can be called twice: the second call finds no connection. cursor_ points into stmts_, so it is
// cleared before the statements go, and conn_ is let go after them, as this may be its last owner.
void DaoRecordset::Close() {
  if (!conn_) return;
  conn_->RemoveUser(foldedName_);
  conn_->Unregister(this);
  live_ = false;
  cursor_ = nullptr;
  stmts_.clear();
  tableWrites_ = nullptr;
  lastKnown_ = false;
  conn_.reset();
  pos_ = Pos::None;
  bof_ = eof_ = true;
  editMode_ = DaoEditMode::None;
}

bool DaoRecordset::IsOpen() const { return conn_ && conn_->open(); }

// Leaves the recordset on its first row. An empty table is no error: the status is Ok, with both
// bof_ and eof_ set.
DaoStatus DaoRecordset::Attach(std::shared_ptr<DaoConnection> conn, DaoTableDef def) {
  conn_ = std::move(conn);
  def_ = std::move(def);
  foldedName_ = DaoFoldName(def_.name);
  tableWrites_ = conn_->AddUser(foldedName_);
  conn_->Register(this);
  keyless_ = def_.keyFieldCount == 0;
  // A keyless table is walked by _rowid_, which counts as a key of one column, so the walking code
  // needs no second path.
  keyCount_ = keyless_ ? 1 : def_.keyFieldCount;
  // One slot for each kind and number of key values, 0 to keyCount_: a key of two fields gives
  // each kind three slots. The vector keeps this size while attached, so references into it stay
  // valid.
  stmts_.resize(static_cast<std::size_t>(kKinds * (keyCount_ + 1)));
  numericKey_ = !keyless_;
  // The key fields are the first keyFieldCount fields. These lists are appended to, so they must
  // be empty on entry. One key field of a type not listed below makes numericKey_ false and turns
  // off the last-key shortcut of BeyondLastKey.
  for (std::size_t i = 0; i < def_.fields.size(); ++i) {
    nameHash_.emplace_back(std::hash<std::string_view>{}(def_.fields[i].name), static_cast<int>(i));
    defaults_.push_back(DaoCoerce(def_.fields[i], def_.fields[i].defaultValue).value_or({}));
    const DaoFieldDef& f = def_.fields[i];
    readKind_.push_back(DaoReadKind(f, static_cast<int>(i) < def_.keyFieldCount));
    if (static_cast<int>(i) < def_.keyFieldCount && f.type != DaoType::Boolean && f.type != DaoType::Byte &&
        f.type != DaoType::Integer && f.type != DaoType::Long && f.type != DaoType::Currency &&
        f.type != DaoType::Single && f.type != DaoType::Double && f.type != DaoType::Date)
      numericKey_ = false;
  }
  // FindField searches this list by halves, so it must be ordered by hash.
  std::sort(nameHash_.begin(), nameHash_.end());
  return MoveFirst();
}

namespace {

// Both cases carry the same error code; only the text tells a recordset that was never attached or
// was closed from one whose database was closed under it.
[[gnu::noinline]] DaoStatus Unusable(bool attached) {
  if (!attached) return {kDaoErrObjectClosed, "O conjunto de registros está fechado."};
  return {kDaoErrObjectClosed, "O banco de dados do conjunto de registros está fechado."};
}

}  // namespace

// Asked by every call: the open case stays inline, the messages out of line.
inline DaoStatus DaoRecordset::Usable() const {
  if (conn_ && conn_->open()) [[likely]]
    return DaoStatus::Ok();
  return Unusable(conn_ != nullptr);
}

// n is the number of key values in the statement's condition and must lie between 0 and keyCount_,
// or the index runs into another kind's slots.
inline DaoResult<DaoStatement*> DaoRecordset::Statement(Kind kind, int n) {
  // Every write and seek asks: the prepared one is found without the frame
  // that building its text needs.
  const auto& slot = stmts_[static_cast<std::size_t>(kind * (keyCount_ + 1) + n)];
  if (slot) [[likely]]
    return slot.get();
  return PrepareStatement(kind, n);
}

// Builds the text for one slot and keeps the prepared statement there. A failure leaves the slot
// empty, so the next request tries again. With key fields A and B, kAfter and n = 2 give "SELECT
// A, B, ... FROM T WHERE (A, B) > (?, ?) ORDER BY A, B", the names quoted.
DaoResult<DaoStatement*> DaoRecordset::PrepareStatement(Kind kind, int n) {
  auto& slot = stmts_[static_cast<std::size_t>(kind * (keyCount_ + 1) + n)];
  // Built on every recordset opened, even when the connection already holds
  // the statement: a registrar's file opens its settings table for each of
  // its meters. One text, appended to in place.
  std::string sql;
  std::size_t names = def_.name.size() + 64;
  for (const DaoFieldDef& f : def_.fields) names += f.name.size() + 8;
  sql.reserve(names);
  const auto table = [&] { DaoAppendQuoted(sql, def_.name); };
  const auto keyName = [&](int i) {
    if (keyless_) {
      sql += "_rowid_";
    } else {
      DaoAppendQuoted(sql, def_.fields[static_cast<std::size_t>(i)].name);
    }
  };
  // Several key fields are compared as one row value, field by field from the left: (A, B) > (1,
  // 5) holds for (1, 6) and for (2, 0). Testing each column on its own would lose the second.
  const auto keyExpr = [&](int count) {
    if (count != 1) sql += '(';
    for (int i = 0; i < count; ++i) {
      if (i) sql += ", ";
      keyName(i);
    }
    if (count != 1) sql += ')';
  };
  const auto params = [&](int count) {
    if (count != 1) sql += '(';
    for (int i = 0; i < count; ++i) sql += i ? ", ?" : "?";
    if (count != 1) sql += ')';
  };
  // Orders by the whole key even when the condition names only part of it, so a partial seek lands
  // on the first or last row of its group. DESC binds to one column and must be repeated.
  const auto order = [&](bool desc) {
    sql += " ORDER BY ";
    for (int i = 0; i < keyCount_; ++i) {
      if (i) sql += ", ";
      keyName(i);
      if (desc) sql += " DESC";
    }
  };
  const auto cols = [&] {
    for (std::size_t i = 0; i < def_.fields.size(); ++i) {
      if (i) sql += ", ";
      DaoAppendQuoted(sql, def_.fields[i].name);
    }
  };
  const auto select = [&] {
    sql += "SELECT ";
    cols();
    // The row id comes after the fields, so field positions equal column positions and CurrentKey
    // finds it as the last value.
    if (keyless_) sql += ", _rowid_";
    sql += " FROM ";
    table();
  };
  const auto where = [&](const char* op, int count) {
    sql += " WHERE ";
    keyExpr(count);
    sql += ' ';
    sql += op;
    sql += ' ';
    params(count);
  };
  switch (kind) {
    case kFirst:
      select();
      order(false);
      break;
    case kLast:
      select();
      order(true);
      break;
    case kAfter:
      select();
      where(">", n);
      order(false);
      break;
    case kBefore:
      select();
      where("<", n);
      order(true);
      break;
    case kSeekGe:
      select();
      where(">=", n);
      order(false);
      break;
    case kSeekGt:
      select();
      where(">", n);
      order(false);
      break;
    case kSeekLe:
      select();
      where("<=", n);
      order(true);
      break;
    case kSeekLt:
      select();
      where("<", n);
      order(true);
      break;
    case kInsert:
      sql += "INSERT INTO ";
      table();
      sql += " (";
      cols();
      sql += ") VALUES (";
      for (int i = 0; i < FieldCount(); ++i) sql += i ? ", ?" : "?";
      sql += ')';
      break;
    case kUpdate:
      sql += "UPDATE ";
      table();
      sql += " SET ";
      // Sets every field, the key included, so the parameters are the field values in order, then
      // the old key. WriteBuffer binds in that order.
      for (std::size_t i = 0; i < def_.fields.size(); ++i) {
        if (i) sql += ", ";
        DaoAppendQuoted(sql, def_.fields[i].name);
        sql += " = ?";
      }
      where("=", n);
      break;
    case kDelete:
      sql += "DELETE FROM ";
      table();
      where("=", n);
      break;
    case kCount:
      sql += "SELECT count(*) FROM ";
      table();
      break;
    case kMaxKey:
      sql += "SELECT ";
      for (int i = 0; i < keyCount_; ++i) {
        if (i) sql += ", ";
        keyName(i);
      }
      sql += " FROM ";
      table();
      order(true);
      sql += " LIMIT 1";
      break;
    // Not a statement but the number of kinds, used to size stmts_.
    case kKinds: break;
  }
  auto st = conn_->Prepare(sql);
  if (!st) return st.status();
  slot = std::move(*st);
  return slot.get();
}

// The values stay in the cursor and row_ is not filled yet; while live_ is set, readers go to the
// cursor and ignore row_.
void DaoRecordset::OnRow() {
  live_ = true;
  pos_ = Pos::Row;
  bof_ = eof_ = false;
}

// Copies the current row out of the cursor, so that it outlives the cursor's next step or reset.
// Does nothing when the row was copied before.
void DaoRecordset::Materialize() {
  if (!live_) return;
  live_ = false;
  const int n = sqlite3_column_count(cursor_->get());
  row_.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (i < FieldCount()) {
      ReadLive(i, row_[static_cast<std::size_t>(i)]);
    } else {
      cursor_->ReadColumn(i, row_[static_cast<std::size_t>(i)]);
    }
  }
}

DaoValue DaoRecordset::LiveValue(int i) const { return cursor_->ColumnAs(i, readKind_[static_cast<std::size_t>(i)]); }

void DaoRecordset::ReadLive(int i, DaoValue& into) const {
  // A NOT NULL column of our own kinds holds the number its affinity gives.
  cursor_->ReadColumnAs(i, readKind_[static_cast<std::size_t>(i)], into);
}

// Needs a current row. Copying it out changes where the values are kept but not what a caller
// sees, hence the const_cast.
std::vector<DaoValue> DaoRecordset::CurrentKey() const {
  const_cast<DaoRecordset*>(this)->Materialize();
  if (keyless_) return {row_.back()};
  return {row_.begin(), row_.begin() + keyCount_};
}

// Opens a new walk and takes its first step. `key` must hold at least nkeys values. `unbounded`
// says that the walk covers the whole table, which StepCursor needs to tell an empty table from a
// passed end.
DaoStatus DaoRecordset::StartCursor(Kind kind, const std::vector<DaoValue>& key, int nkeys, bool unbounded) {
  live_ = false;
  if (cursor_) cursor_->Reset();
  cursor_ = nullptr;
  auto st = Statement(kind, nkeys);
  if (!st) return st.status();
  DaoStatement* s = *st;
  // The engine refuses to bind to a statement that is in mid-run, so it is reset first.
  s->Reset();
  for (int i = 0; i < nkeys; ++i) s->Bind(i + 1, key[static_cast<std::size_t>(i)]);
  cursor_ = s;
  cursorDir_ = (kind == kFirst || kind == kAfter || kind == kSeekGe || kind == kSeekGt) ? Dir::Forward : Dir::Backward;
  // Writes through a recordset raise the connection's generation; MoveOn compares it with this one
  // before it steps the cursor further.
  gen_ = conn_->generation();
  return StepCursor(unbounded);
}

DaoStatus DaoRecordset::StepCursor(bool unbounded) {
  live_ = false;
  const int rc = cursor_->Step();
  if (rc == SQLITE_ROW) {
    OnRow();
    return DaoStatus::Ok();
  }
  cursor_->Reset();
  cursor_ = nullptr;
  if (rc != SQLITE_DONE) return conn_->Error(rc);
  // Ran off an end. An unbounded walk that finds nothing means no rows.
  pos_ = Pos::None;
  // MoveFirst on an empty table sets both flags. MoveNext past the last row sets only eof_, so
  // MovePrevious can still come back.
  if (cursorDir_ == Dir::Forward) {
    eof_ = true;
    bof_ = unbounded;
  } else {
    bof_ = true;
    eof_ = unbounded;
  }
  return DaoStatus::Ok();
}

DaoStatus DaoRecordset::SetIndex(std::string_view indexName) {
  if (DaoStatus s = Usable(); !s) return s;
  // Seek goes by the primary key whether or not SetIndex was called, so a matching name changes
  // nothing.
  if (keyless_ || !DaoSameName(indexName, kDaoPrimaryKey))
    return {kDaoErrNotAnIndex, "'" + std::string(indexName) + "' is not an index of the table '" + def_.name + "'."};
  return DaoStatus::Ok();
}

// The comparison is parsed before the recordset is checked, so a bad one is reported as such even
// on a closed recordset.
DaoStatus DaoRecordset::Seek(std::string_view comparison, const std::vector<DaoValue>& keys) {
  const auto op = ParseDaoSeek(comparison);
  if (!op) return {kDaoErrInvalidArgument, "Comparação de Seek inválida: '" + std::string(comparison) + "'."};
  return SeekKeys(*op, keys.data(), static_cast<int>(keys.size()));
}

DaoStatus DaoRecordset::Seek(std::string_view comparison, std::initializer_list<DaoValue> keys) {
  const auto op = ParseDaoSeek(comparison);
  if (!op) return {kDaoErrInvalidArgument, "Comparação de Seek inválida: '" + std::string(comparison) + "'."};
  return SeekKeys(*op, keys.begin(), static_cast<int>(keys.size()));
}

DaoStatus DaoRecordset::Seek(DaoSeek comparison, const std::vector<DaoValue>& keys) {
  return SeekKeys(comparison, keys.data(), static_cast<int>(keys.size()));
}

DaoStatus DaoRecordset::Seek(DaoSeek comparison, std::initializer_list<DaoValue> keys) {
  return SeekKeys(comparison, keys.begin(), static_cast<int>(keys.size()));
}

namespace {

// -1, 0 or 1 as the engine orders two numbers; nullopt when either is not one.
inline std::optional<int> CompareNumbers(const DaoValue& a, const DaoValue& b) {
  using K = DaoValue::Kind;
  // The difference of the two tests gives the sign without subtracting the values, which could
  // overflow.
  if (const std::int64_t *x = a.IfInteger(), *y = b.IfInteger(); x && y) return (*x > *y) - (*x < *y);
  if (const double *x = a.IfReal(), *y = b.IfReal(); x && y) return (*x > *y) - (*x < *y);
  if ((a.kind() != K::Integer && a.kind() != K::Real) || (b.kind() != K::Integer && b.kind() != K::Real))
    return std::nullopt;
  // Exact for every 64-bit integer: the long double mantissa holds 64 bits.
  const long double x = a.kind() == K::Integer ? static_cast<long double>(a.AsInt64()) : a.AsDouble();
  const long double y = b.kind() == K::Integer ? static_cast<long double>(b.AsInt64()) : b.AsDouble();
  return (x > y) - (x < y);
}

// Lexicographic comparison of the first n values; nullopt when not numbers.
inline std::optional<int> CompareKeys(const DaoValue* a, const DaoValue* b, int n) {
  // The first pair that differs decides: (7, 3) against (7, 2) gives 1, and so does (8, 0). A pair
  // that is not numeric before that point ends it with nullopt.
  for (int i = 0; i < n; ++i) {
    const auto c = CompareNumbers(a[i], b[i]);
    if (!c || *c != 0) return c;
  }
  return 0;
}

}  // namespace

// The last key may be used only if no write to the table was counted and no reset happened since
// it was noted. lastKnown_ is tested first, as Close() clears it together with the tableWrites_
// pointer.
inline bool DaoRecordset::LastKeyCurrent() const {
  return lastKnown_ && lastWrites_ == *tableWrites_ && lastResets_ == conn_->resets();
}

// True means that no row can have a key at or past seekKey_, so the search can be skipped. False
// means only "not known": the engine must then be asked, which is also how a failure in here ends.
bool DaoRecordset::BeyondLastKey(int n) {
  if (!numericKey_ || !conn_->Writing()) return false;
  if (!LastKeyCurrent()) {
    // Worth a look-up only while rows are being appended here.
    if (!appending_ || lastUseless_) return false;
    auto st = Statement(kMaxKey, 0);
    if (!st) return false;
    DaoStatement* s = *st;
    const int rc = s->Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      s->Reset();
      return false;
    }
    // No row means an empty table. It is kept as an empty lastKey_ with lastKnown_ set, which
    // differs from not knowing.
    lastKey_.resize(rc == SQLITE_ROW ? static_cast<std::size_t>(keyCount_) : 0);
    for (std::size_t i = 0; i < lastKey_.size(); ++i) s->ReadColumn(static_cast<int>(i), lastKey_[i]);
    s->Reset();
    lastKnown_ = true;
    lastWrites_ = *tableWrites_;
    lastResets_ = conn_->resets();
  }
  if (lastKey_.empty()) return true;
  // Only the n values sought are compared. With last key (7, 12), a seek for 8 is beyond it; a
  // seek for 7 compares equal and goes to the engine, as rows starting with 7 may exist.
  const auto c = CompareKeys(seekKey_.data(), lastKey_.data(), n);
  const bool beyond = c && *c > 0;
  // A seek that falls inside the table stops further look-ups, or inserting in the middle would
  // pay for one each time the last key goes out of date. NoteWrite allows them again.
  lastUseless_ = !beyond;
  return beyond;
}

// Keeps the last key right across this recordset's own writes, so a run of appends needs one
// look-up and not one for each row. `key` is null for a deletion or a keyless table; otherwise it
// points at keyCount_ values.
void DaoRecordset::NoteWrite(const DaoValue* key, bool inserted) {
  // A write that succeeded kept the lock (or ended its own transaction, which
  // the look-up's own check sees).
  const bool known = LastKeyCurrent();
  // Must come after the check above, as raising the counter makes the noted last key look out of
  // date until lastWrites_ follows below.
  ++*tableWrites_;
  appending_ = inserted;
  if (!known) {
    // A key beyond the last one seen starts a run of appends worth a look-up.
    if (inserted && key && lastUseless_ && !lastKey_.empty()) {
      const auto c = CompareKeys(key, lastKey_.data(), keyCount_);
      if (c && *c > 0) lastUseless_ = false;
    }
    return;
  }
  // A deletion leaves the last key an upper bound, which is all a seek needs;
  // a row written with a key beyond it moves it.
  if (key) {
    // The first row of an empty table counts as beyond. With last key (7, 12), writing (7, 13)
    // moves it, while writing (3, 40) leaves it alone.
    const auto c = lastKey_.empty() ? std::optional<int>(1) : CompareKeys(key, lastKey_.data(), keyCount_);
    if (!c) {
      lastKnown_ = false;
      return;
    }
    if (*c > 0) {
      if (lastKey_.size() == static_cast<std::size_t>(keyCount_))
        std::copy(key, key + keyCount_, lastKey_.begin());
      else
        lastKey_.assign(key, key + keyCount_);
      lastUseless_ = false;
    }
  }
  // Takes in this write, so LastKeyCurrent() stays true. A write by another recordset that raises
  // the same counter is not taken in, and so still makes the key out of date.
  lastWrites_ = *tableWrites_;
}

// Searches by the first n key fields. Once the arguments are accepted, a pending AddNew or Edit is
// dropped, even if a key value then fails to convert; such a failure leaves the position as it
// was.
DaoStatus DaoRecordset::SeekKeys(DaoSeek comparison, const DaoValue* keys, int n) {
  if (DaoStatus s = Usable(); !s) return s;
  if (keyless_) return {kDaoErrNoCurrentIndex, "A tabela '" + def_.name + "' não tem índice para Seek."};
  if (n < 1 || n > keyCount_)
    return {kDaoErrInvalidArgument,
            "Seek em '" + def_.name + "' aceita de 1 a " + std::to_string(keyCount_) + " valores de chave."};
  editMode_ = DaoEditMode::None;
  // Sized for the whole key even when n is smaller; values past n may be left from an earlier seek
  // and are not read.
  if (seekKey_.size() != static_cast<std::size_t>(keyCount_)) seekKey_.resize(static_cast<std::size_t>(keyCount_));
  for (int i = 0; i < n; ++i)
    if (DaoStatus s =
            DaoCoerceInto(def_.fields[static_cast<std::size_t>(i)], keys[i], seekKey_[static_cast<std::size_t>(i)]);
        !s)
      return s;
  Kind kind = kSeekGe;
  switch (comparison) {
    // Equal looks for the first key not below the one sought and then checks what it found. With
    // keys 3, 5 and 9, a seek for 4 lands on 5 and is refused below.
    case DaoSeek::Equal:
    case DaoSeek::GreaterEqual: kind = kSeekGe; break;
    case DaoSeek::Greater: kind = kSeekGt; break;
    case DaoSeek::LessEqual: kind = kSeekLe; break;
    case DaoSeek::Less: kind = kSeekLt; break;
  }
  bool found = false;
  // Only the upward searches may skip the engine: for <= or <, a key beyond the last one still
  // finds the last row.
  if ((kind == kSeekGe || kind == kSeekGt) && BeyondLastKey(n)) {
    live_ = false;
    if (cursor_) cursor_->Reset();
    cursor_ = nullptr;
  } else {
    if (DaoStatus s = StartCursor(kind, seekKey_, n, false); !s) return s;
    found = pos_ == Pos::Row;
    // The selected columns begin with the key fields, so column i belongs to key value i. For a
    // partial key, matching the first n is enough.
    if (found && comparison == DaoSeek::Equal) {
      DaoValue v;
      for (int i = 0; i < n && found; ++i) {
        cursor_->ReadColumn(i, v);
        found = v == seekKey_[static_cast<std::size_t>(i)];
      }
    }
  }
  noMatch_ = !found;
  // A failed seek in either direction leaves no current row, as if past the end, overriding the
  // flags StepCursor set. MoveNext then fails, and MovePrevious goes to the last row.
  if (!found) {
    live_ = false;
    if (cursor_) cursor_->Reset();
    cursor_ = nullptr;
    pos_ = Pos::None;
    eof_ = true;
    bof_ = false;
  }
  return DaoStatus::Ok();
}

DaoStatus DaoRecordset::MoveFirst() {
  if (DaoStatus s = Usable(); !s) return s;
  editMode_ = DaoEditMode::None;
  return StartCursor(kFirst, {}, 0, true);
}

DaoStatus DaoRecordset::MoveLast() {
  if (DaoStatus s = Usable(); !s) return s;
  editMode_ = DaoEditMode::None;
  return StartCursor(kLast, {}, 0, true);
}

DaoStatus DaoRecordset::MoveNext() { return MoveOn(Dir::Forward); }
DaoStatus DaoRecordset::MovePrevious() { return MoveOn(Dir::Backward); }

DaoStatus DaoRecordset::MoveOn(Dir dir) {
  if (DaoStatus s = Usable(); !s) return s;
  editMode_ = DaoEditMode::None;
  // The common case: keep stepping the cursor that found the current row.
  if (pos_ == Pos::Row && cursor_ && cursorDir_ == dir && gen_ == conn_->generation()) return StepCursor(false);
  // Here the direction changed, a write came between, the cursor is gone or the row was deleted,
  // so a new walk starts strictly beyond the key. With rows 10, 20 and 30 and 20 deleted, MoveNext
  // gives 30 and MovePrevious 10.
  if (pos_ == Pos::Row || pos_ == Pos::Deleted) {
    const std::vector<DaoValue> key = pos_ == Pos::Row ? CurrentKey() : deletedKey_;
    return StartCursor(dir == Dir::Forward ? kAfter : kBefore, key, keyCount_, false);
  }
  // With no current row, a move away from the end that was passed re-enters the table there; a
  // move further out is an error.
  if (dir == Dir::Forward) {
    if (eof_) return {kDaoErrNoCurrentRecord, "Nenhum registro atual (MoveNext no fim)."};
    return StartCursor(kFirst, {}, 0, true);
  }
  if (bof_) return {kDaoErrNoCurrentRecord, "Nenhum registro atual (MovePrevious no início)."};
  return StartCursor(kLast, {}, 0, true);
}

// Counts the table's rows now with a statement of its own, so the walk and the current row are not
// disturbed.
DaoResult<long long> DaoRecordset::RecordCount() const {
  if (DaoStatus s = Usable(); !s) return s;
  auto st = const_cast<DaoRecordset*>(this)->Statement(kCount, 0);
  if (!st) return st.status();
  DaoStatement* s = *st;
  s->Reset();
  const int rc = s->Step();
  if (rc != SQLITE_ROW) {
    s->Reset();
    return conn_->Error(rc);
  }
  const long long n = s->Column(0).AsInt64();
  s->Reset();
  return n;
}

namespace {

// Equality of two texts of the same length, word by word and inlined: field
// names are compared on every read by name.
inline bool SameBytes(const char* a, const char* b, std::size_t n) {
  // A 13-byte name takes one step of 8 bytes and then 5 single ones. memcpy is used because the
  // texts need not be aligned.
  while (n >= 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) return false;
    a += 8, b += 8, n -= 8;
  }
  while (n--)
    if (*a++ != *b++) return false;
  return true;
}

}  // namespace

// Remembers names by the address of their characters, so a literal used again is found without
// hashing. An address can later hold other text, so the bytes are compared before a hit counts.
// Even this const look-up writes to the cache: one recordset must not be read by name from two
// threads at once.
int DaoRecordset::FieldIndex(std::string_view name) const {
  auto& slot = nameCache_[(reinterpret_cast<std::uintptr_t>(name.data()) >> 3) % nameCache_.size()];
  if (slot.first == name.data() && slot.first != nullptr) {
    const std::string& stored = def_.fields[static_cast<std::size_t>(slot.second)].name;
    if (stored.size() == name.size() && SameBytes(stored.data(), name.data(), name.size())) return slot.second;
  }
  const int i = FindField(name);
  if (i >= 0) slot = {name.data(), i};
  return i;
}

int DaoRecordset::FindField(std::string_view name) const {
  const std::size_t h = std::hash<std::string_view>{}(name);
  // Index -1 sorts before every real index, so the search starts at the first entry with this
  // hash. The loop compares names, since different names can share a hash.
  auto it = std::lower_bound(nameHash_.begin(), nameHash_.end(), std::make_pair(h, -1));
  for (; it != nameHash_.end() && it->first == h; ++it)
    if (def_.fields[static_cast<std::size_t>(it->second)].name == name) return it->second;
  return def_.FieldIndex(name);
}

DaoResult<DaoValue> DaoRecordset::Field(std::string_view name) const {
  const int i = FieldIndex(name);
  if (i < 0)
    return DaoStatus(kDaoErrItemNotFound, "A tabela '" + def_.name + "' não tem o campo '" + std::string(name) + "'.");
  // The walk's common case, read straight from the cursor.
  if (live_ && editMode_ == DaoEditMode::None && conn_->open()) return LiveValue(i);
  // Covers the rest: a pending edit, a row already copied out, and the errors.
  return Value(i);
}

DaoResult<DaoValue> DaoRecordset::Field(int index) const { return Value(index); }

// For callers that need no reason: a bad index, a closed recordset or no current row gives an
// empty value where Value() gives an error.
DaoValue DaoRecordset::FieldOrNull(int i) const {
  if (i < 0 || i >= FieldCount() || !conn_ || !conn_->open()) return {};
  const auto idx = static_cast<std::size_t>(i);
  if (editMode_ != DaoEditMode::None) return buffer_[idx];
  if (pos_ != Pos::Row) return {};
  return live_ ? LiveValue(i) : row_[idx];
}

bool DaoRecordset::LiveColumn(int i) const {
  return live_ && pos_ == Pos::Row && editMode_ == DaoEditMode::None && i >= 0 && i < FieldCount() && conn_ &&
         conn_->open();
}

std::int64_t DaoRecordset::FieldInt64(int i) const {
  // An integer of the engine is the number LiveValue gives, unless the field
  // is read as a real. One look at the engine's value gives type and number.
  if (LiveColumn(i)) {
    // Kind 1 is read as an integer without a look at the stored type, kind 0 only if the engine
    // holds an integer. What remains goes through DaoValue's own conversion.
    const std::uint8_t kind = readKind_[static_cast<std::size_t>(i)];
    if (kind == 1) return sqlite3_column_int64(cursor_->get(), i);
    if (kind == 0) {
      sqlite3_value* v = sqlite3_column_value(cursor_->get(), i);
      if (sqlite3_value_type(v) == SQLITE_INTEGER) return sqlite3_value_int64(v);
    }
  }
  return FieldOrNull(i).AsInt64();
}

// No result does not mean a null field: during an edit, or once the row was copied out, the value
// must be fetched through FieldOrNull, as FieldDouble does.
std::optional<double> DaoRecordset::FieldNumber(int i) const {
  if (!LiveColumn(i)) return std::nullopt;
  return cursor_->NumberAs(i, readKind_[static_cast<std::size_t>(i)]);
}

double DaoRecordset::FieldDouble(int i) const {
  if (const auto d = FieldNumber(i)) return *d;
  return FieldOrNull(i).AsDouble();
}

DaoResult<DaoValue> DaoRecordset::Value(int i) const {
  if (DaoStatus s = Usable(); !s) return s;
  if (i < 0 || i >= FieldCount())
    return DaoStatus(kDaoErrItemNotFound,
                     "A tabela '" + def_.name + "' não tem campo na posição " + std::to_string(i) + ".");
  const auto idx = static_cast<std::size_t>(i);
  // A pending edit comes before the position, so fields set so far can be read back, after AddNew
  // even with no current row.
  if (editMode_ != DaoEditMode::None) return buffer_[idx];
  if (pos_ == Pos::Row && live_) return LiveValue(i);
  if (pos_ == Pos::Row) return row_[idx];
  if (pos_ == Pos::Deleted) return DaoStatus(kDaoErrRecordDeleted, "O registro foi excluído.");
  return DaoStatus(kDaoErrNoCurrentRecord, "Nenhum registro atual.");
}

// Fills the buffer with the defaults and leaves the position alone. Update does not move to the
// new row either; a caller that wants it must seek it.
DaoStatus DaoRecordset::AddNew() {
  if (DaoStatus s = Usable(); !s) return s;
  // Element by element once the buffer has its size: no reallocation check.
  if (buffer_.size() == defaults_.size())
    std::copy(defaults_.begin(), defaults_.end(), buffer_.begin());
  else
    buffer_ = defaults_;
  editMode_ = DaoEditMode::AddNew;
  return DaoStatus::Ok();
}

DaoStatus DaoRecordset::Edit() {
  if (DaoStatus s = Usable(); !s) return s;
  if (pos_ == Pos::Deleted) return {kDaoErrRecordDeleted, "O registro foi excluído."};
  if (pos_ != Pos::Row) return {kDaoErrNoCurrentRecord, "Nenhum registro atual para editar."};
  Materialize();
  buffer_.assign(row_.begin(), row_.begin() + FieldCount());
  // The key as stored, kept apart from the buffer: if the edit changes a key field, Update still
  // finds the row by its old key.
  editKey_ = CurrentKey();
  editMode_ = DaoEditMode::Edit;
  return DaoStatus::Ok();
}

DaoStatus DaoRecordset::SetField(std::string_view name, const DaoValue& value) {
  const int i = FieldIndex(name);
  if (i < 0) return {kDaoErrItemNotFound, "A tabela '" + def_.name + "' não tem o campo '" + std::string(name) + "'."};
  return SetField(i, value);
}

DaoStatus DaoRecordset::SetField(int i, const DaoValue& value) {
  if (DaoStatus s = Usable(); !s) return s;
  if (i < 0 || i >= FieldCount())
    return {kDaoErrItemNotFound, "A tabela '" + def_.name + "' não tem campo na posição " + std::to_string(i) + "."};
  if (editMode_ == DaoEditMode::None)
    return {kDaoErrUpdateWithoutEdit, "Um campo só pode ser alterado depois de AddNew ou Edit."};
  // Converts at once, so a value that does not fit its field is reported here and not at Update.
  return DaoCoerceInto(def_.fields[static_cast<std::size_t>(i)], value, buffer_[static_cast<std::size_t>(i)]);
}

DaoStatus DaoRecordset::CheckBuffer() const {
  for (std::size_t i = 0; i < def_.fields.size(); ++i) {
    const DaoFieldDef& f = def_.fields[i];
    const DaoValue& v = buffer_[i];
    // Key fields may not be null even when they are not marked as required.
    if (v.IsNull() && (f.required || static_cast<int>(i) < def_.keyFieldCount))
      return {kDaoErrNullInRequired, "O campo '" + f.name + "' é obrigatório e não pode ficar nulo."};
    if (!f.allowZeroLength && v.kind() == DaoValue::Kind::Text && v.AsBytes().empty() &&
        (f.type == DaoType::Text || f.type == DaoType::Memo))
      return {kDaoErrZeroLength, "O campo '" + f.name + "' não pode ser um texto vazio."};
  }
  return DaoStatus::Ok();
}

DaoStatus DaoRecordset::WriteBuffer(bool adding) {
  auto st = Statement(adding ? kInsert : kUpdate, adding ? 0 : keyCount_);
  if (!st) return st.status();
  DaoStatement* s = *st;
  conn_->BeforeWrite();
  const int n = FieldCount();
  // With five fields and a key of two, the values take parameters 1 to 5 and the old key 6 and 7,
  // as in the text PrepareStatement builds.
  for (int i = 0; i < n; ++i) s->Bind(i + 1, buffer_[static_cast<std::size_t>(i)], true);
  if (!adding)
    for (int i = 0; i < keyCount_; ++i) s->Bind(n + 1 + i, editKey_[static_cast<std::size_t>(i)], true);
  const int rc = s->Step();
  s->Reset();
  if (rc != SQLITE_DONE) return conn_->Error(rc);
  conn_->BumpGeneration();
  // The key fields lead the buffer, so its start serves as the key.
  NoteWrite(keyless_ ? nullptr : buffer_.data(), adding);
  return DaoStatus::Ok();
}

// A failed check or write returns with the edit still pending, so the caller can correct a field
// and call Update again, or cancel.
DaoStatus DaoRecordset::Update() {
  if (DaoStatus s = Usable(); !s) return s;
  if (editMode_ == DaoEditMode::None) return {kDaoErrUpdateWithoutEdit, "Update sem AddNew ou Edit."};
  if (DaoStatus s = CheckBuffer(); !s) return s;
  const bool adding = editMode_ == DaoEditMode::AddNew;
  if (DaoStatus s = WriteBuffer(adding); !s) return s;
  if (!adding) {
    // The engine reports success even when the condition matched no row; only the count shows that
    // the row is gone. It belongs to the latest write on the connection, so no other write may
    // come in between.
    if (sqlite3_changes(conn_->db()) == 0) {
      editMode_ = DaoEditMode::None;
      pos_ = Pos::Deleted;
      deletedKey_ = editKey_;
      return {kDaoErrRecordDeleted, "O registro foi excluído antes da atualização."};
    }
    // The row stays current with its new values, and the next move starts from its new key: with
    // rows 10, 20 and 30, changing 10 to 25 makes MoveNext give 30. A keyless row's id, last in
    // row_, is not overwritten.
    std::copy(buffer_.begin(), buffer_.end(), row_.begin());
  }
  editMode_ = DaoEditMode::None;
  return DaoStatus::Ok();
}

// Writes a row by its key, new or existing. Fields not named get their defaults in a new row and
// keep their values in an existing one.
DaoStatus DaoRecordset::PutRow(std::initializer_list<int> fields, std::initializer_list<DaoValue> values) {
  if (fields.size() != values.size())
    return {kDaoErrInvalidArgument, "PutRow em '" + def_.name + "' recebeu campos e valores em números diferentes."};
  const int* f = fields.begin();
  const DaoValue* v = values.begin();
  const int n = static_cast<int>(fields.size());
  // SeekKeys refuses a keyless table, so this call serves to return its error.
  if (keyless_) return SeekKeys(DaoSeek::Equal, v, n);
  // The key's values in key order: the last given value of each key field,
  // the one the row keeps.
  std::vector<DaoValue> keys;
  keys.reserve(static_cast<std::size_t>(keyCount_));
  for (int k = 0; k < keyCount_; ++k) {
    int at = -1;
    // Searches from the back: fields {0, 1, 0} with values {5, 9, 6} give 6 for key field 0, the
    // value that also remains after the SetField calls below.
    for (int j = n; j-- > 0 && at < 0;)
      if (f[j] == k) at = j;
    if (at < 0)
      return {kDaoErrInvalidArgument, "PutRow em '" + def_.name + "' sem o campo de chave '" +
                                          def_.fields[static_cast<std::size_t>(k)].name + "'."};
    keys.push_back(v[at]);
  }
  if (DaoStatus s = SeekKeys(DaoSeek::Equal, keys.data(), keyCount_); !s) return s;
  if (DaoStatus s = noMatch_ ? AddNew() : Edit(); !s) return s;
  // An error here leaves the edit pending and nothing written; CancelUpdate, a move or a seek
  // drops it.
  for (int j = 0; j < n; ++j)
    if (DaoStatus s = SetField(f[j], v[j]); !s) return s;
  return Update();
}

// The position is untouched, and calling it with nothing pending does no harm.
void DaoRecordset::CancelUpdate() { editMode_ = DaoEditMode::None; }

DaoStatus DaoRecordset::Delete() {
  if (DaoStatus s = Usable(); !s) return s;
  if (pos_ == Pos::Deleted) return {kDaoErrRecordDeleted, "O registro já foi excluído."};
  if (pos_ != Pos::Row) return {kDaoErrNoCurrentRecord, "Nenhum registro atual para excluir."};
  editMode_ = DaoEditMode::None;
  auto st = Statement(kDelete, keyCount_);
  if (!st) return st.status();
  DaoStatement* s = *st;
  conn_->BeforeWrite();
  // Taken before the row goes: it names the row to delete and later becomes deletedKey_, from
  // which MoveOn finds the neighbours.
  std::vector<DaoValue> key = CurrentKey();
  for (int i = 0; i < keyCount_; ++i) s->Bind(i + 1, key[static_cast<std::size_t>(i)], true);
  const int rc = s->Step();
  s->Reset();
  // On failure the row stays current, its values already copied into row_ by CurrentKey.
  if (rc != SQLITE_DONE) return conn_->Error(rc);
  conn_->BumpGeneration();
  NoteWrite(nullptr, false);
  deletedKey_ = std::move(key);
  pos_ = Pos::Deleted;
  return DaoStatus::Ok();
}

}  // namespace vexor
