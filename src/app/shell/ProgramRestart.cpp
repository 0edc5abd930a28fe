// The restart mark, the forced-quit hook and the detached start.
#include "app/shell/ProgramRestart.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace vexor {

namespace {

struct RestartState {
  std::function<void()> quit;
  ProgramStarter starter;
  bool requested = false;
};

// The static is built on the first call, so the setters work whatever the order in which other
// globals are initialized.
RestartState& State() {
  static RestartState s;
  return s;
}

}  // namespace

void SetForcedQuit(std::function<void()> quit) { State().quit = std::move(quit); }

void RestartProgram() {
  // Marked before the hook runs, so code that the quit triggers already finds the restart
  // requested.
  RequestProgramRestart();
  if (State().quit) State().quit();
}

void RequestProgramRestart() { State().requested = true; }
bool ProgramRestartRequested() { return State().requested; }
void ClearProgramRestart() { State().requested = false; }

void SetProgramStarter(ProgramStarter starter) { State().starter = std::move(starter); }

bool StartProgramDetached(const std::string& program, const std::vector<std::string>& arguments) {
  // A starter that was set replaces the real start completely, its result included.
  if (State().starter) return State().starter(program, arguments);
  QStringList args;
  for (const std::string& a : arguments) args << QString::fromStdString(a);
  // True tells only that the process was started; nobody waits for its end.
  return QProcess::startDetached(QString::fromStdString(program), args);
}

}  // namespace vexor
