// Salvage of a damaged database file: its pages are read directly, table by
// table and row by row, skipping what cannot be read, into a fresh file.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/DaoConnection.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoFiles.h"

namespace vexor {

namespace fs = std::filesystem;

namespace {

std::uint32_t U16(const std::string& p, std::size_t at) {
  return (std::uint32_t(std::uint8_t(p[at])) << 8) | std::uint8_t(p[at + 1]);
}

std::uint32_t U32(const std::string& p, std::size_t at) { return (U16(p, at) << 16) | U16(p, at + 2); }

// The file's own varint: up to 9 bytes, the ninth carrying 8 bits. False when
// it runs past end.
bool ReadVarint(std::string_view s, std::size_t& at, std::uint64_t& out) {
  out = 0;
  for (int i = 0; i < 9; ++i) {
    if (at >= s.size()) return false;
    const auto b = static_cast<std::uint8_t>(s[at++]);
    if (i == 8) {
      out = (out << 8) | b;
      return true;
    }
    out = (out << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return true;
}

// One decoded column of a record.
struct Cell {
  enum Kind { Null, Int, Real, Text, Blob } kind = Null;
  std::int64_t i = 0;
  double d = 0;
  std::string bytes;
};

// Decodes a record (header of serial types, then the values). False for a
// record whose header or values do not fit its bytes.
bool DecodeRecord(std::string_view rec, std::vector<Cell>& out) {
  out.clear();
  std::size_t at = 0;
  std::uint64_t headerSize = 0;
  if (!ReadVarint(rec, at, headerSize) || headerSize > rec.size() || headerSize < at) return false;
  std::vector<std::uint64_t> types;
  while (at < headerSize) {
    std::uint64_t t = 0;
    if (!ReadVarint(rec.substr(0, headerSize), at, t)) return false;
    types.push_back(t);
  }
  std::size_t body = headerSize;
  for (std::uint64_t t : types) {
    Cell c;
    std::size_t len = 0;
    if (t >= 1 && t <= 6) {
      static const std::size_t widths[] = {0, 1, 2, 3, 4, 6, 8};
      len = widths[t];
    } else if (t == 7) {
      len = 8;
    } else if (t == 10 || t == 11) {
      return false;
    } else if (t >= 12) {
      len = static_cast<std::size_t>((t - 12) / 2);
    }
    if (len > rec.size() - body) return false;
    const std::string_view v = rec.substr(body, len);
    body += len;
    if (t == 0) {
      c.kind = Cell::Null;
    } else if (t == 8 || t == 9) {
      c.kind = Cell::Int;
      c.i = t == 9;
    } else if (t <= 7) {
      std::uint64_t u = 0;
      for (char ch : v) u = (u << 8) | static_cast<std::uint8_t>(ch);
      if (t == 7) {
        c.kind = Cell::Real;
        std::memcpy(&c.d, &u, sizeof u);
      } else {
        // Sign-extend from the stored width.
        const unsigned bits = static_cast<unsigned>(len * 8);
        if (bits < 64 && (u >> (bits - 1)) & 1) u |= ~std::uint64_t{0} << bits;
        c.kind = Cell::Int;
        c.i = static_cast<std::int64_t>(u);
      }
    } else {
      c.kind = (t % 2) ? Cell::Text : Cell::Blob;
      c.bytes.assign(v);
    }
    out.push_back(std::move(c));
  }
  return true;
}

// Reads pages of the file through the descriptor its name was checked on
// (DaoOpenOwnToRead): a link, a second name or a pipe under the name is
// refused unread, and a name swapped meanwhile changes nothing read. Pages
// beyond its end (a truncated file) or that fail to read are unreadable.
class PageFile {
 public:
  PageFile() = default;
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;
  ~PageFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool Open(const std::string& path, DaoStatus& error) {
    auto bad = [&](const char* why) {
      error = DaoStatus(kDaoErrUnrecognisedFormat,
                        "Formato de banco de dados não reconhecido '" + path + "' (" + why + ").");
      return false;
    };
    struct stat st {};
    const DaoResult<int> opened = DaoOpenOwnToRead(path, st);
    if (!opened) {
      error = opened.status();
      return false;
    }
    fd_ = *opened;
    std::string h(100, '\0');
    if (!ReadAt(h, 0)) return bad("sem cabeçalho");
    if (h.compare(0, 16, std::string("SQLite format 3\0", 16)) != 0) return bad("cabeçalho inválido");
    pageSize_ = U16(h, 16) == 1 ? 65536u : U16(h, 16);
    if (pageSize_ < 512 || (pageSize_ & (pageSize_ - 1)) != 0) return bad("tamanho de página inválido");
    usable_ = pageSize_ - static_cast<std::uint8_t>(h[20]);
    if (usable_ < 480) return bad("tamanho de página inválido");
    if (U32(h, 56) > 1) return bad("codificação de texto não suportada");
    userVersion = U32(h, 60);
    applicationId = U32(h, 68);
    pageCount_ = static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_size) / pageSize_);
    return true;
  }

  std::uint32_t usable() const { return usable_; }
  std::uint32_t pageCount() const { return pageCount_; }

  bool Read(std::uint32_t page, std::string& out) {
    if (page == 0 || page > pageCount_) return false;
    out.resize(pageSize_);
    return ReadAt(out, static_cast<off_t>(page - 1) * pageSize_);
  }

  std::uint32_t userVersion = 0;
  std::uint32_t applicationId = 0;

 private:
  // All of `out` from `at`; a file cut shorter meanwhile fails the read.
  bool ReadAt(std::string& out, off_t at) const {
    for (std::size_t done = 0; done < out.size();) {
      const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, at + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  int fd_ = -1;
  std::uint32_t pageSize_ = 0;
  std::uint32_t usable_ = 0;
  std::uint32_t pageCount_ = 0;
};

// Walks b-trees and hands every readable entry over; unreadable pages, cells
// and overflow chains are counted and skipped. Pages it reaches are marked
// in a map shared by every walk of one salvage.
class TreeWalker {
 public:
  // rowid is meaningful for table trees only.
  using Visit = std::function<void(bool indexTree, std::int64_t rowid, std::string_view record)>;

  TreeWalker(PageFile& file, DaoSalvageReport& report, std::vector<bool>& seen)
      : file_(file), report_(report), seen_(seen) {}

  // The kind of tree at a page: 1 table, 2 index, 0 not a tree page; leaf
  // tells a leaf page from an interior one.
  int Kind(std::uint32_t page, bool* leaf = nullptr) {
    std::string p;
    if (!file_.Read(page, p)) return 0;
    const auto type = static_cast<std::uint8_t>(p[page == 1 ? 100 : 0]);
    if (leaf) *leaf = type == 0x0D || type == 0x0A;
    if (type == 0x05 || type == 0x0D) return 1;
    if (type == 0x02 || type == 0x0A) return 2;
    return 0;
  }

  // Returns the number of pages the walk read.
  long long Walk(std::uint32_t root, const Visit& visit) {
    pages_ = 0;
    Page(root, 0, visit);
    return pages_;
  }

 private:
  void Unreadable() { ++report_.UnreadablePages; }

  void Page(std::uint32_t pgno, int depth, const Visit& visit) {
    if (pgno == 0 || pgno > file_.pageCount() || depth > 40) return Unreadable();
    if (seen_[pgno]) return;  // a loop in a damaged tree
    seen_[pgno] = true;
    std::string p;
    if (!file_.Read(pgno, p)) return Unreadable();
    const std::size_t hdr = pgno == 1 ? 100 : 0;
    const auto type = static_cast<std::uint8_t>(p[hdr]);
    const bool interior = type == 0x02 || type == 0x05;
    const bool index = type == 0x02 || type == 0x0A;
    if (type != 0x02 && type != 0x05 && type != 0x0A && type != 0x0D) return Unreadable();
    ++pages_;
    const std::size_t ptrs = hdr + (interior ? 12 : 8);
    const std::uint32_t cells = U16(p, hdr + 3);
    const std::uint32_t usable = file_.usable();
    if (ptrs + 2 * static_cast<std::size_t>(cells) > usable) return Unreadable();
    for (std::uint32_t i = 0; i < cells; ++i) {
      std::size_t at = U16(p, ptrs + 2 * i);
      if (at < ptrs || at + 4 > usable) {
        ++report_.UnreadableRows;
        continue;
      }
      const std::string_view page(p.data(), usable);
      if (interior) {
        Page(U32(p, at), depth + 1, visit);
        at += 4;
        if (!index) continue;  // a table tree's interior cells only divide
      }
      std::uint64_t payload = 0;
      std::uint64_t rowid = 0;
      if (!ReadVarint(page, at, payload) || (!index && !ReadVarint(page, at, rowid))) {
        ++report_.UnreadableRows;
        continue;
      }
      std::string record;
      if (!Payload(page, at, payload, index, record)) {
        ++report_.UnreadableRows;
        continue;
      }
      visit(index, static_cast<std::int64_t>(rowid), record);
    }
    if (interior) Page(U32(p, hdr + 8), depth + 1, visit);
  }

  // The whole payload of a cell, following its overflow pages.
  bool Payload(std::string_view page, std::size_t at, std::uint64_t size, bool index, std::string& out) {
    const std::uint64_t u = file_.usable();
    if (size > (std::uint64_t{1} << 31)) return false;
    const std::uint64_t maxLocal = index ? (u - 12) * 64 / 255 - 23 : u - 35;
    const std::uint64_t minLocal = (u - 12) * 32 / 255 - 23;
    std::uint64_t local = size;
    if (size > maxLocal) {
      const std::uint64_t k = minLocal + (size - minLocal) % (u - 4);
      local = k <= maxLocal ? k : minLocal;
    }
    if (at + local > page.size()) return false;
    out.assign(page.substr(at, local));
    if (local == size) return true;
    if (at + local + 4 > page.size()) return false;
    std::uint32_t next = U32(std::string(page.substr(at + local, 4)), 0);
    std::string ov;
    while (out.size() < size) {
      if (next == 0 || next > file_.pageCount() || seen_[next]) return false;
      seen_[next] = true;
      if (!file_.Read(next, ov)) return false;
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size - out.size(), u - 4));
      out.append(ov, 4, take);
      next = U32(ov, 0);
    }
    return true;
  }

  PageFile& file_;
  DaoSalvageReport& report_;
  std::vector<bool>& seen_;
  long long pages_ = 0;
};

struct StoredObject {
  std::string type, name, sql;
  std::uint32_t root = 0;
};

std::string ColumnText(sqlite3_stmt* st, int i) {
  const auto* t = sqlite3_column_text(st, i);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// The destination connection, closed at the end.
class Destination {
 public:
  ~Destination() {
    if (db_) sqlite3_close_v2(db_);
  }
  DaoStatus Open(const std::string& path) {
    path_ = path;
    DaoGuardEngineOpens();
    const int rc = sqlite3_open_v2(path.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXRESCODE, nullptr);
    if (rc != SQLITE_OK) return Error(rc);
    return DaoStatus::Ok();
  }
  DaoStatus Error(int rc) const {
    return DaoConnection::ErrorFor(rc, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc), path_);
  }
  // One statement: SQL text of our own, or a CREATE statement taken from the
  // damaged file's table list (checked by the caller); anything after the
  // first statement is refused.
  DaoStatus Exec(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, &tail);
    if (rc == SQLITE_OK && tail && std::string_view(tail).find_first_not_of(" \t\r\n;") != std::string_view::npos)
      rc = SQLITE_ERROR;
    if (rc == SQLITE_OK && st) {
      while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      }
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    DaoStatus s = rc == SQLITE_OK ? DaoStatus::Ok() : Error(rc);
    sqlite3_finalize(st);
    return s;
  }
  sqlite3* db() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::string path_;
};

bool ContainsNoCase(std::string_view s, std::string_view what) {
  auto it = std::search(s.begin(), s.end(), what.begin(), what.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return it != s.end();
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  std::size_t i = s.find_first_not_of(" \t\r\n");
  if (i == std::string_view::npos) return false;
  s.remove_prefix(i);
  return s.size() >= prefix.size() && ContainsNoCase(s.substr(0, prefix.size()), prefix);
}

// A table of the new file and how the records of its old tree map onto it.
class Target {
 public:
  Target() = default;
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  ~Target() {
    for (sqlite3_stmt* st : inserts_) sqlite3_finalize(st);
  }

  DaoStatus Load(Destination& dest, const StoredObject& t) {
    name = t.name;
    root = t.root;
    withoutRowid = ContainsNoCase(t.sql, "WITHOUT ROWID");
    sqlite3_stmt* info = nullptr;
    int rc = sqlite3_prepare_v2(dest.db(), "SELECT name, pk, type FROM pragma_table_info(?) ORDER BY cid", -1, &info,
                                nullptr);
    if (rc != SQLITE_OK) return dest.Error(rc);
    sqlite3_bind_text(info, 1, t.name.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::pair<int, std::size_t>> keys;  // (position in key, column)
    std::vector<std::string> names, types;
    while ((rc = sqlite3_step(info)) == SQLITE_ROW) {
      names.push_back(ColumnText(info, 0));
      types.push_back(ColumnText(info, 2));
      if (const int pk = sqlite3_column_int(info, 1); pk > 0) keys.emplace_back(pk, names.size() - 1);
    }
    sqlite3_finalize(info);
    if (rc != SQLITE_DONE) return dest.Error(rc);
    // A table without rowid stores its key columns first in its records.
    std::vector<std::size_t> cols;
    if (withoutRowid) {
      std::sort(keys.begin(), keys.end());
      for (const auto& k : keys) cols.push_back(k.second);
    }
    for (std::size_t i = 0; i < names.size(); ++i)
      if (std::find(cols.begin(), cols.end(), i) == cols.end()) cols.push_back(i);
    for (std::size_t i : cols) {
      order_.push_back(names[i]);
      affinity_.push_back(Affinity(types[i]));
    }
    // An INTEGER PRIMARY KEY stands for the rowid and is stored as Null.
    if (!withoutRowid && keys.size() == 1 && DaoFoldName(types[keys[0].second]) == "integer")
      alias_ = names[keys[0].second];
    inserts_.assign(order_.size() + 1, nullptr);
    return DaoStatus::Ok();
  }

  // Whether a record could be a row of this table: tree kind, number of
  // values and the storage class of each value.
  bool Fits(bool index, const std::vector<Cell>& cells) const {
    if (index != withoutRowid || cells.empty() || cells.size() > order_.size()) return false;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const Cell::Kind k = cells[i].kind;
      if (k == Cell::Null) continue;
      switch (affinity_[i]) {
        case 'i':
          if (k != Cell::Int) return false;
          break;
        case 'r':
        case 'n':
          if (k != Cell::Int && k != Cell::Real) return false;
          break;
        case 't':
          if (k != Cell::Text) return false;
          break;
        default: break;
      }
    }
    return true;
  }

  // Inserts one record; false when the table refuses it.
  bool Insert(sqlite3* db, std::int64_t rowid, const std::vector<Cell>& cells) {
    const std::size_t n = std::min(cells.size(), order_.size());
    sqlite3_stmt* st = InsertFor(db, n);
    if (!st) return false;
    int p = 1;
    if (!withoutRowid) sqlite3_bind_int64(st, p++, rowid);
    for (std::size_t i = 0; i < n; ++i, ++p) {
      const Cell& c = cells[i];
      if (c.kind == Cell::Null && order_[i] == alias_) {
        sqlite3_bind_int64(st, p, rowid);
        continue;
      }
      switch (c.kind) {
        case Cell::Null: sqlite3_bind_null(st, p); break;
        case Cell::Int: sqlite3_bind_int64(st, p, c.i); break;
        case Cell::Real: sqlite3_bind_double(st, p, c.d); break;
        case Cell::Text:
          sqlite3_bind_text(st, p, c.bytes.data(), static_cast<int>(c.bytes.size()), SQLITE_TRANSIENT);
          break;
        case Cell::Blob:
          sqlite3_bind_blob(st, p, c.bytes.data(), static_cast<int>(c.bytes.size()), SQLITE_TRANSIENT);
          break;
      }
    }
    const bool ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return ok;
  }

  std::string name;
  std::uint32_t root = 0;
  bool withoutRowid = false;
  bool damaged = false;

 private:
  static char Affinity(const std::string& declared) {
    if (ContainsNoCase(declared, "INT")) return 'i';
    if (ContainsNoCase(declared, "CHAR") || ContainsNoCase(declared, "CLOB") || ContainsNoCase(declared, "TEXT"))
      return 't';
    if (declared.empty() || ContainsNoCase(declared, "BLOB")) return 'b';
    if (ContainsNoCase(declared, "REAL") || ContainsNoCase(declared, "FLOA") || ContainsNoCase(declared, "DOUB"))
      return 'r';
    return 'n';
  }

  // One statement per number of stored values (rows written before a field
  // was appended hold fewer; the rest take their defaults).
  sqlite3_stmt* InsertFor(sqlite3* db, std::size_t n) {
    if (inserts_[n]) return inserts_[n];
    std::string sql = "INSERT INTO " + DaoQuote(name) + " (";
    std::string values;
    if (!withoutRowid) {
      sql += "rowid";
      values += "?";
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (!values.empty()) {
        sql += ", ";
        values += ", ";
      }
      sql += DaoQuote(order_[i]);
      values += "?";
    }
    sql += ") VALUES (" + values + ")";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &inserts_[n], nullptr) != SQLITE_OK) {
      sqlite3_finalize(inserts_[n]);
      inserts_[n] = nullptr;
    }
    return inserts_[n];
  }

