#!/usr/bin/env python3
"""Writes the seed corpus of the storage's fuzz entry points (corpus/dbarchive,
corpus/dbopen, corpus/excelxml), with the reproducers of the faults found so
far. Run it from this folder after changing a seed; the replay tests run every
file of corpus/<name>/. The database seeds are made with the sqlcipher shell."""
import os
import shutil
import struct
import subprocess
import tempfile
import zlib


def put(folder, name, data):
    os.makedirs(os.path.join('corpus', folder), exist_ok=True)
    with open(os.path.join('corpus', folder, name), 'wb') as f:
        f.write(data)


# ---- Archive restore: state of the database path, then the archive ---------
# States (fuzz_dbarchive.cpp): 0 nothing, 1 a file (Yes), 2 a file (No),
# 3 a link to a file outside, 4 a dangling link.
ENTRY = b'TARVOcquisitionDir/BatteryData.MDB'


def zip_of(entries):
    """entries: (name, data, options) with options deflate, size (declared),
    crc (declared), mode (Unix mode)."""
    out, central = b'', b''
    for name, data, opt in entries:
        payload = zlib.compress(data, 9)[2:-4] if opt.get('deflate') else data
        method = 8 if opt.get('deflate') else 0
        crc = opt.get('crc', zlib.crc32(data))
        size = opt.get('size', len(data))
        offset = len(out)
        out += struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, method, 0, 0x21, crc, len(payload), size,
                           len(name), 0) + name + payload
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 3 << 8 | 20, 20, 0, method, 0, 0x21, crc,
                               len(payload), size, len(name), 0, 0, 0, 0, opt.get('mode', 0o100644) << 16,
                               offset) + name
    return out + central + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(entries), len(entries), len(central),
                                       len(out), 0)


def restore(name, state, archive):
    put('dbarchive', name, bytes([state]) + archive)


database = bytes(range(256)) * 8
good = zip_of([(ENTRY, database, {'deflate': True})])
restore('good-into-nothing', 0, good)
restore('good-over-a-file-yes', 1, good)
restore('good-over-a-file-no', 2, good)
restore('good-through-a-link', 3, good)
restore('good-through-a-dangling-link', 4, good)
restore('stored-entry', 0, zip_of([(ENTRY, database, {})]))
restore('two-entries-of-the-name', 1, zip_of([(ENTRY, b'first', {}), (ENTRY, b'second', {})]))
restore('two-entries-but-for-case', 0, zip_of([(ENTRY, b'first', {}), (ENTRY.lower(), b'second', {})]))
restore('parent-folder-entry', 0, zip_of([(b'../BatteryData.MDB', b'evil', {})]))
restore('absolute-entry', 0, zip_of([(b'/tmp/BatteryData.MDB', b'evil', {})]))
restore('link-entry', 0, zip_of([(ENTRY, b'/etc/passwd', {'mode': 0o120777})]))
restore('folder-entry', 0, zip_of([(ENTRY + b'/', b'', {'mode': 0o40755})]))
restore('hostile-beside-good', 0, zip_of([(b'../x.MDB', b'evil', {}), (ENTRY, b'good', {})]))
restore('wrong-crc', 1, zip_of([(ENTRY, database, {'crc': zlib.crc32(database) ^ 1})]))
restore('data-not-the-declared', 1, zip_of([(ENTRY, b'database byteZ', {'crc': zlib.crc32(b'database bytes')})]))
restore('inflates-past-its-size', 0, zip_of([(ENTRY, bytes(1 << 20), {'deflate': True, 'size': 4096})]))
restore('shorter-than-its-size', 0, zip_of([(ENTRY, b'short', {'deflate': True, 'size': 4096})]))
restore('truncated', 0, good[:60])
restore('not-an-archive', 1, b'PK\x03\x04 garbage that is no archive at all')
restore('empty', 0, b'')
# Found by fuzzing: libzip called this damaged archive a missing file.
restore('found-damaged-directory', 0, bytes.fromhex(
    '504b030414000000080000002100a290288f070000000010000022000000544152564f63717569736974696f6e4469722f42'
    '617474657279446174612e4d44422bcec82f2a0100504b0102140314000000080000002100a290288f070000000010000022'
    '000000000000000000ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff'
    'ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff0000a481000000'
    '00544152564f63717569736974696f6e4469722f42617474657279446174612e4d4442504b05060000000001000100500000'
    '00470000000000'))


