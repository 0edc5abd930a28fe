// How a client kept by pointer in other objects' lists (a unit on its
// transports, a web client in the request queue) leaves every one of them
// when it is destroyed, so that no list is left with a dangling pointer.
#pragma once

#include <vector>

namespace vexor {

// A holder of clients. It is told when a client it holds is destroyed
// (once for each time it attached), and must then drop it without calling it.
template <typename Client>
class IClientHolder_ {
 public:
  virtual void ClientDestroyed(Client& client) = 0;

 protected:
  ~IClientHolder_() = default;
};

// Kept by the client: the holders it is attached to, one entry per place.
template <typename Client>
class ClientHolders {
 public:
  void Attach(IClientHolder_<Client>& holder) { holders_.push_back(&holder); }
  void Detach(IClientHolder_<Client>& holder) {
    for (auto it = holders_.begin(); it != holders_.end(); ++it) {
      if (*it == &holder) {
        holders_.erase(it);
        return;
      }
    }
  }
  // Called by the client's destructor; a holder may detach others meanwhile.
  void NotifyDestroyed(Client& client) {
    while (!holders_.empty()) {
      IClientHolder_<Client>* holder = holders_.back();
      holders_.pop_back();
      holder->ClientDestroyed(client);
    }
  }

 private:
  std::vector<IClientHolder_<Client>*> holders_;
};

}  // namespace vexor