  std::vector<std::string> order_;
  std::vector<char> affinity_;
  std::string alias_;
  std::vector<sqlite3_stmt*> inserts_;
};

// Marks the pages of the free list. False when the list cannot be read whole:
// pages that belong to no table are then not told from freed ones.
bool MarkFreeList(PageFile& file, std::vector<bool>& seen) {
  std::string h, p;
  if (!file.Read(1, h)) return false;
  std::uint32_t trunk = U32(h, 32);
  const std::uint32_t expected = U32(h, 36);
  std::uint32_t found = 0;
  while (trunk != 0) {
    if (trunk > file.pageCount() || seen[trunk] || !file.Read(trunk, p)) return false;
    seen[trunk] = true;
    ++found;
    const std::uint32_t leaves = U32(p, 4);
    if (8 + 4 * static_cast<std::size_t>(leaves) > p.size()) return false;
    for (std::uint32_t i = 0; i < leaves; ++i) {
      const std::uint32_t leaf = U32(p, 8 + 4 * i);
      if (leaf == 0 || leaf > file.pageCount()) return false;
      seen[leaf] = true;
      ++found;
    }
    trunk = U32(p, 0);
  }
  return found == expected;
}

// Pages that no surviving tree reaches (their parent page was lost) still
// hold rows. Each such subtree goes to the one table its every record fits;
// when more than one table could hold it, it is left in the backup.
void SalvageOrphans(PageFile& file, sqlite3* db, std::vector<std::unique_ptr<Target>>& targets, std::vector<bool>& seen,
                    DaoSalvageReport& report) {
  struct Entry {
    bool index;
    std::int64_t rowid;
    std::vector<Cell> cells;
  };
  TreeWalker walker(file, report, seen);
  // Interior pages first, so that their leaves go with them.
  for (const bool leaves : {false, true}) {
    for (std::uint32_t pg = 2; pg <= file.pageCount(); ++pg) {
      bool leaf = false;
      if (seen[pg] || walker.Kind(pg, &leaf) == 0 || leaf != leaves) continue;
      std::vector<Entry> entries;
      const long long pages = walker.Walk(pg, [&](bool index, std::int64_t rowid, std::string_view record) {
        Entry e{index, rowid, {}};
        if (DecodeRecord(record, e.cells))
          entries.push_back(std::move(e));
        else
          ++report.UnreadableRows;
      });
      Target* only = nullptr;
      int candidates = 0;
      for (auto& t : targets) {
        bool fits = true;
        for (const Entry& e : entries)
          if (!(fits = t->Fits(e.index, e.cells))) break;
        if (fits) {
          only = t.get();
          ++candidates;
        }
      }
      if (entries.empty()) continue;
      if (candidates != 1) {
        report.UnreadablePages += pages;
        report.UnreadableRows += static_cast<long long>(entries.size());
        continue;
      }
      only->damaged = true;
      for (const Entry& e : entries) {
        if (only->Insert(db, e.rowid, e.cells))
          ++report.CopiedRows;
        else
          ++report.RefusedRows;
      }
    }
  }
}

