// The NBR 14522 meter unit: settings, cache opening, link and reading.
#include "units/nbr14522/Unit_NBR14522.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "common/Timing.h"
#include "platform/DaoDatabase.h"
#include "platform/SystemFolders.h"
#include "platform/moduleFileIO.h"
#include "units/framework/UnitLogName.h"
#include "units/framework/modUnit.h"
#include "units/nbr14522/protocol/Nbr14522Frame.h"

namespace vexor {

namespace {

using namespace nbr14522;
// More blocks than three BCD digits of positions cannot be placed.
constexpr std::uint64_t kMostBlocks = 999;

// Reads an NBR 14522 meter by walking a fixed sequence of commands for each channel group and
// saving what changed. ConnGetNextMessage gets the command for step_ from ConnChooseCommand;
// ConnProcessResponse has the complete answer checked and kept, after which
// ConnProcessMessageSequence advances step_ and group_, or ConnProcessFailure goes back. kept_
// holds the last answers, and comparing against it decides what is read and saved. An occurrence
// interrupts the sequence by turning command_ into 0x37. LoadSettings must run first, as it sets
// the serial and fills kept_ from the cache. The unit collection at the end holds pointers it does
// not own.
std::string Pad8(const std::string& s) {
  std::string t = std::string(8, '0') + s;
  return t.substr(t.size() - 8);
}

std::string Pad8(std::uint64_t n) { return Pad8(std::to_string(n)); }

std::string Two(std::int32_t n) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", n);
  return b;
}

// Blocks of a value count n: n \ 166 + 1.
std::optional<std::int32_t> BlocksOfCount(std::string_view a, std::size_t at) {
  const auto n = BcdNumber(a, at, 3);
  // 165 values give 1 block and 166 give 2. Three BCD bytes can reach 999999, which would be 6025
  // blocks; such counts and damaged digits give nothing, and the callers reject the answer.
  if (!n || *n / 166 + 1 > kMostBlocks) return std::nullopt;
  return static_cast<std::int32_t>(*n / 166 + 1);
}

}  // namespace

std::string nbr14522::ProgramVolumeSerial() {
  std::error_code ec;
  // Finds the volume that holds the executable. The error code keeps a failed read from throwing,
  // and the root directory then stands in.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return GetVolumeSerial(ec ? std::string("/") : exe.parent_path().string());
}

Unit_NBR14522::Unit_NBR14522() : clock_([] { return ElapsedMilliseconds(); }) {}

Unit_NBR14522::~Unit_NBR14522() {
  // The collection keeps a plain pointer to the unit, which would dangle after this.
  if (collection_) collection_->Remove(collectionKey_);
}

void Unit_NBR14522::Log(const std::string& text) const { (void)WriteLog(UnitLogLine(*this, text)); }

// LoadSettings uses this too: it keeps the text, numeric and web forms of the id in step. The cast
// needs a value within 32 signed bits, which LoadSettings checks beforehand.
void Unit_NBR14522::IdForTest(const std::string& id) {
  id_ = id;
  numericId_ = std::strtod(id.c_str(), nullptr);
  webId_ = CoerceLongToBytes(static_cast<std::int32_t>(numericId_));
}

VarsSetView Unit_NBR14522::Vars(std::int32_t VarsSet) {
  if (VarsSet != -1) return {};
  return VarsSetView(InstantVarsMap(), vars_, kInstantValues, true);
}

vexor::VarsGraphPars& Unit_NBR14522::VarsGraphPars() {
  if (!graphPars_) graphPars_ = std::make_unique<vexor::VarsGraphPars>();
  return *graphPars_;
}

double Unit_NBR14522::MemMassEndDate() const {
  double end = 0;
  // The newest date over all groups, or 0 when no group has data.
  for (double d : dates_.Last) end = std::max(end, d);
  return end;
}

double Unit_NBR14522::MemMassStartDate() const {
  double start = 0;
  // A zero date means a group without data and is passed over, or it would win as the smallest: 0,
  // 45000 and 44990 give 44990.
  for (double d : dates_.First)
    if (d != 0 && (start == 0 || d < start)) start = d;
  return start;
}

void Unit_NBR14522::ConnResetProcess() {
  // Reset inside a group's phases: the parameters kept at step 3 would hide
  // the change whose data was not stored yet, so the next pass reads it again.
  if (step_ >= 4 && step_ <= 28 && paramsAtStep3_.size() == kBlockLength)
    kept_.Of(0x21).replace(static_cast<std::size_t>(group_) * kBlockLength, kBlockLength, paramsAtStep3_);
  step_ = 0;
  // Also drops an occurrence still being cleared, since command_ may be 0x37. readAll_,
  // pendingExport_ and dates_ are left alone, so requests for a full read and exports still due
  // outlive the reset.
  command_ = 0;
  readingKind_ = 0;
  group_ = 0;
  link_.Reset();
}

