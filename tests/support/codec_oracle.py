#!/usr/bin/env python3
"""What Python's codecs make of every short byte sequence and every Unicode scalar value, for
the codec's tests (tests/unit/posix/oracle_codec_test.cc), which compare it with kotobane's
own reading and writing. One line each, in hexadecimal, on standard output:

    read CODEC BYTES CHARACTER    BYTES read as exactly that one character
    write CODEC CHARACTER BYTES   CHARACTER written as BYTES

for the codecs shift_jis, cp932 and euc_jp; the byte sequences are every one of one byte,
every one of two, and for euc_jp every 0x8F followed by two bytes. Sequences that do not read
as one character, and characters that a codec cannot write, have no line.
"""
import sys

CODECS = ("shift_jis", "cp932", "euc_jp")


def sequences(codec):
    for a in range(256):
        yield bytes([a])
    for a in range(256):
        for b in range(256):
            yield bytes([a, b])
    if codec == "euc_jp":
        for a in range(256):
            for b in range(256):
                yield bytes([0x8F, a, b])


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
