/*
 * Holds the fixed table of web operations for registrar meters and gives access to it by state
 * number. A row joins a state to its operation code, progress text, record kind and role.
 * ParseServerSyncRecord passes the shared parser the record kinds listed here.
 */
#include "units/vexor/web/VexorWebSession.h"

#include <array>

#include "comm/IWebClient_.h"

namespace vexor::web {

namespace {

using websync::StepRole;

// OperationOf uses the state as an index, so the rows must stay in the order of their first field.
// States 3 to 14 repeat list, get, send and delete for kinds 1 to 3: kind 2 starts at 3 + 4 = 7.
constexpr std::array<WebOperationRow, 15> kOperations{{
    {0, WebOperationCode::Nothing, "", -1, StepRole::None},
    {1, WebOperationCode::Download, "  Obtendo configurações gerais ...", 0, StepRole::SettingsGet},
    {2, WebOperationCode::Upload, "  Enviando configurações gerais ...", 0, StepRole::SettingsSend},
    {3, WebOperationCode::Synchronize, "  Sincronizando configurações de medição ...", 1, StepRole::List},
    {4, WebOperationCode::Download, "  Obtendo configurações de  ", 1, StepRole::Get},
    {5, WebOperationCode::Upload, "  Enviando configurações de  ", 1, StepRole::Send},
    {6, WebOperationCode::Delete, "  Excluindo configurações de medição ...", 1, StepRole::Delete},
    {7, WebOperationCode::Synchronize, "  Sincronizando medições ...", 2, StepRole::List},
    {8, WebOperationCode::Download, "  Obtendo medições de  ", 2, StepRole::Get},
    {9, WebOperationCode::Upload, "  Enviando medições de  ", 2, StepRole::Send},
    {10, WebOperationCode::Delete, "  Excluindo medições de  ", 2, StepRole::Delete},
    {11, WebOperationCode::Synchronize, "  Sincronizando interrupções ...", 3, StepRole::List},
    {12, WebOperationCode::Download, "  Obtendo interrupções de  ", 3, StepRole::Get},
    {13, WebOperationCode::Upload, "  Enviando interrupções de  ", 3, StepRole::Send},
    {14, WebOperationCode::Delete, "  Excluindo interrupções de  ", 3, StepRole::Delete},
}};

// Kind 4 is listed although no state above uses it.
constexpr std::array<int, 5> kRecordKinds{0, 1, 2, 3, 4};

}  // namespace

websync::StateTable RegistrarStates() { return kOperations; }

const WebOperationRow& OperationOf(std::int32_t state) {
  // A state outside 0 to 14 gives row 0, Nothing. The limit is written by hand and must follow the
  // table's size.
  return kOperations[state >= 0 && state < 15 ? static_cast<std::size_t>(state) : 0];
}

std::optional<ServerSyncRecord> ParseServerSyncRecord(std::string_view data, std::size_t offset) {
  return websync::ParseServerSyncRecord(data, offset, 8, kRecordKinds);
}

}  // namespace vexor::web