bool Unit_NBR14522::AddressRefused() const {
  // Protocol 2 takes 1 to 255 and protocol 3 takes 0 to 99; any other only needs a number that is
  // not negative.
  const bool refused = (protocol_ == 2 && (address_ < 1 || address_ > 255)) ||
                       (protocol_ == 3 && (address_ < 0 || address_ > 99)) || address_ < 0;
  // Both ConnPollable and ConnGetNextMessage come through here, so the flag keeps a bad address
  // from filling the log.
  if (refused && !addressLogged_) {
    addressLogged_ = true;
    Log("endereço " + std::to_string(address_) + " inválido para o protocolo; a unidade não é lida.");
  }
  return refused;
}

bool Unit_NBR14522::ConnPollable() const { return !idMismatchRaised_ && !AddressRefused(); }

// ---- Settings and cache --------------------------------------------------

bool Unit_NBR14522::LoadSettings(const std::string& Id, const std::string&, std::uint8_t Context) {
  const std::string path = DataFolder() + Id + ".mdb";
  bool found = false;
  auto db = DaoDatabase::Open(path);
  std::optional<SettingsRow> row;
  if (!db) {
    Log("banco de dados não aberto: " + db.status().description());
  } else if (DaoStatus s = ReadSettingsRow(*db, Id, row); !s.ok()) {
    Log("configurações não lidas: " + s.description());
    row.reset();
  }
  char* end = nullptr;
  const double numeric = std::strtod(Id.c_str(), &end);
  // The whole text must be a number ("123a" stops at the a) that fits 32 signed bits, as IdForTest
  // casts it and answers are matched by it. Dropping the row makes the load return false.
  if (row && (Id.empty() || *end != '\0' || numeric < 0 || numeric > 2147483647)) {
    Log("Id não numérico; a unidade não é criada.");
    row.reset();
  }
  if (row) {
    found = true;
    IdForTest(Id);
    tabIndex_ = row->Indice & 32767;
    onLine_ = row->Enabled;
    identification_ = row->Identification;
    Protocol(row->Protocolo);
    connPars_.AccessMode = row->AccessMode;
    connPars_.AccessTime = row->AccessTime;
    // Kept whole: a value that does not fit its framing is refused, not masked.
    address_ = row->Address;
    connPars_.Address = row->Address;
    connPars_.Baudrate = ValidateBaudRate(row->Baudrate, 115200);
    connPars_.ConnType = row->ConnType;
    // Clearing the sign bit turns a negative value into a large one, which the limit then catches:
    // -1 becomes 2147483647 and ends as 3600000. The timeout below works the same way with 60000.
    connPars_.Delay = std::min(row->Delay & 0x7FFFFFFF, 3600000);
    std::string ip = row->IpAddress;
    // A text of blanks only is handled too: the first erase empties it, and the second then starts
    // at position 0 of an empty string.
    ip.erase(0, ip.find_first_not_of(' '));
    ip.erase(ip.find_last_not_of(' ') + 1);
    connPars_.IpAddress = ip;
    connPars_.PhoneNumber = row->PhoneNumber;
    connPars_.Port = row->Port & 32767;
    connPars_.SilentInterval = 0;
    connPars_.StopBit = 1;
    connPars_.Timeout = std::min(row->Timeout & 0x7FFFFFFF, 60000);
    // Closed first because MemMassName opens the same file again.
    db->Close();
    MemMassName(path);
    K_ = row->K;
    Kv_ = row->Kv;
    Ki_ = row->Ki;
    auto& gp = VarsGraphPars();
    gp.RedimPars(3);
    // Zero or negative bases are replaced by 115 and 5.
    gp.PU(0, row->PU[0] > 0 ? row->PU[0] : 115);
    gp.PU(1, row->PU[1] > 0 ? row->PU[1] : 5);
    static const char* kFormats[4] = {"#,###,##0", "#,###,##0.0", "#,###,##0.00", "#,###,##0.000"};
    for (std::int32_t g = 0; g < 4; ++g) {
      const auto i = static_cast<std::size_t>(g);
      gp.Ymin(g, row->CotaMinima[i]);
      gp.Ymax(g, row->CotaMaxima[i]);
      // The mask keeps the index within the four formats; a stored 5 is taken as 1.
      gp.Format(g, kFormats[row->CasasDecimais[i] & 3]);
      std::string prefix;
      double factor = 1;
      if (g < 2) {
        if (row->Unidade[i] & 1) prefix = "k", factor = 0.001;
      } else if (g == 2) {
        // With code 2 the factor of 0.000001 shows 3450000 as 3.45 with prefix M. Quantities 0 and
        // 1 know only "k", and quantity 3 turns 0.92 into 92 with "%".
        switch (row->Unidade[i] & 3) {
          case 1: prefix = "k", factor = 0.001; break;
          case 2: prefix = "M", factor = 0.000001; break;
          default: break;
        }
      } else if (row->Unidade[i] & 1) {
        prefix = "%", factor = 100;
      }
      gp.Prefix(g, prefix);
      gp.PrefixFactor(g, factor);
    }
    if (!MakeExportationFolders(50, Id)) Log("pastas de exportação não criadas.");
  }
  // Applied even when no row was found, and after the row's own ConnType, which it overrides.
  if (Context & kContextCloudOnly) connPars_.ConnType = ConnTypeWebServer;
  return found;
}

