// Tests against an outside peer (socat, the Python simulators) skip on a
// developer machine that lacks the peer's packages, but fail under CI, where
// scripts/deps.sh installs every one: a peer that did not start must never
// pass as a skipped test there.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace vexor::test {

inline ::testing::TestPartResult::Type PeerMissingResult() {
  return std::getenv("CI") != nullptr ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

}  // namespace vexor::test

// Used like GTEST_SKIP(): `if (missing) VEXOR_SKIP_WITHOUT_PEER() << why;`
#define VEXOR_SKIP_WITHOUT_PEER()                                                                  \
  return ::testing::internal::AssertHelper(::vexor::test::PeerMissingResult(), __FILE__, __LINE__, \
                                           "the test's peer is missing") = ::testing::Message()
