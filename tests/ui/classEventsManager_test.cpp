// The application events as the receiver a Kron TKE unit reports to.
#include "ui/classEventsManager.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace vexor::test {
namespace {

TEST(classEventsManager, ReceivesTheTransducerMismatchAsItsEvent) {
  classEventsManager events;
  QSignalSpy spy(&events, &classEventsManager::KronTKEIdMismatch);
  IKronTKEIdMismatchReceiver_& receiver = events;
  receiver.RaiseKronTKEIdMismatch(305419896, 1, 7);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].toInt(), 305419896);
  EXPECT_EQ(spy[0][1].toInt(), 1);
  EXPECT_EQ(spy[0][2].toInt(), 7);
}

}  // namespace
}  // namespace vexor::test