DaoResult<DaoSalvageReport> Salvage(const std::string& srcPath, const std::string& destPath) {
  DaoSalvageReport report;
  PageFile file;
  DaoStatus error;
  if (!file.Open(srcPath, error)) return error;
  std::vector<bool> seen(file.pageCount() + 1, false);
  TreeWalker walker(file, report, seen);

  // The table list is the tree at page 1: (type, name, table, root, sql).
  if (walker.Kind(1) != 1)
    return DaoStatus(kDaoErrUnrecognisedFormat,
                     "Formato de banco de dados não reconhecido '" + srcPath + "' (lista de tabelas ilegível).");
  std::vector<StoredObject> objects;
  // Orphan pages are given to a table only when every table is known: the
  // true one is then always among the candidates.
  bool tablesWhole = true;
  {
    const DaoSalvageReport before = report;
    std::vector<Cell> cells;
    walker.Walk(1, [&](bool index, std::int64_t, std::string_view record) {
      if (index || !DecodeRecord(record, cells) || cells.size() < 5) {
        ++report.UnreadableRows;
        return;
      }
      if (cells[0].kind != Cell::Text || cells[1].kind != Cell::Text || cells[4].kind != Cell::Text) return;
      objects.push_back({cells[0].bytes, cells[1].bytes, cells[4].bytes,
                         cells[3].kind == Cell::Int ? static_cast<std::uint32_t>(cells[3].i) : 0});
    });
    tablesWhole = report.UnreadablePages == before.UnreadablePages && report.UnreadableRows == before.UnreadableRows;
  }
  const bool freeListWhole = MarkFreeList(file, seen);

  Destination dest;
  if (DaoStatus s = dest.Open(destPath); !s) return s;
  if (DaoStatus s =
          dest.Exec("PRAGMA application_id = " + std::to_string(static_cast<std::int32_t>(file.applicationId)));
      !s)
    return s;
  if (DaoStatus s = dest.Exec("PRAGMA user_version = " + std::to_string(static_cast<std::int32_t>(file.userVersion)));
      !s)
    return s;
  if (DaoStatus s = dest.Exec("BEGIN"); !s) return s;
  std::vector<std::unique_ptr<Target>> targets;
  for (const StoredObject& o : objects) {
    if (o.type != "table" || DaoFoldName(o.name).rfind("sqlite_", 0) == 0) continue;
    // Only a table declaration is taken from the damaged file.
    if (!StartsWithNoCase(o.sql, "CREATE TABLE") || !dest.Exec(o.sql)) {
      report.DamagedTables.push_back(o.name);
      tablesWhole = false;
      continue;
    }
    auto t = std::make_unique<Target>();
    if (DaoStatus s = t->Load(dest, o); !s) return s;
    const DaoSalvageReport before = report;
    const int kind = walker.Kind(t->root);
    if (kind == 0 || (kind == 2) != t->withoutRowid) {
      ++report.UnreadablePages;
    } else {
      std::vector<Cell> cells;
      walker.Walk(t->root, [&](bool index, std::int64_t rowid, std::string_view record) {
        if (index != t->withoutRowid || !DecodeRecord(record, cells))
          ++report.UnreadableRows;
        else if (t->Insert(dest.db(), rowid, cells))
          ++report.CopiedRows;
        else
          ++report.RefusedRows;  // a damaged value the table's rules refuse
      });
    }
    t->damaged = report.UnreadablePages != before.UnreadablePages || report.UnreadableRows != before.UnreadableRows ||
                 report.RefusedRows != before.RefusedRows;
    targets.push_back(std::move(t));
  }
  if (freeListWhole && tablesWhole) SalvageOrphans(file, dest.db(), targets, seen, report);
  for (const auto& t : targets)
    if (t->damaged) report.DamagedTables.push_back(t->name);
  for (const StoredObject& o : objects) {
    // Indexes declared by hand come back over the copied rows; one that the
    // rows no longer satisfy is left out and reported.
    if (o.type == "index" &&
        (StartsWithNoCase(o.sql, "CREATE INDEX") || StartsWithNoCase(o.sql, "CREATE UNIQUE INDEX")))
      if (!dest.Exec(o.sql)) report.DamagedTables.push_back(o.name);
  }
  if (DaoStatus s = dest.Exec("COMMIT"); !s) return s;
  return report;
}

}  // namespace

DaoResult<DaoSalvageReport> DaoSalvageDatabase(const std::string& srcPath, const std::string& destPath) {
  std::error_code ec;
  if (fs::exists(destPath, ec))
    return DaoStatus(kDaoErrDatabaseExists, "O banco de dados '" + destPath + "' já existe.");
  DaoResult<DaoSalvageReport> r = Salvage(srcPath, destPath);
  if (r && !SyncFile(destPath)) r = DaoStatus(kDaoErrDiskIo, "Erro de disco ou de rede ao gravar '" + destPath + "'.");
  if (r) {
    // The copy must itself be sound.
    DaoResult<DaoDatabase> check = DaoDatabase::Open(destPath, {.verify = true});
    if (!check) r = check.status();
  }
  if (!r) fs::remove(destPath, ec);
  return r;
}

}  // namespace vexor
