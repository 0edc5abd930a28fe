// Batched web synchronisation per client type and server address.
#include "comm/WebManager.h"

#include <algorithm>

#include "comm/modWebAnswer.h"
#include "comm/xWebServices.h"
#include "common/CoerceBytes.h"
#include "units/framework/Unit_.h"

namespace vexor {

namespace {

// Synchronises the filed web clients with the central server, one type at a time. typeQueue_ holds
// the waiting type codes; BuildTypeRequest turns its head into bodies per server address, the
// web-services queue fetches them through WebGetNextRequest, and WebProcessResponse spreads each
// answer over the units and empties the body it settles. Once all bodies are empty the head is
// dropped and the next type is built. Data events queue further types only after
// SynchronizeClients has run.
constexpr WebBatchType kTypes[] = {
    {1, "Units_Vexor.asp", "Vexor-", 6, 43, 79, 42},
    {2, "Units_Vexor_HX.asp", "Vexor-", 6, 30, 148, 123},
    {3, "Units_Vexor_HY.asp", "Vexor-", 6, 30, 104, 79},
    {4, "Units_Fidelio.asp", "Fidelio-", 6, 24, 31, 12},
    {5, "Units_NBR14522.asp", nullptr, 0, 0, 0, 0},
    {6, "Units_Itron_Q1000.asp", nullptr, 0, 0, 0, 0},
    {7, "Units_PM_ION.asp", "PM-ION-", 8, 24, 158, 139},
    {8, "Units_LG_E34A.asp", "Landis+Gyr-E34A-", 8, 30, 72, 47},
    {9, "Units_ABB_IDM96.asp", "ABB-IDM96-", 6, 30, 80, 55},
    {10, "Units_ABB_M1M30.asp", "ABB-M1M30-", 8, 30, 80, 55},
    {11, "Units_Kron_MultK.asp", "Kron-MultK-", 8, 30, 80, 55},
    {12, "Units_Weg_MMW03.asp", "Weg-MMW03-", 8, 30, 80, 55},
    {13, "Units_Schneider_PM2100.asp", "Schneider-PM2100-", 8, 30, 80, 55},
    {14, "Units_Schneider_PM1200.asp", "Schneider-PM1200-", 8, 30, 80, 55},
    {1000, "Facilities.asp", nullptr, 0, 0, 0, 0},
};

constexpr const char* kStatusText = "Verificando os dados do servidor ";

}  // namespace

// Client types -1 to 3 share code 1, and so one list, page and record layout. A code returned here
// needs a row in kTypes, or its batch is dropped unsent.
std::int32_t WebBatchTypeCode(std::int32_t clientType) {
  switch (clientType) {
    case -1:
    case 0:
    case 1:
    case 2:
    case 3: return 1;
    case 4: return 2;
    case 5: return 3;
    case 100: return 4;
    case 50: return 5;
    case 70: return 6;
    case 200: return 7;
    case 90: return 8;
    case 61: return 9;
    case 62: return 10;
    case 32: return 11;
    case 81: return 12;
    case 201: return 13;
    case 202: return 14;
    case 1000: return 1000;
    default: return 0;
  }
}

const WebBatchType* FindWebBatchType(std::int32_t code) {
  for (const auto& t : kTypes)
    if (t.Code == code) return &t;
  return nullptr;
}

WebManager::WebManager(WebManagerContext context)
    : context_(std::make_shared<const WebManagerContext>(std::move(context))) {
  mEventHandler_.SetObjectEvent(
      [this](ObjectEventSource& source, std::int32_t code, const EventArgs&) { ObjectEvent(source, code); });
}

WebManager::~WebManager() { Terminate(); }

void WebManager::Log(const std::string& line) {
  if (context_->Log) context_->Log(line);
}

// Each list entry is paired with one WebAttach, which Forget and Terminate undo entry by entry. A
// client with code 0 is not filed but still receives the context and the event handler.
void WebManager::AddClient(IWebClient_& Client) {
  const std::int32_t code = WebBatchTypeCode(Client.ClientType());
  if (code != 0) {
    lists_[code].push_back(&Client);
    Client.WebAttach(*this);
  }
  Client.WebContext(context_);
  Client.EventHandlerAdd(mEventHandler_, EventGroupData);
}

// Detaches from the filed clients before dropping the lists, so that a client destroyed later does
// not notify a manager that is gone.
void WebManager::Terminate() {
  synchronizing_ = false;
  lockedOut_.clear();
  for (auto& [code, list] : lists_)
    for (IWebClient_* c : list) c->WebDetach(*this);
  lists_.clear();
}

void WebManager::Forget(IWebClient_* client) {
  lockedOut_.erase(client);
  for (auto& [code, list] : lists_) {
    for (auto it = list.begin(); it != list.end();) {
      if (*it == client) {
        client->WebDetach(*this);
        it = list.erase(it);
      } else {
        ++it;
      }
    }
  }
}

void WebManager::ClientDestroyed(IWebServicesClient_& client) {
  // Called once per place the client was filed; the pointer is never used.
  for (auto& [code, list] : lists_) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](IWebClient_* c) { return static_cast<IWebServicesClient_*>(c) == &client; });
    if (it != list.end()) {
      lockedOut_.erase(*it);
      list.erase(it);
      return;
    }
  }
}

