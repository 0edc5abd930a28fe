// One unit file held by another program (the engine's shell in a write
// transaction) while registrars are polled through simulators, each on its
// own line, and a menu is opened every quarter second on a fixed schedule,
// as a user clicks: the other units' request rate and the menu's opening
// (from the click's time until it is on screen) with the file free and held,
// in turn, while the held unit reads its memory whole and fails to store it
// at every pass. A store that waited for the lock on the thread that polls and
// draws would stall them all. Prints the ratios with the load.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchApp.h"
#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "platform/DaoDatabase.h"
#include "platform/SystemFolders.h"
#include "support/HeldFile.h"
#include "support/TempDir.h"
#include "units/framework/modDatabase.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/modUnit_Vexor.h"
#include "units/vexor/registrar_fixture.h"
// The fixture's code, compiled here: benchmarks do not link the test folders.
#include "units/vexor/registrar_fixture.cpp"

namespace {

using namespace vexor;

constexpr int kUnits = 6;  // the first is the one whose file is held
constexpr int kFirstPort = 40;
constexpr int kPhaseMs = 5000;
constexpr int kRounds = 3;
constexpr int kClickMs = 250;

struct Station {
  Station() {
    bench::EnsureApp<QApplication>();
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    if (!SetupSystemFolders((dir / "program").string())) return;
    for (int u = 0; u < kUnits; ++u) {
      const int serial = 60 + u;
      const std::filesystem::path simDir = dir / ("sim" + std::to_string(u));
      std::filesystem::create_directories(simDir);
      auto sim = std::make_unique<test::RegistrarSim>(simDir, 1);
      if (!sim->SkipReason().empty() || !sim->Failure().empty()) {
        why = sim->SkipReason() + sim->Failure();
        return;
      }
      sim->Map().SetInfo(0, serial);
      sim->Map().SetInstant(0, serial, 500, test::ClockBytes{24, 5, 17, 10, 3, 0},
                            test::ClockBytes{24, 5, 17, 10, 0, 0}, test::ClockBytes{24, 5, 17, 9, 59, 50});
      sim->Map().SetMassMemory(0, test::RegistrarMap::SampleImage(0, 3));
      sim->Publish();
      const std::string id = std::string(4, '0') + std::to_string(serial) + "-1";
      const std::string path = DataFolder() + id.substr(0, 6) + ".mdb";
      if (!DatabaseCreate(path, GetVexorDatabaseSchema(false)).ok()) return;
      {
        auto db = DaoDatabase::Open(path);
        auto rs = db->OpenRecordset("Configurações gerais");
        (void)rs->AddNew();
        (void)rs->SetField("Id", DaoValue(id));
        (void)rs->SetField("Habilitado", DaoValue(true));
        (void)rs->SetField("Endereço Modbus", DaoValue(1));
        (void)rs->SetField("Baud", DaoValue(115200));
        (void)rs->SetField("Conexão", DaoValue(0));
        (void)rs->SetField("Porta", DaoValue(kFirstPort + u));
        (void)rs->SetField("Timeout", DaoValue(2000));
        if (!rs->Update().ok()) return;
      }
      SetSerialPortPath(kFirstPort + u, sim->A());
      auto unit = std::make_unique<Unit_Vexor>();
      if (!unit->LoadSettings(id, "", 0)) return;
      paths.push_back(path);
      sims.push_back(std::move(sim));
      units.push_back(std::move(unit));
    }
    ready = true;
  }
  test::TempDir dir;
  std::vector<std::unique_ptr<test::RegistrarSim>> sims;
  std::vector<std::unique_ptr<Unit_Vexor>> units;
  std::vector<std::string> paths;
  std::string why;
  bool ready = false;
};

void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Clicks due every kClickMs from the start; each opens the menu as soon as
// the thread gets to it: the time from the click until the menu is shown.
class MenuClicks {
 public:
  explicit MenuClicks(QMenu& menu) : menu_(menu) {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Serve(); });
  }
  void Start() {
    opens_.clear();
    clock_.start();
    due_ = kClickMs;
    timer_.start(5);
  }
  std::vector<double> Stop() {
    timer_.stop();
    return opens_;
  }

 private:
  void Serve() {
    // Every click that fell due meanwhile waited until now.
    while (clock_.elapsed() >= due_) {
      menu_.popup(QPoint(10, 30));
      menu_.hide();
      opens_.push_back(static_cast<double>(clock_.nsecsElapsed()) / 1e6 - static_cast<double>(due_));
      due_ += kClickMs;
    }
  }
  QMenu& menu_;
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 due_ = 0;
  std::vector<double> opens_;
};

