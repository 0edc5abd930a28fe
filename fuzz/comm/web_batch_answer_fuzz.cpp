// Batch answers of any content in a valid envelope: every block handed to a
// unit lies wholly inside the answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "comm/WebManager.h"
#include "common/moduleCRC16.h"

namespace {

// Feeds a batch answer to a WebManager with one stub client and aborts if a block passed to that
// client reaches outside its buffer. The input's first byte picks the client type, and the block
// sizes derived from that type must be stored in the client before the answer is processed,
// because the callbacks measure against them.
struct Client : vexor::IWebClient_ {
  std::int32_t type = 62;
  std::size_t syncBlock = 0;
  std::size_t serverBlock = 0;
  bool AccessLocked() override { return false; }
  std::string Id(bool) const override { return "\0\0\0\1"; }
  bool HTTPConnType() override { return true; }
  std::string HTTPServerUrl() override { return "http://s/"; }
  void HTTPServerUrl(const std::string&) override {}
  std::int32_t ClientType() override { return type; }
  void WebAppendCurrentLocalData(vexor::ByteString&, std::int32_t&) override {}
  // start counts from 1, so start 5 with length 10 needs at least 14 bytes. Testing start < 1
  // first keeps the cast from wrapping a negative offset.
  static void Check(const vexor::ByteString& data, std::int32_t start, std::size_t length) {
    if (start < 1 || static_cast<std::size_t>(start - 1) + length > data.size()) std::abort();
  }
  void WebProcessServerRecords(const vexor::ByteString& d, std::int32_t s) override { Check(d, s, serverBlock); }
  void WebProcessServerSyncs(const vexor::ByteString& d, std::int32_t s) override { Check(d, s, syncBlock); }
  void EventHandlerAdd(const vexor::EventHandler&, std::uint8_t) override {}
  void EventHandlerRemove(const vexor::EventHandler&, std::uint8_t) override {}
  bool WebServicesRequested() override { return false; }
  void WebGetNextRequest(vexor::ByteString&, std::string&, std::string&, std::int32_t&) override {}
  void WebProcessResponse(const vexor::ByteString&, bool&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr std::int32_t kTypes[] = {0, 4, 5, 100, 200, 90, 61, 62, 32, 81, 201, 202};
  Client client;
  // A first byte of 14 gives 14 % 12 = 2, which is type 5. The lookup below is dereferenced
  // unchecked, so every number listed must have a batch type.
  client.type = kTypes[data[0] % std::size(kTypes)];
  const vexor::WebBatchType* t = vexor::FindWebBatchType(vexor::WebBatchTypeCode(client.type));
  const std::size_t head = t->Code == 1 ? 5 : 4;
  client.syncBlock = static_cast<std::size_t>(t->SyncRecord) - head;
  // What remains is ServerRecord minus SyncRecord: with head 4, records of 12 and 30 would give
  // blocks of 8 and 18.
  client.serverBlock = static_cast<std::size_t>(t->ServerRecord) - head - client.syncBlock;
  vexor::WebManagerContext ctx;
  ctx.InstallationId = std::string(16, 'I');
  ctx.UnitByKey = [&](const std::string&) -> vexor::IWebClient_* { return &client; };
  vexor::WebManager manager(ctx);
  manager.AddClient(client);
  manager.SynchronizeClients();
  // The byte that chose the type is replaced by 0x01 here, not sent on.
  const vexor::ByteString rest = "\x01" + vexor::ByteString(reinterpret_cast<const char*>(data) + 1, size - 1);
  bool error = false;
  manager.WebProcessResponse("\0\1" + rest + vexor::Crc16ModbusString(rest), error);
  return 0;
}
