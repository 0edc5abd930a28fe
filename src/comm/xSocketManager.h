// The socket manager placed once on the main window: starts the socket
// registry's failure reports for its lifetime.
#pragma once

#include <QObject>

namespace vexor {

class xSocketManager : public QObject {
  Q_OBJECT

 public:
  explicit xSocketManager(QObject* parent = nullptr);
  ~xSocketManager() override;
};

}  // namespace vexor
