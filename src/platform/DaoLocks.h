// Who holds a database file's lock, for a refusal that must say so.
#pragma once

#include <string>

namespace vexor {

// Whether another process holds a write lock on the file (its writer's lock,
// or the file held alone), as the system's lock table tells. False when only
// connections of this program do (the setup's save, a window's short read
// held alone), or nobody any more.
bool DaoHeldByOtherProcess(const std::string& path);

}  // namespace vexor
