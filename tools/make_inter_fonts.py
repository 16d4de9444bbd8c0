#!/usr/bin/env python3
"""Copies the Inter faces that the look-and-feel embeds from Debian's fonts-inter into resources/fonts/, and makes
the tabular face: Inter Regular whose figures 0-9 map to its own tabular figures (the "tnum" substitution of the
font's GSUB table), renamed to family "Inter", style "Tabular".

    make_inter_fonts.py [SOURCE_DIR] [RESOURCES_DIR]

Standard library only. Inter is under the SIL Open Font Licence 1.1 (resources/fonts/Inter-OFL.txt, from the Debian package); the tabular face is
a modified version and so carries a different name, as that licence asks.
"""

import os
import shutil
import struct
import sys

SOURCE_DIR = "/usr/share/fonts/opentype/inter"
FACES = ["Inter-Regular.otf", "Inter-SemiBold.otf", "Inter-Bold.otf"]


def read_tables(data):
    num = struct.unpack(">H", data[4:6])[0]
    tables = {}
    for i in range(num):
        tag, _, off, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        tables[tag.decode("latin-1")] = data[off:off + length]
    return data[:4], tables


def checksum(block):
    block = block + b"\0" * ((4 - len(block) % 4) % 4)
    return sum(struct.unpack(">%dI" % (len(block) // 4), block)) & 0xFFFFFFFF


def write_font(sfnt_version, tables):
    tags = sorted(tables)
    num = len(tags)
    entry_selector = max(k for k in range(16) if (1 << k) <= num)
    search_range = (1 << entry_selector) * 16
    header = sfnt_version + struct.pack(">HHHH", num, search_range, entry_selector, num * 16 - search_range)
    offset = 12 + 16 * num
    directory = b""
    body = b""
    head_offset = None
    for tag in tags:
        data = tables[tag]
        if tag == "head":
            data = data[:8] + b"\0\0\0\0" + data[12:]  # checkSumAdjustment is computed over the whole file
            head_offset = offset + len(body)
        directory += struct.pack(">4sIII", tag.encode("latin-1"), checksum(data), offset + len(body), len(data))
        body += data + b"\0" * ((4 - len(data) % 4) % 4)
    font = bytearray(header + directory + body)
    adjust = (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF
    font[head_offset + 8:head_offset + 12] = struct.pack(">I", adjust)
    return bytes(font)


def read_cmap(cmap):
    """Code point -> glyph id from the format 12 (or 4) subtables."""
    mapping = {}
    count = struct.unpack(">H", cmap[2:4])[0]
    for i in range(count):
        _, _, off = struct.unpack(">HHI", cmap[4 + 8 * i:12 + 8 * i])
        fmt = struct.unpack(">H", cmap[off:off + 2])[0]
        if fmt == 12:
            groups = struct.unpack(">I", cmap[off + 12:off + 16])[0]
            for g in range(groups):
                start, end, gid = struct.unpack(">III", cmap[off + 16 + 12 * g:off + 28 + 12 * g])
                for c in range(start, end + 1):
                    mapping.setdefault(c, gid + c - start)
        elif fmt == 4:
            segs = struct.unpack(">H", cmap[off + 6:off + 8])[0] // 2
            ends = struct.unpack(">%dH" % segs, cmap[off + 14:off + 14 + 2 * segs])
            starts_off = off + 16 + 2 * segs
            starts = struct.unpack(">%dH" % segs, cmap[starts_off:starts_off + 2 * segs])
            deltas = struct.unpack(">%dh" % segs, cmap[starts_off + 2 * segs:starts_off + 4 * segs])
            ro_off = starts_off + 4 * segs
            range_offsets = struct.unpack(">%dH" % segs, cmap[ro_off:ro_off + 2 * segs])
            for s in range(segs):
                for c in range(starts[s], ends[s] + 1):
                    if c == 0xFFFF:
                        continue
                    if range_offsets[s] == 0:
                        gid = (c + deltas[s]) & 0xFFFF
                    else:
                        p = ro_off + 2 * s + range_offsets[s] + 2 * (c - starts[s])
                        gid = struct.unpack(">H", cmap[p:p + 2])[0]
                        if gid:
                            gid = (gid + deltas[s]) & 0xFFFF
                    if gid:
                        mapping.setdefault(c, gid)
    return mapping


def build_cmap(mapping):
    """A cmap with a format 4 subtable (BMP) and a format 12 subtable (everything)."""
    codes = sorted(mapping)
    # Format 12 groups.
    groups = []
    for c in codes:
        if groups and c == groups[-1][1] + 1 and mapping[c] == groups[-1][2] + (c - groups[-1][0]):
            groups[-1][1] = c
        else:
            groups.append([c, c, mapping[c]])
    f12 = struct.pack(">HHIII", 12, 0, 16 + 12 * len(groups), 0, len(groups))
    f12 += b"".join(struct.pack(">III", *g) for g in groups)
    # Format 4 segments with idDelta only.
    segs = []
    for c in codes:
        if c >= 0xFFFF:
            break
        if segs and c == segs[-1][1] + 1 and mapping[c] - c == segs[-1][2]:
            segs[-1][1] = c
        else:
            segs.append([c, c, mapping[c] - c])
    segs.append([0xFFFF, 0xFFFF, 1])
    n = len(segs)
    es = max(k for k in range(16) if (1 << k) <= n)
    sr = 2 * (1 << es)
    body = struct.pack(">%dH" % n, *[s[1] for s in segs]) + b"\0\0"
    body += struct.pack(">%dH" % n, *[s[0] for s in segs])
    body += struct.pack(">%dH" % n, *[s[2] & 0xFFFF for s in segs])
    body += struct.pack(">%dH" % n, *([0] * n))
    f4 = struct.pack(">HHHHHHH", 4, 14 + len(body), 0, 2 * n, sr, es, 2 * n - sr) + body
    if len(f4) > 0xFFFF:
        raise SystemExit("format 4 subtable too large")
    header = struct.pack(">HH", 0, 4)
    off4 = 4 + 8 * 4
    off12 = off4 + len(f4)
    header += struct.pack(">HHI", 0, 3, off4) + struct.pack(">HHI", 0, 4, off12)
    header += struct.pack(">HHI", 3, 1, off4) + struct.pack(">HHI", 3, 10, off12)
    return header + f4 + f12


def coverage_glyphs(table, off):
    fmt = struct.unpack(">H", table[off:off + 2])[0]
    if fmt == 1:
        count = struct.unpack(">H", table[off + 2:off + 4])[0]
        return list(struct.unpack(">%dH" % count, table[off + 4:off + 4 + 2 * count]))
    count = struct.unpack(">H", table[off + 2:off + 4])[0]
    glyphs = []
    for i in range(count):
        start, end, _ = struct.unpack(">HHH", table[off + 4 + 6 * i:off + 10 + 6 * i])
        glyphs += list(range(start, end + 1))
    return glyphs


def tnum_substitutions(gsub):
    """Glyph -> tabular glyph from the single substitutions of the feature "tnum"."""
    feature_list = struct.unpack(">H", gsub[6:8])[0]
    lookup_list = struct.unpack(">H", gsub[8:10])[0]
    lookups = set()
    count = struct.unpack(">H", gsub[feature_list:feature_list + 2])[0]
    for i in range(count):
        rec = feature_list + 2 + 6 * i
        tag = gsub[rec:rec + 4]
        if tag == b"tnum":
            foff = feature_list + struct.unpack(">H", gsub[rec + 4:rec + 6])[0]
            n = struct.unpack(">H", gsub[foff + 2:foff + 4])[0]
            lookups.update(struct.unpack(">%dH" % n, gsub[foff + 4:foff + 4 + 2 * n]))
    result = {}
    for li in sorted(lookups):
        loff = lookup_list + struct.unpack(">H", gsub[lookup_list + 2 + 2 * li:lookup_list + 4 + 2 * li])[0]
        ltype, _, nsub = struct.unpack(">HHH", gsub[loff:loff + 6])
        for s in range(nsub):
            soff = loff + struct.unpack(">H", gsub[loff + 6 + 2 * s:loff + 8 + 2 * s])[0]
            kind = ltype
            if kind == 7:  # extension
                kind = struct.unpack(">H", gsub[soff + 2:soff + 4])[0]
                soff = soff + struct.unpack(">I", gsub[soff + 4:soff + 8])[0]
            if kind != 1:
                continue
            fmt, cov = struct.unpack(">HH", gsub[soff:soff + 4])
            glyphs = coverage_glyphs(gsub, soff + cov)
            if fmt == 1:
                delta = struct.unpack(">h", gsub[soff + 4:soff + 6])[0]
                for g in glyphs:
                    result.setdefault(g, (g + delta) & 0xFFFF)
            else:
                n = struct.unpack(">H", gsub[soff + 4:soff + 6])[0]
                subs = struct.unpack(">%dH" % n, gsub[soff + 6:soff + 6 + 2 * n])
                for g, t in zip(glyphs, subs):
                    result.setdefault(g, t)
    return result


def rename(name_table, names):
    fmt, count, string_off = struct.unpack(">HHH", name_table[:6])
    records = []
    for i in range(count):
        pid, eid, lid, nid, length, off = struct.unpack(">HHHHHH", name_table[6 + 12 * i:18 + 12 * i])
        raw = name_table[string_off + off:string_off + off + length]
        if nid in names:
            if pid == 3 or pid == 0:
                raw = names[nid].encode("utf-16-be")
            elif pid == 1:
                raw = names[nid].encode("latin-1")
        records.append((pid, eid, lid, nid, raw))
    present = {(r[3]) for r in records if r[0] == 3}
    for nid, text in names.items():
        if nid not in present:
            records.append((3, 1, 0x409, nid, text.encode("utf-16-be")))
    records.sort(key=lambda r: r[:4])
    strings = b""
    out = b""
    for pid, eid, lid, nid, raw in records:
        out += struct.pack(">HHHHHH", pid, eid, lid, nid, len(raw), len(strings))
        strings += raw
    return struct.pack(">HHH", 0, len(records), 6 + 12 * len(records)) + out + strings


def advance(tables, gid):
    metrics = struct.unpack(">H", tables["hhea"][34:36])[0]
    g = min(gid, metrics - 1)
    return struct.unpack(">H", tables["hmtx"][4 * g:4 * g + 2])[0]


def make_tabular(regular_path, out_path):
    with open(regular_path, "rb") as f:
        data = f.read()
    version, tables = read_tables(data)
    mapping = read_cmap(tables["cmap"])
    subs = tnum_substitutions(tables["GSUB"])
    for c in range(0x30, 0x3A):
        g = mapping[c]
        if g not in subs:
            raise SystemExit("no tabular figure for %r" % chr(c))
        mapping[c] = subs[g]
    widths = {advance(tables, mapping[c]) for c in range(0x30, 0x3A)}
    if len(widths) != 1:
        raise SystemExit("tabular figures differ in width: %r" % sorted(widths))
    tables["cmap"] = build_cmap(mapping)
    tables["name"] = rename(tables["name"], {1: "Inter", 2: "Tabular", 3: "Inter Tabular; FuzzMarlin build",
                                            4: "Inter Tabular", 6: "Inter-Tabular", 16: "Inter", 17: "Tabular"})
    with open(out_path, "wb") as f:
        f.write(write_font(version, tables))
    print("wrote %s (figures %d units wide)" % (out_path, widths.pop()))


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    source = argv[1] if len(argv) > 1 else SOURCE_DIR
    resources = argv[2] if len(argv) > 2 else os.path.join(here, "..", "resources")
    fonts = os.path.join(resources, "fonts")
    os.makedirs(fonts, exist_ok=True)
    for face in FACES:
        shutil.copyfile(os.path.join(source, face), os.path.join(fonts, face))
        print("copied " + face)
    make_tabular(os.path.join(source, "Inter-Regular.otf"), os.path.join(fonts, "Inter-Tabular.otf"))
    copyright_file = "/usr/share/doc/fonts-inter/copyright"
    if os.path.exists(copyright_file):
        shutil.copyfile(copyright_file, os.path.join(fonts, "Inter-OFL.txt"))


if __name__ == "__main__":
    main(sys.argv)
