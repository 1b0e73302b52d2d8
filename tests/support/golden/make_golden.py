#!/usr/bin/env python3
"""Golden messages of the packet pipeline, made without any of our own code.

The cipher comes from the openssl command line (aes-128-ecb, no padding), the
compression from Python's zlib (default level, Z_SYNC_FLUSH, never finished),
the layouts from struct. Run from anywhere; writes messages.txt beside itself and a few of the messages
as seeds of the decoder's fuzz target (fuzz/corpus/decode/).

Sizes are sizes of the record body, the pipeline's input ([24-byte head][u32 n]
[data]). Bodies of 28 bytes or more are well-formed records with n = size - 28;
shorter ones are plain bytes that only go through the stages.

Line format (hex fields):
  key <hex>
  zlib <version of the zlib that deflated the compressed messages>
  msg <name> <cipher flags> <compress flags> <body hex> <chunk list hex>
"""

import os
import random
import struct
import subprocess
import zlib

KEY = bytes.fromhex("2b7e151628aed2a6abf7158809cf4f3c")
AES, ZLIB = 0x100, 0x400
MAX_FRAGMENT = 4000
BODY_SIZES = [0, 1, 15, 16, 17, 28, 33, 4000, 4001, 8001]


def aes_ecb(data: bytes) -> bytes:
    assert len(data) % 16 == 0
    if not data:
        return b""
    out = subprocess.run(
        ["openssl", "enc", "-aes-128-ecb", "-nopad", "-K", KEY.hex()],
        input=data, stdout=subprocess.PIPE, check=True).stdout
    assert len(out) == len(data)
    return out


def prefix(flags: int, input_len: int, stored: int) -> bytes:
    return struct.pack("<iiiiI", flags, input_len, 0, 0, stored)


def compress_stage(body: bytes, flags: int) -> bytes:
    if flags == 0:
        return prefix(0, len(body), len(body)) + body
    # Each 32 KB block of input is sync-flushed; the stream is never finished.
    c = zlib.compressobj(zlib.Z_DEFAULT_COMPRESSION)
    packed = b""
    for off in range(0, len(body), 32768):
        packed += c.compress(body[off:off + 32768]) + c.flush(zlib.Z_SYNC_FLUSH)
    return prefix(flags, len(body), len(packed)) + packed


def cipher_stage(data: bytes, flags: int) -> bytes:
    if flags == 0:
        return prefix(0, len(data), len(data)) + data
    whole = len(data) // 16 * 16
    out_len = whole + 16
    plain = data + bytes(-len(data) % 16)  # a partial last block is zero-padded
    text = aes_ecb(plain)
    text += bytes(out_len - len(text))  # the unproduced block of a multiple of 16 is zeros
    return prefix(flags, len(data), out_len) + text


def chunks(data: bytes) -> bytes:
    out = b""
    for off in range(0, len(data), MAX_FRAGMENT):
        piece = data[off:off + MAX_FRAGMENT]
        out += struct.pack("<I", len(piece)) + piece
    return out


def record_body(rng: random.Random, size: int, code: int, text: bool = False) -> bytes:
    if size < 28:
        return bytes(rng.randrange(256) for _ in range(size))
    n = size - 28
    head = struct.pack("<iiiiii", 0x01020304, code, 5, -6, 7, 0x7FFFFFFF)
    if text:
        unit = b"player 17 plays the ten of hearts; "
        data = (unit * (n // len(unit) + 1))[:n]
    else:
        data = bytes(rng.randrange(256) for _ in range(n))
    return head + struct.pack("<I", n) + data


def main() -> None:
    rng = random.Random(20261219)
    lines = ["key " + KEY.hex(), "zlib " + zlib.ZLIB_RUNTIME_VERSION]
    seeds = {}
    cases = [(f"body{s}", AES, 0, record_body(rng, s, 201001 + s)) for s in BODY_SIZES]
    cases.append(("zlib4001", AES, ZLIB, record_body(rng, 4001, 221170, text=True)))
    cases.append(("zlib40000", AES, ZLIB, record_body(rng, 40000, 211080, text=True)))
    cases.append(("plain28", 0, 0, record_body(rng, 28, 60031)))
    cases.append(("plainzlib300", 0, ZLIB, record_body(rng, 300, 211040, text=True)))
    for name, cflags, zflags, body in cases:
        wire = cipher_stage(compress_stage(body, zflags), cflags)
        lines.append(f"msg {name} {cflags} {zflags} {body.hex() or '-'} {chunks(wire).hex() or '-'}")
        if name in ("body28", "body33", "body4001", "zlib4001", "plain28", "plainzlib300"):
            # As the socket hands a message over: the 24-byte delivery head, then the chunks.
            seeds[name] = struct.pack("<iiiiii", 3, 42, 1, 7, 0, 0) + chunks(wire)
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "messages.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    corpus = os.path.join(here, "..", "..", "..", "fuzz", "corpus", "decode")
    os.makedirs(corpus, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(corpus, name + ".bin"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