void WebManager::ObjectEvent(ObjectEventSource& objSource, std::int32_t lngEvent) {
  if (lngEvent == ObjectEventCode::Terminate) {
    // A client that goes away leaves the lists, so no batch reaches it after.
    if (auto* gone = dynamic_cast<IWebClient_*>(&objSource)) Forget(gone);
    return;
  }
  // Terminate is handled above this test, so a client leaves the lists even while synchronisation
  // is off.
  if (!synchronizing_) return;
  auto* client = dynamic_cast<IWebClient_*>(&objSource);
  if (lngEvent == ObjectEventCode::CurrentValuesUpdated) {
    // New current values count only for a client that a batch left out as locked and that is open
    // now.
    if (client == nullptr || !lockedOut_.count(client) || client->AccessLocked()) return;
    lockedOut_.erase(client);
  } else if (lngEvent != ObjectEventCode::DataStored) {
    return;
  }
  std::int32_t type = 0;
  if (client != nullptr) {
    type = client->ClientType();
  } else if (auto* unit = dynamic_cast<Unit_*>(&objSource)) {
    type = unit->UnitType();
  } else {
    return;
  }
  const std::int32_t code = WebBatchTypeCode(type);
  // Types whose answers are not read queue nothing on data events.
  if (code == 0 || code == 5 || code == 6) return;
  QueueType(code);
}

void WebManager::QueueType(std::int32_t code) {
  const bool wasEmpty = typeQueue_[0] == 0;
  // Slot 0 is left out of the duplicate check: its batch is already built, so newer data needs
  // another one behind it. With 1, 3 queued, a further 3 is ignored and a further 1 gives 1, 3, 1.
  for (std::size_t i = typeQueue_.size() - 1; i >= 1; --i)
    if (typeQueue_[i] == code) return;
  const auto empty = std::find(typeQueue_.begin(), typeQueue_.end(), 0);
  if (empty != typeQueue_.end()) {
    *empty = code;
  } else {
    typeQueue_.push_back(code);
  }
  if (wasEmpty) SendPendingRequests();
}

void WebManager::SynchronizeClients() {
  synchronizing_ = true;
  // A round under way is left to finish, and no types are added to it.
  if (typeQueue_[0] != 0) return;
  std::size_t slot = 0;
  // The queue is all zeros here, since RemoveHead keeps the codes packed at the front, so filling
  // from slot 0 overwrites nothing.
  for (const auto& t : kTypes) {
    const auto it = lists_.find(t.Code);
    if (it == lists_.end() || it->second.empty()) continue;
    if (slot < typeQueue_.size()) {
      typeQueue_[slot] = t.Code;
    } else {
      typeQueue_.push_back(t.Code);
    }
    ++slot;
  }
  SendPendingRequests();
}

// Refilling the end with 0 keeps the length, so typeQueue_[0] can be read at any time: 1, 3
// becomes 3, 0.
void WebManager::RemoveHead() {
  typeQueue_.erase(typeQueue_.begin());
  typeQueue_.push_back(0);
}

