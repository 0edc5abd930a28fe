// The Itron Q1000 session steps, receiving and the step dispatch.
#include "units/itron/ItronQ1000Session.h"

#include <cmath>
#include <cstdio>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "units/itron/ItronQ1000Frame.h"

namespace vexor::itron {

namespace {

// One step's message. `numbered` chooses a control byte with sequence numbers, and a response
// length of 0 marks a message whose answer is not looked at.
struct StepRequest {
  bool numbered;
  ByteString data;
  std::int32_t responseLength;
};

ByteString Bytes(std::initializer_list<int> bytes, std::size_t zeros = 0) {
  ByteString out;
  for (int b : bytes) PutU8(out, static_cast<std::uint8_t>(b));
  out.append(zeros, '\0');
  return out;
}

// The write requests of the positioning steps share their head.
ByteString Positioning(std::initializer_list<int> tail, std::size_t zeros = 0) {
  ByteString out = Bytes({0x06, 0x01, 0x00, 0x00, 0x31, 0x0B, 0x00, 0x14, 0x00});
  out += Bytes(tail, zeros);
  return out;
}

// Step 1 is not here, since Next builds its connect frame itself. Steps 0 and 19 send the same
// message, at the start and at the end of a session.
StepRequest RequestOf(std::int32_t step, double memMassEndDate) {
  switch (step) {
    case 0: return {false, Bytes({0x11}), 0};
    case 2: return {true, Bytes({0x01, 0x00, 0x01, 0x31, 0x00, 0x0F, 0x01, 0xA4}), 23};
    case 3: return {true, Bytes({0x06, 0x01, 0x00, 0x00, 0x0A, 0x0B}, 20), 16};
    case 4: return {false, Bytes({0x05, 0x01, 0x00, 0x00, 0x16}), 160};
    case 5: return {false, Bytes({0x05, 0x01, 0x00, 0x00, 0x13}), 207};
    case 6: return {false, Bytes({0x05, 0x01, 0x01, 0x00, 0x50, 0x04, 0x00}), 428};
    case 7: return {false, Bytes({0x05, 0x01, 0x01, 0x00, 0x50, 0x04, 0x01}), 428};
    case 8: return {false, Bytes({0x05, 0x01, 0x01, 0x00, 0x50, 0x04, 0x02}), 428};
    case 9: return {true, Positioning({0x0B, 0x00, 0xFE}), 16};
    case 10: return {true, Positioning({0x01, 0x00, 0x5B}), 16};
    case 11: return {true, Positioning({0x02}), 16};
    case 12: return {true, Positioning({0x05, 0x00, 0x64}), 16};
    case 13: return {true, Positioning({0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}, 7), 16};
    case 14: return {true, Positioning({0x09}), 16};
    // The date tells the meter where to position; 0 is sent when everything is to be read.
    case 15: return {true, Positioning({0x0C}) + CoerceDateTimeToBytes(memMassEndDate) + Bytes({0x00, 0x00}), 16};
    case 16: return {false, Bytes({0x05, 0x01, 0x00, 0x00, 0x42}), 95};
    case 17: return {false, Bytes({0x05, 0x01, 0x00, 0x00, 0x3F}), 14};
    case 18: return {true, Positioning({0x04}), 16};
    default: return {false, Bytes({0x11}), 0};  // 19
  }
}

// Pads on the left and keeps the last eight: "1234567" becomes "01234567", "123456789" becomes
// "23456789".
std::string EightDigits(const std::string& digits) {
  const std::string s = "00000000" + digits;
  return s.substr(s.size() - 8);
}

std::string TwoDigits(int v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", v);
  return text;
}

}  // namespace

// A pending link frame goes out before the step's own request and leaves step_ alone, so the
// request follows on a later call. Each message starts a new response, hence the reset of the
// applied frames.
NextMessage ItronQ1000Session::Next(double memMassEndDate) {
  NextMessage m;
  m.ResponseLimit = kLongestAnswer;
  framesApplied_ = 0;
  // Remembered for Process, which must not wait for an answer to an acknowledgement. It is Process
  // that clears link_ for these two.
  linkFrameSent_ = link_ == 1 || link_ == 3;
  const auto frame = [&](FrameKind kind, std::string_view data) {
    m.Message = FrameBuild(Address, ControlByte(kind, send_, receive_), data).value_or(ByteString{});
  };
  switch (link_) {
    case 1: frame(FrameKind::ReceiveAck, {}); return m;
    case 2:
      link_ = 0;
      frame(FrameKind::Reject, {});
      m.ResponseLength = 1;
      return m;
    case 3: frame(FrameKind::ConnectAck, {}); return m;
    default: break;
  }
  if (step_ == 1) {
    send_ = 0;
    // 7 is the number before 0 in three bits, the state before a first numbered frame has arrived.
    receive_ = 7;
    returns_ = 0;
    blocks_ = 0;
    frame(FrameKind::ConnectRequest, {});
    m.ResponseLength = 7;
    m.MessageDelay = 1000;
    return m;
  }
  // While readAll_ is set the stored end date is ignored; Process makes the same substitution for
  // the answer.
  const StepRequest request = RequestOf(step_, readAll_ ? 0 : memMassEndDate);
  frame(request.numbered ? FrameKind::Numbered : FrameKind::Unnumbered, request.data);
  m.ResponseLength = request.responseLength;
  return m;
}

// Counts failures in a row, since an accepted answer clears the count. Below the limit step_ is
// unchanged and the same request is sent again; at the limit the session ends and starts over from
// step 0.
void ItronQ1000Session::Fail(bool timeout, SessionResult& r) {
  r.Outcome.Error = true;
  if (++errors_ < kMaxErrors) return;
  errors_ = 0;
  step_ = 0;
  r.Outcome.Finished = true;
  r.ErrorStatus = timeout ? 1 : 2;
}

// May be called again with the same response grown longer. ExtraBytes asks for more, and
// framesApplied_ keeps the sequence numbers from moving twice for one frame.
SessionResult ItronQ1000Session::Process(std::string_view response, std::int32_t responseLength, bool timeout,
                                         double memMassEndDate, ItronQ1000Storage& storage) {
  SessionResult r;
  if (linkFrameSent_) {
    linkFrameSent_ = false;
    r.Outcome.PerformanceVarsLocked = true;
    link_ = 0;
    return r;
  }
  // The messages of steps 0 and 19 have no answer to check, so these steps pass on whatever was
  // received.
  if (step_ == 0) {
    r.Outcome.PerformanceVarsLocked = true;
    step_ = 1;
    return r;
  }
  if (step_ == 19) {
    step_ = 0;
    r.Outcome.Finished = true;
    EndOfSession(r);
    return r;
  }
  // An unfinished response is a failure only once the time has run out.
  const auto incomplete = [&] {
    if (timeout) Fail(true, r);
    else r.Outcome.ExtraBytes = 1;
    return r;
  };
  if (responseLength <= 0 || !ResponseEnded(response)) return incomplete();

  const Extracted ex = ExtractFrames(response);
  ByteString data;
  // Data are gathered again from all frames on each call, which is why they are appended before
  // the frames already applied are skipped.
  for (std::size_t i = 0; i < ex.Frames.size(); ++i) {
    const Frame& f = ex.Frames[i];
    // The meter's address byte is not checked: meters answer with their own.
    data += f.Data;
    if (data.size() > kBufferBytes) {
      Fail(timeout, r);
      return r;
    }
    if (i < framesApplied_) continue;
    framesApplied_ = i + 1;
    const std::uint8_t c = f.Control;
    // A clear top bit marks a numbered frame. For 0x2F the meter's number is 2, kept in receive_,
    // and the last-frame bit makes the next message an acknowledgement.
    if ((c & 0x80) == 0) {
      receive_ = static_cast<std::uint8_t>((c >> 4) & 7);
      if (c & kLastFrameBit) link_ = 1;
    } else if (c >= 0x80 && c <= 0x8F) {
      // The meter acknowledged, so the next numbered frame takes the next number, with 0 after 7.
      send_ = static_cast<std::uint8_t>((send_ + 1) & 7);
    } else if (c == kConnectAck) {
      // Outside step 1 a connect acknowledgement changes nothing.
      if (step_ == 1) {
        send_ = 0;
        receive_ = 7;
        step_ = 2;
      }
    } else if (c == kConnectRequest) {
      // The meter asks to connect: the numbers restart and the acknowledgement goes out next,
      // while the step stays where it was.
      send_ = 0;
      receive_ = 7;
      link_ = 3;
    } else if (c != kUnnumbered) {
      Fail(timeout, r);
      return r;
    }
  }
  // Looked at after the loop, so the control bytes of the good frames before the fault have
  // already been applied.
  if (!ex.ok()) {
    Fail(timeout, r);
    return r;
  }
  // Without the last-frame bit the meter has more frames to send, even though the response ends
  // with an end flag.
  if (!ex.Frames.empty() && (ex.Frames.back().Control & kLastFrameBit) == 0) return incomplete();
  // A response with control bytes only, such as an acknowledgement, is neither a success nor an
  // error for the step.
  if (data.empty()) return r;
  switch (DispatchAnswer(data, readAll_ ? 0 : memMassEndDate, storage, r)) {
    case Dispatch::Accepted:
      errors_ = 0;
      r.ErrorStatus = 0;
      break;
    case Dispatch::Failed: Fail(timeout, r); break;
    case Dispatch::Returned: break;
  }
  return r;
}

// Moves step_ on only when the answer is good, so a failed one is asked for again. The result
// tells Process whether to clear the error count, raise it, or leave it as it is.
ItronQ1000Session::Dispatch ItronQ1000Session::DispatchAnswer(std::string_view data, double memMassEndDate,
                                                              ItronQ1000Storage& storage, SessionResult& r) {
  // The meter's confirmation of a write, 0D 00, which the positioning steps require.
  const bool written = data.size() >= 2 && ByteAt(data, 0) == 0x0D && ByteAt(data, 1) == 0x00;
  switch (step_) {
    case 1: return Dispatch::Accepted;
    case 2:
      if (ByteAt(data, 0) != 0x08) return Dispatch::Failed;
      step_ = 3;
      return Dispatch::Accepted;
    case 3:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 18:
      if (!written) return Dispatch::Failed;
      // A new positioning starts a new count of blocks; the count of returns goes on, so the two
      // limits together end the session.
      if (step_ == 15) blocks_ = 0;
      ++step_;
      return Dispatch::Accepted;
    case 4: return Identification(data, storage, r);
    case 5: {
      const auto a = DecodeInstant(data);
      if (!a) return Dispatch::Failed;
      ApplyInstant(*a, MeterConstants, values_);
      step_ = 6;
      return Dispatch::Accepted;
    }
    case 6:
    case 7:
    case 8: {
      const auto a = DecodePhase(data);
      if (!a) return Dispatch::Failed;
      // Steps 6, 7 and 8 are phases 1, 2 and 3.
      ApplyPhase(*a, step_ - 5, values_);
      if (step_ < 8) {
        ++step_;
        return Dispatch::Accepted;
      }
      // Waits for the third phase, since the values are computed from all of them.
      ComputeValues(MeasuringSet, values_);
      // No new record can exist until five minutes after the newest one. With the newest at 10:00,
      // a clock of 10:03 goes straight to closing and one of 10:06 goes on to the records.
      step_ = CompareSeconds(AddSeconds(newestRecordDate_, 300), MeterClock()) > 0 ? 18 : 9;
      r.CurrentValues = true;
      return Dispatch::Accepted;
    }
    case 16: {
      const auto a = DecodePosition(data);
      if (!a) return Dispatch::Failed;
      recordPointer_ = a->Position;
      newestRecordDate_ = a->NewestRecordDate;
      // Every record the meter holds is stored already (the first session
      // after a reload searches whatever it finds): the blocks past the
      // newest one hold nothing to fetch, so none is read.
      if (memMassEndDate != 0 && CompareSeconds(memMassEndDate, newestRecordDate_) >= 0) {
        step_ = 18;
        return Dispatch::Accepted;
      }
      // The blocks that can hold the records between the newest stored one
      // (or the memory's depth) and the newest in the meter, and a spare.
      const double from = std::max(memMassEndDate, newestRecordDate_ - kMemoryDays);
      // There are 288 five-minute records in a day, so half a day missing gives 144. The small
      // subtraction keeps rounding noise in the dates from adding one more record.
      const double records = std::max(0.0, std::ceil((newestRecordDate_ - from) * 288.0 - 1e-6));
      blockLimit_ = static_cast<std::int32_t>(std::ceil(records / kRecordsPerBlock)) + 2;
      step_ = 17;
      return Dispatch::Accepted;
    }
    case 17: return Block(data, storage, r);
    default: return Dispatch::Failed;
  }
}

ItronQ1000Session::Dispatch ItronQ1000Session::Identification(std::string_view data, ItronQ1000Storage& storage,
                                                              SessionResult& r) {
  const auto a = DecodeIdentification(data);
  if (!a) return Dispatch::Failed;
  // Another meter's answer counts as accepted, so it does not use up the error limit. The step
  // stays at 4 and asks again until the third mismatch finishes the session with both numbers.
  if (!a->Serial || *a->Serial != IdNumber) {
    if (++idMismatches_ == 3) {
      r.IdMismatch = std::array<std::string, 2>{EightDigits(std::to_string(IdNumber)), EightDigits(a->SerialText)};
      r.Outcome.Finished = true;
    }
    return Dispatch::Accepted;
  }
  idMismatches_ = 0;
  // The constants are checked against the storage once and then kept; a refused check leaves the
  // flag clear and the step is repeated.
  if (!settingsChecked_) {
    const auto constants = storage.CheckMeterSettings(a->MeterIdentification, a->Constants);
    if (!constants) return Dispatch::Failed;
    MeterConstants = *constants;
    settingsChecked_ = true;
  }
  step_ = 5;
  return Dispatch::Accepted;
}

// Goes back to step 15 so that the date is sent again and reading resumes from there. Past the
// limit it closes the session instead, which keeps a meter with a damaged memory from holding it
// in a loop.
ItronQ1000Session::Dispatch ItronQ1000Session::ReturnToPositioning(SessionResult& r, const char* why) {
  if (++returns_ > kMaxReturns) {
    r.Log.push_back(std::string(why) + "; retornos demais ao posicionamento, sessão encerrada");
    step_ = 18;
    return Dispatch::Accepted;
  }
  step_ = 15;
  return Dispatch::Returned;
}

ItronQ1000Session::Dispatch ItronQ1000Session::Block(std::string_view data, ItronQ1000Storage& storage,
                                                     SessionResult& r) {
  const auto a = DecodeBlock(data);
  if (!a) return Dispatch::Failed;
  // A block from another position is dropped before anything of it is stored.
  if (a->Position != recordPointer_) return ReturnToPositioning(r, "bloco fora de posição");
  if (!a->Records.empty()) {
    const auto added = storage.StoreRecords(a->Records);
    if (!added) {
      // The file refused them (the unit keeps them for its next store):
      // asking the block again would change nothing, so the session ends
      // and the meter is asked no more than at each session.
      r.Outcome.Error = true;
      step_ = 18;
      return Dispatch::Returned;
    }
    if (*added > 0) newRecordsStored_ = true;
  }
  // Moved on only after the records are stored; those that came with a zero date in the same block
  // are therefore kept.
  recordPointer_ += kRecordsPerBlock;
  if (a->ZeroDate) return ReturnToPositioning(r, "registro sem data");
  // The newest record has arrived, so the full read is complete and later sessions go by the
  // stored date again.
  if (!a->Records.empty() && CompareSeconds(a->Records.back().Date, newestRecordDate_) >= 0) {
    readAll_ = false;
    step_ = 18;
    return Dispatch::Accepted;
  }
  if (++blocks_ >= blockLimit_) {
    r.Log.push_back("blocos demais para a memória do medidor, sessão encerrada");
    step_ = 18;
  }
  return Dispatch::Accepted;
}

void ItronQ1000Session::EndOfSession(SessionResult& r) {
  returns_ = 0;
  blocks_ = 0;
  // The flag outlives a session that failed, so records stored before the failure are still
  // announced by the next session that ends normally.
  if (!newRecordsStored_) return;
  newRecordsStored_ = false;
  // Whole days of the meter's clock are compared: sessions at 17:00 and 23:00 of one day run the
  // exportation once, and the first one after midnight runs it again. RecordsStored is set in both
  // cases.
  if (std::floor(MeterClock()) != std::floor(lastExportationClock_)) {
    lastExportationClock_ = MeterClock();
    r.RunExportation = true;
  }
  r.RecordsStored = true;
}

// Step 17 adds the date it is given, so the text shows how far the reading has come. The default
// covers the positioning steps 9 to 15.
std::string ItronQ1000Session::ProgressInfo(double memMassEndDate) const {
  switch (step_) {
    case 0:
    case 1: return "Iniciando sessão no medidor ...";
    case 2:
    case 3:
    case 4: return "Verificando o medidor ...";
    case 5:
    case 6:
    case 7:
    case 8: return "Lendo grandezas instantâneas ...";
    case 16: return "Obtendo registros ...";
    case 17: {
      const DateParts p = SplitDate(memMassEndDate);
      return "Obtendo registros ...  " + std::to_string(p.year) + "." + TwoDigits(p.month) + "." + TwoDigits(p.day) +
             "  " + TwoDigits(p.hour) + ":" + TwoDigits(p.minute);
    }
    case 18: return "Encerrando sessão no medidor ...";
    case 19: return "Sessão encerrada.";
    default: return "Localizando registros ...";
  }
}

}  // namespace vexor::itron
