// Work shared among worker threads while the calling thread ticks.
#include "common/WorkerThreads.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vexor {
namespace {

TEST(WorkerThreads, EveryItemOnceOffTheCallersThreadWhichTicks) {
  constexpr std::size_t kCount = 200;
  std::vector<std::atomic<int>> runs(kCount);
  std::atomic<bool> onCaller = false;
  const auto caller = std::this_thread::get_id();
  std::atomic<int> ticks = 0;
  RunOnWorkerThreads(
      kCount,
      [&](std::size_t i) {
        if (std::this_thread::get_id() == caller) onCaller = true;
        // Item 0 lasts until the caller has ticked, however busy the machine.
        while (i == 0 && ticks == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++runs[i];
        return true;
      },
      [&] {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        ++ticks;
      });
  for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
  EXPECT_FALSE(onCaller);
  // While item 0 waited, and once more at the end.
  EXPECT_GE(ticks.load(), 2);
}

TEST(WorkerThreads, AStopOrAThrowTakesNoMoreAndTheLowestThrowIsRethrownAfterAll) {
  for (const bool throws : {false, true}) {
    std::atomic<std::size_t> started = 0;
    std::atomic<bool> slowEnded = false;
    std::atomic<bool> thirdEnded = false;
    const auto run = [&] {
      RunOnWorkerThreads(1000,
                         [&](std::size_t i) {
                           ++started;
                           if (i == 1) {
                             std::this_thread::sleep_for(std::chrono::milliseconds(30));
                             slowEnded = true;
                             if (throws) throw std::runtime_error("one");
                             return true;
                           }
                           if (i == 3) {
                             thirdEnded = true;
                             if (throws) throw std::runtime_error("three");
                             return false;
                           }
                           // Those after the third wait for it, and take a while after it,
                           // so none runs far ahead of its stop. Those before it must not
                           // wait: with two workers (a process given one or two cores) one
                           // sleeps in the first item and the other has to reach the third.
                           if (i > 3) {
                             while (!thirdEnded) std::this_thread::yield();
                             std::this_thread::sleep_for(std::chrono::milliseconds(2));
                           }
                           return true;
                         },
                         {});
    };
    if (throws) {
      try {
        run();
        ADD_FAILURE() << "nothing rethrown";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "one");
      }
    } else {
      run();
    }
    EXPECT_TRUE(slowEnded) << "an item taken is finished before the call returns";
    EXPECT_LT(started.load(), 100u) << throws;
  }
}

// Begun work runs while its caller goes on; a run that ends unwaited takes
// no more items and finishes those it took before it goes.
TEST(WorkerThreads, BegunWorkRunsMeanwhileAndAnUnwaitedEndFinishesWhatWasTaken) {
  std::atomic<int> done = 0;
  {
    WorkerRun run(4, [&](std::size_t) {
      ++done;
      return true;
    });
    // Bounded, for workers that never run.
    for (int i = 0; i < 3000 && done < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(done.load(), 4) << "nothing ran before the wait";
    int ticks = 0;
    run.Wait([&] { ++ticks; });
    EXPECT_GE(ticks, 1);
  }
  std::atomic<std::size_t> started = 0;
  std::atomic<bool> release = false;
  std::atomic<int> finished = 0;
  {
    WorkerRun run(1000, [&](std::size_t) {
      ++started;
      while (!release) std::this_thread::yield();
      // Long enough that the list could only run out by the workers going on
      // for seconds past the end, however late this thread gets there.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ++finished;
      return true;
    });
    while (started == 0) std::this_thread::yield();
    release = true;
  }
  EXPECT_EQ(finished.load(), static_cast<int>(started.load())) << "an item taken was left unfinished";
  EXPECT_LT(started.load(), 1000u) << "the end did not stop the workers";
}

// A wait its caller lets a quit end returns at the quit even while an item
// is blocked (a read of a pipe no one writes); the blocked item, left
// running, ends later on the state it was given.
TEST(WorkerThreads, AQuitEndsTheWaitOfABlockedItemWhichEndsLaterAlone) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::promise<void> blockedEnded;
  bool waited = true;
  int ticks = 0;
  {
    WorkerRun run(100, [&, in = ends[0]](std::size_t i) {
      if (i != 0) return true;
      char c = 0;
      (void)::read(in, &c, 1);
      blockedEnded.set_value();
      return true;
    });
    waited = run.Wait([&] { ++ticks; }, [&] { return ticks >= 3; });
  }
  EXPECT_FALSE(waited);
  EXPECT_EQ(ticks, 3);
  ASSERT_EQ(::write(ends[1], "x", 1), 1);
  EXPECT_EQ(blockedEnded.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace vexor
