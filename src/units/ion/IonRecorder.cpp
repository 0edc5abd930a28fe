// The ION meter's data-recorder dialogue.
#include "units/ion/IonRecorder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "comm/modbus/ModbusRtu.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"

namespace vexor {

namespace {

// The register map the meter presents.
constexpr std::uint16_t kBlock = 500;
// The whole answer is 161 bytes: 3 of header, 2 for each of the 78 registers and 2 of CRC.
// DecodeIonBlock indexes into it without a length check.
constexpr std::uint16_t kBlockCount = 78;
constexpr std::uint16_t kTimeOffset = 7116;
constexpr std::uint16_t kStatus = 3000;
constexpr std::uint16_t kStatusCount = 11;
constexpr std::uint16_t kPosition = 3001;
// The window starts right after the status registers 3000 to 3010. The record number written at
// 3001 and 3002 chooses what it shows.
constexpr std::uint16_t kWindow = 3011;
constexpr std::uint16_t kHandles = 3137;
constexpr std::uint16_t kHandleCount = 16;
constexpr char kSignature[] = "VEXOR";
constexpr int kRecordsPerWindow = 3;
// One record per 5 minutes: 24 × 60 / 5 = 288. Multiplying a difference of day serials by this
// gives a distance in records.
constexpr double kRecordsPerDay = 288;
// The quantity each input handle selects, in "Medições" order.
constexpr std::array<std::int32_t, kIonQuantities> kHandleOf{24483, 24484, 24485, 24486, 22660,
                                                             22661, 22662, 22663, 22664, 22665};
constexpr int kErrorsEndingPass = 3;
constexpr int kMismatchesEndingPass = 3;
// A recorder whose stamps jump (a clock set, a restart after a power cut)
// lands a right estimate in one or two; more means the pass cannot place itself.
constexpr int kEstimatesPerPass = 32;

// Registers in a window. Three records of 12 + 4n bytes make 36 + 12n bytes, so 18 + 6n registers:
// 10 inputs give 78. It must change together with RecordBytes and kRecordsPerWindow.
std::uint16_t WindowCount(std::int32_t inputCount) { return static_cast<std::uint16_t>(6 * inputCount + 18); }
int RecordBytes(std::int32_t inputCount) { return 12 + 4 * inputCount; }

std::int32_t Long(std::string_view a, int index) { return CoerceArrayToLong(a, index).value_or(0); }
std::int32_t Low(std::string_view a, int index) {
  return static_cast<std::uint8_t>(a[static_cast<std::size_t>(index)]);
}

// Minutes since the epoch of a date, seconds ignored.
std::int64_t MinuteOf(double date) {
  const std::int64_t s = SerialToSeconds(date);
  // Rounds down before the epoch as well, where plain division would round towards zero: -1 s
  // gives minute -1, not 0.
  return s >= 0 ? s / 60 : -((-s + 59) / 60);
}

}  // namespace

double IonLocalTime(double stamp, std::int32_t offsetHours) {
  // Adds in whole seconds, so the shift leaves no fraction of a day behind: an offset of -3 takes
  // off 10800 s.
  return SecondsToSerial(SerialToSeconds(stamp) + static_cast<std::int64_t>(offsetHours) * 3600);
}

std::optional<std::vector<IonRecord>> DecodeIonWindow(std::string_view answer, const IonRecorderLayout& layout) {
  // The count is checked before it enters the size computation, so the length test below works on
  // a sane record size.
  if (layout.InputCount < 1 || layout.InputCount > kIonMaxInputs) return std::nullopt;
  const int size = RecordBytes(layout.InputCount);
  if (answer.size() < static_cast<std::size_t>(3 + kRecordsPerWindow * size)) return std::nullopt;
  std::vector<IonRecord> out;
  out.reserve(kRecordsPerWindow);
  for (int k = 0; k < kRecordsPerWindow; ++k) {
    // Skips the address, function and byte count of the frame. With 10 inputs the records start at
    // bytes 3, 55 and 107.
    const int at = 3 + k * size;
    IonRecord r;
    r.Number = Long(answer, at);
    const double stamp = CoerceArrayToUnixTime(answer, at + 4).value_or(0);
    // A record without a stamp keeps Date 0 and zero values, but it still takes its place, so the
    // result has three entries.
    if (stamp > 0) {
      r.Date = IonLocalTime(stamp, layout.TimeOffsetHours);
      for (std::size_t q = 0; q < kIonQuantities; ++q) {
        const std::int32_t input = layout.InputColumns[q];
        // A quantity that no input carries stays 0, which is not the same as kIonNoValue, the mark
        // of an input that held no number.
        if (input < 0 || input >= layout.InputCount) continue;
        const double v = CoerceArrayToSingle(answer, at + 12 + 4 * input, true, false).value_or(0);
        // The first four quantities are the energies. The product is formed as a double, so one
        // too large for a single ends as kIonNoValue instead of infinity.
        r.Values[q] = FiniteSingle(q < 4 ? v * 1000 : v).value_or(kIonNoValue);
      }
    }
    out.push_back(r);
  }
  return out;
}

IonBlock DecodeIonBlock(std::string_view a) {
  IonBlock b;
  bool signed_ = true;
  // Each letter fills one register: a zero high byte, then the character in the low byte. One
  // wrong byte gives Identity 0, which Step then compares like any other identity.
  for (int i = 0; i < 5; ++i)
    signed_ = signed_ && a[static_cast<std::size_t>(3 + 2 * i)] == 0 &&
              a[static_cast<std::size_t>(4 + 2 * i)] == kSignature[static_cast<std::size_t>(i)];
  b.Identity = signed_ ? Long(a, 13) : 0;
  // The year takes a whole register; the five registers after it hold one part each, read from the
  // low byte.
  b.Clock = DateTimeSerial(CoerceArrayToInteger(a, 67).value_or(0), Low(a, 70), Low(a, 72), Low(a, 74), Low(a, 76),
                           Low(a, 78));
  using namespace ion;
  IonCurrentRecord& v = b.Values;
  // Register `reg` starts at byte 3 + 2 × (reg - 500): 538 is byte 79, and a stored 60000 reads as
  // 60.0.
  const auto thousandths = [&](int reg) { return Long(a, 3 + 2 * (reg - kBlock)) / 1000.0; };
  v[kClock] = b.Clock;
  v[kFrequency] = thousandths(538);
  for (std::size_t i = 0; i < 3; ++i) {
    // Values are two registers wide, so the three phases lie 2 apart: voltages at 540, 542 and
    // 544.
    const int r = static_cast<int>(2 * i);
    v[kV1 + i] = thousandths(540 + r);
    v[kVAngle1 + i] = thousandths(546 + r);
    v[kI1 + i] = thousandths(552 + r);
    v[kIAngle1 + i] = thousandths(560 + r);
    // Powers are taken as the integers they are, without the division by 1000 the other measured
    // values get.
    v[kP1 + i] = Long(a, 3 + 2 * (566 + r - kBlock));
    v[kQ1 + i] = Long(a, 3 + 2 * (572 + r - kBlock));
  }
  v[kCode85] = thousandths(558);
  return b;
}

std::string IonIdentityText(std::int64_t identity) {
  char text[24];
  std::snprintf(text, sizeof text, "%08lld", static_cast<long long>(identity));
  return text;
}

// Builds the request for state_ and leaves state_ alone, so asking again without an accepted
// answer repeats it. State 0 reads the block, 1 the time offset, 2 and 3 the recorder status, 4 or
// 5 the input handles. After that, positions are written in 6, 8 and 10, and the window is read in
// the state that follows: 7 probes the newest records, 9 tests an estimate, 11 reads forward.
std::optional<NextMessage> IonRecorderPolling::Next(std::int32_t address) {
  if (address < 1 || address > 255) return std::nullopt;
  address_ = address;
  const auto a = static_cast<std::uint8_t>(address);
  NextMessage m;
  const auto read = [&](std::uint16_t first, std::uint16_t count) {
    m.Message = ModbusBuildReadHolding(a, first, count);
    m.ResponseLength = ModbusReadAnswerLength(count);
  };
  const auto write = [&](std::uint16_t first, std::initializer_list<std::uint16_t> values) {
    m.Message = ModbusBuildWriteMultiple(a, first, std::span<const std::uint16_t>(values.begin(), values.size()));
    m.ResponseLength = kModbusWriteAnswerLength;
  };
  // The record number goes out high word first: 70000 is written as 1 and 4464.
  const auto position = [&](std::int64_t record) {
    const auto u = static_cast<std::uint32_t>(record);
    write(kPosition, {static_cast<std::uint16_t>(u >> 16), static_cast<std::uint16_t>(u & 0xFFFF)});
  };
  switch (state_) {
    case 0: read(kBlock, kBlockCount); break;
    case 1: read(kTimeOffset, 2); break;
    case 2: write(kStatus, {1}); break;
    case 3: read(kStatus, kStatusCount); break;
    case 4:
    case 5: read(kHandles, kHandleCount); break;
    // Places the three-record window so that its last record is the newest one.
    case 6: position(static_cast<std::int64_t>(newest_) - 2); break;
    case 8:
    case 10: position(position_); break;
    default: read(kWindow, WindowCount(layout_.InputCount)); break;
  }
  // Step compares the answer with this length, so it must belong to the request sent last.
  expectedLength_ = m.ResponseLength;
  return m;
}

// Leaves state_ as it is until the third error in a row, so the same request goes out again. Only
// the error that ends the pass returns to state 0.
void IonRecorderPolling::Bad(IonPollResult& r, const std::string& why, bool always) {
  r.Outcome.Error = true;
  if (always) r.Note = why;
  if (++errors_ >= kErrorsEndingPass) {
    // A meter that stops answering must not hold its line: the pass ends.
    errors_ = 0;
    state_ = 0;
    r.Outcome.Finished = true;
    r.Note = why + "; leitura encerrada após " + std::to_string(kErrorsEndingPass) + " respostas inválidas";
  }
}

void IonRecorderPolling::Complete(IonPollResult& r) {
  state_ = 0;
  r.Outcome.Finished = true;
  r.Completed = true;
  // firstReadingDone_ is false after creation and after ReadAll. The completion that follows
  // leaves full reading, so later passes look for their place by date.
  if (!firstReadingDone_) {
    fullReading_ = false;
    r.FirstCompletion = true;
  }
  firstReadingDone_ = true;
}

// `m` is a record number worked out from dates, and may lie before what the recorder still holds.
void IonRecorderPolling::Estimate(IonPollResult& r, std::int64_t m) {
  if (++estimates_ > kEstimatesPerPass) {
    estimates_ = 0;
    state_ = 0;
    r.Outcome.Error = true;
    r.Outcome.Finished = true;
    r.Note = "posição do registro seguinte ao último gravado não encontrada após " +
             std::to_string(kEstimatesPerPass) + " estimativas; leitura encerrada";
    return;
  }
  // Nothing older can be read, so reading goes forward from the oldest record through state 10,
  // without the date test of state 9. That test would ask for a step back that is not possible.
  if (m <= oldest_) {
    position_ = oldest_;
    state_ = 10;
  } else {
    position_ = static_cast<std::int32_t>(m);
    state_ = 8;
  }
}

bool IonRecorderPolling::StoreWindow(IonPollResult& r, const std::vector<IonRecord>& records, const Context& context,
                                     const Store& store) {
  if (kept_.empty()) keptSince_ = context.NowMs;
  kept_.insert(kept_.end(), records.begin(), records.end());
  // With KeepMs 0 the comparison is 0 < 0, so the window is stored at once. Until the time is up,
  // true means kept, not stored.
  return context.NowMs - keptSince_ < context.KeepMs || StoreKept(r, store);
}

bool IonRecorderPolling::StoreKept(IonPollResult& r, const Store& store) {
  if (kept_.empty()) return true;
  const std::optional<DatePair> stored = store(kept_);
  if (!stored) {
    // Nothing kept reached the database: it stays kept for the next pass,
    // whose reading goes on from where this one stopped.
    storeFailed_ = true;
    if (r.FirstCompletion) {
      // The first reading is done only once its rows are stored.
      completionKept_ = true;
      firstReadingDone_ = false;
    }
    r.Outcome.Error = true;
    r.Outcome.Finished = true;
    r.Completed = false;
    r.FirstCompletion = false;
    state_ = 0;
    return false;
  }
  kept_.clear();
  // A store that took no new row returns dates of 0, and then no stored range is reported.
  if ((*stored)[0] > 0) r.Stored = stored;
  if (std::exchange(completionKept_, false)) {
    firstReadingDone_ = true;
    r.FirstCompletion = true;
  }
  return true;
}

IonPollResult IonRecorderPolling::Process(std::string_view answer, const Context& context, const Store& store) {
  storeFailed_ = false;
  // Step may already have stored or failed to store; storeFailed_ keeps the call below from trying
  // a second time on the same answer.
  IonPollResult r = Step(answer, context, store);
  // A pass that ends or starts over keeps nothing back it can store: an
  // estimate starts from the rows stored, and nobody waits for rows read
  // long ago.
  if (state_ == 0 && !storeFailed_) (void)StoreKept(r, store);
  return r;
}

// Parses the answer by the state that asked for it, then applies it and moves on. The cases of
// both switches must match the requests in Next.
IonPollResult IonRecorderPolling::Step(std::string_view answer, const Context& context, const Store& store) {
  IonPollResult r;
  const auto a = static_cast<std::uint8_t>(address_);
  ModbusReply reply;
  switch (state_) {
    case 0: reply = ModbusParseReadReply(answer, a, kModbusReadHolding, kBlockCount); break;
    case 1: reply = ModbusParseReadReply(answer, a, kModbusReadHolding, 2); break;
    case 2: reply = ModbusParseWriteMultipleReply(answer, a, kStatus, 1); break;
    case 3: reply = ModbusParseReadReply(answer, a, kModbusReadHolding, kStatusCount); break;
    case 4:
    case 5: reply = ModbusParseReadReply(answer, a, kModbusReadHolding, kHandleCount); break;
    case 6:
    case 8:
    case 10: reply = ModbusParseWriteMultipleReply(answer, a, kPosition, 2); break;
    default: reply = ModbusParseReadReply(answer, a, kModbusReadHolding, WindowCount(layout_.InputCount)); break;
  }
  // The exact length is what lets the code below index the frame and dereference DecodeIonWindow
  // without tests of its own.
  if (!reply.Ok() || static_cast<std::int32_t>(answer.size()) != expectedLength_) {
    Bad(r, "resposta inválida");
    return r;
  }
  const std::string_view f = reply.Frame;
  // The first record number in the window shows whether the meter really moved to the position
  // written before it.
  const auto firstNumberIs = [&](std::int64_t number) { return Long(f, 3) == number; };
  switch (state_) {
    case 0: {
      IonBlock block = DecodeIonBlock(f);
      // State 0 is kept, so the block is asked again; the third mismatch in a row refuses the
      // meter.
      if (block.Identity != context.IdNumber) {
        if (++mismatches_ == kMismatchesEndingPass) {
          r.IdMismatch = TextPair{IonIdentityText(context.IdNumber), IonIdentityText(block.Identity)};
          // The meter is not asked again: another device answers at this address.
          identityRefused_ = true;
          mismatches_ = 0;
          errors_ = 0;
          r.Outcome.Finished = true;
        }
        return r;
      }
      // An unchanged clock means no new values: Current stays empty and state 0 asks for the block
      // again instead of going on to the recorder.
      if (block.Clock != context.CurrentClock) r.Current = block;
      // Rows a store refused go in before any more are read.
      if (!StoreKept(r, store)) return r;
      if (r.Current) state_ = 1;
      break;
    }
    case 1:
      // The offset arrives in seconds: -10800 becomes -3 hours.
      layout_.TimeOffsetHours = Long(f, 3) / 3600;
      state_ = 2;
      break;
    case 2: state_ = 3; break;
    case 3: {
      const std::int32_t inputs = CoerceArrayToInteger(f, 9).value_or(0);
      if (inputs < 1 || inputs > kIonMaxInputs) {
        // A window of more inputs would ask more than a read may carry.
        Bad(r, "estado da memória de massa com " + std::to_string(inputs) + " entradas recusado", true);
        return r;
      }
      layout_.InputCount = inputs;
      estimates_ = 0;
      // Bytes 17 and 21 are registers 3007 and 3009, two registers for each record number.
      oldest_ = Long(f, 17);
      newest_ = Long(f, 21);
      if (fullReading_) {
        // A full reading that was interrupted goes on from its position, unless there is none yet
        // or the recorder has dropped that record.
        if (position_ == -1 || position_ < oldest_) position_ = oldest_;
        // States 4 and 5 send the same request. The number carries the choice past it: 5 reads on
        // from position_, 4 first probes the newest records.
        state_ = 5;
      } else if (newest_ == position_) {
        state_ = 0;
        r.Outcome.Finished = true;
      } else {
        state_ = 4;
      }
      break;
    }
    case 4:
    case 5:
      // Clears the columns of the previous pass, since an input may have been given another
      // quantity. If two inputs carry the same handle, the later one wins.
      layout_.InputColumns.fill(-1);
      // Inputs beyond the count carry nothing a record holds.
      for (std::int32_t i = 0; i < layout_.InputCount; ++i) {
        const std::int32_t handle = CoerceArrayToInteger(f, 3 + 2 * i).value_or(0);
        for (std::size_t q = 0; q < kIonQuantities; ++q)
          if (kHandleOf[q] == handle) layout_.InputColumns[q] = i;
      }
      state_ = state_ == 4 ? 6 : 10;
      break;
    case 6: state_ = 7; break;
    case 8: state_ = 9; break;
    case 10: state_ = 11; break;
    case 7: {
      // The window does not show what was asked for, so the pass starts over at the block, without
      // counting an error.
      if (!firstNumberIs(static_cast<std::int64_t>(newest_) - 2)) {
        state_ = 0;
        break;
      }
      const std::vector<IonRecord> records = *DecodeIonWindow(f, layout_);
      // Distance in records from the newest stored row to the first of the window; rounding
      // absorbs the fractions of the day serials.
      const auto k =
          static_cast<std::int64_t>(std::nearbyint((records[0].Date - context.MemMassEndDate) * kRecordsPerDay));
      // The record after the newest stored one. With newest_ 1000 and record 998 an hour past the
      // stored date, k is 12 and m is 998 - 12 + 1 = 987.
      const std::int64_t m = (static_cast<std::int64_t>(newest_) - 2) - k + 1;
      // True when k is 0 or less: the window starts at or before the stored row, so it holds all
      // that is missing and the pass can end here.
      if (m > static_cast<std::int64_t>(newest_) - 2) {
        if (!StoreWindow(r, records, context, store)) return r;
        position_ = newest_;
        Complete(r);
      } else {
        Estimate(r, m);
      }
      break;
    }
    case 9:
    case 11: {
      if (!firstNumberIs(position_)) {
        state_ = 0;
        break;
      }
      const std::vector<IonRecord> records = *DecodeIonWindow(f, layout_);
      // More than 5 minutes means records between the stored row and this window would be skipped,
      // so the estimate moves back. At position 500 with a gap of 30 minutes, k is 6 and the next
      // try is 495. An estimate that lands too early is accepted and read forward.
      if (state_ == 9 && MinuteOf(records[0].Date) - MinuteOf(context.MemMassEndDate) > 5) {
        const auto k =
            static_cast<std::int64_t>(std::nearbyint((records[0].Date - context.MemMassEndDate) * kRecordsPerDay));
        // A record 6 or 7 minutes on rounds to k = 1, the position it stands
        // at: each new estimate moves back at least one record.
        Estimate(r, std::min(static_cast<std::int64_t>(position_) - k + 1, static_cast<std::int64_t>(position_) - 1));
        break;
      }
      if (!StoreWindow(r, records, context, store)) return r;
      // The window covers position_ to position_ + 2. At 998 with newest_ 1000 the reading is
      // complete; with newest_ 1001 one more window follows, whose last two records may still be
      // empty.
      if (newest_ < static_cast<std::int64_t>(position_) + 3) {
        position_ = newest_;
        Complete(r);
      } else {
        position_ += 3;
        state_ = 10;
      }
      break;
    }
    default: state_ = 0; break;
  }
  // Reached by answers that were accepted, so both counters measure failures in a row, not in
  // total.
  errors_ = 0;
  mismatches_ = 0;
  return r;
}

void IonRecorderPolling::ReadAll() {
  firstReadingDone_ = false;
  // With no position, state 3 starts at the oldest record. state_ is not touched here.
  position_ = -1;
  fullReading_ = true;
}

}  // namespace vexor
