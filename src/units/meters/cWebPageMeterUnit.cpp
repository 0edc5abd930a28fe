// The shared page exchange of the meters, as a unit runs it.
#include "units/meters/cWebPageMeterUnit.h"

#include "comm/WebManager.h"
#include "units/framework/SessionDatabase.h"

namespace vexor {

MeterWebExchange cWebPageMeterUnit::Exchange() {
  return MeterWebExchange(*this, web_, webContext_.get(), webId_, WebPage());
}

void cWebPageMeterUnit::WebGetNextRequest(ByteString& Request, std::string& Url, std::string& StatusBarMessage,
                                          std::int32_t& WebOperation) {
  Exchange().GetNextRequest(Request, Url, httpServerUrl_, StatusBarMessage, WebOperation);
  // Between sessions the file is left alone.
  if (SessionDatabase* db = WebSessionDatabase(); db != nullptr && WebOperation == WebOperationCode::Nothing)
    db->Close();
}

void cWebPageMeterUnit::WebProcessResponse(const ByteString& Response, bool& Error) {
  Exchange().ProcessResponse(Response, Error);
  // The queue asks nothing more of a unit with nothing pending: its session ends here.
  if (SessionDatabase* db = WebSessionDatabase(); db != nullptr && !web_.Requested()) db->Close();
}

void cWebPageMeterUnit::WebProcessServerSyncs(const ByteString& ServerData, std::int32_t Start) {
  if (Start < 1) return;
  const auto record = ParseServerSyncs(ServerData, static_cast<std::size_t>(Start - 1));
  if (!record) {
    WebLog("registro de sincronismo do servidor ilegível; ignorado.");
    return;
  }
  const bool marksDiffer =
      MeterMeasurementsSyncDiffers(*this, record->LastDay, record->LastMark, record->PreviousDay, record->PreviousMark);
  Session().ApplyServerSyncs(*record, marksDiffer);
}

}  // namespace vexor
