#!/usr/bin/env python3
"""Writes a large user preset library: COUNT presets under FOLDER/User/Category K/, each the chain of MODEL (a
preset file of ours, compressed or plain) under its own name, uid and one of 40 categories, in the compressed form
the product writes.

    make_user_presets.py FOLDER COUNT MODEL
"""
import os
import re
import struct
import sys
import zlib


def main():
    folder, count, model = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    data = open(model, "rb").read()
    text = zlib.decompress(data[10:]).decode("utf-8") if data[:4] == b"KRPB" else data.decode("utf-8")
    head_end = text.index(">", text.index("<Preset"))
    head, body = text[:head_end], text[head_end:]

    for i in range(count):
        category = "Category %d" % (i % 40)
        name = "Preset %04d" % i
        fields = {"uid": "{00000000-0000-0000-0000-%012d}" % i, "name": name, "vendor": "User", "category": category}
        new_head = head
        for key, value in fields.items():
            new_head = re.sub(r'\b%s="[^"]*"' % key, '%s="%s"' % (key, value), new_head, count=1)
        raw = (new_head + body).encode("utf-8")
        target = os.path.join(folder, "User", category)
        os.makedirs(target, exist_ok=True)
        with open(os.path.join(target, name + ".fuzzmarlin_preset"), "wb") as f:
            f.write(b"KRPB" + struct.pack("<HI", 1, len(raw)) + zlib.compress(raw, 5))


if __name__ == "__main__":
    main()
