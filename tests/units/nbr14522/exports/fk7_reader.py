"""Reads an NBR14522-FK7 file as 256-byte blocks: the 0x60 header (serial,
reader serial, answer bytes, zeros), then answer blocks by their command byte."""
import sys

data = open(sys.argv[1], 'rb').read()
assert len(data) % 256 == 0, 'whole blocks'
blocks = [data[i:i + 256] for i in range(0, len(data), 256)]
h = blocks[0]
assert h[0] == 0x60, 'header block'
assert h[16:] == bytes(240), 'header bytes 16-255 are zero'
print('serial', h[1:5].hex().upper(), 'reader', h[5:8].hex().upper(), 'b152', h[14:16].hex().upper())
print('commands', ' '.join('%02X' % b[0] for b in blocks[1:]))
assert blocks[1][1:5] == h[1:5], 'answer 0x22 of the same meter'