void Unit_NBR14522::MemMassName(const std::string& strNewValue) {
  memMassName_ = strNewValue;
  auto db = DaoDatabase::Open(memMassName_);
  CacheOpening c;
  if (!db) {
    Log("cache não aberto: " + db.status().description());
  } else if (DaoStatus s = OpenCache(*db, c); !s.ok()) {
    Log("cache não lido: " + s.description());
    // A cache read halfway is dropped as a whole, so kept_ and dates_ do not take part of it.
    c = CacheOpening{};
  }
  for (const auto& f : c.Ignored) Log("resposta armazenada em \"" + f + "\" ignorada (não hexadecimal).");
  // Stored answers become the base of comparison, so after a restart an answer equal to the cached
  // one is not taken for a change. Commands absent from the cache keep what kept_ already had.
  if (c.Answer28) kept_.Of(0x28) = *c.Answer28;
  if (c.Answer25) kept_.Of(0x25) = *c.Answer25;
  for (std::size_t g = 0; g < kChannelGroups; ++g)
    if (c.Answer21[g]) kept_.Of(0x21).replace(g * kBlockLength, kBlockLength, *c.Answer21[g]);
  for (std::size_t g = 0; g < kChannelGroups; ++g) {
    // A group without stored data leaves its dates untouched, so zeros from the cache do not wipe
    // them.
    if (c.Dates.Last[g] != 0) {
      dates_.First[g] = c.Dates.First[g];
      dates_.Last[g] = c.Dates.Last[g];
    }
  }
  if (c.HasLog) {
    connPars_.LastAccessDate = c.LastAccessDate;
    connPars_.LastAccessSetupDuration = c.LastAccessSetupDuration;
    connPars_.LastAccessTotalDuration = c.LastAccessTotalDuration;
    connPars_.LastAccessResult = c.LastAccessResult;
  }
  connPars_.NextAccess = CalcNextAccess(connPars_.LastAccessDate, connPars_.AccessMode, connPars_.AccessTime);
}

void Unit_NBR14522::MemMassReadAll() {
  // Kept answers of zeros differ from whatever the meter answers, as those
  // of a new cache do.
  for (std::uint8_t c : {0x21, 0x25, 0x28}) std::fill(kept_.Of(c).begin(), kept_.Of(c).end(), '\0');
  // Otherwise ConnResetProcess could put the old parameters back over the zeros and hide the
  // change this method wants seen.
  paramsAtStep3_.clear();
  // Each flag makes DayCountByte ask for the whole memory until that group's 0x52 answer has been
  // stored.
  readAll_.fill(true);
}

bool Unit_NBR14522::MemMassReadingAll() const {
  return std::any_of(readAll_.begin(), readAll_.end(), [](bool b) { return b; });
}

// ---- Link ------------------------------------------------------------------

NextMessage Unit_NBR14522::ConnGetNextMessage() {
  NextMessage m;
  // An empty message: there is no framing this address could go into.
  if (AddressRefused()) return m;
  // Framing, address and reader serial are handed over for each message, so changed settings take
  // effect with the next one.
  link_.SetFraming(static_cast<Framing>(protocol_));
  link_.SetAddress(static_cast<std::uint8_t>(address_ & 0xFF));
  ByteString serial(3, '\0');
  (void)PutReaderSerial(serial, 0, nbr14522::ProgramVolumeSerial);
  link_.SetReaderSerial({ByteAt(serial, 0), ByteAt(serial, 1), ByteAt(serial, 2)});
  LinkMessage l = link_.Next([this] { return ConnChooseCommand(); });
  m.Message = std::move(l.Message);
  m.ResponseLength = l.ResponseLength;
  m.ResponseLimit = l.ResponseLimit;
  // A pause already pending, such as the one after a NAK, is kept instead of being replaced.
  // parameterNibble_ comes from the last 0x21 answer.
  if (l.Pause == LinkPause::UnlessParameterNibble && parameterNibble_ == 0 && pendingDelay_ == 0) pendingDelay_ = 100;
  if (l.Pause == LinkPause::Always && pendingDelay_ == 0) pendingDelay_ = 100;
  // Only a serial line uses the pause up; on other connections it stays pending and is not sent
  // along.
  if (connPars_.ConnType == ConnTypeSerial) {
    m.MessageDelay = pendingDelay_;
    pendingDelay_ = 0;
  }
  if (l.CommandBuilt) RaiseUnitEvent(ObjectEventCode::ConnProgress);
  return m;
}

