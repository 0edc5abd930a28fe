// Work on a few threads while the calling thread keeps its windows alive.
#pragma once

#include <cstddef>
#include <functional>

namespace vexor {

// Runs work(i) for every i below count on as many worker threads as the
// process has cores, from two to eight (each takes the next i not yet
// taken), while the calling thread runs tick() every 20 ms and once more
// when all have ended. work returning false, or
// throwing, stops the workers from taking more; what was taken finishes.
// The exception of the lowest i that threw is rethrown once all have ended.
void RunOnWorkerThreads(std::size_t count, const std::function<bool(std::size_t)>& work,
                        const std::function<void()>& tick);

}  // namespace vexor