// The loop ends because BuildTypeRequest removes the head whenever it returns false.
void WebManager::SendPendingRequests() {
  while (typeQueue_[0] != 0) {
    if (BuildTypeRequest(typeQueue_[0])) return;
  }
}

bool WebManager::BuildTypeRequest(std::int32_t code) {
  bodies_.clear();
  urls_.clear();
  const WebBatchType* type = FindWebBatchType(code);
  struct Building {
    std::string url;
    ByteString local;
    ByteString ids;
  };
  std::vector<Building> built;
  const auto it = lists_.find(code);
  if (it != lists_.end() && type != nullptr) {
    for (IWebClient_* client : it->second) {
      if (client->AccessLocked()) {
        lockedOut_.insert(client);
        continue;
      }
      lockedOut_.erase(client);
      const std::string url = client->HTTPServerUrl() + context_->VersionText + "/" + type->Page;
      ByteString piece;
      bool isId = false;
      if (client->HTTPConnType()) {
        piece = client->Id(true);
        isId = true;
      } else {
        ByteString buffer(static_cast<std::size_t>(kWebLocalBufferSize), '\0');
        std::int32_t ptr = 1;
        // The client moves ptr past what it wrote: 121 means 120 bytes, 1 means nothing changed.
        // Even an empty piece opens a request for its address below, so the server is still asked.
        client->WebAppendCurrentLocalData(buffer, ptr);
        if (ptr < 1 || ptr > kWebLocalBufferSize + 1 ||
            buffer.size() != static_cast<std::size_t>(kWebLocalBufferSize)) {
          Log("Web: a client wrote outside its batch buffer; its record is left out.");
          continue;
        }
        piece = buffer.substr(0, static_cast<std::size_t>(ptr - 1));
        if (piece.size() > kWebBatchMaxLocal) {
          Log("Web: a local record longer than a batch can describe is left out.");
          continue;
        }
      }
      // The last request of this address, or a new one when the piece would
      // not fit the length field or the Id buffer.
      Building* target = nullptr;
      for (auto r = built.rbegin(); r != built.rend(); ++r)
        if (r->url == url) {
          target = &*r;
          break;
        }
      // Local records and Ids have separate limits. Of 4-byte Ids a request takes 2499, or 9996
      // bytes; one more would make 10000 and opens another request.
      const bool fits = target != nullptr && (isId ? target->ids.size() + piece.size() <= kWebBatchMaxIds
                                                   : target->local.size() + piece.size() <= kWebBatchMaxLocal);
      if (!fits) {
        built.push_back({url, {}, {}});
        target = &built.back();
      }
      (isId ? target->ids : target->local) += piece;
    }
  }
  if (built.empty()) {
    RemoveHead();
    return false;
  }
  for (const Building& b : built) {
    // The length covers the local records alone and so marks where the Ids begin. The leading byte
    // keeps a built body from being empty, which lets an empty one stand for "answered".
    bodies_.push_back(ByteString(1, '\x01') + context_->InstallationId +
                      CoerceWordToBytes(static_cast<std::int32_t>(b.local.size())) + b.local + b.ids);
    urls_.push_back(b.url);
  }
  requested_ = true;
  if (ws_ != nullptr) ws_->AddClient(*this);
  return true;
}

void WebManager::WebGetNextRequest(ByteString& Request, std::string& Url, std::string& StatusBarMessage,
                                   std::int32_t& WebOperation) {
  WebOperation = WebOperationCode::Synchronize;
  // The first unanswered body is copied and stays in place, so it is offered again after a refused
  // answer.
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    if (bodies_[i].empty()) continue;
    Request = bodies_[i];
    Url = urls_[i];
    StatusBarMessage = std::string(kStatusText) + (bodies_.size() > 1 ? std::to_string(i + 1) + " " : "") + ". . .";
    return;
  }
  StatusBarMessage = std::string(kStatusText) + ". . .";
}

IWebClient_* WebManager::LookUp(const std::string& key) {
  if (context_->UnitByKey) return context_->UnitByKey(key);
  // The last filed unit with that key.
  IWebClient_* found = nullptr;
  for (const auto& [code, list] : lists_)
    for (IWebClient_* c : list)
      if (const auto* unit = dynamic_cast<const Unit_*>(c); unit != nullptr && unit->Key() == key) found = c;
  return found;
}

