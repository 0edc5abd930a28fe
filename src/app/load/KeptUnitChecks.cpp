// The kept checks in the file that carries them across a restart: each
// struct's fields are named once, for writing and reading alike.
#include "app/load/KeptUnitChecks.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "platform/DaoTableDef.h"
#include "platform/DaoValue.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/cMeterUnitBase.h"
#include "units/vexor/VexorSettingsReader.h"

namespace vexor {

namespace {

// A field added to a kept struct changes its size: the build stops here
// until the field is named in its Fields below too (and the layout number
// moves on, so that no older file is read as this one). The sizes are those
// of the x86-64 standard library both our compilers use; elsewhere the build
// goes on without the reminder.
#if defined(__x86_64__) && defined(__GLIBCXX__)
#define VEXOR_KEPT_SIZE(T, n) \
  static_assert(sizeof(T) == (n), #T " changed: name its new field in its Fields here and raise kLayout")

VEXOR_KEPT_SIZE(KeptCheck, 248);
VEXOR_KEPT_SIZE(UnitLoadRecord, 144);
VEXOR_KEPT_SIZE(FileRestore, 120);
VEXOR_KEPT_SIZE(FileRestore::Stated, 64);
VEXOR_KEPT_SIZE(LostSpan, 32);
VEXOR_KEPT_SIZE(UnitRestore, 176);
VEXOR_KEPT_SIZE(RestoreCounts, 20);
VEXOR_KEPT_SIZE(UnreadPeriods, 56);
VEXOR_KEPT_SIZE(UnreadPeriods::Refused, 40);
VEXOR_KEPT_SIZE(UnitSettingsRead, 72);
VEXOR_KEPT_SIZE(SettingsRowRead, 168);
VEXOR_KEPT_SIZE(MeterLoadRead, 472);
VEXOR_KEPT_SIZE(VexorLoadRead, 520);
VEXOR_KEPT_SIZE(StoredRow, 88);
VEXOR_KEPT_SIZE(MeterStoredPeriod, 304);
VEXOR_KEPT_SIZE(ConnSettings, 112);
VEXOR_KEPT_SIZE(VexorSettingsRow, 328);
VEXOR_KEPT_SIZE(VexorMemberRow, 56);
VEXOR_KEPT_SIZE(ConnLogRow, 56);
VEXOR_KEPT_SIZE(DaoTableDef, 64);
VEXOR_KEPT_SIZE(DaoFieldDef, 88);
VEXOR_KEPT_SIZE(DaoValue, 40);

#undef VEXOR_KEPT_SIZE
#endif

// Compared byte for byte before anything else in a file is looked at, so bytes of some other
// origin are refused at once.
constexpr std::array<char, 8> kMagic{'V', 'X', 'M', 'K', 'C', 'H', 'K', '\n'};
// Raised whenever what a file holds changes its form.
constexpr std::uint32_t kLayout = 1;

// The kinds of read a file carries; a read of any other kind leaves its
// check out.
enum class ReadKind : std::uint8_t { None = 0, SettingsRow = 1, Meter = 2, Vexor = 3 };

// The 64-bit FNV-1a sum that tells a damaged file from a whole one. Each byte goes through
// unsigned char because a signed char of 0x80 or more would widen with its high bits set and give
// another sum. Empty input gives the starting constant.
std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ULL;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

// These traits let Code pick a form from the type alone. IsVector matches std::vector<bool> too,
// which Seq then handles apart.
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsArray : std::false_type {};
template <class T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};

// The table definitions, each written once and named by its number: the
// thousands of rows of one table share a few.
struct DefTable {
  // A definition's position here is the number rows are written with, so entries are only
  // appended, never moved or removed, while a file is being encoded.
  std::vector<DaoTableDef> defs;

