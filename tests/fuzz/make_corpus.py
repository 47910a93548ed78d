#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz entry points (corpus/<name>/), with the
reproducers of the faults found so far. Run it from this folder after changing
a seed; the replay tests run every file of corpus/<name>/."""
import os


def crc16(data):
    crc = 0xFFFF
    for x in data:
        crc ^= x << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def crc8(data):
    crc = 0
    for x in data:
        crc ^= x
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def wire(kind, payload):
    head = bytes([kind, len(payload) & 0xFF, len(payload) >> 8])
    msg = b'\xa5' + head + bytes([crc8(head)]) + bytes(payload)
    crc = crc16(msg[1:])
    return msg + bytes([crc & 0xFF, crc >> 8])


def put(folder, name, data):
    os.makedirs(os.path.join('corpus', folder), exist_ok=True)
    with open(os.path.join('corpus', folder, name), 'wb') as f:
        f.write(data)


# ---- Gateway wire decoder: the stream a gateway peer sends ------------------
notify = bytes.fromhex('a5 04 04 00 ff 01 00 00 00 8e d3')  # "time out" notification
assert wire(4, bytes.fromhex('01000000')) == notify
empty = bytes.fromhex('a5 01 00 00 6b b9 2f')  # an empty frame message
assert wire(1, b'') == empty
false_header = bytes.fromhex('a5 02 00 10 a6')  # a valid header check, a length past the limit
assert crc8(false_header[1:4]) == false_header[4]
# The largest payload the link carries: 59 answer records of 8 data bytes and
# the end mark.
LARGEST = 59 * 11 + 2
largest_header = bytes([0xA5, 2, LARGEST & 0xFF, LARGEST >> 8])
largest_header += bytes([crc8(largest_header[1:4])])  # a false header of a legal length
frame = wire(1, bytes.fromhex('30 05 08 02 00 cf 01 06 34 12 00 00'))
over = bytes([0xA5, 2, 0x01, 0x10])
over += bytes([crc8(over[1:4])])

put('gatewaywire', 'notify-timeout-flood', notify * 200)
put('gatewaywire', 'notify-all-bits', wire(4, bytes.fromhex('f7 03 00 00')) * 50)
put('gatewaywire', 'false-header-repeated', false_header * 2000 + frame)
put('gatewaywire', 'empty-frames-before-a-frame', empty * 40 + frame)
put('gatewaywire', 'empty-long', wire(2, b'') + frame)
put('gatewaywire', 'noise-between-messages', b'\x00\xa5\xa5\x01' + frame + b'\xa5\x02\x00' + frame + b'\xff' * 7 + frame)
put('gatewaywire', 'largest-payload', wire(2, (bytes(range(256)) * 3)[:LARGEST]) + frame)
put('gatewaywire', 'payload-past-the-largest', wire(2, bytes(LARGEST + 1)) + frame)
put('gatewaywire', 'false-largest-header-repeated', largest_header * 300 + frame)
put('gatewaywire', 'length-above-limit', over + bytes(50) + frame)
put('gatewaywire', 'bad-crc-then-good', frame[:-1] + bytes([frame[-1] ^ 1]) + frame)
put('gatewaywire', 'cut-message', frame + frame[:9])
put('gatewaywire', 'connect-disconnect', wire(3, b'ATD0123456\r') + wire(5, b''))
# A whole disconnect message inside a long message's payload (relayed bus
# data): cut into single bytes, the stream must still give the long message.
planted = wire(2, b'\x01\x02\x03' + wire(5, b'') + b'\x04\x05')
assert planted == bytes.fromhex('a5020c002a010203a5050000c0c9e104055e77')
put('gatewaywire', 'message-inside-a-long-payload', planted)
put('gatewaywire', 'damaged-long-around-a-message', planted[:-1] + bytes([planted[-1] ^ 1]) + frame)
# A false header of a legal length in front of the long message with the
# planted one: the long message comes out, the planted one never does.
put('gatewaywire', 'false-header-before-a-planted-message', largest_header + planted + frame)

# ---- Profile layer: section/key choice, value length, value, file -----------
# Choices (fuzz_ini.cpp): 0 Setup/SynchTime, 1 CAN_HW/TeqConnection,
# 2 GUI/MainWindowState, 3 setup/SYNCHTIME, 4 Vehicle/Km, 5 (empty)/Key,
# 6 "a]b"/Key, 7 Setup/"Teq=Host", 8 "Set\r\nup"/Key, 9 Setup/"Ke\ny".
settings = (b'; settings\r\n[Setup]\r\nSynchTime=500\r\nSystem=Multi-BMI\r\n\r\n[CAN_HW]\r\nType=TeqTCP\r\n'
            b'TeqConnection=COM3,23480,\r\n[GUI]\r\nMainWindowState=0\r\n')


def ini(name, choice, value, content):
    assert len(value) < 256
    put('ini', name, bytes([choice, len(value)]) + value + content)


ini('bom-before-first-line', 0, b'300', b'\xef\xbb\xbf[Setup]\r\nSynchTime=500\r\n')
ini('bom-only', 4, b'12,5', b'\xef\xbb\xbf')
ini('value-crlf-injection', 1, b'COM1\r\nTeqHost=10.0.0.66', settings)
ini('value-lf-injection', 1, b'COM1\nTeqHost=10.0.0.66', settings)
ini('value-cr-injection', 1, b'COM1\rTeqHost=10.0.0.66', settings)
ini('value-nul', 1, b'COM1\x00,23480', settings)
ini('key-with-equals', 7, b'10.0.0.66', settings)
ini('section-with-bracket', 6, b'1', settings)
ini('section-with-crlf', 8, b'1', settings)
ini('key-with-lf', 9, b'1', settings)
ini('replace-first-occurrence', 3, b'  700  ', b'[setup]\nsynchtime=1\nSynchTime=2\n[Setup]\nSynchTime=3\n')
ini('new-section', 4, b'12,5', settings)
ini('empty-file', 0, b'300', b'')
ini('no-final-newline', 2, b'2', b'[GUI]\r\nMainWindowState=0')
ini('empty-section-name', 5, b'x', b'[]\nKey=old\n[ ]\nKey=older\n')
ini('long-value-cut', 0, b'x' * 250 + b' yz ', settings)
ini('equals-in-value', 1, b'a=b=c', settings)
ini('latin1-and-junk', 0, b'\xe9t\xe9',
    b'\x00\xff[Setup\r\n]\r\r\n[Setup]]\n=nokey\n;SynchTime=9\nSynchTime\n\x85SynchTime=1\xa0\n')
ini('keys-before-any-section', 0, b'5', b'SynchTime=1\r\n[Other]\r\nSynchTime=2\r\n')


# ---- Batch decoder: requests, then the long answer --------------------------
def batch(name, requests, answer):
    data = bytes([len(requests) - 1])
    for index, handle in requests:
        data += bytes([index, handle & 0xFF, handle >> 8])
    put('bmibatch', name, data + answer)


def answer(index, handle, kind, value=b''):
    data = bytes([handle & 0xFF, handle >> 8, kind]) + value
    ident = 0x530 + index
    return bytes([ident & 0xFF, ident >> 8, len(data)]) + data


batch('values-of-every-type', [(0, 463), (1, 351), (2, 100), (3, 101), (4, 102), (5, 103)],
      answer(0, 463, 0, b'\x01') + answer(1, 351, 2, b'\x07') + answer(2, 100, 4, b'\xfe\xff') +
      answer(3, 101, 6, b'\xff\xff') + answer(4, 102, 8, b'\x00\x00\x00\x80') +
      answer(5, 103, 10, b'\xff\xff\xff\xff') + b'\x00\x00')
batch('answer-codes', [(0, 463), (0, 340), (0, 500), (0, 501)],
      answer(0, 463, 253) + answer(0, 340, 253) + answer(0, 500, 254) + answer(0, 501, 255) + b'\x00\x00')
batch('short-value', [(0, 463)], answer(0, 463, 8, b'\x01\x02') + b'\x00\x00')
batch('record-runs-past-end', [(0, 463), (0, 464)], answer(0, 463, 2, b'\x05') + bytes([0x30, 0x05, 0x20, 0xD0, 0x01]))
batch('unknown-type-and-id', [(0, 463)], answer(0, 463, 99, b'\x01\x02') + bytes([0x20, 0x05, 2, 0xCF, 0x01]) + b'\x00\x00')
batch('no-end-mark', [(15, 65535)], answer(15, 65535, 6, b'\x01\x02'))
batch('empty-answer', [(0, 1)], b'')
batch('end-mark-first', [(0, 463)], b'\x00\x00' + answer(0, 463, 2, b'\x05'))
# A second record for a request answered by the first: answered and failed
# must not stand together.
batch('answered-then-type-not-used', [(0, 463)],
      answer(0, 463, 2, b'\x07') + bytes.fromhex('300503cf0163') + b'\x00\x00')
assert open('corpus/bmibatch/answered-then-type-not-used', 'rb').read() == bytes.fromhex(
    '0000cf01300504cf010207300503cf01630000')
batch('short-records', [(0, 463)],
      bytes([0x30, 0x05, 0]) + bytes([0x30, 0x05, 1, 0xCF]) + bytes([0x30, 0x05, 2, 0xCF, 0x01]) + answer(0, 463, 2, b'\x05'))


# ---- Number reader and patterns: regional settings, then the text ------------
# Settings (fuzz_numtext.cpp): 0 en_US, 1 de_DE, 2 it_IT, 3 fr_FR, 4 en_IN, 5 C.
def num(name, settings_index, text):
    put('numtext', name, bytes([settings_index]) + text.encode('utf-8'))


num('us-decimal', 0, '1234.5')
num('de-decimal', 1, '-0,5')
num('it-blank-padded', 2, '   12,75  ')
num('sign-only', 0, '+')
num('exponent', 0, '1e5')
num('group-separator', 0, '1,234.5')
num('many-digits', 0, '9' * 400)
num('tiny', 3, '0,' + '0' * 30 + '1')
num('pattern-grouped', 0, '#,##0.00')
num('pattern-blank-groups', 1, '00 000')
num('pattern-time', 0, 'hh:nn:ss')
num('pattern-date', 2, 'dd/mm/yyyy')
num('pattern-stamp', 0, 'yyyymmdd_HHmmss')
num('pattern-sections', 0, '#0.0;(#0.0);zero')
num('pattern-quoted', 0, '"abc"#0\\.0%')
num('pattern-long-zeros', 0, '0' * 300 + '.' + '0' * 300)
num('unicode', 4, '\u0661\u0662\u0663\u00a0\u066b\u0665')
num('empty', 5, '')
num('two-separators', 0, '1.2.3')


# ---- Page values file: the page shown, then the file ---------------------------
def page_file(name, shown, lines, end=b'\r\n'):
    put('pagevalues', name, bytes([shown]) + b''.join(line + end for line in lines))


tvp = [b'TARVO MONITOR', b'4']
page_file('values-of-a-page', 4, tvp + [b'H0463 -000000012', b'H0108 +000000090', b'H0001 +999999999',
                                       b'H0002 -999999999', b'H0003 +000000000'])
page_file('minus-zero-and-column-six', 4, tvp + [b'H0463 -000000000', b'H0464X+000000001'])
page_file('letters-as-value', 4, tvp + [b'H0463 +abcdefghi', b'H0464 +000000001'])
page_file('ten-digits', 4, tvp + [b'H0105 9999999999', b'H0108 +000099999'])
page_file('sign-inside-digits', 4, tvp + [b'H0463 +0000-0012', b'H0463 ++00000012', b'H0463 + 00000012'])
page_file('superscript-digits', 4, tvp + [b'H0463 +00000001\xb2', b'H0463 +\xb9\xb2\xb3000000'])
page_file('long-and-short-lines', 4, tvp + [b'H0001 +1000000000', b'H0001 +00000001', b'', b'H0001'])
page_file('lone-cr-inside', 4, tvp + [b'H04\r3 +000000012', b'H0463 +00000001\r'])
page_file('key-not-a-handle', 4, tvp + [b'Hx463 +000000012', b'h0463 +000000012', b'H-463 +000000012',
                                       b'H 463 +000000012'])
page_file('other-page', 3, tvp + [b'H0463 +000000012'])
page_file('page-nine', 9, [b'TARVO MONITOR', b'9', b'H0463 +000000012'])
page_file('page-not-a-number', 4, [b'TARVO MONITOR', b'four', b'H0463 +000000012'])
page_file('page-with-blanks', 5, [b'TARVO MONITOR', b' 5 ', b'H0463 +000000012'])
page_file('header-only', 4, [b'TARVO MONITOR'])
page_file('lf-and-bom', 4, [b'\xef\xbb\xbfTARVO MONITOR', b'4', b'H0463 -000000012'], b'\n')
page_file('no-final-newline', 4, tvp + [b'H0463 -000000012'], b'')
page_file('wrong-header', 4, [b'TARVO  MONITOR', b'4', b'H0463 -000000012'])
put('pagevalues', 'empty', b'\x04')


# ---- Values-list file: the file --------------------------------------------------
tvd = b'TARVO MONITOR\r\n'
put('valueslist', 'list-of-pages', tvd + b'05 H0463\r\n09 H0297\r\n01 H0403\r\n')
put('valueslist', 'blanks-and-signs', tvd + b' 5 H0463\r\n5  H0463\r\n+5 H0463\r\n-9 H0463\r\n05 H0463  \r\n')
put('valueslist', 'short-and-empty-records', tvd + b'\r\n05\r\n05 \r\nxx H0001\r\n\r\n')
put('valueslist', 'lone-cr', tvd + b'05 H04\r63\r\n05 H0463\r\r\n05 H0463\r')
put('valueslist', 'lf-and-bom', b'\xef\xbb\xbfTARVO MONITOR\n05 H0463\n')
put('valueslist', 'latin1-key', tvd + b'05 H\xe90\xff\x00\r\n')
put('valueslist', 'header-only', tvd)
put('valueslist', 'header-without-newline', b'TARVO MONITOR')
put('valueslist', 'wrong-header', b'TARVO MONITOR \r\n05 H0463\r\n')
put('valueslist', 'empty', b'')


# ---- Recipe file: the file; its first 14 bytes also give the written records ---
tvr = b'TARVO MONITOR\r\n'
put('recipe', 'simple-and-composite', tvr + b'04 H0010  85 \r\n04 H0010 -7 \r\n07 H0200  03  07  12\r\n')
put('recipe', 'short-records', tvr + b'04 H00\r\n04 H0010\r\n04 H0010 \r\nab H0010  85 \r\n\r\n')
put('recipe', 'value-texts', tvr + b'04 H0010 +85 \r\n04 H0010  1e9 \r\n04 H0010  99999999999999999999 \r\n'
    b'04 H0010  - 5\r\n04 H0010\t 5 \r\n')
put('recipe', 'lone-cr', tvr + b'04 H00\r0  85 \r\n04 H0010  85\r\r\n')
put('recipe', 'header-only', tvr)
put('recipe', 'wrong-header', b'TARVO\r\n04 H0010  85 \r\n')
put('recipe', 'lowest-raw-value', bytes([3]) + bytes(7) + bytes([0x80]) + b'H0463' + b'\r\n')
put('recipe', 'minus-one-raw-value', bytes([9]) + b'\xff' * 8 + b'H0001')
put('recipe', 'empty', b'')
