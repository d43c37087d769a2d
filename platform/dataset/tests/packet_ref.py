#!/usr/bin/python3
"""A second, independent reader and writer of the record files' binary data
packet, used by the tests to check the C++ reader and writer against.

    packet_ref.py dump FILE          prints the packet in the canonical dump form
    packet_ref.py make-cases DIR     writes the test packets DIR/<case>.dat and
                                     their expected dumps DIR/<case>.expected

The dump form: one line per column "column NAME TYPE flags=N" (N keeps only the
read-only and required flags), "autoinc N" (or "autoinc none"), then one line
per current row "row" followed by a tab and each value separated by tabs: null,
a decimal integer, true/false, or a text in double quotes with the bytes of
its UTF-8 form below 0x20, 0x7F, '"' and '\\' written as \\xHH.

Standard library only.
"""
import struct
import sys
from pathlib import Path

MAGIC = 0xBDE01996
VARYING = 0x400000
ARRAY = 0x800000


def cp1251_decode(data):
    # Python's code page leaves 0x98 unassigned; the record files map it to U+0098.
    return ''.join('\x98' if b == 0x98 else bytes([b]).decode('cp1251') for b in data)


def cp1251_encode(text):
    return bytes(0x98 if ch == '\x98' else ch.encode('cp1251')[0] for ch in text)


# --- reading -------------------------------------------------------------------

class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError('truncated at %d' % self.pos)
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def uint(self, n):
        return int.from_bytes(self.take(n), 'little')


def read_scalar(r, typeword):
    size = typeword & 0xFFFF
    if typeword & VARYING:
        return r.take(r.uint(size))
    return r.take(size)


def read_attribute(r):
    name = r.take(r.uint(1)).decode('latin-1')
    typeword = r.uint(4)
    if typeword & ARRAY:
        return name, typeword, [read_scalar(r, typeword & ~ARRAY) for _ in range(r.uint(4))]
    return name, typeword, read_scalar(r, typeword)