  static bool Same(const DaoTableDef& a, const DaoTableDef& b) {
    return a.name == b.name && a.keyFieldCount == b.keyFieldCount && a.fields == b.fields;
  }
  // Gives the number of an equal definition, or appends this one: with three held, 2, 1 and 0 are
  // tried, and a new one becomes 3. The loop tests before it decrements, so index 0 is reached and
  // an empty table is skipped.
  std::uint32_t NumberOf(const DaoTableDef& def) {
    // The last one first: the rows of one file come together.
    for (std::size_t i = defs.size(); i-- > 0;)
      if (Same(defs[i], def)) return static_cast<std::uint32_t>(i);
    defs.push_back(def);
    return static_cast<std::uint32_t>(defs.size() - 1);
  }
};

class Out;
class In;

// Declared ahead because the calls are mutual: Fields goes through All to Code, and Code comes
// back to Fields for a struct.
template <class A, class T>
void Code(A& a, T& v);

// The comma fold runs from left to right, so the order of the arguments is the order of the bytes
// in the file. Reordering a list in any Fields below changes the layout as much as adding a field
// does.
template <class A, class... T>
void All(A& a, T&... v) {
  (Code(a, v), ...);
}

// With Out as `a` the Fields overloads write, with In they read. One list serves both directions,
// so the two cannot disagree on order.
template <class A>
void Fields(A& a, UnitLoadRecord& v) {
  All(a, v.UnitType, v.Id, v.MasterId, v.Context, v.DatabasePath, v.Identification);
}
template <class A>
void Fields(A& a, FileRestore::Stated& v) {
  All(a, v.UnitId, v.Column);
}
template <class A>
void Fields(A& a, LostSpan& v) {
  All(a, v.Start, v.End, v.At, v.Cause);
}
template <class A>
void Fields(A& a, FileRestore& v) {
  All(a, v.Pending, v.Cause, v.Lost, v.GeneralLost, v.ReadAgain, v.RepairUntold, v.GeneralStated, v.LostDays);
}
template <class A>
void Fields(A& a, RestoreCounts& v) {
  All(a, v.Days, v.Months, v.DatedSettings, v.Bills, v.GeneralSettings);
}
template <class A>
void Fields(A& a, UnreadPeriods::Refused& v) {
  All(a, v.Key, v.Why);
}
template <class A>
void Fields(A& a, UnreadPeriods& v) {
  All(a, v.Kind, v.ReadFrom, v.Newest, v.Unread, v.RefusedKeys);
}
template <class A>
void Fields(A& a, UnitRestore& v) {
  All(a, v.Done, v.Restored, v.DoneAt, v.NotRun, v.Told, v.ToldWhy, v.Unread, v.UnreadRead, v.DaysBack, v.ReachedAt,
      v.ReadDenied);
}
template <class A>
void Fields(A& a, DaoFieldDef& v) {
  All(a, v.name, v.type, v.size, v.required, v.allowZeroLength, v.defaultValue);
}
template <class A>
void Fields(A& a, DaoTableDef& v) {
  All(a, v.name, v.fields, v.keyFieldCount);
}
template <class A>
void Fields(A& a, StoredRow& v) {
  // The definition goes as its four-byte number in DefTable, not as its fields. In::Def looks that
  // number up, so the table must be read before any row.
  a.Def(v.Def);
  All(a, v.Values);
}
template <class A>
void Fields(A& a, MeterStoredPeriod& v) {
  All(a, v.FirstDate, v.Last, v.WithPrevious, v.Previous, v.LastAccess);
}
template <class A>
void Fields(A& a, ConnSettings& v) {
  All(a, v.AccessMode, v.AccessTime, v.Address, v.Baudrate, v.ConnType, v.Delay, v.IpAddress, v.PhoneNumber, v.Port,
      v.SilentInterval, v.Timeout);
}
template <class A>
void Fields(A& a, VexorSettingsRow& v) {
  // The base's fields come first. The cast selects the ConnSettings overload; without it this call
  // would choose itself again and never end.
  Fields(a, static_cast<ConnSettings&>(v));
  All(a, v.Indice, v.Enabled, v.Identification, v.Protocolo, v.LeituraCompleta, v.CotaMinima, v.CotaMaxima,
      v.CasasDecimais, v.Unidade, v.AutoSincronismo, v.Sincronismo, v.InicioDeSincronizacao, v.LowestMeter);
}
template <class A>
void Fields(A& a, VexorMemberRow& v) {
  All(a, v.Id, v.Indice, v.K, v.Master);
}
template <class A>
void Fields(A& a, ConnLogRow& v) {
  All(a, v.Data, v.DurationSetup, v.DurationTotal, v.Resultado);
}
template <class A>
void Fields(A& a, UnitSettingsRead& v) {
  All(a, v.DatabasePath, v.Id);
}
template <class A>
void Fields(A& a, SettingsRowRead& v) {
  Fields(a, static_cast<UnitSettingsRead&>(v));
  All(a, v.Row);
}
template <class A>
void Fields(A& a, MeterLoadRead& v) {
  // The bases chain: this call writes DatabasePath and Id, then Row, and Period follows. A field
  // added to a base therefore shifts the bytes of each read built on it.
  Fields(a, static_cast<SettingsRowRead&>(v));
  All(a, v.Period);
}
template <class A>
void Fields(A& a, VexorLoadRead& v) {
  Fields(a, static_cast<UnitSettingsRead&>(v));
  All(a, v.Row, v.Members, v.StoredPeriod, v.LastAccess);
}
template <class A>
void Fields(A& a, KeptCheck& v) {
  All(a, v.fullCheck, v.records, v.reads, v.restore, v.unitRestores, v.autoSyncOff, v.restoresRead);
}

// The writer never changes what it is handed: the fields are named once, on
// values it may change, for the reader's sake.
class Out {
 public:
  Out(std::string& to, DefTable& defs) : to_(to), defs_(defs) {}

