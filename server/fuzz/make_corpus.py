#!/usr/bin/env python3
"""Writes the seed corpus of the peer's fuzz target (frames and messages of its signatures)."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def frame(kind, route, body, request=(1 << 32) | 1):
    return b"TVX1" + struct.pack("<HBBIIQQ", 2, kind, 0, route, len(body), request, 0) + body


def text(s):
    data = s.encode()
    return struct.pack("<qQ", 16 if data else 0, len(data)) + data


def args(*messages):
    n = len(messages)
    table = (4 * n + 15) // 16 * 16
    body = bytearray(table)
    for i, m in enumerate(messages):
        if i:
            body += bytes((-len(body)) % 16)
        struct.pack_into("<I", body, 4 * i, len(body))
        body += m
    return bytes(body)


def u32(v):
    return struct.pack("<I", v)


def opt_u32(v):
    return bytes(4) if v is None else bytes([1, 0, 0, 0]) + u32(v)


def pooled_rows(names):
    pool = "".join(names).encode()
    out = bytearray(32)
    struct.pack_into("<qQ", out, 0, 32 if pool else 0, len(pool))
    out += pool
    out += bytes((-len(out)) % 8)
    seq_at = len(out)
    struct.pack_into("<q", out, 16, seq_at - 16)
    out += bytes(16)
    rows_at = len(out)
    struct.pack_into("<qQ", out, seq_at, (rows_at - seq_at) if names else 0, len(names))
    index = 0
    for i, name in enumerate(names):
        units = len(name.encode("utf-16-le")) // 2
        row = struct.pack("<I4xIIqB7x", i, index, units, i * 10, 0) + bytes(16)
        out += row
        index += units
    return bytes(out)


seeds = {
    "request-void": frame(3, 0, b""),
    "request-two-texts": frame(3, 1, args(text("abc"), text('{"x":1}'))),
    "request-u32": frame(3, 4, args(u32(7))),
    "request-options": frame(3, 3, args(u32(4), opt_u32(9), bytes(24))),
    "request-bad-gap": frame(3, 1, args(text("a"), text("b"))[:-1] + b"\x01"),
    "credit": frame(8, 16, b"", 0),
    "hello": frame(1, 0, b'{"protocolMajor":2}', 0),
    "message-text": b"\x06" + text("héllo"),
    "message-optional": b"\x05" + opt_u32(42),
    "message-rows": b"\x03" + pooled_rows(["ab", "", "c\U0001F600"]),
    "junk": bytes(range(64)),
}

os.makedirs(HERE, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
