// A unit file cut to half its size after rows were stored in it, as a copy or
// a full disk leaves it, or with one page zeroed as a failing disk leaves it:
// the repair at the next load loses rows. Call these under
// ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/DaoDatabase.h"

namespace vexor::test {

// Stores 4000 quarter hours from day `firstDay` in meter 1 of the registrar
// file at `path`, then cuts the file.
inline void CutRegistrarFileWithRows(const std::string& path, double firstDay) {
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    ASSERT_TRUE(db.ok());
    DaoResult<DaoRecordset> rs = db->OpenRecordset("Medidor 1 - medições");
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(db->BeginTrans().ok());
    for (int k = 0; k < 4000; ++k) {
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField("Data", DaoValue(firstDay + k / 96.0)).ok());
      ASSERT_TRUE(rs->Update().ok());
    }
    ASSERT_TRUE(db->CommitTrans().ok());
  }
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
}

// Adds a table of 2000 rows of text to the unit file of any type at `path`,
// then cuts the file.
inline void CutUnitFileWithPadding(const std::string& path) {
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    ASSERT_TRUE(db.ok());
    DaoTableDef def;
    def.name = "Enchimento";
    def.fields = {DaoFieldDef("Data", DaoType::Date), DaoFieldDef("Texto", DaoType::Memo)};
    ASSERT_TRUE(db->CreateTable(def).ok());
    DaoResult<DaoRecordset> rs = db->OpenRecordset(def.name);
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(db->BeginTrans().ok());
    for (int k = 0; k < 2000; ++k) {
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField("Data", DaoValue(45000.0 + k)).ok());
      ASSERT_TRUE(rs->SetField("Texto", DaoValue(std::string(100, 'x'))).ok());
      ASSERT_TRUE(rs->Update().ok());
    }
    ASSERT_TRUE(db->CommitTrans().ok());
  }
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
}

// Zeroes one page of `table` in the stopped unit file at `path`, as a failing
// disk leaves it. `where` picks it: the table's first page (a table of a few
// rows loses them all) or the first leaf page of its rows (a large table loses
// its oldest rows while its newest stay readable).
enum class ZeroedPage { Root, FirstLeaf };

inline void ZeroTablePage(const std::string& path, const std::string& table,
                          ZeroedPage where = ZeroedPage::Root) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // Everything in the file itself, nothing left in its log.
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto number = [db](const std::string& sql, const std::string& arg) {
    sqlite3_stmt* st = nullptr;
    long long n = 0;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      if (!arg.empty()) sqlite3_bind_text(st, 1, arg.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    return n;
  };
  const long long page =
      where == ZeroedPage::Root
          ? number("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?1", table)
          : number("SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = 'leaf' ORDER BY path LIMIT 1", table);
  const long long size = number("PRAGMA page_size", {});
  ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
  ASSERT_GT(page, 1) << table;
  ASSERT_GT(size, 0);
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(file.good());
  file.seekp((page - 1) * size);
  const std::string zeros(static_cast<std::size_t>(size), '\0');
  file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  ASSERT_TRUE(file.good());
}

// The file no longer a database, as a failing disk or a bad copy leaves it:
// its first page zeroed (the header and the tables' definitions with it),
// or its content replaced by `size` random bytes; what its log held is in
// the file first, so that nothing of it is read from beside it.
inline void EmptyLog(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
}
inline void ZeroFirstPage(const std::string& path) {
  ASSERT_NO_FATAL_FAILURE(EmptyLog(path));
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  ASSERT_TRUE(f.good()) << path;
  unsigned char header[18] = {};
  f.read(reinterpret_cast<char*>(header), sizeof header);
  ASSERT_TRUE(f.good()) << path;
  const unsigned raw = header[16] << 8 | header[17];
  const std::size_t page = raw == 1 ? 65536 : raw;
  ASSERT_GE(page, 512u) << "not a database to begin with";
  f.seekp(0);
  f.write(std::string(page, '\0').data(), static_cast<std::streamsize>(page));
  ASSERT_TRUE(f.good()) << path;
}
inline void ReplaceWithRandomBytes(const std::string& path, std::size_t size) {
  ASSERT_NO_FATAL_FAILURE(EmptyLog(path));
  std::mt19937 random(20261219);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc) << bytes;
}

}  // namespace vexor::test