  // Copies the value's bytes as they lie in memory, in the machine's own byte order and width. The
  // assertion keeps out types such as std::string, whose bytes would hold a pointer.
  template <class T>
  void Raw(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    to_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  // One byte, 0 or 1, whatever the size of bool; In::Flag takes any other value for damage.
  void Flag(const bool& v) { Raw<std::uint8_t>(v ? 1 : 0); }
  // An eight-byte length, then the bytes, so embedded zeros survive: "abc" takes 11 bytes and an
  // empty text 8.
  void Text(const std::string& s) {
    Raw<std::uint64_t>(s.size());
    to_ += s;
  }
  template <class T>
  void Seq(std::vector<T>& v) {
    Raw<std::uint64_t>(v.size());
    // The elements of std::vector<bool> are proxies that cannot bind to a bool&, so they are taken
    // by value.
    if constexpr (std::is_same_v<T, bool>) {
      for (const bool b : v) Flag(b);
    } else {
      for (T& e : v) Code(*this, e);
    }
  }
  template <class T>
  void Opt(std::optional<T>& v) {
    Flag(v.has_value());
    if (v) Code(*this, *v);
  }
  // NumberOf may add to the table here, which is why EncodeKeptChecks writes the table only after
  // the entries.
  void Def(DaoTableDef& def) { Raw(defs_.NumberOf(def)); }
  // The kind byte goes first and tells the reader what follows. Null has nothing after it; Text
  // and Binary share one form and differ by that byte alone.
  void Value(DaoValue& v) {
    Raw(static_cast<std::uint8_t>(v.kind()));
    switch (v.kind()) {
      case DaoValue::Kind::Null: break;
      case DaoValue::Kind::Integer: Raw(*v.IfInteger()); break;
      case DaoValue::Kind::Real: Raw(*v.IfReal()); break;
      case DaoValue::Kind::Text:
      case DaoValue::Kind::Binary: Text(v.AsBytes()); break;
    }
  }
  // False: a read of a kind this file does not carry.
  bool Read(const std::shared_ptr<const UnitSettingsRead>& read) {
    // The const is cast away only to fit Fields, which does not change the value when writing. The
    // kinds are told apart by exact type: a dynamic_cast to SettingsRowRead would also accept a
    // MeterLoadRead and drop its Period.
    auto* r = const_cast<UnitSettingsRead*>(read.get());
    if (r == nullptr) {
      Raw(ReadKind::None);
    } else if (typeid(*r) == typeid(SettingsRowRead)) {
      Raw(ReadKind::SettingsRow);
      Fields(*this, static_cast<SettingsRowRead&>(*r));
    } else if (typeid(*r) == typeid(MeterLoadRead)) {
      Raw(ReadKind::Meter);
      Fields(*this, static_cast<MeterLoadRead&>(*r));
    } else if (typeid(*r) == typeid(VexorLoadRead)) {
      Raw(ReadKind::Vexor);
      Fields(*this, static_cast<VexorLoadRead&>(*r));
    } else {
      return false;
    }
    return true;
  }
  void Reads(std::vector<std::shared_ptr<const UnitSettingsRead>>& v) {
    Raw<std::uint64_t>(v.size());
    // Once false, carried_ stays false. A refused read leaves no kind byte, so the text written is
    // then out of step with its count and must be thrown away by whoever asks Carried.
    for (const auto& read : v) carried_ = Read(read) && carried_;
  }
  bool Carried() const { return carried_; }

 private:
  std::string& to_;
  DefTable& defs_;
  bool carried_ = true;
};

class In {
 public:
  In(std::string_view from, const std::vector<DaoTableDef>& defs) : from_(from), defs_(defs) {}

