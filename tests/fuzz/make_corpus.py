#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the game's own data files.

Usage: make_corpus.py DATA_DIR OUT_DIR   (OUT_DIR/<target>/<seed>)

The seeds are small on purpose: the real files, a few cut short, and for the whole-program
target the four files packed with keys that skip the credits, start a game and play it.
"""
import os
import struct
import sys


def main():
    data_dir, out_dir = sys.argv[1], sys.argv[2]
    files = {}
    for name in ("plate.kel", "plate.plt", "alpha.kel", "hiscores.kel"):
        with open(os.path.join(data_dir, name), "rb") as f:
            files[name] = f.read()

    def seed(target, name, content):
        os.makedirs(os.path.join(out_dir, target), exist_ok=True)
        with open(os.path.join(out_dir, target, name), "wb") as f:
            f.write(content)

    blocks, pal, glyphs, hi = (files[n] for n in ("plate.kel", "plate.plt", "alpha.kel", "hiscores.kel"))
    seed("fuzz_block_images", "plate", blocks)
    seed("fuzz_block_images", "short", blocks[:123])
    seed("fuzz_block_images", "empty", b"")
    seed("fuzz_palette", "plate", pal)
    seed("fuzz_palette", "short", pal[:1530])
    seed("fuzz_glyphs", "alpha", glyphs)
    seed("fuzz_glyphs", "short", glyphs[: 2 + 5 * 100 + 37])
    for target in ("fuzz_hiscores", "fuzz_score_table"):
        seed(target, "hiscores", hi)
        seed(target, "short", hi[:100])
    # A row of odd names: lower case, a dash, punctuation; and scores out of the column.
    odd = bytearray(hi)
    for k, ch in enumerate(b"ab-C9.z \x00\x7f"):
        struct.pack_into("<H", odd, 4 + 2 * k, (ch + 0x4B45) & 0xFFFF)
    struct.pack_into("<hi", odd, 24 + 26 * 1, 123, 10_000_000)
    struct.pack_into("<hi", odd, 24 + 26 * 2, -5, -2_147_483_648)
    for target in ("fuzz_hiscores", "fuzz_score_table"):
        seed(target, "odd", bytes(odd))

    # DOS text reads: capacity byte pair, then the file.
    cap = lambda n: bytes([n // 16, n % 16])
    seed("fuzz_dosfile", "plate", cap(len(blocks)) + blocks)
    seed("fuzz_dosfile", "crlf", cap(40) + b"ab\r\ncd\r\r\nef\n\r\x1agh\r\n")
    seed("fuzz_dosfile", "ctrlz", cap(16) + b"\x00\x1a" + glyphs[:30])

    seed("fuzz_demo", "play", b"kel-demo 1\nseed 4660\n# a comment\n40 Space\n41 Right\n"
         b"41 Right\n\n300 Down\n310 Esc\n320 Enter\n330 q\n")
    seed("fuzz_demo", "names", b"kel-demo 1\r\nseed 0\r\n1 F10\r\n2 PageDown\r\n2 ~\r\n")
    seed("fuzz_demo", "bad", b"kel-demo 1\nseed 7\n9 Left\n8 Left\n")
    seed("fuzz_demo", "replay", b"kel-demo 1\nseed 9\n# row ZOE7 4 5000\n5 Space\n2182 Z\n")
    seed("fuzz_demo", "index", b"kel-replays 1\n# NAME LEVEL SCORE FILE\nZOE7 4 5000 ZOE7-5000-"
         b"a8Xk2p.demo\nA.B -3 -2147483648 _-1-x.demo\n")

    def container(seed_value, present=(True,) * 4, keys=b""):
        out = struct.pack("<H", seed_value)
        for name, here in zip(("plate.kel", "plate.plt", "alpha.kel", "hiscores.kel"), present):
            out += struct.pack("<H", len(files[name])) + files[name] if here else b"\xff\xff"
        return out + struct.pack("<H", len(keys)) + keys

    # Key choices index the target's key set: 0 Esc, 1 Enter, 2 Backspace, 4 Space,
    # 6 Down, 7 Left, 8 Right, 10 PageDown; 17 + (c - 33) is the character c.
    ch = lambda c: 17 + ord(c) - 33
    play = bytes([5, 4, 200, 4]) + bytes([3, 7, 3, 7, 20, 6, 20, 8, 40, 6, 30, 0, 10, 1])
    seed("fuzz_program", "play", container(4660, keys=play))
    seed("fuzz_program", "quit", container(7, keys=bytes([5, 4, 190, 4, 30, ch("q")])))
    seed("fuzz_program", "idle", container(1))
    seed("fuzz_program", "no_alpha", container(1, present=(True, True, False, True)))

    # Page operations: op byte, then 16-bit arguments (see fuzz_pages.cpp).
    i16 = lambda *v: struct.pack("<" + "h" * len(v), *v)
    ops = bytes([0]) + i16(1)
    ops += bytes([9]) + i16(105, 0, 109, 199, 5)
    ops += bytes([15]) + i16(15, 225, 60) + bytes([9]) + b"ESC-PAUSE"
    ops += bytes([15]) + i16(9, 316, 195) + bytes([6]) + b"PAUSED"
    ops += bytes([10]) + i16(110, 0, 209, 199) + struct.pack("<H", 20000)
    ops += bytes([12]) + i16(-4, 197, 11, 11) + struct.pack("<H", 121) + bytes([3])
    ops += bytes([11]) + i16(50, 50, 20, 20) + struct.pack("<H", 400) + bytes([9])
    ops += bytes([3]) + i16(-2, -2, 330, 210) + bytes([8]) + i16(-5, -5, 400, 400, 7)
    seed("fuzz_pages", "playfield", ops)


if __name__ == "__main__":
    main()
