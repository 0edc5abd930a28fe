/*
 * Drives the page loop of a web sync session turn by turn without a network: a stub unit supplies
 * request bodies and the fixture seals the answers itself. NextRequest picks a state from the
 * session's pending kinds and fills the request; ProcessResponse checks the answer and passes it
 * to the unit, whose handler ends the kind. Every call makes a new loop, so progress is carried by
 * the session that loop and stub share. The tests pin down what an unbuildable body does and when
 * the unit is told it is idle.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "comm/IWebClient_.h"
#include "comm/WebManager.h"
#include "common/CoerceBytes.h"
#include "common/moduleCRC16.h"
#include "units/websync/WebSyncKeys.h"
#include "units/websync/WebSyncPage.h"
#include "units/websync/WebSyncSession.h"

namespace vexor::websync {
namespace {

// Columns are state, operation, progress text, kind and role, with rows in state order. Pending is
// indexed by kind, so {1, 0, 1, 0, 0} asks for kind 0 through state 1, then kind 2 through state
// 3.
constexpr std::array<StateRow, 5> kStates{{
    {0, WebOperationCode::Nothing, "", -1, StepRole::None},
    {1, WebOperationCode::Download, " settings", 0, StepRole::SettingsGet},
    {2, WebOperationCode::Upload, " send settings", 0, StepRole::SettingsSend},
    {3, WebOperationCode::Synchronize, " days", 2, StepRole::List},
    {4, WebOperationCode::Download, " day ", 2, StepRole::Get},
}};

// A unit whose bodies are given per state (none: it cannot be built) and
// whose handler ends the session.
struct Host : PageHost {
  // A state that is absent and one mapped to nullopt both fail to build; an empty string does
  // build, as the head alone.
  std::map<std::int32_t, std::optional<ByteString>> Bodies;
  std::vector<std::string> Lines;
  // Not owned; WebDispatch uses it unchecked, so it must be set before an answer is processed.
  WebSession* Session = nullptr;
  int Idle = 0;

  void WebLog(const std::string& line) const override { const_cast<Host*>(this)->Lines.push_back(line); }
  std::optional<ByteString> WebBuildBody(std::int32_t state, const ByteString& head, std::string&) override {
    const auto body = Bodies.find(state);
    if (body == Bodies.end() || !body->second) return std::nullopt;
    return head + *body->second;
  }
  bool WebDispatch(std::int32_t state, const ByteString&) override {
    Session->EndKind(Session->Row(state).Kind);
    return true;
  }
  std::string WebProgressPrefix() const override { return "U-1"; }
  void WebSessionIdle() override { ++Idle; }
};

struct Turn {
  ByteString Request;
  std::string Url, Status;
  std::int32_t Operation = -1;
};

class PageLoopTest : public ::testing::Test {
 protected:
  PageLoopTest() {
    context_.InstallationId = std::string(16, 'I');
    context_.VersionText = "/v1";
    host_.Session = &session_;
    // Settings to get, then days to compare.
    session_.Pending = {1, 0, 1, 0, 0};
  }

  Turn Next(UnbuiltBody unbuilt) {
    Turn t;
    Loop(unbuilt).NextRequest(t.Request, t.Url, "http://server", t.Status, t.Operation);
    return t;
  }
  PageLoop Loop(UnbuiltBody unbuilt = UnbuiltBody::EndKind) {
    return PageLoop(host_, session_, {.Context = &context_, .ClientId = "ABCD", .Page = "/Unit.asp", .Unbuilt = unbuilt});
  }
  // An answer is a two-byte word, the request's head echoed, the payload, then the CRC. The CRC
  // skips the first word: with an empty payload it covers the 21 bytes of the head (1 state, 16
  // installation, 4 client).
  ByteString Answer(std::int32_t state, const ByteString& payload) const {
    const ByteString a = CoerceWordToBytes(7) + *RequestHead(static_cast<std::uint8_t>(state), context_.InstallationId,
                                                               "ABCD") + payload;
    return a + Crc16ModbusString(std::string_view(a).substr(2));
  }

  WebManagerContext context_;
  WebSession session_{kStates};
  Host host_;
};

TEST_F(PageLoopTest, AnUnbuiltBodyEndsItsKindOrIsBuiltAgainNextTurn) {
  host_.Bodies = {{1, std::nullopt}, {3, ByteString("x")}};
  // State 1 cannot be built, so this one call drops kind 0 and goes on to build state 3.
  const Turn ended = Next(UnbuiltBody::EndKind);
  EXPECT_EQ(ended.Url, "http://server/v1/Unit.asp");
  EXPECT_EQ(session_.State, 3) << "the next pending kind";
  EXPECT_EQ(session_.Pending[0], 0);
  EXPECT_EQ(ended.Operation, WebOperationCode::Synchronize);
  EXPECT_EQ(ended.Status, "U-1 days");
  EXPECT_EQ(ended.Request.substr(0, 1), "\x03");
  ASSERT_EQ(host_.Lines.size(), 1u);
  EXPECT_EQ(host_.Lines[0],
            "a operação 1 não pôde ser montada (banco de dados ilegível ou valor que não cabe na mensagem); a "
            "sincronização deste tipo foi encerrada.");

  // Assigning into session_ keeps its address, so host_.Session stays valid.
  session_ = WebSession(kStates);
  session_.Pending = {1, 0, 1, 0, 0};
  host_.Lines.clear();
  const Turn kept = Next(UnbuiltBody::KeepState);
  EXPECT_EQ(session_.State, 1);
  EXPECT_EQ(session_.Pending[0], 1);
  EXPECT_TRUE(kept.Request.empty()) << "an empty request sends nothing";
  EXPECT_TRUE(kept.Status.empty());
  EXPECT_EQ(kept.Operation, WebOperationCode::Nothing);
  EXPECT_EQ(host_.Lines, std::vector<std::string>{"a operação 1 não pôde ser montada (banco de dados ilegível ou "
                                                  "valor que não cabe na mensagem)."});
  host_.Bodies[1] = ByteString();
  const Turn again = Next(UnbuiltBody::KeepState);
  EXPECT_EQ(again.Operation, WebOperationCode::Download);
  EXPECT_EQ(again.Status, "U-1 settings");
  EXPECT_EQ(again.Request, *RequestHead(1, context_.InstallationId, "ABCD"));
  EXPECT_EQ(host_.Idle, 0) << "the session still runs";
}

TEST_F(PageLoopTest, TheUnitIsLeftAloneOnlyWhenItsSessionHasNothingLeft) {
  host_.Bodies = {{1, ByteString()}, {3, ByteString()}};
  (void)Next(UnbuiltBody::EndKind);
  ASSERT_EQ(session_.State, 1);
  // Applied, with the days still pending: the session goes on.
  bool error = true;
  // error starts true, so the check below proves that an applied answer clears it.
  Loop().ProcessResponse(Answer(1, ""), error);
  EXPECT_FALSE(error);
  EXPECT_EQ(host_.Idle, 0);

  (void)Next(UnbuiltBody::EndKind);
  ASSERT_EQ(session_.State, 3);
  // Refused unread: the running kind ends, and with it the session.
  Loop().ProcessResponse(Answer(3, std::string(kMaxWebAnswerBytes + 1, 'x')), error);
  EXPECT_TRUE(error);
  EXPECT_FALSE(session_.Requested());
  EXPECT_EQ(host_.Idle, 1);
  ASSERT_FALSE(host_.Lines.empty());
  EXPECT_EQ(host_.Lines.back(), std::string("resposta do servidor grande demais; recusada.") + kKindEndedText);

  // With nothing pending the turn itself reports idle again, so WebSessionIdle must bear repeated
  // calls.
  const Turn none = Next(UnbuiltBody::EndKind);
  EXPECT_TRUE(none.Request.empty());
  EXPECT_EQ(host_.Idle, 2);
}

}  // namespace
}  // namespace vexor::websync
