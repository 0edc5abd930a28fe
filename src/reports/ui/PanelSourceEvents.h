// What the report and exportation panels do alike with the events of their
// source: widget-free, so that both panels follow one rule.
#pragma once

#include <cstdint>
#include <functional>

namespace vexor {

// Stored records, a stored billing or changed billing settings change the
// periods the panel offers; the source's end unbinds the panel; nothing else
// concerns it.
void DispatchPanelSourceEvent(std::int32_t code, const std::function<void()>& periodsChanged,
                              const std::function<void()>& sourceEnded);

}  // namespace vexor
