// A damaged database file is outside input to the salvage: any bytes must
// give a sound database or a clean refusal, never a crash or a hang.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/DaoDatabase.h"
#include "support/ScratchDir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = fuzz::ScratchDir("salvage_fuzz");
  const std::string src = dir + "/in.mdb", dst = dir + "/out.mdb";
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
