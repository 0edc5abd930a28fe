// The Itron Q1000 CCEE writers with settings strings from outside: the
// input is the CCEE-XML string, a line feed and the CCEE-TXT string, read as
// the automatic run reads them. Whatever they hold, every file listed lies
// inside its folder and nothing else is written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "reports/ExportationSettings.h"
#include "support/ScratchDir.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modUnit.h"
#include "units/itron/ItronQ1000Files.h"
#include "units/itron/modUnit_Itron_Q1000.h"

namespace {

using namespace vexor;
namespace fs = std::filesystem;

// Root, Xml and Txt end in "/", so file names are appended directly and Xml and Txt serve as the
// folder prefix for PathInsideFolder.
struct Place {
  std::string Root, Db, Xml, Txt;
};

// A database of records from 31 January 23:00 to 1 February 01:00: one
// day and one month to write.
const Place& Setup() {
  // Built on the first input only; later inputs reuse the same database, so the cost of creating
  // it is paid once per run.
  static const Place p = [] {
    Place out{fuzz::ScratchDir("itron_ccee_fuzz") + "/", "", "", ""};
    out.Db = out.Root + "data/Itron-Q1000-00012345.mdb";
    out.Xml = out.Root + "export/CCEE-XML/";
    out.Txt = out.Root + "export/CCEE-TXT/";
    // The database sits beside "export", not under it, so CheckAndClear neither counts nor deletes
    // it.
    fs::create_directories(out.Root + "data");
    fs::create_directories(out.Xml);
    fs::create_directories(out.Txt);
    if (!DatabaseCreate(out.Db, GetItronQ1000DatabaseSchema()).ok()) std::abort();
    auto db = DaoDatabase::Open(out.Db);
    auto settings = db->OpenRecordset("Configurações gerais");
    (void)settings->AddNew();
    (void)settings->SetField("Id", std::string("00012345"));
    (void)settings->SetField("K", 1.0);
    (void)settings->SetField("Kv", 1.0);
    (void)settings->SetField("Ki", 1.0);
    (void)settings->Update();
    auto rs = db->OpenRecordset("Medições");
    const double first = DateTimeSerial(2021, 1, 31, 23, 0, 0);
    // Twenty-five stamps 300 s apart: i = 0 is 23:00, i = 12 is midnight and i = 24 is 01:00, with
    // "Wh +" rising from 100 to 124.
    for (int i = 0; i <= 24; ++i) {
      (void)rs->AddNew();
      (void)rs->SetField("Data", AddSeconds(first, 300 * i));
      (void)rs->SetField("Wh +", std::int32_t{100 + i});
      (void)rs->Update();
    }
    return out;
  }();
  return p;
}

// Result 0 marks a file as written; entries with another result may carry any name and must have
// left nothing on disk.
void CheckAndClear(const std::vector<ExportedFile>& files, const std::string& folder) {
  for (const ExportedFile& f : files)
    if (f.Result == 0 && !PathInsideFolder(folder, f.FileName)) __builtin_trap();
  std::size_t entries = 0;
  // Walks both export folders, so a file dropped in the other format's folder is counted too.
  // Files are removed but folders stay for the next input.
  for (const auto& e : fs::recursive_directory_iterator(Setup().Root + "export")) {
    if (!e.is_regular_file()) continue;
    ++entries;
    fs::remove(e.path());
  }
  std::size_t written = 0;
  for (const ExportedFile& f : files) written += f.Result == 0 ? 1 : 0;
  // Also traps when two entries report the same file: written is 2, entries 1.
  if (entries != written) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Place& p = Setup();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nl = input.find('\n');
  // Without a line feed nl is npos and the whole input is the XML string. The TXT string then
  // needs its own case, as npos + 1 wraps to 0 and would read the whole input again.
  const std::vector<std::string> x = ReadExportationFields(input.substr(0, nl), ExportFormat::CCEEXml);
  const std::vector<std::string> t =
      ReadExportationFields(nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1),
                            ExportFormat::CCEETxt);
  const OpenFolder xml = OpenFolder::Open(p.Xml), txt = OpenFolder::Open(p.Txt);
  // This check must empty "export" before the TXT writer runs, or leftover XML files would upset
  // its count.
  CheckAndClear(itron::ExportCCEEXml_Itron_Q1000(p.Db, xml, 0, 0, x[6], x[7], ExportationFlag(x[8])).Files, p.Xml);
  CheckAndClear(itron::ExportCCEETxt_Itron_Q1000(p.Db, txt, 0, 0, t[5], t[6], t[7], t[8], ExportationFlag(t[9])).Files,
                p.Txt);
  return 0;
}
