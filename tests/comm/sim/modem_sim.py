#!/usr/bin/python3
"""Hayes modem simulator on a pseudo-terminal.

The program under test opens the pty's slave (linked at --link) as its serial
port. The simulator answers "ATE0" with OK and "ATD <number>" by the script
given for that number; a connected call forwards bytes both ways between the
line and --bridge (without one, the call echoes what it receives) (a device, e.g. one end of a socat pair whose other end
the registrar simulator serves). Closing the port on the other side hangs up.

Scripts (--script NUMBER=ACTION, repeatable; unknown numbers: NO ANSWER):
  CONNECT            "CONNECT 9600" and the call is bridged
  NOISY              "RING" and "ERROR" lines, then CONNECT
  DROP:N             CONNECT, then "NO CARRIER" once N bytes went to the line
  DROPSPLIT:N        as DROP:N, the "NO CARRIER" line sent in two pieces
  STREAM             CONNECT, then noise on the line without end
  BUSY | NO ANSWER | NO DIALTONE | NO CARRIER | ERROR
  SILENT             no answer at all
  SPLIT              CONNECT sent in two pieces, the line end later
--mute-ok N: the first N "ATE0" get no answer.

On stdout: "ready", then "cmd <command>" for every command line received,
"hangup" when the port was closed, "call <number> <action>".
On stdin: "drop" ends a connected call with NO CARRIER; "quit".
"""
import argparse
import os
import pty
import select
import sys
import termios
import time
import tty


def out(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--link", required=True)
    ap.add_argument("--bridge")
    ap.add_argument("--script", action="append", default=[])
    ap.add_argument("--mute-ok", type=int, default=0)
    args = ap.parse_args()

    scripts = {}
    for s in args.script:
        number, action = s.split("=", 1)
        scripts[number] = action

    master, slave = pty.openpty()
    tty.setraw(slave)
    slave_name = os.ttyname(slave)
    os.close(slave)
    if os.path.lexists(args.link):
        os.unlink(args.link)
    os.symlink(slave_name, args.link)

    bridge = None
    if args.bridge:
        bridge = os.open(args.bridge, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(bridge)
        termios.tcflush(bridge, termios.TCIOFLUSH)

    mute_ok = args.mute_ok
    line = b""
    connected = False
    drop_after = None
    drop_split = False
    streaming = False
    sent_on_call = 0
    port_open = False

    def send(data):
        os.write(master, data)

    def hang_up():
        nonlocal connected, drop_after, drop_split, streaming, line
        connected = False
        drop_after = None
        drop_split = False
        streaming = False
        line = b""
        if bridge is not None:
            termios.tcflush(bridge, termios.TCIOFLUSH)

    def connect_call():
        nonlocal connected, sent_on_call
        send(b"\r\nCONNECT 9600\r\n")
        connected = True
        sent_on_call = 0

    def dial(number):
        nonlocal drop_after, drop_split, streaming
        action = scripts.get(number, "NO ANSWER")
        out(f"call {number} {action}")
        time.sleep(0.05)
        if action == "CONNECT":
            connect_call()
        elif action == "NOISY":
            send(b"\r\nRING\r\n\r\nERROR\r\n")
            time.sleep(0.05)
            connect_call()
        elif action.startswith("DROP:") or action.startswith("DROPSPLIT:"):
            connect_call()
            drop_after = int(action.split(":", 1)[1])
            drop_split = action.startswith("DROPSPLIT:")
        elif action == "STREAM":
            connect_call()
            streaming = True
        elif action == "SPLIT":
            send(b"\r\nCONNECT")
            time.sleep(0.2)
            send(b" 2400\r\n")
            connect_call_bridge_only()
        elif action == "SILENT":
            pass
        else:
            send(b"\r\n" + action.encode() + b"\r\n")

    def drop_call():
        time.sleep(0.05)
        if drop_split:
            send(b"\r\nNO CAR")
            time.sleep(0.2)
            send(b"RIER\r\n")
        else:
            send(b"\r\nNO CARRIER\r\n")
        hang_up()

    def connect_call_bridge_only():
        nonlocal connected, sent_on_call
        connected = True
        sent_on_call = 0

    def command(cmd):
        nonlocal mute_ok
        out("cmd " + cmd)
        upper = cmd.upper()
        if upper.startswith("ATE0"):
            if mute_ok > 0:
                mute_ok -= 1
                return
            send(b"\r\nOK\r\n")
        elif upper.startswith("ATD"):
            dial(cmd[3:].strip())
        elif upper.startswith("AT"):
            send(b"\r\nOK\r\n")

    out("ready")
    # stdin is read unbuffered: a buffered reader would hide a second command
    # that came in the same read from select.
    pending = b""
    while True:
        watch = [master, 0]
        if connected and bridge is not None:
            watch.append(bridge)
        ready, _, _ = select.select(watch, [], [], 0.01 if streaming else 0.5)
        if streaming and connected:
            send(b"\xff" * 16)
        if 0 in ready:
            chunk = os.read(0, 4096)
            if not chunk:
                break
            pending += chunk
            quit_now = False
            while b"\n" in pending:
                raw, pending = pending.split(b"\n", 1)
                words = raw.decode().split()
                if words and words[0] == "drop" and connected:
                    send(b"\r\nNO CARRIER\r\n")
                    hang_up()
                elif words and words[0] == "quit":
                    quit_now = True
                    break
            if quit_now:
                break
        if master in ready:
            try:
                data = os.read(master, 4096)
            except OSError:
                # No one holds the line open: the port was closed, the call is over.
                if port_open or connected:
                    out("hangup")
                port_open = False
                hang_up()
                time.sleep(0.02)
                continue
            port_open = True
            if connected:
                if bridge is not None:
                    os.write(bridge, data)
                else:
                    # No device behind the call: the line echoes.
                    send(data)
                    sent_on_call += len(data)
                    if drop_after is not None and sent_on_call >= drop_after:
                        drop_call()
                continue
            for b in data:
                if b in (13, 10):
                    if line:
                        command(line.decode("latin-1"))
                    line = b""
                else:
                    line += bytes([b])
        if bridge is not None and bridge in ready and connected:
            try:
                data = os.read(bridge, 4096)
            except BlockingIOError:
                data = b""
            if data:
                send(data)
                sent_on_call += len(data)
                if drop_after is not None and sent_on_call >= drop_after:
                    drop_call()


if __name__ == "__main__":
    main()
