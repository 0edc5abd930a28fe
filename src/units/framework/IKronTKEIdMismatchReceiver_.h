// What a Kron TKE unit needs of whoever hears its identity mismatch: the
// application-events object implements it, tests give a double.
#pragma once

#include <cstdint>

namespace vexor {

class IKronTKEIdMismatchReceiver_ {
 public:
  // The transducer Id answered from AddressFound where AddressExpected was set.
  virtual void RaiseKronTKEIdMismatch(std::int32_t Id, std::int32_t AddressExpected, std::int32_t AddressFound) = 0;

 protected:
  ~IKronTKEIdMismatchReceiver_() = default;
};

}  // namespace vexor
