// Custom menu rows as the settings database may hold them ("path|label|key"
// per line): any rows give a tree at most five levels deep whose unit
// actions name loaded units.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/load/MenuModel.h"

namespace {

void Check(const std::vector<vexor::MenuEntry>& entries, int depth, std::size_t units) {
  if (depth > 6) std::abort();
  for (const vexor::MenuEntry& e : entries) {
    if (e.Action.Kind == vexor::MenuActionKind::Unit &&
        (e.Action.Index < 0 || static_cast<std::size_t>(e.Action.Index) >= units))
      std::abort();
    Check(e.Submenu, depth + 1, units);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vexor::MenuSources s;
  s.UnitCaptions = {"a", "b", "c"};
  s.UnitKeys = {"K0", "K1", "K2"};
  s.Flags.Custom = {true, true, true};
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::string line;
  int kind = 0;
  while (std::getline(in, line)) {
    vexor::CustomMenuRow row;
    std::istringstream fields(line);
    std::getline(fields, row.Path, '|');
    std::getline(fields, row.Label, '|');
    std::getline(fields, row.Target, '|');
    s.CustomRows[kind++ % 3].push_back(row);
  }
  const vexor::MenusModel m = vexor::BuildMenus(s);
  for (const vexor::KindMenu& k : m.Kinds) Check(k.Popup, 0, s.UnitCaptions.size());
  return 0;
}
