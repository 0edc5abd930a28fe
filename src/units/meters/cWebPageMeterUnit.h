// What the meters on the shared page exchange (the Modbus meter core, the
// condominium meter and the ION) share: the unit's page driven by
// MeterWebExchange, the server's sync record and the page's day events. A
// family gives its page, its sync record's reader and its settings record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "units/meters/MeterWebExchange.h"
#include "units/meters/cIntervalMeterUnit.h"
#include "units/websync/WebSyncSession.h"

namespace vexor {

class cWebPageMeterUnit : public cIntervalMeterUnit, protected MeterWebHost {
 public:
  void WebGetNextRequest(ByteString& Request, std::string& Url, std::string& StatusBarMessage,
                         std::int32_t& WebOperation) override;
  void WebProcessResponse(const ByteString& Response, bool& Error) override;
  void WebProcessServerSyncs(const ByteString& ServerData, std::int32_t Start) override;

 protected:
  using cIntervalMeterUnit::cIntervalMeterUnit;

  [[nodiscard]] virtual MeterWebPage WebPage() const = 0;
  // The server's sync record at offset of a batch answer; nothing when unreadable.
  [[nodiscard]] virtual std::optional<websync::ServerSyncRecord> ParseServerSyncs(std::string_view data,
                                                                                  std::size_t offset) const = 0;
  MeterWebExchange Exchange();
  // The page's session connection goes before a repair of the file.
  void ReleaseFile() override;
  // A settings reply as every such meter takes it: read whole (parse; an
  // unreadable one ends the kind through end) and checked (checkOf), stored
  // with its dates (store), committed, then taken by the running unit (take)
  // with each refused field logged. False: not applied.
  template <class Parse, class CheckOf, class Store, class Take>
  bool TakeReceivedSettings(const ByteString& payload, const std::function<void()>& commit,
                            const std::function<void(const std::string& why)>& end, Parse parse, CheckOf checkOf,
                            Store store, Take take) {
    std::optional<decltype(checkOf(*parse(payload)))> check;
    if (!payload.empty()) {
      const auto record = parse(payload);
      if (!record) {
        end("configurações gerais recebidas ilegíveis; recusadas.");
        return false;
      }
      check = checkOf(*record);
      check->Kept = web_.Restore.KeptGeneralColumns();
    }
    if (DaoStatus s = store(check); !s) {
      WebLog("configurações gerais recebidas não gravadas: " + s.description());
      return false;
    }
    commit();
    if (check) {
      take(*check);
      for (const std::string& column : check->Refused)
        WebLog("campo \"" + column + "\" recebido do servidor recusado.");
    }
    return true;
  }

  // MeterWebHost: the unit's log and the page's day events.
  void WebLog(const std::string& line) const override { cIntervalMeterUnit::WebLog(line); }
  void WebFileDamaged(const DaoStatus& status) override { (void)RepairDamageMet(status); }
  DaoStatus WebFileStatus() override { return FileStatus(); }
  void WebDayStored(const DatePair& window, const std::optional<std::array<double, 2>>& period) override {
    DayStored(window, period);
  }
};

}  // namespace vexor
