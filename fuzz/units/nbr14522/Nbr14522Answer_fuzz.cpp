// Meter answers from outside judged by the reading (with a real cache
// database below it), the decoders of current values and mass memory, and
// the cache opening over stored texts from outside.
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
#include "units/nbr14522/Nbr14522InstantVars.h"
#include "units/nbr14522/Unit_NBR14522.h"
#include "units/nbr14522/modUnit_NBR14522.h"

namespace {

const std::string& CachePath() {
  static const std::string path = [] {
    // The local static makes the database once, on the first call. Its file name carries the same
    // number that case 1 gives its unit.
    const std::string p = fuzz::ScratchDir("nbr14522_answer_fuzz") + "/12345678.mdb";
    (void)vexor::DatabaseCreate(p, vexor::GetNBR14522DatabaseSchema());
    return p;
  }();
  return path;
}

// Kept open for the whole run: the stored texts are written through it.
vexor::DaoDatabase& Cache() {
  static vexor::DaoDatabase db = [] {
    // Asking for the path here creates the file before it is opened.
    auto opened = vexor::DaoDatabase::Open(CachePath());
    if (!opened) std::abort();
    return std::move(*opened);
  }();
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexor;
  // The first three bytes pick the case, the step and the channel group; with exactly three, the
  // answer is empty.
  if (size < 3) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
  switch (data[0] % 3) {
    case 0: {
      nbr14522::InstantRecord v{};
      nbr14522::UpdateInstantVars(bytes, 1, 1, v);
      std::vector<std::int32_t> values;
      // With an odd length the second part gets the extra byte: 5 bytes split into 2 and 3.
      const std::size_t half = bytes.size() / 2;
      const std::int32_t n = nbr14522::UnpackMassMemory(bytes.substr(0, half), bytes.substr(half), values);
      if (n > 0 && values.size() != static_cast<std::size_t>(n)) __builtin_trap();
      break;
    }
    case 1: {
      Unit_NBR14522 unit;
      unit.IdForTest("12345678");
      unit.MemMassName(CachePath());
      // Step and command come from the same remainder, so the answer is judged against that step's
      // command: a byte of 30 gives step 1 for both.
      unit.SequenceStep(data[1] % 29);
      unit.ChannelGroup(data[2] % 7);
      unit.CurrentCommand(Unit_NBR14522::GetSequenceCommand(data[1] % 29));
      (void)unit.ConnProcessCommandResponse(bytes);
      bool finished = false;
      unit.ConnProcessMessageSequence(finished);
      (void)unit.ConnChooseCommand();
      break;
    }
    default: {
      DaoDatabase& db = Cache();
      {
        // An empty table gets a new row and a filled one is edited, so inputs overwrite one row.
        // The inner block ends the recordset before the cache is read.
        auto rs = db.OpenRecordset("Faturamento atual");
        if (!rs) return 0;
        (void)rs->MoveFirst();
        (void)(rs->Eof() ? rs->AddNew() : rs->Edit());
        (void)rs->SetField("Comando 28", std::string(bytes));
        (void)rs->SetField("Comando 21 (01-02-03)", std::string(bytes.substr(bytes.size() / 2)));
        (void)rs->Update();
      }
      nbr14522::CacheOpening c;
      (void)nbr14522::OpenCache(db, c);
      // The stored text can have any length, but an answer handed out must be a whole 258 bytes.
      if (c.Answer28 && c.Answer28->size() != 258) __builtin_trap();
      break;
    }
  }
  return 0;
}
