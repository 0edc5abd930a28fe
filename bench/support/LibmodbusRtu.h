// A plain libmodbus RTU client on a simulator's end of the line: the
// independent peer the polling benchmarks compare our transports with. A case
// that cannot open it is skipped with the reason.
#pragma once

#include <benchmark/benchmark.h>
#include <modbus.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace bench {

class LibmodbusRtu {
 public:
  LibmodbusRtu(benchmark::State& state, const std::string& device, int slave = 1) {
    ctx_ = modbus_new_rtu(device.c_str(), 115200, 'N', 8, 1);
    if (ctx_ != nullptr) {
      modbus_set_slave(ctx_, slave);
      if (std::getenv("VEXOR_BENCH_DEBUG") != nullptr) modbus_set_debug(ctx_, TRUE);
      if (modbus_connect(ctx_) == 0) return;
      modbus_free(ctx_);
      ctx_ = nullptr;
    }
    state.SkipWithError("libmodbus could not open the port");
  }
  ~LibmodbusRtu() {
    if (ctx_ == nullptr) return;
    modbus_close(ctx_);
    modbus_free(ctx_);
  }
  LibmodbusRtu(const LibmodbusRtu&) = delete;
  LibmodbusRtu& operator=(const LibmodbusRtu&) = delete;

  explicit operator bool() const { return ctx_ != nullptr; }
  void Slave(int slave) { modbus_set_slave(ctx_, slave); }
  // Whether all count holding registers from first came back.
  bool ReadHolding(int first, int count) { return modbus_read_registers(ctx_, first, count, regs_) == count; }
  bool ReadInput(int first, int count) { return modbus_read_input_registers(ctx_, first, count, regs_) == count; }
  // Whether the meter echoed the write of every value from first on.
  bool WriteHolding(int first, std::initializer_list<std::uint16_t> values) {
    const auto count = static_cast<int>(values.size());
    return modbus_write_registers(ctx_, first, count, values.begin()) == count;
  }

 private:
  modbus_t* ctx_ = nullptr;
  std::uint16_t regs_[125]{};  // the most one read may ask
};

}  // namespace bench
