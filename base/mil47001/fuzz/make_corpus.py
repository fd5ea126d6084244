#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into corpus/packet and corpus/metadata."""
import pathlib

HERE = pathlib.Path(__file__).resolve().parent


class Bits:
    """Bit fields, least significant bit first, as the 47001 coding lays them out."""

    def __init__(self):
        self.bits = []

    def put(self, count, value):
        self.bits += [(value >> i) & 1 for i in range(count)]
        return self

    def flag(self, on):
        return self.put(1, 1 if on else 0)

    def text(self, chars):
        for c in chars:
            self.put(7, ord(c))
        return self.put(7, 127)

    def dtg(self, extension=None):
        self.put(7, 9).put(4, 1).put(5, 2).put(5, 3).put(6, 4).put(6, 5)
        return self if extension is None else self.flag(True).put(12, extension)

    def header(self, size):
        self.put(4, 2).flag(True).put(4, 7)                    # format, version
        self.flag(True).put(4, 5).put(7, 1).flag(False)        # identification
        self.flag(True).text("orders.txt")                     # file name
        if size is None:
            self.flag(False)
        else:
            self.flag(True).put(20, size)
        self.put(2, 0).flag(False).put(3, 1).put(2, 0)         # operation ... classification
        self.flag(True).flag(True).put(9, 5).flag(False).put(9, 6)  # two markings
        self.flag(True).dtg(77)                                # originator DTG
        self.flag(False)                                       # perishability
        self.flag(True).put(3, 5)                              # acknowledgement request
        self.flag(False)                                       # response data
        self.flag(True).flag(False).flag(True).put(24, 42).flag(True).text("HQ").dtg().flag(False)
        self.put(5, 0)
        self.flag(True).put(4, 1)                              # security group
        self.flag(True).put(3, 2).text("K1").flag(False)
        self.flag(True).put(8, 3).flag(False).text("TOK")
        self.flag(False).flag(False).flag(False).flag(False)
        return self

    def finish(self, data=b""):
        while len(self.bits) % 8:
            self.bits.append(0)
        out = bytes(sum(b << i for i, b in enumerate(self.bits[n:n + 8])) for n in range(0, len(self.bits), 8))
        return out + data


def packet_start(bits, recipients=0):
    bits.put(4, 4).flag(False).flag(True).flag(True).put(24, 1).flag(True).text("ORIGIN")
    bits.flag(recipients > 0)
    for i in range(recipients):
        bits.flag(i < recipients - 1).flag(True).put(24, 100 + i).flag(False)
    return bits.flag(False).flag(True).put(16, 64).put(5, 0)


def main():
    one = packet_start(Bits(), 2).flag(False).header(None).put(5, 0).finish(b"EXER/ALPHA//")
    two = packet_start(Bits()).flag(True).header(5).flag(False).header(None).put(5, 0).finish(b"HELLOrest")
    block = b"#TEAL_METADATA\nSTANDARD=APP-11(D)\nVALIDITY=x=y\n#TEAL_METADATA\nEXER/ALPHA//\n"
    (HERE / "corpus/packet/one_message.bin").write_bytes(one)
    (HERE / "corpus/packet/two_messages.bin").write_bytes(two)
    (HERE / "corpus/metadata/block.txt").write_bytes(block)
    (HERE / "corpus/metadata/plain.txt").write_bytes(b"EXER/ALPHA//\nMSGID/ORDER//\n")
    (HERE / "corpus/metadata/packet.bin").write_bytes(one)


if __name__ == "__main__":
    main()
