#!/usr/bin/python3
"""An independent Modbus RTU peer for the codec tests: pymodbus's framer and PDUs.

  modbus_peer.py decode HEX...   parse each request frame as a server would and
                                 print "fn ADDRESS FUNCTION FIELD..." or "bad HEX"
  modbus_peer.py replies         print "reply NAME HEX" for a fixed set of answers
Ends with "done".
"""
import sys

from pymodbus.factory import ServerDecoder
from pymodbus.bit_write_message import WriteSingleCoilResponse
from pymodbus.pdu import ExceptionResponse
from pymodbus.register_read_message import ReadHoldingRegistersResponse, ReadInputRegistersResponse
from pymodbus.register_write_message import WriteMultipleRegistersResponse, WriteSingleRegisterResponse
from pymodbus.transaction import ModbusRtuFramer


def decode(frames):
    for text in frames:
        framer = ModbusRtuFramer(ServerDecoder())
        seen = []
        framer.processIncomingPacket(bytes.fromhex(text), seen.append, unit=list(range(1, 256)), single=False)
        if len(seen) != 1:
            print("bad " + text)
            continue
        r = seen[0]
        fields = [r.unit_id, r.function_code]
        if r.function_code in (3, 4):
            fields += [r.address, r.count]
        elif r.function_code == 5:
            fields += [r.address, int(r.value)]
        elif r.function_code == 6:
            fields += [r.address, r.value]
        elif r.function_code == 16:
            fields += [r.address, len(r.values)] + list(r.values)
        print("fn " + " ".join(str(f) for f in fields))


def replies():
    def show(name, unit, pdu):
        pdu.unit_id = unit
        print(f"reply {name} {ModbusRtuFramer(ServerDecoder()).buildPacket(pdu).hex()}")

    show("read3", 17, ReadHoldingRegistersResponse([0xAE41, 0x5652, 0x4340]))
    show("read4", 1, ReadInputRegistersResponse([0x000A]))
    show("write6", 1, WriteSingleRegisterResponse(0x0022, 0x1234))
    show("write16", 247, WriteMultipleRegistersResponse(0x0100, 2))
    show("exc3", 1, ExceptionResponse(3, 2))
    show("exc4", 255, ExceptionResponse(4, 4))
    show("exc16", 9, ExceptionResponse(16, 3))
    show("write5", 1, WriteSingleCoilResponse(0x0836, True))
    show("exc5", 1, ExceptionResponse(5, 2))
    show("read3max", 1, ReadHoldingRegistersResponse([i * 257 for i in range(125)]))


if __name__ == "__main__":
    if sys.argv[1] == "decode":
        decode(sys.argv[2:])
    else:
        replies()
    print("done")
    sys.stdout.flush()
