// Runs of failed stores of a unit: counted, shown and logged twice.
#include "units/framework/StoreFailures.h"

#include "platform/DaoLocks.h"

namespace vexor {

std::string StoreFailureCause(const DaoStatus& status, const std::string& file) {
  switch (status.number()) {
    case kDaoErrLocked:
      // An empty file name skips the question of who holds it, and the lock is then put down to
      // another connection.
      return !file.empty() && DaoHeldByOtherProcess(file) ? "o arquivo está em uso por outro programa"
                                                          : "o arquivo está bloqueado por outra conexão";
    case kDaoErrDiskFull: return "o disco está cheio";
    case kDaoErrDiskIo: return "erro de disco";
    case kDaoErrCannotOpen: return "o arquivo não pode ser gravado";
    case kDaoErrRefusedName: return "o nome do arquivo não leva a um arquivo comum só dele";
    case kDaoErrUnrecognisedFormat: return "o arquivo está danificado";
    default: return status.description();
  }
}

std::optional<std::string> StoreFailures::Failed(const std::string& what, const DaoStatus& status,
                                                 const std::string& file) {
  // Refreshed on every failure, even when no line is returned, so Reason shows the latest cause
  // while what_ keeps the text that began the run.
  cause_ = StoreFailureCause(status, file);
  // The count rises either way: the first failure sees 0 and goes on to return a line, the second
  // sees 1 and returns nothing.
  if (count_++ > 0) return std::nullopt;
  what_ = what;
  return what + " (erro " + std::to_string(status.number()) + ": " + status.description() + ")";
}

std::optional<std::string> StoreFailures::Stored() {
  if (count_ == 0) return std::nullopt;
  const std::int64_t count = count_;
  // Zeroed so that the next failure begins a new run. After three failures the line says "após 3
  // falhas seguidas", and a second Stored returns nothing.
  count_ = 0;
  return "dados gravados de novo após " + std::to_string(count) + (count == 1 ? " falha" : " falhas seguidas") +
         " (" + what_ + ")";
}

std::string StoreFailures::Reason() const {
  if (count_ == 0) return {};
  // One failure reads as what_ and the cause alone; from the second on the count is put between
  // them, as in "3 vezes seguidas".
  return what_ + (count_ == 1 ? "" : " " + std::to_string(count_) + " vezes seguidas") + ": " + cause_;
}

}  // namespace vexor
