#!/usr/bin/env python3
"""What Python's codecs make of every short byte sequence and every Unicode scalar value, for
the codec's tests (tests/unit/posix/oracle_codec_test.cc), which compare it with kotobane's
own reading and writing. One line each, in hexadecimal, on standard output:

    read CODEC BYTES CHARACTER    BYTES read as exactly that one character (or as two, for a
                                  code of JIS X 0213 that stands for two: FIRST+SECOND)
    write CODEC CHARACTER BYTES   CHARACTER written as BYTES

for the codecs shift_jis, cp932, euc_jp, euc_jis_2004 and shift_jis_2004; the byte sequences
are every one of one byte, every one of two, and for euc_jp and euc_jis_2004 every 0x8F
followed by two bytes. Sequences that do not read as one character, and characters that a
codec cannot write, have no line.
"""
import sys

CODECS = ("shift_jis", "cp932", "euc_jp", "euc_jis_2004", "shift_jis_2004")
PAIRED = ("euc_jis_2004", "shift_jis_2004")


def sequences(codec):
    for a in range(256):
        yield bytes([a])
    for a in range(256):
        for b in range(256):
            yield bytes([a, b])
    if codec in ("euc_jp", "euc_jis_2004"):
        for a in range(256):
            for b in range(256):
                yield bytes([0x8F, a, b])


def reads(codec, code):
    try:
        code.decode(codec)
        return True
    except UnicodeDecodeError:
        return False


def main():
    out = []
    for codec in CODECS:
        for code in sequences(codec):
            try:
                text = code.decode(codec)
            except UnicodeDecodeError:
                continue
            if len(text) == 1:
                out.append("read %s %s %X" % (codec, code.hex(), ord(text)))
            elif len(text) == 2 and codec in PAIRED and code[0] >= 0x80 and not reads(codec, code[:1]):
                out.append("read %s %s %X+%X" % (codec, code.hex(), ord(text[0]), ord(text[1])))
        for character in range(0x110000):
            if 0xD800 <= character <= 0xDFFF:
                continue
            try:
                code = chr(character).encode(codec)
            except UnicodeEncodeError:
                continue
            out.append("write %s %X %s" % (codec, character, code.hex()))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