ResponseOutcome Unit_NBR14522::ConnProcessResponse(const ByteString& Response, std::int32_t, bool Timeout) {
  ResponseOutcome out;
  const LinkResult r = link_.Process(Response, Timeout, NowMs());
  if (r.NakPause) pendingDelay_ = 100;
  if (r.Progress) RaiseUnitEvent(ObjectEventCode::ConnProgress);
  switch (r.What) {
    // None and More both leave the answer incomplete: no step moves and no failure is counted.
    case LinkResult::Kind::None:
      out.PerformanceVarsLocked = r.PerformanceVarsLocked;
      return out;
    case LinkResult::Kind::More:
      out.ExtraBytes = r.ExtraBytes;
      out.PerformanceVarsLocked = r.PerformanceVarsLocked;
      return out;
    case LinkResult::Kind::Failed:
      out.Error = true;
      ConnProcessFailure(out.Finished);
      return out;
    case LinkResult::Kind::Complete:
      break;
  }
  const Verdict v = ConnProcessCommandResponse(link_.AnswerBuffer());
  if (v == Verdict::Accepted) {
    // Runs before the link is told of the acceptance, because it decides Finished, which the link
    // is given.
    ConnProcessMessageSequence(out.Finished);
    // Any accepted answer restarts the count, so the seven failures that end a turn must follow
    // one another.
    failureCount_ = 0;
    link_.Accepted(out.Finished);
    out.PerformanceVarsLocked = r.PerformanceVarsLocked;
    return out;
  }
  // A complete answer with unacceptable content is treated like a failed transfer, so the link is
  // told as well.
  link_.Fail();
  out.Error = true;
  ConnProcessFailure(out.Finished);
  // Ends the turn at once, without waiting for seven failures.
  if (v == Verdict::RejectedEndTurn) {
    failureCount_ = 0;
    out.Finished = true;
  }
  return out;
}

// ---- Reading -----------------------------------------------------------------

std::uint8_t Unit_NBR14522::GetSequenceCommand(std::int32_t step) {
  // Step 3 reads a group's parameters and picks the way on: from step 4 for the previous and
  // current data, from step 12 for the current data alone. Counts come before the blocks they
  // describe: 0x22 at step 5 before 0x27 at step 11, and 0x51 at step 19 before 0x52 at step 20.
  static constexpr std::array<std::uint8_t, 29> kSteps{0x14, 0x28, 0x25, 0x21, 0x14, 0x22, 0x80, 0x24, 0x41, 0x42,
                                                       0x43, 0x27, 0x14, 0x21, 0x80, 0x23, 0x44, 0x45, 0x46, 0x51,
                                                       0x52, 0x14, 0x21, 0x80, 0x23, 0x44, 0x45, 0x46, 0x26};
  return step >= 0 && step < 29 ? kSteps[static_cast<std::size_t>(step)] : 0;
}

std::uint8_t Unit_NBR14522::DayCountByte(std::int32_t group) const {
  // Day count 0 asks for the whole current memory.
  if (readAll_[static_cast<std::size_t>(std::clamp(group, 0, kChannelGroups - 1))]) return 0;
  const std::string_view p = kept_.Slot(0x21, group);
  // The meter's own clock from the kept parameters. If unreadable it counts as 0, and the result
  // below becomes one day when the group has stored data.
  const double t = MeterDateTime(p, 12, 15).value_or(0);
  const double last = dates_.Last[static_cast<std::size_t>(std::clamp(group, 0, kChannelGroups - 1))];
  // Started days count in full: a clock 2.3 days past the newest record asks for 3. A group
  // without stored data has last at 0, so the difference exceeds 99 and the whole memory is asked
  // for.
  double d = std::floor(t - last) + 1;
  // A meter clock behind the newest record still asks for one day.
  if (d < 1) d = 1;
  // More than 99 days do not fit two BCD digits, so the whole memory is requested.
  if (d > 99) d = 0;
  const int n = static_cast<int>(d);
  // Packs the number as BCD: 23 days become 0x23.
  return static_cast<std::uint8_t>((n / 10) * 16 + n % 10);
}

LinkCommand Unit_NBR14522::ConnChooseCommand() {
  // Clearing an occurrence goes ahead of the sequence and leaves step_ alone, so the interrupted
  // command can be chosen again afterwards.
  if (command_ == 0x37) return {0x37, static_cast<std::uint8_t>(occurrenceCode_), 0};
  if (step_ < 0 || step_ > 28) step_ = 0;
  command_ = GetSequenceCommand(step_);
  const auto g = static_cast<std::uint8_t>(group_);
  switch (command_) {
    case 0x21:
    case 0x22:
      return {static_cast<std::uint8_t>(command_), 0, g};
    case 0x51:
      // The one command here that carries a day count besides the group.
      return {0x51, DayCountByte(group_), g};
    default:
      return {static_cast<std::uint8_t>(command_), 0, 0};
  }
}

