// One running copy per data folder: a lock file in the data root, and a
// user-only local server through which a second copy asks the first to show
// itself (or the updater asks it to quit).
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vexor {

// What a peer may send: one line of at most kMaxInstanceLine bytes, "show" or
// "quit", ended by a line feed. Anything else closes the connection.
inline constexpr std::size_t kMaxInstanceLine = 16;
enum class InstanceCommand { Pending, Show, Quit, Reject };

class InstanceLineReader {
 public:
  // The command once the line is complete; Reject for anything else, after
  // which further input is not looked at.
  InstanceCommand Feed(std::string_view bytes);

 private:
  std::string line_;
  bool done_ = false;
};

// The local server's name for a data root: a hash of its canonical path,
// inside $XDG_RUNTIME_DIR (the temporary folder when unset).
std::string InstanceServerPath(const std::string& dataRoot);

// This user's processes whose program file has the given file name.
std::int32_t CountInstances(const std::string& programFileName);
// The file name of this process's program.
std::string OwnProgramFileName();

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Outcome {
    First,        // this copy holds the data root
    Disabled,     // "InstancesCheckEnabled" is not "True"
    ShownOther,   // another copy holds it and was asked to show itself
    Unreachable,  // another copy holds it and did not answer
  };

  explicit SingleInstance(QObject* parent = nullptr);
  ~SingleInstance() override;

  Outcome Check(const std::string& dataRoot, int answerWaitMs = 2000);
  // No other copy uses the data root: this one holds it; with the check
  // disabled no copy holds it, and only a lone copy of the user's knows.
  [[nodiscard]] bool SoleCopyOnDataRoot() const;
  // Gives up the data root (the lock and the local server), so that a copy
  // started now becomes the first one.
  void Release();

  // Sends one command to the holder of a data root; false when none answers.
  static bool Send(const std::string& dataRoot, std::string_view command, int waitMs);

 Q_SIGNALS:
  void ShowRequested();
  void QuitRequested();

 private:
  void Accept();

  std::unique_ptr<QLockFile> lock_;
  bool checkDisabled_ = false;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace vexor