  bool Failed() const { return failed_; }
  bool AtEnd() const { return from_.empty(); }

  template <class T>
  void Raw(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    // With too few bytes left, v keeps its value and the reading is marked failed. The copy goes
    // through memcpy because the bytes may lie at any alignment.
    if (!Enough(sizeof v)) return;
    std::memcpy(&v, from_.data(), sizeof v);
    from_.remove_prefix(sizeof v);
  }
  void Flag(bool& v) {
    std::uint8_t b = 0;
    Raw(b);
    if (b > 1) failed_ = true;
    v = b == 1;
  }
  void Text(std::string& s) {
    std::uint64_t n = 0;
    Raw(n);
    // The length is checked before it is used, so a damaged one neither allocates nor reads past
    // the end; s is then left as it was.
    if (!Enough(n)) return;
    s.assign(from_.data(), n);
    from_.remove_prefix(n);
  }
  template <class T>
  void Seq(std::vector<T>& v) {
    std::uint64_t n = 0;
    Raw(n);
    // Each element takes a byte at least: a count beyond the bytes left is damage.
    if (!Enough(n)) return;
    v.clear();
    v.reserve(n);
    // Stops at the first failure and may leave the vector partly filled, which does not matter as
    // DecodeKeptChecks then returns nothing at all.
    for (std::uint64_t i = 0; i < n && !failed_; ++i) {
      if constexpr (std::is_same_v<T, bool>) {
        bool b = false;
        Flag(b);
        v.push_back(b);
      } else {
        Code(*this, v.emplace_back());
      }
    }
  }
  template <class T>
  void Opt(std::optional<T>& v) {
    bool has = false;
    Flag(has);
    v.reset();
    if (has && !failed_) Code(*this, v.emplace());
  }
  void Def(DaoTableDef& def) {
    std::uint32_t n = 0;
    Raw(n);
    // With three definitions only 0, 1 and 2 are accepted; a greater number is damage.
    if (failed_ || n >= defs_.size()) {
      failed_ = true;
      return;
    }
    def = defs_[n];
  }
  void Value(DaoValue& v) {
    std::uint8_t kind = 0;
    Raw(kind);
    switch (static_cast<DaoValue::Kind>(kind)) {
      case DaoValue::Kind::Null: v = DaoValue(); break;
      case DaoValue::Kind::Integer: {
        // Eight bytes are read here, so what Out::Value writes through IfInteger must be just as
        // wide.
        std::int64_t i = 0;
        Raw(i);
        v = DaoValue(static_cast<long long>(i));
        break;
      }
      case DaoValue::Kind::Real: {
        double d = 0;
        Raw(d);
        v = DaoValue(d);
        break;
      }
      case DaoValue::Kind::Text:
      case DaoValue::Kind::Binary: {
        std::string s;
        Text(s);
        v = kind == static_cast<std::uint8_t>(DaoValue::Kind::Text) ? DaoValue(std::move(s))
                                                                    : DaoValue::FromBytes(std::move(s));
        break;
      }
      default: failed_ = true;
    }
  }
  // A null read still takes its kind byte, so a true count never exceeds the bytes left.
  void Reads(std::vector<std::shared_ptr<const UnitSettingsRead>>& v) {
    std::uint64_t n = 0;
    Raw(n);
    if (!Enough(n)) return;
    v.clear();
    for (std::uint64_t i = 0; i < n && !failed_; ++i) v.push_back(Read());
  }