// True means only that a comparison was asked for and found a difference. With compare false the
// answer is kept and the result is still false, so false is no sign of failure.
bool Unit_NBR14522::KeepCommandAnswer(std::string_view answer, bool compare) {
  if (command_ <= 0 || command_ > 255 || answer.size() < kBlockLength) return false;
  const auto c = static_cast<std::uint8_t>(command_);
  ByteString& dest = kept_.Of(c);
  std::size_t at = 0;
  if (KeptAnswers::Grouped(c)) {
    // Grouped answers lie one after another in a single buffer, each at group times block length;
    // the buffer grows with zeros, which then count as a different earlier answer.
    at = static_cast<std::size_t>(group_) * kBlockLength;
    if (dest.size() < at + kBlockLength) dest.resize(at + kBlockLength, '\0');
  } else if (IsMassMemoryCommand(c)) {
    dest.assign(kBlockLength, '\0');
  } else if (dest.size() < kBlockLength) {
    dest.assign(kBlockLength, '\0');
  }
  if (compare && std::string_view(dest).substr(at, kBlockLength) == answer.substr(0, kBlockLength)) return false;
  dest.replace(at, kBlockLength, answer.substr(0, kBlockLength));
  return compare;
}

Unit_NBR14522::Verdict Unit_NBR14522::ConnProcessCommandResponse(std::string_view a) {
  if (a.empty()) return Verdict::Rejected;
  const std::uint8_t code = ByteAt(a, 0);
  std::size_t blocks = 1;
  if (IsMassMemoryCommand(code)) {
    if (a.size() % kBlockLength != 0) return Verdict::Rejected;
    blocks = a.size() / kBlockLength;
    for (std::size_t k = 0; k < blocks; ++k) {
      const std::string_view b = a.substr(k * kBlockLength, kBlockLength);
      const auto n = BlockNumber(b);
      // Blocks must run 1, 2, 3 without gap or repeat, or the whole answer is rejected. The
      // remainder by 1000 leaves the thousands digit out of the comparison.
      if (ByteAt(b, 0) != command_ || !n || *n % 1000 != k + 1) return Verdict::Rejected;
    }
    // The high nibble of byte 5 must be 1 in the last block; without that mark the answer stopped
    // early.
    if ((ByteAt(a, (blocks - 1) * kBlockLength + 5) >> 4) != 1) return Verdict::Rejected;
  } else if (a.size() != kBlockLength) {
    return Verdict::Rejected;
  }
  for (std::size_t k = 0; k < blocks; ++k) {
    // Serial digits that are not decimal make the answer damaged, not another meter's.
    const auto serial = BlockSerial(a.substr(k * kBlockLength, kBlockLength));
    if (!serial || *serial == 0) return Verdict::Rejected;
    if (static_cast<double>(*serial) != numericId_) {
      // Three foreign answers with no accepted one between them raise the event once, and the flag
      // then makes ConnPollable false. A single stray answer is merely rejected.
      if (++idMismatchCount_ == 3 && !idMismatchRaised_) {
        idMismatchRaised_ = true;
        RaiseUnitEvent(ObjectEventCode::IdMismatch, TextPair{Pad8(id_), Pad8(*serial)});
      }
      return Verdict::Rejected;
    }
  }
  // True while 0x37 is out, and also when no command is set.
  const bool clearing = command_ == 0x37 || command_ == 0;
  Verdict v = Verdict::Accepted;
  // Accepted in place of the expected answer, so the sequence moves past this step. While an
  // occurrence is being cleared there is no step to pass, and it is rejected.
  if (code == 0x39) {
    if (clearing) return Verdict::Rejected;
    (void)KeepCommandAnswer(a, false);
  } else if (code == 0x40) {
    const std::uint8_t occurrence = ByteAt(a, 5);
    if (clearing && occurrence == 0x46) return Verdict::Rejected;
    // An occurrence that comes back on every step would hold the turn for ever.
    if (++occurrencesInRow_ >= 7) {
      occurrencesInRow_ = 0;
      Log("ocorrências repetidas; leitura interrompida.");
      return Verdict::RejectedEndTurn;
    }
    if (occurrence == 0x46) (void)KeepCommandAnswer(a, false);
    // The next message sends 0x37 with this code. Acceptance alone does not advance step_, because
    // ConnProcessMessageSequence returns at once for 0x37.
    command_ = 0x37;
    occurrenceCode_ = occurrence;
  } else if (code != command_) {
    return Verdict::Rejected;
  } else {
    switch (code) {
      case 0x14:
        // An answer identical to the kept one changes no values and raises no event.
        if (KeepCommandAnswer(a, true)) {
          UpdateInstantVars();
          RaiseUnitEvent(ObjectEventCode::CurrentValuesUpdated);
          if (collection_) collection_->FireUnitEvent(*this, ObjectEventCode::CurrentValuesUpdated, std::int32_t{0});
        }
        break;
      case 0x28:
        // The answer is saved only if it differs from the kept one, so unchanged data does not
        // rewrite the table on each pass.
        if (KeepCommandAnswer(a, true)) SaveLogged("Alterações");
        break;
      case 0x25:
        if (KeepCommandAnswer(a, true)) SaveLogged("Interrupções");
        break;
      case 0x21:
        v = GroupParameters(a);
        break;
      case 0x22:
      case 0x51: {
        // The value count lies at a different offset in each of the two answers. It tells the link
        // how many blocks the mass memory answer to come will have.
        const auto n = BlocksOfCount(a, code == 0x22 ? 77 : 74);
        if (!n) return Verdict::Rejected;
        (void)KeepCommandAnswer(a, false);
        link_.ExpectedBlocks(*n);
        break;
      }
      case 0x80:
        (void)KeepCommandAnswer(a, false);
        // Taken from the first such answer only; later ones are just kept.
        if (!meterParametersRead_) MeasurementParameters(a);
        break;
      case 0x26:
      case 0x52:
        if (!ProcessMassMemoryAnswer(a)) return Verdict::Rejected;
        // Remembers the first group whose data awaits export: entry 0 for current billing, entry 1
        // for the historical one, -1 for none. The export waits until step 3 meets that group
        // again with unchanged parameters.
        if (pendingExport_[0] == -1) pendingExport_[0] = group_;
        break;
      case 0x27:
        if (!ProcessMassMemoryAnswer(a)) return Verdict::Rejected;
        if (pendingExport_[1] == -1) pendingExport_[1] = group_;
        break;
      case 0x37:
        // With command_ at 0, ConnProcessMessageSequence looks at the occurrence code to choose
        // between repeating the step and passing it.
        command_ = 0;
        break;
      case 0x20:
      case 0x23:
      case 0x24:
      case 0x41:
      case 0x42:
      case 0x43:
      case 0x44:
      case 0x45:
      case 0x46:
        (void)KeepCommandAnswer(a, false);
        break;
      default:
        break;
    }
  }
  if (v == Verdict::Accepted) {
    idMismatchCount_ = 0;
    // Occurrences and their clearings leave the count standing; otherwise an occurrence, a
    // clearing and the same occurrence again would not add up to the limit.
    if (code != 0x40 && code != 0x37) occurrencesInRow_ = 0;
  }
  return v;
}

