"""Reads an NBR14522-Publico file by its columns: 300-character lines ended
by CR LF, 8 header lines, then SALV lines of 72 four-digit values.
Prints the header fields and the values, one per line, or fails."""
import sys

data = open(sys.argv[1], 'rb').read()
lines = data.split(b'\r\n')
assert lines[-1] == b'', 'the last line ends with CR LF'
lines = lines[:-1]
assert len(lines) >= 8, 'eight header lines'
for n, line in enumerate(lines):
    assert len(line) == 300, 'line %d has %d characters' % (n + 1, len(line))
header = b''.join(lines[:8])


def col(first, last):
    return header[first - 1:last].decode('latin-1')


print('serial', col(1, 8))
print('reader', col(9, 14))
print('words', ' '.join(col(c, c + 3) for c in (1577, 1589, 1599, 1605, 1699, 1739, 1783, 1835, 1851, 1871, 1881)))
print('registers', col(2227, 2228), col(2229, 2236), col(2237, 2238), col(2303, 2304), col(2305, 2308),
      col(2309, 2314), col(2377, 2377))
print('metertext', repr(col(2378, 2391)))
print('blank', all(header[c - 1:c] == b' ' for c in list(range(1581, 1589)) + list(range(2392, 2401))))
values = []
for n, line in enumerate(lines[8:]):
    assert line[:4] == b'SALV' and line[4:7] == b'%03d' % (n + 1) and line[7:12] == b'     ', line[:12]
    body = line[12:]
    for j in range(72):
        v = body[4 * j:4 * j + 4]
        if v == b'    ':
            assert body[4 * j:].strip() == b'', 'only spaces after the last value'
            break
        assert v.isdigit(), v
        values.append(int(v))
print('salv', len(lines) - 8, 'values', len(values), 'first', values[:3], 'last', values[-1:])