 private:
  // Builds the exact type that was written, so Out::Read recognises it again when the check is
  // next encoded.
  template <class T>
  std::shared_ptr<const UnitSettingsRead> Made() {
    auto read = std::make_shared<T>();
    Fields(*this, *read);
    return read;
  }
  // A null result is a proper value for None and not a sign of failure; only failed_ tells that. A
  // kind byte outside ReadKind matches no case and ends in the failure below.
  std::shared_ptr<const UnitSettingsRead> Read() {
    std::uint8_t kind = 0;
    Raw(kind);
    switch (static_cast<ReadKind>(kind)) {
      case ReadKind::None: return nullptr;
      case ReadKind::SettingsRow: return Made<SettingsRowRead>();
      case ReadKind::Meter: return Made<MeterLoadRead>();
      case ReadKind::Vexor: return Made<VexorLoadRead>();
    }
    failed_ = true;
    return nullptr;
  }
  // Failure is lasting: after the first, each read passing here does nothing, so callers may read
  // a run of fields and ask Failed once at the end.
  bool Enough(std::uint64_t n) {
    if (failed_ || n > from_.size()) failed_ = true;
    return !failed_;
  }

  std::string_view from_;
  const std::vector<DaoTableDef>& defs_;
  bool failed_ = false;
};

// The order of the branches matters. bool is also arithmetic, so it is tested first, and the
// vector of reads comes before the general vector because its elements are pointers that need
// their kind written. A type matching no branch needs a Fields overload, or the build fails.
template <class A, class T>
void Code(A& a, T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    a.Flag(v);
  } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
    a.Raw(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    a.Text(v);
  } else if constexpr (std::is_same_v<T, DaoValue>) {
    a.Value(v);
  } else if constexpr (std::is_same_v<T, std::vector<std::shared_ptr<const UnitSettingsRead>>>) {
    a.Reads(v);
  } else if constexpr (IsVector<T>::value) {
    a.Seq(v);
  } else if constexpr (IsOptional<T>::value) {
    a.Opt(v);
  } else if constexpr (IsArray<T>::value) {
    // No count is written, as the length is part of the type.
    for (auto& e : v) Code(a, e);
  } else {
    Fields(a, v);
  }
}

// The mark as the file keeps it: what another run can compare.
template <class A>
void MarkFields(A& a, DaoFileMark& m) {
  // Both numbers pass through 64-bit locals, so the file does not depend on the width of dev_t and
  // ino_t. Writing puts the same values back into m; reading replaces them with what the file
  // held.
  std::uint64_t device = m.device, inode = m.inode;
  All(a, device, inode, m.size, m.modified, m.changed);
  m.device = static_cast<dev_t>(device);
  m.inode = static_cast<ino_t>(inode);
}

void PutRaw(std::string& to, const auto& v) { to.append(reinterpret_cast<const char*>(&v), sizeof v); }

}  // namespace

// The entries are encoded first, since that fills the definition table, and the head holding the
// table is then put before them. The result is the magic, layout, size and sum, followed by the
// content: table, entry count, entries.
std::string EncodeKeptChecks(const std::vector<const KeptCheckEntry*>& entries) {
  DefTable defs;
  std::string body;
  std::uint64_t count = 0;
  for (const KeptCheckEntry* e : entries) {
    // Each entry gets its own text, so one that cannot be carried is dropped whole and not
    // counted. Definitions it added stay in the table, keeping the numbers of later rows valid.
    std::string one;
    Out out(one, defs);
    // Path and mark are copied because Code and MarkFields take references they may change, and
    // the entry is const.
    std::string path = e->path;
    DaoFileMark mark = e->mark;
    Code(out, path);
    MarkFields(out, mark);
    Fields(out, const_cast<KeptCheck&>(e->check));
    if (!out.Carried()) continue;
    body += one;
    ++count;
  }
  std::string head;
  {
    Out out(head, defs);
    out.Raw<std::uint64_t>(defs.defs.size());
    for (DaoTableDef& def : defs.defs) Fields(out, def);
    out.Raw(count);
  }
  const std::string content = head + body;
  std::string file(kMagic.begin(), kMagic.end());
  PutRaw(file, kLayout);
  PutRaw(file, static_cast<std::uint64_t>(content.size()));
  PutRaw(file, Fnv1a(content));
  return file + content;
}

std::optional<std::vector<KeptCheckEntry>> DecodeKeptChecks(std::string_view bytes) {
  // 8 + 4 + 8 + 8 = 28 bytes. The sizes are summed, not taken from a struct, whose padding would
  // not be in the file.
  constexpr std::size_t kHead = kMagic.size() + sizeof(std::uint32_t) + 2 * sizeof(std::uint64_t);
  if (bytes.size() < kHead || std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0) return std::nullopt;
  std::uint32_t layout = 0;
  std::uint64_t size = 0, sum = 0;
  std::memcpy(&layout, bytes.data() + kMagic.size(), sizeof layout);
  std::memcpy(&size, bytes.data() + kMagic.size() + sizeof layout, sizeof size);
  std::memcpy(&sum, bytes.data() + kMagic.size() + sizeof layout + sizeof size, sizeof sum);
  const std::string_view content = bytes.substr(kHead);
  // The sum covers the content only. The size must match exactly, so one byte missing or added at
  // the end refuses the file.
  if (layout != kLayout || size != content.size() || sum != Fnv1a(content)) return std::nullopt;
  std::vector<DaoTableDef> defs;
  // `in` keeps a reference to defs, still empty here; the table moved into it below is what
  // In::Def looks in, so defs must stay this same object.
  In in(content, defs);
  {
    std::vector<DaoTableDef> read;
    std::uint64_t n = 0;
    in.Raw(n);
    // A definition takes more than one byte, so a count above the content's size is impossible. A
    // failure inside the loop is caught at the check after the entry count.
    if (n > content.size()) return std::nullopt;
    for (std::uint64_t i = 0; i < n && !in.Failed(); ++i) Fields(in, read.emplace_back());
    defs = std::move(read);
  }
  std::uint64_t count = 0;
  in.Raw(count);
  // Checked before the reserve, so that a damaged count cannot ask for memory out of proportion to
  // the file.
  if (in.Failed() || count > content.size()) return std::nullopt;
  std::vector<KeptCheckEntry> entries;
  entries.reserve(count);
  for (std::uint64_t i = 0; i < count && !in.Failed(); ++i) {
    KeptCheckEntry& e = entries.emplace_back();
    Code(in, e.path);
    MarkFields(in, e.mark);
    Fields(in, e.check);
  }
  // Bytes left over mean the reading went out of step with the writing, so they refuse the file
  // too. It is all or nothing: entries already read are not returned.
  if (in.Failed() || !in.AtEnd()) return std::nullopt;
  return entries;
}

}  // namespace vexor
