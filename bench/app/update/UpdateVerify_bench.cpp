// Verifying a 64 MiB downloaded program against its manifest (streaming, as
// the download arrives, and from the file, as the install does), measured
// beside the sha256sum program on the same file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/session/UpdateManifest.h"

namespace {

namespace fs = std::filesystem;
using vexor::session::DownloadVerifier;
using vexor::session::UpdateManifest;

constexpr std::size_t kSize = 64u << 20;
constexpr std::size_t kChunk = 64u << 10;

struct Download {
  fs::path folder;
  fs::path file;
  std::string bytes;
  UpdateManifest manifest;

  Download() {
    char tmpl[] = "/tmp/update_bench_XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    folder = tmpl;
    file = folder / "VexorMondrel";
    bytes.resize(kSize);
    std::uint32_t x = 12345;
    for (char& c : bytes) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 24);
    }
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The digest as the independent program computes it.
    const std::string command = "sha256sum '" + file.string() + "'";
    FILE* p = ::popen(command.c_str(), "r");
    char hex[65] = {};
    if (p == nullptr || std::fread(hex, 1, 64, p) != 64) std::abort();
    ::pclose(p);
    for (std::size_t i = 0; i < 32; ++i) manifest.Sha256[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
    manifest.Version = "0.0.170";
    manifest.Size = kSize;
  }
  ~Download() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

Download& Shared() {
  static Download d;
  return d;
}

void BM_VerifyWhileDownloading(benchmark::State& state) {
  const Download& d = Shared();
  for (auto _ : state) {
    DownloadVerifier v(d.manifest);
    for (std::size_t at = 0; at < d.bytes.size(); at += kChunk) v.Append(std::string_view(d.bytes).substr(at, kChunk));
    if (!v.Finish()) state.SkipWithError("digest differs");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_VerifyWhileDownloading)->Unit(benchmark::kMillisecond);

void BM_VerifyFile(benchmark::State& state) {
  const Download& d = Shared();
  for (auto _ : state) {
    if (!vexor::session::VerifyFile(d.file, d.manifest)) state.SkipWithError("digest differs");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_VerifyFile)->Unit(benchmark::kMillisecond);

// The yardstick: the sha256sum program over the same file.
void BM_Sha256sumProgram(benchmark::State& state) {
  const Download& d = Shared();
  const std::string command = "sha256sum '" + d.file.string() + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("sha256sum failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
// Wall time: the work is done by the child process.
BENCHMARK(BM_Sha256sumProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