void WebManager::WebProcessResponse(const ByteString& Response, bool& Error) {
  Error = false;
  const auto refuse = [&] {
    Error = true;
    ++errors_;
  };
  const auto answer = CheckWebAnswer(Response, "\x01");
  if (!answer) {
    refuse();
    return;
  }
  const ByteString& payload = answer->Data;
  const WebBatchType* type = FindWebBatchType(typeQueue_[0]);
  // Parse and check the whole layout before any record is handed over.
  std::size_t syncEnd = 0;
  if (type != nullptr && type->KeyPrefix != nullptr) {
    // The first word is the byte length of the sync records; server records fill the rest. For
    // code 4, a length of 48 gives syncEnd 50, with sync records at 3 and 27 and a 31-byte server
    // record from 51 to 81.
    const auto s = CoerceBytesToWord(payload, 1);
    if (!s) {
      refuse();
      return;
    }
    syncEnd = 2 + static_cast<std::size_t>(*s);
    if (syncEnd > payload.size() || (syncEnd - 2) % static_cast<std::size_t>(type->SyncRecord) != 0 ||
        (payload.size() - syncEnd) % static_cast<std::size_t>(type->ServerRecord) != 0) {
      refuse();
      return;
    }
  }
  // Added only after the layout check, so a refused answer does not count.
  if (context_->AddWebStatistics) context_->AddWebStatistics(answer->Statistics);
  if (type != nullptr && type->KeyPrefix != nullptr) {
    const bool meter = type->Code == 1;
    const auto handle = [&](std::size_t p, bool server) {  // p is 1-based
      const std::int32_t number = *CoerceBytesToLong(payload, static_cast<int>(p));
      // Zeros are put in front and the last KeyDigits characters kept: 42 becomes 00000042, then
      // 000042. For code 1 the record's fifth byte follows as a suffix, as in "Vexor-000042-3".
      std::string digits = std::string(static_cast<std::size_t>(type->KeyDigits), '0') + std::to_string(number);
      std::string key = type->KeyPrefix + digits.substr(digits.size() - static_cast<std::size_t>(type->KeyDigits));
      if (meter) key += "-" + std::to_string(static_cast<std::uint8_t>(payload[p + 3]));
      IWebClient_* unit = LookUp(key);
      if (unit == nullptr) {
        // An unknown unit must not block every later synchronisation.
        Log("Web: the server named the unit \"" + key + "\", which is not loaded; its record is skipped.");
        return;
      }
      const std::int32_t start = static_cast<std::int32_t>(p) + (meter ? 5 : 4);
      if (server) {
        // Current values from the server only for a unit the server feeds: a
        // polled unit's own readings are never replaced.
        if (unit->HTTPConnType())
          unit->WebProcessServerRecords(payload, start);
        else
          Log("Web: the server sent current values for the polled unit \"" + key + "\"; they are skipped.");
        // Both positions are 1-based, hence the minus 1: p 51 and SyncAt 12 give 62. The 20 bytes
        // from there match a code 4 sync record without its 4-byte number, and each row of kTypes
        // must keep that match.
        unit->WebProcessServerSyncs(payload, static_cast<std::int32_t>(p) - 1 + type->SyncAt);
      } else {
        unit->WebProcessServerSyncs(payload, start);
      }
      if (unit->WebServicesRequested() && ws_ != nullptr) ws_->AddClient(*unit);
    };
    std::size_t p = 3;
    for (; p <= syncEnd; p += static_cast<std::size_t>(type->SyncRecord)) handle(p, false);
    for (; p <= payload.size(); p += static_cast<std::size_t>(type->ServerRecord)) handle(p, true);
  }
  // Settles the body WebGetNextRequest offered. The head stays queued until the last body is
  // settled, because typeQueue_[0] selects the layout for the next answer.
  for (auto& body : bodies_)
    if (!body.empty()) {
      body.clear();
      break;
    }
  if (std::all_of(bodies_.begin(), bodies_.end(), [](const ByteString& b) { return b.empty(); })) {
    // Cleared before the next type is built, since BuildTypeRequest sets it again.
    requested_ = false;
    RemoveHead();
    SendPendingRequests();
  }
}

}  // namespace vexor