Unit_NBR14522::Verdict Unit_NBR14522::GroupParameters(std::string_view a) {
  const auto blocks = BlocksOfCount(a, 74);
  if (!blocks) return Verdict::Rejected;
  parameterNibble_ = ByteAt(a, 152) >> 4;
  if (const auto code = BcdNumber(a, 152, 2)) parameterCode_ = static_cast<std::int32_t>(*code);
  std::int32_t count = ByteAt(a, 246);
  // A count byte of 0 means the meter names no number: 2 groups for parameter code 180, 1 for any
  // other.
  if (count == 0) count = parameterCode_ == 180 ? 2 : 1;
  if (count > kChannelGroups) {
    if (!groupsCappedLogged_) {
      groupsCappedLogged_ = true;
      Log("o medidor anuncia " + std::to_string(count) + " grupos de canais; lidos 7.");
    }
    count = kChannelGroups;
  }
  groupCount_ = count;
  // Step 13 reads 0x21 as well, but only to refresh the kept copy; the choice of what to read is
  // made here alone.
  if (step_ == 3) {
    const std::string_view kept = kept_.Slot(0x21, group_);
    // Saved before the new answer replaces it, so that ConnResetProcess can undo the change if the
    // group's data is not stored in time.
    paramsAtStep3_.assign(kept);
    // Bytes 18 to 23 are tested first because the way from step 4 runs on through step 20 and so
    // includes all that kind 3 reads. Bytes 12 to 17, the clock DayCountByte uses, matter only
    // when those are equal.
    if (kept.substr(18, 6) != a.substr(18, 6)) {
      readingKind_ = 2;
    } else if (kept.substr(12, 6) != a.substr(12, 6)) {
      readingKind_ = 3;
    }
  }
  (void)KeepCommandAnswer(a, false);
  link_.ExpectedBlocks(*blocks);
  return Verdict::Accepted;
}

void Unit_NBR14522::MeasurementParameters(std::string_view a) {
  meterParametersRead_ = true;
  const auto ratio = [&](std::size_t num, std::size_t den, double& into) {
    const auto n = BcdNumber(a, num, 3);
    const auto d = BcdNumber(a, den, 3);
    // Damaged digits or a zero denominator leave the value at hand unchanged; 115 over 2 gives
    // 57.5.
    if (n && d && *d != 0) into = static_cast<double>(*n) / static_cast<double>(*d);
  };
  nbr14522::MeasurementParameters p{K_, Kv_, Ki_, {}};
  ratio(141, 144, p.K);
  ratio(153, 156, p.Kv);
  ratio(159, 162, p.Ki);
  for (std::size_t i = 202; i < 216; ++i)
    if (a[i] != '\0') p.MeterText += a[i];
  p.MeterText.erase(0, p.MeterText.find_first_not_of(' '));
  p.MeterText.erase(p.MeterText.find_last_not_of(' ') + 1);
  // The new factors apply in memory even when the database cannot be opened below.
  K_ = p.K, Kv_ = p.Kv, Ki_ = p.Ki;
  auto db = DaoDatabase::Open(memMassName_);
  if (!db) {
    Log("parâmetros de medição não gravados: " + db.status().description());
    return;
  }
  MeasurementOutcome outcome;
  if (DaoStatus s = ApplyMeasurementParameters(*db, Pad8(id_), p, outcome); !s.ok()) {
    Log("parâmetros de medição não gravados: " + s.description());
    return;
  }
  if (!outcome.RowFound) return;
  K_ = p.K, Kv_ = p.Kv, Ki_ = p.Ki;
  if (outcome.MeterTextRefused)
    Log("identificação do medidor \"" + p.MeterText + "\" recusada para \"Exportação - CCEE-XML\".");
}

