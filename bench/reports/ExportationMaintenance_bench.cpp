// "&Limpar" of a unit's export folders holding 50,000 files against `rm -r`
// of the same tree, each on a fresh copy made outside the timing. The goal:
// cleaning within 1.5 times the time of `rm -r`.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "reports/ExportationMaintenance.h"
#include "support/TempDir.h"
#include "units/framework/modUnit.h"
#include "units/registry/RegisterAllUnitTypes.h"

namespace {

using namespace vexor;
namespace fs = std::filesystem;

constexpr int kFiles = 50000;
constexpr std::int32_t kType = 62;
const std::string kId = "00001234";

const fs::path& Scratch() {
  static const test::TempDir dir;
  return dir.path();
}

// The tree once: the format folders split into day folders of 100 files each.
const fs::path& Template() {
  static const fs::path root = [] {
    const fs::path r = Scratch() / "modelo";
    for (int i = 0; i < kFiles; ++i) {
      const fs::path folder = r / (i % 2 ? "XLS" : "TXT") / ("dia " + std::to_string(i / 200));
      if (i % 200 < 2) fs::create_directories(folder);
      std::ofstream(folder / ("arquivo " + std::to_string(i) + ".txt")) << "2020.01.01;1;2;3\n";
    }
    return r;
  }();
  return root;
}

void CopyTemplate(const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to.parent_path());
  if (std::system(("cp -r '" + Template().string() + "' '" + to.string() + "'").c_str()) != 0) abort();
}

void BM_CleanRoot(benchmark::State& state) {
  RegisterAllUnitTypes();
  ExportationEnvironment env;
  env.ExportFolder = (Scratch() / "Exportados").string() + "/";
  const std::string root = GetExportationFolders(env.ExportFolder, kType, kId).at(0);
  for (auto _ : state) {
    state.PauseTiming();
    CopyTemplate(fs::path(root.substr(0, root.size() - 1)));
    state.ResumeTiming();
    if (!CleanExportationFolders(kType, kId, {true, true, true}, env).Ok) abort();
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_CleanRoot)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_RmRecursive(benchmark::State& state) {
  const fs::path copy = Scratch() / "rm" / "copia";
  for (auto _ : state) {
    state.PauseTiming();
    CopyTemplate(copy);
    state.ResumeTiming();
    if (std::system(("rm -r '" + copy.string() + "'").c_str()) != 0) abort();
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_RmRecursive)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
