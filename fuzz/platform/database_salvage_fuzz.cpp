// A damaged database file is outside input to the salvage: any bytes must
// give a sound database or a clean refusal, never a crash or a hang.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/DaoDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One scratch folder under $TMPDIR for the run, removed when it ends.
  struct Scratch {
    std::string path;
    Scratch() {
      std::string tmpl = (std::filesystem::temp_directory_path() / "salvage_fuzz_XXXXXX").string();
      if (!mkdtemp(tmpl.data())) std::abort();
      path = tmpl;
    }
    ~Scratch() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Scratch dir;
  const std::string src = dir.path + "/in.mdb", dst = dir.path + "/out.mdb";
  std::FILE* f = std::fopen(src.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  ::unlink(dst.c_str());
  auto report = vexor::DaoSalvageDatabase(src, dst);
  // A salvage that succeeds leaves a database that opens and passes the check.
  if (report.ok() && !vexor::DaoDatabase::Open(dst, {.verify = true}).ok()) std::abort();
  ::unlink(dst.c_str());
  return 0;
}
