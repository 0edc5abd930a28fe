// Restarting the program without an updater: the main window quits as on a
// forced quit, and once it has unloaded and the single-instance lock is
// released the entry starts the program file again as a new process.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vexor {

// The main window's forced quit; set by the program's entry.
void SetForcedQuit(std::function<void()> quit);
// Marks the restart and quits (forced) through that hook.
void RestartProgram();
// Only marks it (the quit is already under way).
void RequestProgramRestart();
[[nodiscard]] bool ProgramRestartRequested();
void ClearProgramRestart();

// Starts program with arguments as a separate process (an argument list,
// never a shell); tests replace the starter.
using ProgramStarter = std::function<bool(const std::string& program, const std::vector<std::string>& arguments)>;
void SetProgramStarter(ProgramStarter starter);
bool StartProgramDetached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace vexor
