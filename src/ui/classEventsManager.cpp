#include "ui/classEventsManager.h"

namespace vexor {

classEventsManager& GlobalEventsManager() {
  static classEventsManager* manager = new classEventsManager;  // lives to the end of the program
  return *manager;
}

}  // namespace vexor