void Unit_NBR14522::SaveLogged(const std::string& table) {
  auto db = DaoDatabase::Open(memMassName_);
  DaoStatus s = db ? SaveCommandResponse(*db, table, kept_, group_, Now()) : db.status();
  if (!s.ok()) Log("\"" + table + "\" não gravado: " + s.description());
}

void Unit_NBR14522::ExportLogged(const std::string& table) {
  // A unit without an export does nothing here; a failed one is logged and does not disturb the
  // reading.
  if (export_ && !export_->ExportBilling(*this, table)) Log("exportação de \"" + table + "\" com falha.");
}

bool Unit_NBR14522::ProcessMassMemoryAnswer(std::string_view answer) {
  const std::uint8_t code = ByteAt(answer, 0);
  std::uint8_t params;
  std::string table;
  switch (code) {
    // Each mass memory answer goes with the answer that gave its value count: 0x26 with 0x21, 0x27
    // with 0x22 and 0x52 with 0x51.
    case 0x26: params = 0x21, table = "Faturamento atual"; break;
    case 0x27: params = 0x22, table = "Faturamento histórico"; break;
    case 0x52: params = 0x51, table = "Faturamento atual"; break;
    default: return true;
  }
  // The complete answer, all blocks, has to be kept before SaveCounters and SaveCommandResponse,
  // as both read it from kept_.
  kept_.Of(code).assign(answer);
  auto db = DaoDatabase::Open(memMassName_);
  if (!db) {
    StoreFailed("contadores não gravados", db.status());
    return false;
  }
  CountersResult result;
  // dates_ is passed along so the group's first and last dates can follow what was stored;
  // DayCountByte works from them.
  if (DaoStatus s = SaveCounters(*db, kept_.Of(params), kept_.Of(code), group_, dates_, result); !s.ok()) {
    StoreFailed("contadores não gravados", s);
    return false;
  }
  StoreDone();
  // Returning false rejects the answer, so the failure path reads the phase again.
  if (result != CountersResult::Stored) {
    Log("memória de massa recusada (contagem de valores).");
    return false;
  }
  // A failure here is only logged: the counters are already stored, and rejecting the answer would
  // read them all again.
  if (DaoStatus s = SaveCommandResponse(*db, table, kept_, group_, Now()); !s.ok())
    Log("\"" + table + "\" não gravado: " + s.description());
  // The request for the whole memory is met only now, after the counters are stored; an earlier
  // failure leaves it standing.
  if (code == 0x52 && group_ >= 0 && group_ < kChannelGroups) readAll_[static_cast<std::size_t>(group_)] = false;
  return true;
}

void Unit_NBR14522::ConnProcessMessageSequence(bool& Finished) {
  // An occurrence has just come in and its 0x37 is still to be sent, so the step waits.
  if (command_ == 0x37) return;
  // After a clearing the step is repeated, as its command got no answer. Code 0x46 is the
  // exception: the sequence goes on past the step.
  if (command_ == 0 && occurrenceCode_ != 0x46) return;
  if (command_ == 0) occurrenceCode_ = 0;
  switch (step_) {
    case 3:
      if (readingKind_ == 2) {
        readingKind_ = 0;
        step_ = 4;
      } else if (readingKind_ == 3) {
        readingKind_ = 0;
        step_ = 12;
      } else {
        // Reaching this branch means the group's parameters show no change, so the data waiting
        // for export is complete.
        if (pendingExport_[1] == group_) {
          pendingExport_[1] = -1;
          ExportLogged("Faturamento histórico");
        }
        if (pendingExport_[0] == group_) {
          pendingExport_[0] = -1;
          const double x = MeterDateTime(kept_.Slot(0x21, 0), 12, 15).value_or(0);
          const double day = std::floor(x);
          // The current billing is exported at most once per day of the meter's clock, read from
          // group 0. A further change on the same day clears the pending mark without an export.
          if (std::floor(currentBillingDate_) != day) {
            currentBillingDate_ = day;
            ExportLogged("Faturamento atual");
          }
        }
        if (group_ < groupCount_ - 1) {
          // step_ stays at 3, so the next command reads the parameters of the next group.
          ++group_;
        } else {
          group_ = 0;
          step_ = 0;
          // With an export still pending the turn goes on from step 0, and the pass that follows
          // reaches the group concerned.
          if (pendingExport_[0] == -1 && pendingExport_[1] == -1) {
            // DataStored is raised only by the first pass that completes; later ones end the turn
            // without it.
            if (!readingCompleted_) {
              readingCompleted_ = true;
              RaiseUnitEvent(ObjectEventCode::DataStored);
            }
            Finished = true;
          }
        }
      }
      break;
    case 20:
      // The data of this group is read; the next group starts at its parameters. After the last
      // group the sequence returns to step 0 without ending the turn, which happens only at step
      // 3.
      if (group_ < groupCount_ - 1) {
        ++group_;
        step_ = 3;
      } else {
        group_ = 0;
        step_ = 0;
      }
      break;
    default:
      step_ = step_ >= 28 ? 0 : step_ + 1;
      break;
  }
}

