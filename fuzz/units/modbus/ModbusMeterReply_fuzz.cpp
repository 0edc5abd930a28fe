// Meter answers from outside, in every state of the polling cycle of each
// model table: raw bytes and the same bytes in well-framed answers, for the
// identity and each data read, with and without a time reference; and the
// unit itself fed them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/moduleCRC16.h"
#include "units/modbus/ModbusMeterPolling.h"
#include "units/modbus/modUnit_ABB_IDM96.h"
#include "units/modbus/modUnit_ABB_M1M30.h"
#include "units/modbus/modUnit_Kron_MultK.h"
#include "units/modbus/modUnit_Schneider_PM1200.h"
#include "units/modbus/modUnit_Schneider_PM2100.h"
#include "units/modbus/modUnit_Weg_MMW03.h"

namespace {

vexor::ByteString Framed(std::string_view bytes, std::uint8_t function, std::int32_t length) {
  const int dataBytes = length - 5;
  vexor::ByteString answer = vexor::Bytes({1, function, dataBytes});
  answer.append(bytes.substr(0, static_cast<std::size_t>(dataBytes)));
  answer.resize(static_cast<std::size_t>(length - 2), '\0');
  answer += vexor::Crc16ModbusString(answer);
  return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool haveTime = size > 0 && (data[0] & 1);
  const std::string_view rest = size > 0 ? bytes.substr(1) : bytes;
  // An identity within the data matches the bytes given, so their values are decoded.
  std::int64_t dataId = 0;
  if (rest.size() >= 4) {
    std::uint32_t u = 0;
    for (std::size_t i = 0; i < 4; ++i) u = (u << 8) | static_cast<std::uint8_t>(rest[i]);
    dataId = static_cast<std::int32_t>(u);
  }
  for (const vexor::ModbusMeterModel* model : {&vexor::kABBM1M30Model, &vexor::kABBIDM96Model, &vexor::kKronMultKModel,
                                              &vexor::kWegMMW03Model, &vexor::kSchneiderPM2100Model,
                                              &vexor::kSchneiderPM1200Model})
  for (int framed = 0; framed < 2; ++framed) {
    vexor::ModbusMeterPolling p(*model);
    const std::int64_t id = model->IdentityInData ? dataId : 123456;
    for (int i = 0; i < 6; ++i) {
      auto next = p.Next(1);
      if (!next) break;
      const auto function = static_cast<std::uint8_t>(next->Message[1]);
      const vexor::ByteString answer = framed ? Framed(rest, function, next->ResponseLength) : vexor::ByteString(rest);
      (void)p.Process(answer, haveTime, id);
      // The identity that matches, so the next step is the data read.
      if (p.Step() == 0 && i % 2 == 0) {
        (void)p.Next(1);
        // 123456 as the model's identity: eight characters or a 32-bit number.
        const std::string_view identity = model->IdentityRule == vexor::ModbusIdentityRule::AsciiRightAligned8
                                              ? std::string_view("00123456\0\0", 10)
                                              : std::string_view("\x00\x01\xE2\x40", 4);
        (void)p.Process(Framed(identity, model->IdentityRead.Function, model->IdentityRead.ReplyLength), true, 123456);
      }
    }
  }
  // The units without a time reference store nothing whatever they are fed.
  vexor::Unit_ABB_M1M30 m1m30;
  vexor::Unit_ABB_IDM96 idm96;
  vexor::Unit_Kron_MultK multk;
  vexor::Unit_Weg_MMW03 mmw03;
  vexor::Unit_Schneider_PM2100 pm2100;
  vexor::Unit_Schneider_PM1200 pm1200;
  for (vexor::ModbusMeterUnit* unit :
       {static_cast<vexor::ModbusMeterUnit*>(&m1m30), static_cast<vexor::ModbusMeterUnit*>(&idm96),
        static_cast<vexor::ModbusMeterUnit*>(&multk), static_cast<vexor::ModbusMeterUnit*>(&mmw03),
        static_cast<vexor::ModbusMeterUnit*>(&pm2100), static_cast<vexor::ModbusMeterUnit*>(&pm1200)}) {
    unit->ConnPars().Address = 1;
    for (int i = 0; i < 3; ++i) {
      const vexor::NextMessage m = unit->ConnGetNextMessage();
      (void)unit->ConnProcessResponse(vexor::ByteString(rest), m.ResponseLength, false);
    }
  }
  return 0;
}