def read(data):
    r = Reader(data)
    magic, major, minor, header_size, ncols, nrows, flags, _ = struct.unpack('<IHHIHIIH', r.take(24))
    if magic != MAGIC or major > 3 or minor > 3 or flags & 0x8000:
        raise ValueError('not a binary data packet')
    r.pos = header_size
    columns = []
    for _ in range(ncols):
        name = cp1251_decode(r.take(r.uint(1)))
        typeword, cflags = r.uint(4), r.uint(2)
        column = {'name': name, 'type': typeword, 'flags': cflags, 'subtype': '', 'width': None}
        for aname, atype, value in [read_attribute(r) for _ in range(r.uint(2))]:
            if aname == 'SUBTYPE':
                column['subtype'] = value.split(b'\0')[0].decode('latin-1')
            elif aname == 'WIDTH':
                column['width'] = int.from_bytes(value, 'little')
        columns.append(column)
    autoinc, log = None, []
    for aname, atype, value in [read_attribute(r) for _ in range(r.uint(2))]:
        if aname == 'AUTOINCVALUE':
            autoinc = int.from_bytes(value, 'little', signed=True)
        elif aname == 'CHANGE_LOG':
            log = [int.from_bytes(v, 'little') for v in value]

    stored = []
    for _ in range(nrows):
        status = r.uint(1)
        null_bits = r.take((ncols + 3) // 4)
        cells = []
        for j, column in enumerate(columns):
            bits = null_bits[j // 4] >> (2 * (j % 4)) & 3
            if bits & 1:
                cells.append(None)
            elif bits & 2:
                cells.append('same')
            else:
                cells.append(decode_cell(column, read_scalar(r, column['type'])))
        stored.append((status, cells))
    return {'columns': columns, 'autoinc': autoinc, 'rows': current_rows(stored, log)}


def decode_cell(column, raw):
    code = column['type'] >> 16 & 0x3F
    if code == 1:
        return ('int', int.from_bytes(raw, 'little', signed=True))
    if code == 2:
        return ('int', int.from_bytes(raw, 'little'))
    if code == 3:
        return ('bool', any(raw))
    if code == 9:
        return ('text', cp1251_decode(raw.split(b'\0')[0]))
    if code == 11 and column['subtype'] == 'Text':  # a memo: the length is exact
        return ('text', cp1251_decode(raw))
    raise ValueError('column %s: unsupported type %#x' % (column['name'], column['type']))


def current_rows(stored, log):
    """Rows whose status has neither bit 0 (superseded) nor bit 1 (deleted);
    a changed row stands in the place of the first row of its chain of
    originals; an unchanged cell takes the value of the row it replaces."""
    original = {}
    for i in range(0, len(log) - 2, 3):
        row, orig = log[i], log[i + 1]
        if 1 <= row <= len(stored) and 1 <= orig <= len(stored) and row != orig:
            original[row - 1] = orig - 1

    def cell(i, j):
        seen = set()
        while i is not None and i not in seen:
            seen.add(i)
            value = stored[i][1][j]
            if value != 'same':
                return value
            i = original.get(i)
        return None

    def root(i):
        seen = set()
        while i in original and i not in seen:
            seen.add(i)
            i = original[i]
        return i

    current = [i for i, (status, _) in enumerate(stored) if status & 3 == 0]
    current.sort(key=root)
    return [[cell(i, j) for j in range(len(stored[i][1]))] for i in current]


# --- the dump form -------------------------------------------------------------

def type_name(column, rows, index):
    typeword, code = column['type'], column['type'] >> 16 & 0x3F
    if code in (1, 2) and column['subtype'] == 'Autoinc':
        return 'autoinc'
    if code == 2 and typeword & 0xFFFF == 2:
        return 'word'
    if code in (1, 2):
        return 'integer'
    if code == 3:
        return 'boolean'
    if code == 11:
        return 'memo'
    width = column['width']
    if width is None:  # no WIDTH attribute: as wide as the longest value
        width = max([1] + [len(cp1251_encode(row[index][1])) for row in rows if row[index]])
    return 'string(%d)' % width


def quote(text):
    out = bytearray()
    for b in text.encode('utf-8'):
        if b < 0x20 or b == 0x7F or b in b'"\\':
            out += b'\\x%02X' % b
        else:
            out.append(b)
    return '"' + out.decode('utf-8') + '"'


def dump(packet):
    lines = []
    for i, c in enumerate(packet['columns']):
        lines.append('column %s %s flags=%d' % (c['name'], type_name(c, packet['rows'], i), c['flags'] & 6))
    lines.append('autoinc %s' % ('none' if packet['autoinc'] is None else packet['autoinc']))
    for row in packet['rows']:
        values = []
        for v in row:
            if v is None:
                values.append('null')
            elif v[0] == 'int':
                values.append(str(v[1]))
            elif v[0] == 'bool':
                values.append('true' if v[1] else 'false')
            else:
                values.append(quote(v[1]))
        lines.append('\t'.join(['row'] + values))
    return '\n'.join(lines) + '\n'


# --- writing -------------------------------------------------------------------

TYPE_WORDS = {'autoinc': 0x00010004, 'integer': 0x00010004, 'word': 0x00020002, 'boolean': 0x00030002,
              'memo': 0x004B0004}

SAME = object()  # a cell of a change-log row that keeps the original's value


class Raw(bytes):
    """A text cell given as its stored bytes."""


def attribute(name, typeword, value_bytes):
    return bytes([len(name)]) + name.encode('latin-1') + struct.pack('<I', typeword) + value_bytes


def column_typeword(column):
    if 'typeword' in column:
        return column['typeword']
    if column['type'] == 'string':
        return 0x00490001 if column['width'] <= 253 else 0x00490002
    return TYPE_WORDS[column['type']]


def encode_cell(column, typeword, value):
    size = typeword & 0xFFFF
    if column['type'] == 'string':
        data = bytes(value) if isinstance(value, Raw) else cp1251_encode(value)
        if data == b'' and not isinstance(value, Raw):
            data = b'\0'  # an empty text is stored as one zero byte
        return len(data).to_bytes(size, 'little') + data
    if column['type'] == 'memo':
        data = cp1251_encode(value)
        return len(data).to_bytes(size, 'little') + data
    if column['type'] == 'boolean':
        return (1 if value else 0).to_bytes(size, 'little')
    return value.to_bytes(size, 'little', signed=column['type'] != 'word')


def write(plan):
    """plan: columns [{name, type, width?, flags?, typeword?, extra_attributes?}],
    autoinc, rows (lists of values; None null, SAME unchanged), optional
    statuses, change_log, dataset_attributes (raw attributes written before
    AUTOINCVALUE), version (major, minor)."""
    columns = plan['columns']
    body = b''
    for c in columns:
        typeword = column_typeword(c)
        attrs = []
        if c['type'] == 'autoinc':
            attrs.append(attribute('SUBTYPE', 0x00490002, struct.pack('<H', 8) + b'Autoinc\0'))
        if c['type'] == 'memo':
            attrs.append(attribute('SUBTYPE', 0x00490002, struct.pack('<H', 5) + b'Text\0'))
        attrs += c.get('extra_attributes', [])
        if c['type'] == 'string':
            attrs.append(attribute('WIDTH', 0x00020002, struct.pack('<H', c['width'])))
        name = cp1251_encode(c['name'])
        body += bytes([len(name)]) + name + struct.pack('<IHH', typeword, c.get('flags', 0), len(attrs))
        body += b''.join(attrs)
    dattrs = list(plan.get('dataset_attributes', []))
    if plan.get('change_log'):
        log = plan['change_log']
        dattrs.append(attribute('CHANGE_LOG', 0x00820004, struct.pack('<I', len(log)) +
                                b''.join(struct.pack('<I', v) for v in log)))
    if plan.get('autoinc') is not None:
        dattrs.append(attribute('AUTOINCVALUE', 0x00010004, struct.pack('<i', plan['autoinc'])))
    body += struct.pack('<H', len(dattrs)) + b''.join(dattrs)
    row_offset = 24 + len(body)
    statuses = plan.get('statuses', [0] * len(plan['rows']))
    for status, row in zip(statuses, plan['rows']):
        flags = bytearray((len(columns) + 3) // 4)
        values = b''
        for j, (c, v) in enumerate(zip(columns, row)):
            if v is None:
                flags[j // 4] |= 1 << (2 * (j % 4))
            elif v is SAME:
                flags[j // 4] |= 2 << (2 * (j % 4))
            else:
                values += encode_cell(c, column_typeword(c), v)
        body += bytes([status]) + bytes(flags) + values
    major, minor = plan.get('version', (1, 0))
    header = struct.pack('<IHHIHIIH', MAGIC, major, minor, 24, len(columns), len(plan['rows']), 3, row_offset)
    return header + body


# --- the test cases --------------------------------------------------------------

def identity_columns():
    return [
        {'name': 'id', 'type': 'autoinc', 'flags': 2},
        {'name': 'username', 'type': 'string', 'width': 100},
        {'name': 'password', 'type': 'string', 'width': 20},
        {'name': 'default', 'type': 'boolean'},
        {'name': 'mailclient', 'type': 'string', 'width': 200},
        {'name': 'startmailclient', 'type': 'boolean'},
        {'name': 'AutoLogin', 'type': 'boolean'},
    ]


def cases():
    """name -> (plan, expected dump or None to take this reader's dump)."""
    result = {}
    result['identities'] = ({
        'columns': identity_columns(),
        'autoinc': 3,
        'rows': [
            [1, 'Anna', '\x04\x0D\x1B\x1D\x0C\x1B\x0A', True, 'Thunderbird [thunderbird]', False, True],
            [2, 'Борис', None, False, '', None, False],
        ],
    }, None)

    # A change log: row 1 modified twice (5 replaces 1, 6 replaces 5), row 3
    # deleted, row 4 inserted; unchanged cells come from the originals.
    result['change_log'] = ({
        'columns': [
            {'name': 'id', 'type': 'autoinc', 'flags': 2},
            {'name': 'name', 'type': 'string', 'width': 50, 'flags': 4},
            {'name': 'flag', 'type': 'boolean'},
            {'name': 'hits', 'type': 'integer'},
        ],
        'autoinc': 5,
        'statuses': [1, 0, 2, 4, 1, 8],
        'rows': [
            [1, 'alpha', True, 10],
            [2, 'beta', False, 20],
            [3, 'gamma', None, 30],
            [4, 'delta', True, 40],
            [1, 'ALPHA', SAME, SAME],
            [1, SAME, SAME, 11],
        ],
        'change_log': [4, 0, 4, 5, 1, 8, 3, 0, 2, 6, 5, 8],
    }, 'column id autoinc flags=2\n'
       'column name string(50) flags=4\n'
       'column flag boolean flags=0\n'
       'column hits integer flags=0\n'
       'autoinc 5\n'
       'row\t1\t"ALPHA"\ttrue\t11\n'
       'row\t2\t"beta"\tfalse\t20\n'
       'row\t4\t"delta"\ttrue\t40\n')

    # Length prefixes: one byte up to width 253, two from 254, and four bytes
    # (which the reader accepts); null, stored empty (one zero byte) and
    # zero-length texts.
    result['widths'] = ({
        'columns': [
            {'name': 'id', 'type': 'autoinc'},
            {'name': 'narrow', 'type': 'string', 'width': 253},
            {'name': 'wide', 'type': 'string', 'width': 254},
            {'name': 'long', 'type': 'string', 'width': 40, 'typeword': 0x00490004},
            {'name': 'port', 'type': 'word'},
        ],
        'autoinc': 4,
        'rows': [
            [1, 'x' * 253, 'y' * 254, 'z', 110],
            [2, '', Raw(b''), None, 65535],
            [3, None, '', Raw(b''), None],
        ],
    }, 'column id autoinc flags=0\n'
       'column narrow string(253) flags=0\n'
       'column wide string(254) flags=0\n'
       'column long string(40) flags=0\n'
       'column port word flags=0\n'
       'autoinc 4\n'
       'row\t1\t"' + 'x' * 253 + '"\t"' + 'y' * 254 + '"\t"z"\t110\n'
       'row\t2\t""\t""\tnull\t65535\n'
       'row\t3\tnull\t""\t""\tnull\n')

    # Attributes a reader does not know are skipped by their type word: fixed,
    # varying and array values, on columns and on the dataset. Version 3.3.
    unknown = [
        attribute('MD_STAMP', 0x00080008, b'\x01' * 8),
        attribute('MD_NOTE', 0x00490002, struct.pack('<H', 5) + b'note\0'),
        attribute('MD_LIST', 0x00820002, struct.pack('<I', 3) + b'\x01\x00\x02\x00\x03\x00'),
        attribute('MD_TEXTS', 0x00C90001, struct.pack('<I', 2) + b'\x02ab\x01c'),
    ]
    result['unknown_attributes'] = ({
        'version': (3, 3),
        'columns': [
            {'name': 'id', 'type': 'autoinc', 'flags': 2, 'extra_attributes': unknown[:2]},
            {'name': 'name', 'type': 'string', 'width': 50, 'extra_attributes': unknown[2:]},
        ],
        'dataset_attributes': unknown,
        'autoinc': 2,
        'rows': [[1, 'spam']],
    }, 'column id autoinc flags=2\n'
       'column name string(50) flags=0\n'
       'autoinc 2\n'
       'row\t1\t"spam"\n')

    # Memos: 4-byte length prefixes, SUBTYPE "Text", Windows-1251 like the other
    # texts, line breaks kept; null, empty, and longer than any string.
    result['memo'] = ({
        'columns': [
            {'name': 'id', 'type': 'autoinc'},
            {'name': 'HomeStreet', 'type': 'memo'},
        ],
        'autoinc': 5,
        'rows': [
            [1, 'Тверская ул., 7\r\nкв. 12'],
            [2, None],
            [3, ''],
            [4, 'x' * 300],
        ],
    }, 'column id autoinc flags=0\n'
       'column HomeStreet memo flags=0\n'
       'autoinc 5\n'
       'row\t1\t"Тверская ул., 7\\x0D\\x0Aкв. 12"\n'
       'row\t2\tnull\n'
       'row\t3\t""\n'
       'row\t4\t"' + 'x' * 300 + '"\n')

    # Every byte value through a String column: 1..255 in one text, and each
    # byte alone (a lone zero byte is the stored form of the empty text).
    result['all_bytes'] = ({
        'columns': [
            {'name': 'id', 'type': 'autoinc'},
            {'name': 'text', 'type': 'string', 'width': 300},
        ],
        'autoinc': 258,
        'rows': [[1, Raw(bytes(range(1, 256)))]] + [[2 + b, Raw(bytes([b]))] for b in range(256)],
    }, None)
    return result


def main(argv):
    if len(argv) == 3 and argv[1] == 'dump':
        sys.stdout.buffer.write(dump(read(Path(argv[2]).read_bytes())).encode('utf-8'))
        return 0
    if len(argv) == 3 and argv[1] == 'make-cases':
        folder = Path(argv[2])
        folder.mkdir(parents=True, exist_ok=True)
        for name, (plan, expected) in cases().items():
            data = write(plan)
            own = dump(read(data))
            if expected is not None and own != expected:
                sys.stderr.write('case %s: this reader disagrees with the expected dump:\n%s' % (name, own))
                return 1
            (folder / (name + '.dat')).write_bytes(data)
            (folder / (name + '.expected')).write_text(own, encoding='utf-8')
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
