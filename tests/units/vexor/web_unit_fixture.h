// A registrar meter unit over a fresh data folder, a central-server fixture
// and the envelope between them, for the web exchange tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "central_server_fixture.h"
#include "comm/WebManager.h"
#include "support/TempDir.h"
#include "units/vexor/Unit_Vexor.h"

namespace vexor::test {

inline const std::string kInstallationId = "INSTALACAO-00042";
inline const std::string kServerUrl = "http://127.0.0.1:1/";

// Points the data folders at `dir`/`name` for its lifetime.
class DataFolderScope {
 public:
  DataFolderScope(const std::filesystem::path& dir, const std::string& name);
  ~DataFolderScope();

 private:
  std::string old_;
};

// Creates the registrar database of `id` ("204816-2") with its row; conn 2 = web-fed.
void CreateRegistrarDatabase(const std::string& path, const std::string& id, std::int32_t connType);
// Writes `count` quarter hours of a day with their computed mark (octets from seed).
void SeedDay(const std::string& path, std::int32_t meter, std::int32_t day, int count, std::uint8_t seed);
void SeedInterruption(const std::string& path, double start, double end);
void SeedSettingsRow(const std::string& path, std::int32_t meter, double date, const std::string& text,
                     std::int32_t mark);

struct WebUnitRig {
  std::vector<std::string> Log;
  std::shared_ptr<WebManagerContext> Context;
  std::unique_ptr<Unit_Vexor> Unit;
  std::int32_t Statistics = 0;

  // Loads the unit of `id` from the current data folder and gives it the
  // context; with what a loader read ahead for it, when given.
  bool Load(const std::string& id, std::shared_ptr<const UnitSettingsRead> ahead = nullptr);
  // Grants permissions: direction 1 get, 2 send; both groups; forced value `forced`.
  void Permit(std::int32_t forced, double from = 1);
  // One batch of a manager holding only this unit, answered by `server`.
  void Batch(CentralServer& server);
  // Requests and replies until the unit has nothing pending (at most `limit` turns).
  // Each reply goes through `edit` first when set.
  int Exchange(CentralServer& server, int limit = 200, const std::function<void(ByteString& reply)>& edit = nullptr);
  // One request and its reply; Error as the unit reported it.
  bool Step(CentralServer& server, ByteString* request = nullptr);
};

}  // namespace vexor::test
