// The NBR 14522 export readers over stored answers from outside: the
// mass-memory unpacking, the Público and FK7 builders and the file name,
// and the energy counters over a cache holding those answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "support/ScratchDir.h"
#include "units/framework/modDatabase.h"
#include "units/nbr14522/Nbr14522Cache.h"
#include "units/nbr14522/exports/Nbr14522EnergyCounters.h"
#include "units/nbr14522/exports/Nbr14522Files.h"
#include "units/nbr14522/modUnit_NBR14522.h"
#include "units/nbr14522/protocol/Nbr14522Frame.h"

namespace {

using namespace vexor;
using namespace vexor::nbr14522;

// Stored texts are hexadecimal; an odd choice keeps the raw bytes (a damaged field).
std::string Text(std::string_view bytes, bool raw) { return raw ? std::string(bytes) : AnswerToHex(bytes); }

// Takes up to n bytes off the front and shortens the caller's view by what was really taken, since
// removing more than is left is undefined. With 6 bytes and n of 4, calls give 4, then 2, then
// empty pieces.
std::string_view Piece(std::string_view& rest, std::size_t n) {
  const std::string_view p = rest.substr(0, std::min(n, rest.size()));
  rest.remove_prefix(p.size());
  return p;
}

const std::string& CachePath() {
  static const std::string path = fuzz::ScratchDir("nbr14522_exports_fuzz") + "/12345678.mdb";
  return path;
}

// The cache, made once and kept open for the whole run; each input's rows
// replace the last one's.
vexor::DaoDatabase& Cache() {
  static vexor::DaoDatabase db = [] {
    if (!vexor::DatabaseCreate(CachePath(), vexor::GetNBR14522DatabaseSchema()).ok()) std::abort();
    auto opened = vexor::DaoDatabase::Open(CachePath());
    if (!opened) std::abort();
    return std::move(*opened);
  }();
  return db;
}

// Deletes row by row. A deleted row stays current until the move, so MoveNext is needed after each
// Delete.
void Clear(vexor::DaoDatabase& db, const char* table) {
  auto rs = db.OpenRecordset(table);
  if (!rs) std::abort();
  for ((void)rs->MoveFirst(); !rs->Eof(); (void)rs->MoveNext()) (void)rs->Delete();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool raw = (data[1] & 1) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  switch (data[0] % 3) {
    case 0: {
      const std::string p = Text(Piece(rest, kBlockLength), raw);
      const std::string m = Text(rest, raw);
      const std::vector<std::int32_t> v = UnpackMassMemoryText(p, m);
      // Unpacked values must fit 12 bits, 0 to 4095.
      for (std::int32_t x : v)
        if (x < 0 || x > 4095) __builtin_trap();
      break;
    }
    case 1: {
      StoredAnswers a;
      // The texts are filled in list order, so a short input leaves the later ones with empty
      // pieces. A27 takes two blocks, the others one.
      for (std::string* t : {&a.A22, &a.A24, &a.A25, &a.A27, &a.A28, &a.A80})
        *t = Text(Piece(rest, t == &a.A27 ? 2 * kBlockLength : kBlockLength), raw);
      const std::string publico = BuildPublicoFile(a, {0x12, 0x34, 0x56});
      // 2416 is 8 × 302: even empty answers must give at least eight whole records.
      if (publico.size() < 2416 || publico.size() % 302 != 0) __builtin_trap();
      if (BuildFk7File(a, {0x12, 0x34, 0x56}).size() % 256 != 0) __builtin_trap();
      const std::string name = BuildNBR14522FileName(a.A22, data[1] % 7, false);
      if (!name.empty() && (name.size() != 12 || name.find('/') != std::string::npos)) __builtin_trap();
      break;
    }
    default: {
      // The cache holding only the input as the current billing's answers and counters.
      {
        DaoDatabase& db = Cache();
        // One transaction covers both the clearing and the new rows, so they are committed
        // together.
        DaoTransaction rows(db);
        if (!rows.Begin().ok()) std::abort();
        Clear(db, "Faturamento atual");
        Clear(db, "Contadores (01-02-03)");
        auto rs = db.OpenRecordset("Faturamento atual");
        if (!rs || !rs->AddNew().ok()) return 0;
        (void)rs->SetField("Início", 1.0);
        // Stops when the input runs out, leaving later groups unset. Counter rows below therefore
        // need an input longer than seven blocks.
        for (int g = 0; g < 7 && !rest.empty(); ++g)
          (void)rs->SetField("Comando 21" + GroupSuffix(g), Text(Piece(rest, kBlockLength), raw));
        (void)rs->Update();
        auto c = db.OpenRecordset("Contadores (01-02-03)");
        if (!c) return 0;
        // The first byte counts five-minute steps, 288 to a day: 255 gives 21:15. The value
        // reaches 255 × 16 + 255 = 4335, past the 12-bit range.
        while (rest.size() >= 4) {
          const std::string_view r = Piece(rest, 4);
          (void)c->AddNew();
          (void)c->SetField("Data", 43900.0 + static_cast<std::uint8_t>(r[0]) / 288.0);
          (void)c->SetField("Canal 01", static_cast<std::uint8_t>(r[1]) * 16 + static_cast<std::uint8_t>(r[2]));
          (void)c->Update();
        }
        // The recordsets are closed and the rows committed before decoding, which is given the
        // file's path and not this open database.
        rs->Close();
        c->Close();
        if (!rows.Commit().ok()) std::abort();
      }
      // The span is one day, so a successful result must have 288 five-minute rows however few
      // counters were stored. A failed result is accepted.
      const auto r = DecodeEnergyCounters(CachePath(), 43900.0, 43901.0, {1, 20, 23, 1});
      if (r.ok() && r->Rows() != 288) __builtin_trap();
      break;
    }
  }
  return 0;
}
