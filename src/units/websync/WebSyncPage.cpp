#include "units/websync/WebSyncPage.h"

#include <utility>

#include "comm/IWebClient_.h"
#include "comm/WebManager.h"
#include "units/websync/WebReceived.h"
#include "units/websync/WebRestoreFile.h"
#include "units/websync/WebRows.h"
#include "units/websync/WebSyncKeys.h"

namespace vexor::websync {

PageRequest NextPageRequest(
    WebSession& session, const std::function<std::optional<ByteString>(std::int32_t state, std::string& date)>& build,
    const EndKindFn& endKind) {
  for (;;) {
    PageRequest r;
    r.State = session.NextState();
    if (r.State == 0) return r;
    auto body = build(r.State, r.ProgressDate);
    if (body) {
      r.Body = std::move(*body);
      return r;
    }
    endKind(KindRefusal{session.Row(r.State).Kind,
                        "a operação " + std::to_string(r.State) +
                            " não pôde ser montada (banco de dados ilegível ou valor que não cabe na mensagem)",
                        "; a sincronização deste tipo foi encerrada."});
  }
}

std::optional<ByteString> AcceptedPagePayload(const WebSession& session, std::string_view response,
                                              std::string_view head,
                                              const std::function<void(std::int32_t)>& addStatistics,
                                              const EndKindFn& endKind,
                                              const std::function<void(const std::string&)>& log) {
  // Refused unread: nothing that size is a reply of a unit's page.
  if (AnswerTooLarge(response, head.size())) {
    const std::string why = "resposta do servidor grande demais; recusada.";
    if (session.State != 0)
      endKind(KindRefusal{session.Row(session.State).Kind, why});
    else
      log(why);
    return std::nullopt;
  }
  auto answer = CheckSessionAnswer(response, head);
  if (!answer) return std::nullopt;
  if (addStatistics) addStatistics(answer->Statistics);
  return std::move(answer->Data);
}

PageLoop::PageLoop(PageHost& host, WebSession& session, PageClient client)
    : host_(host), session_(session), client_(client) {}

std::optional<ByteString> PageLoop::Head(std::int32_t state) const {
  const std::string installation = client_.Context ? client_.Context->InstallationId : std::string();
  return client_.Head(static_cast<std::uint8_t>(state), installation, client_.ClientId);
}

void PageLoop::EndKind(const KindRefusal& refusal) {
  // A refused answer to a get holds back its key alone; the rest goes on.
  if (std::string said; session_.PutAsideKey(refusal.Kind, refusal.Why, said)) {
    host_.WebLog(said);
    EndRestoreIfDone();
    return;
  }
  session_.EndKind(refusal.Kind);
  host_.WebLog(refusal.Why + refusal.Ended);
}

void PageLoop::ReplayLists() {
  for (;;) {
    const std::int32_t state = session_.NextState();
    if (state == 0) return;
    const StateRow& row = session_.Row(state);
    if (row.Role != StepRole::List || row.Kind < 0 || row.Kind >= kSyncKinds) return;
    auto& replay = session_.Restore.ListReplay[static_cast<std::size_t>(row.Kind)];
    if (!replay) return;
    const ByteString payload = std::move(*replay);
    replay.reset();
    // Not applied: the server is asked after all.
    if (!host_.WebDispatch(state, payload) && session_.State == state) return;
  }
}

void PageLoop::NextRequest(ByteString& Request, std::string& Url, const std::string& serverUrl,
                           std::string& StatusBarMessage, std::int32_t& WebOperation) {
  Request.clear();
  StatusBarMessage.clear();
  WebOperation = WebOperationCode::Nothing;
  Url = serverUrl + (client_.Context ? client_.Context->VersionText : std::string()) + std::string(client_.Page);
  const auto build = [this](std::int32_t state, std::string& date) -> std::optional<ByteString> {
    const auto head = Head(state);
    if (!head) return std::nullopt;
    return host_.WebBuildBody(state, *head, date);
  };
  // What the restore just listed is compared again here, not asked again.
  ReplayLists();
  PageRequest next;
  if (client_.Unbuilt == UnbuiltBody::EndKind) {
    next = NextPageRequest(session_, build, [this](const KindRefusal& refusal) { EndKind(refusal); });
  } else if ((next.State = session_.NextState()) != 0) {
    auto body = build(next.State, next.ProgressDate);
    if (!body) {
      host_.WebLog("a operação " + std::to_string(next.State) +
                   " não pôde ser montada (banco de dados ilegível ou valor que não cabe na mensagem).");
      return;
    }
    next.Body = std::move(*body);
  }
  if (next.State == 0) {
    // Between sessions the unit's file is left alone.
    host_.WebSessionIdle();
    return;
  }
  const StateRow& row = session_.Row(next.State);
  Request = std::move(next.Body);
  StatusBarMessage = host_.WebProgressPrefix() + row.Progress +
                     (next.ProgressDate.empty() ? std::string() : next.ProgressDate + " ...");
  WebOperation = row.Operation;
}

void PageLoop::ProcessResponse(const ByteString& Response, bool& Error) {
  // The queue asks nothing more of a unit with nothing pending: its session ends here.
  struct IdleWhenDone {
    PageLoop& loop;
    ~IdleWhenDone() {
      if (!loop.session_.Requested()) loop.host_.WebSessionIdle();
    }
  } idleWhenDone{*this};
  Error = true;
  // A period the unit put aside is its own verdict, not a failed exchange:
  // the queue keeps its pace for the other units and the unit's next period.
  struct PutAsideIsNoError {
    const WebSession& session;
    bool& error;
    const std::int32_t before = session.PutAside.Count;
    ~PutAsideIsNoError() {
      if (session.PutAside.Count != before) error = false;
    }
  } putAside{session_, Error};
  // Nor is the unit's own damaged file: it costs the unit its repair.
  struct OwnFileIsNoError {
    const WebSession& session;
    bool& error;
    const std::int32_t before = session.FileDamages;
    ~OwnFileIsNoError() {
      if (session.FileDamages != before) error = false;
    }
  } ownFile{session_, Error};
  const std::int32_t state = session_.State;
  const auto head = Head(state);
  if (!head) return;
  const auto payload = AcceptedPagePayload(
      session_, Response, *head, client_.Context ? client_.Context->AddWebStatistics : nullptr,
      [this](const KindRefusal& refusal) { EndKind(refusal); },
      [this](const std::string& line) { host_.WebLog(line); });
  if (!payload) return;
  const StateRow& row = session_.Row(state);
  const bool restoreList =
      session_.Restore.Active && row.Role == StepRole::List && row.Kind >= 0 && row.Kind < kSyncKinds;
  Error = state != 0 && !host_.WebDispatch(state, *payload);
  // Whatever step of the reply met it, a file that no longer reads as a
  // database is the unit's to mend.
  if (Error && session_.FileDamages == ownFile.before) (void)OwnFileFailed(host_.WebFileStatus());
  // The follow-on of the restore compares with this same list (ReplayLists).
  if (restoreList && !Error) session_.Restore.ListReplay[static_cast<std::size_t>(row.Kind)] = *payload;
  EndRestoreIfDone();
}

void PageLoop::ApplySyncRecord(const ServerSyncRecord& record, const std::string& path, const std::string& unitId,
                               SessionDatabase* db, const LocalDayMarksFn& localDays) {
  const auto log = [this](const std::string& line) { host_.WebLog(line); };
  DaoStatus unread;
  if (!webrows::RestoreStateReady(path, unitId, session_, db, log, &unread)) {
    (void)OwnFileFailed(unread);
    return;
  }
  webrows::NoteServerReached(path, db, unitId, session_);
  webrows::NoteReadPermission(path, db, unitId, session_);
  std::optional<DaoStatus> damaged;
  const LocalDayMarksFn read = [&](std::int64_t fromDay) {
    DaoResult<std::vector<SyncPair>> local = localDays(fromDay);
    if (!local && local.status().IsUnrecognisedFormat()) damaged = local.status();
    return local;
  };
  const auto why = session_.ApplyServerSyncs(record, read);
  if (damaged) {
    // Marks of a damaged file are no difference to act on: the unit's repair
    // ends the session, and the restore it owes decides what goes up.
    session_.DropUnderWay();
    (void)OwnFileFailed(*damaged);
    return;
  }
  if (why) log(*why);
  EndRestoreIfDone();
}

bool PageLoop::OwnFileFailed(const DaoStatus& status) {
  if (!status.IsUnrecognisedFormat()) return false;
  ++session_.FileDamages;
  host_.WebFileDamaged(status);
  return true;
}

void PageLoop::EndRestoreIfDone() {
  if (!session_.Restore.Ended) return;
  session_.Restore.Ended = false;
  const RestoreCounts restored = session_.RestoredCounts();
  if (DaoStatus s = host_.WebEndRestore(restored); !s) {
    host_.WebLog("restauração do servidor concluída, mas não registrada no banco de dados (" + s.description() +
                 "); ela será feita de novo na próxima execução.");
    return;
  }
  const std::string unread = session_.UnreadText();
  if (std::exchange(session_.Restore.EndedRetry, false)) {
    // A retry's round is told by what it changed: each key it met refused
    // again was said as it was refused, and the restore's own line stands.
    const RestoreCounts again = session_.RestoredCounts(true);
    if (unread.empty())
      host_.WebLog("restauração do servidor completa: " + RestoredText(again) +
                   "; os dados desta unidade estão completos de novo.");
    else if (again.Any())
      host_.WebLog("restauração do servidor, nova leitura: " + RestoredText(again) + ".");
    return;
  }
  host_.WebLog("restauração do servidor concluída: " + RestoredText(restored) + "." +
               (unread.empty()
                    ? std::string()
                    : " Não lidos do servidor: " + unread +
                          "; nada deles é enviado nem excluído no servidor, e o que é novo continua subindo."));
}

void PageLoop::PeriodNotStored(int kind, const DaoStatus& status, const std::string& refused,
                               const std::string& notStored) {
  if (webrows::IsRefusedPeriod(status))
    EndKind(kind, refused + ": " + status.description() + ".");
  else
    host_.WebLog(notStored + ": " + status.description());
}

void PageLoop::SayRefused(const std::string& period, const std::string& text) {
  if (text.empty()) return;
  const std::string line = period + ": " + text;
  if (session_.PutAside.SaidOnce.insert(line).second) host_.WebLog(line);
}

bool PageLoop::DateReply(const ByteString& payload, std::int32_t state, const StoreDatesFn& store) {
  const StateRow& row = session_.Row(state);
  const auto serverDate = ParseServerDate(payload);
  if (!serverDate) {
    EndKind(row.Kind, "resposta da operação " + std::to_string(state) + " ilegível; recusada.");
    return false;
  }
  WebSession next = session_;
  std::optional<SyncDateWrite> dates;
  switch (row.Role) {
    case StepRole::SettingsSend: dates = next.ApplySettingsReply(*serverDate); break;
    case StepRole::Delete: dates = next.ApplyDelete(row.Kind, *serverDate); break;
    default: dates = next.ApplyUpload(row.Kind, *serverDate); break;
  }
  if (DaoStatus s = store(dates); !s) {
    host_.WebLog("datas de sincronismo não gravadas: " + s.description());
    return false;
  }
  session_ = std::move(next);
  return true;
}

}  // namespace vexor::websync
