// The shared page exchange of the meters, as a unit runs it.
#include "units/meters/cWebPageMeterUnit.h"

#include "units/framework/SessionDatabase.h"
#include "units/meters/MeterWebStorage.h"

namespace vexor {

// Forwards the web client's calls to a MeterWebExchange built anew for each one, so what must last
// between a request and its reply lives in web_ and not in the exchange. Server sync records are
// parsed by the family first and applied only when readable.
MeterWebExchange cWebPageMeterUnit::Exchange() {
  return MeterWebExchange(*this, web_, webContext_.get(), webId_, WebPage());
}

void cWebPageMeterUnit::ReleaseFile() {
  // The pointer may be null, in which case there is nothing to close.
  if (SessionDatabase* web = WebSessionDatabase()) web->Close();
}

void cWebPageMeterUnit::WebGetNextRequest(ByteString& Request, std::string& Url, std::string& StatusBarMessage,
                                          std::int32_t& WebOperation) {
  Exchange().GetNextRequest(Request, Url, httpServerUrl_, StatusBarMessage, WebOperation);
}

void cWebPageMeterUnit::WebProcessResponse(const ByteString& Response, bool& Error) {
  Exchange().ProcessResponse(Response, Error);
}

void cWebPageMeterUnit::WebProcessServerSyncs(const ByteString& ServerData, std::int32_t Start) {
  // Start counts from 1, so 1 means offset 0 below; zero or less is ignored without a log line.
  if (Start < 1) return;
  const auto record = ParseServerSyncs(ServerData, static_cast<std::size_t>(Start - 1));
  if (!record) {
    WebLog("registro de sincronismo do servidor ilegível; ignorado.");
    return;
  }
  Exchange().ApplyServerSyncs(*record);
}

}  // namespace vexor