double Attempts(const Station& s) {
  double sum = 0;
  for (std::size_t u = 1; u < s.units.size(); ++u) sum += s.units[u]->ConnStats().Attempts;
  return sum;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string Load() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}

void BM_OtherUnitsWhileOneFileIsHeld(benchmark::State& state) {
  // The offscreen platform's notes on every popup would drown the figures.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtWarningMsg && type != QtInfoMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
  });
  static Station s;
  if (!s.ready) {
    state.SkipWithError(("station not set up: " + s.why).c_str());
    return;
  }
  QMainWindow window;
  QMenu* menu = window.menuBar()->addMenu("Unidades");
  for (int i = 0; i < 30; ++i) menu->addAction(QString("Unidade %1").arg(i));
  window.show();
  MenuClicks clicks(*menu);
  for (auto _ : state) {
    xConnection conn;
    for (auto& u : s.units) conn.AddClient(*u, false, false);
    // Every unit's first pass downloads and stores its memory.
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 60000 &&
           !std::all_of(s.units.begin(), s.units.end(), [](const auto& u) { return u->MassMemoryStored(); }))
      RunFor(100);
    if (warm.elapsed() >= 60000) {
      state.SkipWithError("the first passes did not store");
      break;
    }

    // Free and held phases in turn, so that both meet the same load.
    std::vector<double> ratesFree, ratesHeld, menuFree, menuHeld;
    double refused = 0;
    bool restored = true;
    std::string shown;
    for (int round = 0; round < kRounds && restored; ++round) {
      double a0 = Attempts(s);
      clicks.Start();
      RunFor(kPhaseMs);
      for (const double ms : clicks.Stop()) menuFree.push_back(ms);
      ratesFree.push_back((Attempts(s) - a0) * 1000 / kPhaseMs);

      test::FileHeldByAnotherProgram shell(s.paths[0]);
      if (!shell.Held()) {
        state.SkipWithError("no shell to hold the file");
        restored = false;
        break;
      }
      const double failedBefore = s.units[0]->ConnStats().Errors;
      s.units[0]->MemMassReadAll();
      a0 = Attempts(s);
      clicks.Start();
      RunFor(kPhaseMs);
      for (const double ms : clicks.Stop()) menuHeld.push_back(ms);
      ratesHeld.push_back((Attempts(s) - a0) * 1000 / kPhaseMs);
      refused += s.units[0]->ConnStats().Errors - failedBefore;
      shown = s.units[0]->ConnStoreFailure();
      shell.Release();
      // Nothing is lost: the next pass after the release stores the memory.
      QElapsedTimer after;
      after.start();
      while (after.elapsed() < 30000 && !s.units[0]->MassMemoryStored()) RunFor(100);
      restored = s.units[0]->MassMemoryStored();
    }
    conn.Terminate();
    if (ratesHeld.empty()) break;
    const double rateBefore = Median(ratesFree), rateHeld = Median(ratesHeld);
    const std::vector<double>& before = menuFree;
    const std::vector<double>& held = menuHeld;
    state.counters["rate_free"] = rateBefore;
    state.counters["rate_held"] = rateHeld;
    state.counters["rate_ratio"] = rateBefore > 0 ? rateHeld / rateBefore : 0;
    state.counters["menu_free_ms"] = Median(before);
    state.counters["menu_held_ms"] = Median(held);
    state.counters["menu_held_max_ms"] = held.empty() ? 0 : *std::max_element(held.begin(), held.end());
    state.counters["menu_diff_ms"] = Median(held) - Median(before);
    state.counters["held_stores_refused"] = refused;
    state.counters["stored_after_release"] = restored ? 1 : 0;
    state.SetLabel("load " + Load() + "; " + shown);
    std::printf(
        "other units' requests/s %.1f free, %.1f held (ratio %.3f); menu %.1f ms free, %.1f ms held "
        "(max %.1f); %g stores refused; load %s\n",
        rateBefore, rateHeld, rateBefore > 0 ? rateHeld / rateBefore : 0, Median(before), Median(held),
        held.empty() ? 0 : *std::max_element(held.begin(), held.end()), refused, Load().c_str());
  }
}
BENCHMARK(BM_OtherUnitsWhileOneFileIsHeld)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