# ---- Database open: key choice, then the file --------------------------------
# Odd byte 0: the key "fuzz-key" the files are made with; even: another key.
TABLE = ('CREATE TABLE %s ("Date_ACQ" DATETIME NOT NULL, "Time_ACQ" DATETIME NOT NULL, '
         '"Batt_ID" VARCHAR(35) NOT NULL, "Km" INTEGER, CONSTRAINT "TimeIndex" PRIMARY KEY '
         '("Time_ACQ","Date_ACQ","Batt_ID"));\n')


def keyed_database(sql):
    folder = tempfile.mkdtemp()
    try:
        path = os.path.join(folder, 'db')
        script = "PRAGMA key = 'fuzz-key';\n" + sql
        subprocess.run(['sqlcipher', '-batch', '-bail', path], input=script.encode('utf-8'), check=True)
        with open(path, 'rb') as f:
            return f.read()
    finally:
        shutil.rmtree(folder)


def battery_table(name='30X12008577_00513', rows=20):
    quoted = '"' + name.replace('"', '""') + '"'
    sql = TABLE % quoted
    for i in range(rows):
        sql += "INSERT INTO %s VALUES ('2026-01-01', '10:00:%02d', 'id', %d);\n" % (quoted, i, i)
    return sql


def opened(name, key_byte, data):
    put('dbopen', name, bytes([key_byte]) + data)


with_table = keyed_database(battery_table())
opened('with-a-table', 1, with_table)
opened('with-another-key', 0, with_table)
opened('empty-file', 1, b'')
# Found by fuzzing: a file shorter than a page was taken for a new database.
opened('found-one-byte', 1, b'\x01')
opened('byte-order-mark-name', 1, keyed_database(battery_table('\ufeff30X12008577_00513')))
opened('quoted-name', 1, keyed_database(battery_table('a"b]c') + battery_table(' lead', 1)))
opened('trigger-and-view', 1, keyed_database(
    battery_table() + 'CREATE VIEW v AS SELECT * FROM "30X12008577_00513";\n'
    'CREATE TRIGGER t AFTER INSERT ON "30X12008577_00513" BEGIN DELETE FROM "30X12008577_00513"; END;\n'))
opened('many-tables', 1, keyed_database(''.join(battery_table('T%02d' % i, 2) for i in range(12))))
opened('truncated', 1, with_table[:len(with_table) // 2])
opened('first-page-only', 1, with_table[:1024])
damaged = bytearray(with_table)
damaged[1024 + 40:1024 + 72] = bytes(32)
opened('damaged-second-page', 1, bytes(damaged))
opened('not-a-database', 1, b'Monday\'s notes, saved under the wrong name\r\n' * 40)
opened('plain-sqlite-file', 1, b'SQLite format 3\x00' + bytes(84) + bytes(924))


# ---- Workbook writer: UTF-16 texts, "|" between sheet name and cells ---------
def texts(name, text):
    put('excelxml', name, text.encode('utf-16-le', 'surrogatepass'))


texts('breaks-and-tabs', 'Sheet\tone\r|lone\rreturn|lone\nfeed|a\ttab|pair\r\nbreak|\n\r')
texts('markup', '<&>"\'|&lt;|&amp;amp;|]]>|<![CDATA[x]]>')
texts('mis-decoded-sequences', '~|\u00c3\u00a9|\u00e2\u201a\u00ac|\u00c2\u00b0C|\u00ce\u201d|\u00c3')
texts('accented-and-beyond', 'Temp\u00e9rature|\u00e9\u00fc\u00df|\u20ac|\U0001f50b|\u7535\u6c60')
texts('forbidden-characters', '\x00\x01\x0b\x1f|\ufffe\uffff|a\x7fb')
texts('lone-surrogates', 'x\ud800y|\udc00|\ud83d')
texts('empty-pieces', '|||')
texts('long-cell', 'Sheet|' + 'x' * 5000)
put('excelxml', 'odd-byte', b'a\x00|\x00b')