void Unit_NBR14522::ConnProcessFailure(bool& Finished) {
  // A failure goes back to the start of its phase, because the mass memory blocks depend on the
  // count read before them: a failure at step 20 resumes at 12 and asks 0x51 again. Steps 0 to 3
  // are simply repeated.
  if (step_ >= 4 && step_ <= 11) {
    step_ = 4;
  } else if (step_ >= 12 && step_ <= 20) {
    step_ = 12;
  } else if (step_ >= 21 && step_ <= 28) {
    step_ = 21;
  }
  // The seventh failure in a row ends the turn; step_ and group_ keep their place here.
  if (++failureCount_ >= 7) {
    failureCount_ = 0;
    Finished = true;
  }
}

std::string Unit_NBR14522::ConnGetProgressInfo() {
  if (ConnStatus() != ConnStatusConnected) return "-";
  // Each group covers three channels: group 0 shows 01, 02 and 03, group 2 shows 07, 08 and 09.
  const std::string c1 = Two(3 * group_ + 1), c2 = Two(3 * group_ + 2), c3 = Two(3 * group_ + 3);
  const std::string L = c1 + ", " + c2 + " e " + c3 + " ...";
  const std::string pct = " (" + std::to_string(link_.BlockProgress()) + "%)";
  switch (command_) {
    case 0x14: return "Lendo grandezas instantâneas ...";
    case 0x21: return "Lendo parâmetros atuais dos canais " + L;
    case 0x22: return "Lendo parâmetros anteriores dos canais " + L;
    case 0x23: return "Lendo registradores atuais dos canais " + L;
    case 0x24: return "Lendo registradores anteriores dos canais " + L;
    case 0x25: return "Lendo registros de interrupção de energia ...";
    case 0x26:
    case 0x52: return "Lendo memória de massa atual dos canais " + L + pct;
    case 0x27: return "Lendo memória de massa anterior dos canais " + L + pct;
    case 0x28: return "Lendo registros de alterações ...";
    case 0x37: return "Alterando condição de ocorrência ...";
    case 0x41: return "Lendo registradores parciais anteriores do canal " + c1 + " ...";
    case 0x42: return "Lendo registradores parciais anteriores do canal " + c2 + " ...";
    case 0x43: return "Lendo registradores parciais anteriores do canal " + c3 + " ...";
    case 0x44: return "Lendo registradores parciais atuais do canal " + c1 + " ...";
    case 0x45: return "Lendo registradores parciais atuais do canal " + c2 + " ...";
    case 0x46: return "Lendo registradores parciais atuais do canal " + c3 + " ...";
    case 0x51: return "Lendo memória de massa atual dos canais " + L;
    case 0x80: return "Lendo parâmetros de medição dos canais " + L;
    default: return "";
  }
}

// ---- Collection ----------------------------------------------------------------

void Units_NBR14522::Add(Unit_NBR14522& item, const std::string& key, const std::string& before,
                         const std::string& after) {
  item.Collection(key, this);
  auto at = items_.end();
  const auto find = [&](const std::string& k) {
    return std::find_if(items_.begin(), items_.end(), [&](const auto& p) { return p.first == k; });
  };
  // A given before key wins over after. A key that is not found puts the unit at the end, and
  // equal keys are not refused: Item and Remove then act on the first.
  if (!before.empty()) at = find(before);
  else if (!after.empty() && find(after) != items_.end()) at = find(after) + 1;
  items_.insert(at, {key, &item});
}

Unit_NBR14522* Units_NBR14522::Item(std::int32_t index) const {
  return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)].second : nullptr;
}

Unit_NBR14522* Units_NBR14522::Item(const std::string& key) const {
  for (const auto& [k, u] : items_)
    if (k == key) return u;
  return nullptr;
}

void Units_NBR14522::Remove(const std::string& key) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (it->first != key) continue;
    // Detaches the unit before its entry goes. The key may be the unit's own collectionKey_,
    // passed by reference from the destructor, so it is not read again after this call.
    it->second->Collection({}, nullptr);
    items_.erase(it);
    return;
  }
}

void Units_NBR14522::Terminate() {
  // Units can outlive the collection; detached here, their destructors do not call back into it.
  for (auto& [k, u] : items_) u->Collection({}, nullptr);
  items_.clear();
}

}  // namespace vexor
