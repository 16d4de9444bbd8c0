#!/usr/bin/env python3
"""Turns the files listed in resources/embedded.txt into the program's constant resource table.

Run by the build (see cmake/FuzzMarlinResources.cmake):

    gen_resource_table.py MANIFEST OUTPUT_CPP BLOB_DIR [DEPFILE]

Writes OUTPUT_CPP, which pulls each stored blob into read-only data with the assembler's .incbin, and one file
per compressed entry into BLOB_DIR. Files are only rewritten when their content changes, so an unchanged table
does not recompile. The generated source names every blob's SHA-1, so compiler caches see a changed blob as a
changed source.

Standard library only: the build needs nothing beyond python3.
"""

import hashlib
import os
import sys
import zlib

FIRST_PRESET_ID = 1
LAST_PRESET_ID = 21


def fail(message):
    sys.stderr.write("gen_resource_table: " + message + "\n")
    sys.exit(1)


def read_manifest(path):
    entries = []
    seen = set()
    named = set()  # fonts and images share one table of names
    with open(path, encoding="utf-8") as f:
        for number, raw_line in enumerate(f, 1):
            line = raw_line.strip()
            if not line or line.startswith("#"):
                continue
            parts = line.split(None, 2)
            if len(parts) != 3:
                fail("%s:%d: expected 'key storage file'" % (path, number))
            key, storage, file_name = parts
            if storage not in ("raw", "zlib"):
                fail("%s:%d: storage must be raw or zlib, not %r" % (path, number, storage))
            if key.startswith("font:") or key.startswith("image:"):
                kind, name = key.split(":", 1)
                if not name.isidentifier():
                    fail("%s:%d: bad %s name %r" % (path, number, kind, name))
                if kind == "image" and storage != "raw":
                    # Images are decoded straight from the program image, so they are stored as they are.
                    fail("%s:%d: image entries are stored raw" % (path, number))
                if name in named:
                    fail("%s:%d: the name %r is used twice" % (path, number, name))
                named.add(name)
                resource_id = None
            else:
                try:
                    resource_id = int(key)
                except ValueError:
                    fail("%s:%d: bad resource id %r" % (path, number, key))
                if resource_id <= 0:
                    fail("%s:%d: resource ids are positive" % (path, number))
                name = None
            if key in seen:
                fail("%s:%d: %s listed twice" % (path, number, key))
            seen.add(key)
            entries.append({"id": resource_id, "name": name, "storage": storage, "file": file_name})
    return entries


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def asm_string(path):
    return path.replace("\\", "\\\\").replace('"', '\\"')


def main(argv):
    if len(argv) not in (4, 5):
        fail("usage: gen_resource_table.py MANIFEST OUTPUT_CPP BLOB_DIR [DEPFILE]")
    manifest, output_cpp, blob_dir = (os.path.abspath(a) for a in argv[1:4])
    depfile = os.path.abspath(argv[4]) if len(argv) == 5 else None
    root = os.path.dirname(manifest)
    os.makedirs(blob_dir, exist_ok=True)

    entries = read_manifest(manifest)
    inputs = [manifest]
    asm_lines = []
    declarations = []
    table_rows = []
    named_rows = []

    for index, entry in enumerate(entries):
        source = os.path.join(root, entry["file"])
        symbol = "fm_embedded_blob_%d" % index
        is_preset = entry["id"] is not None and FIRST_PRESET_ID <= entry["id"] <= LAST_PRESET_ID

        if os.path.isfile(source):
            with open(source, "rb") as f:
                content = f.read()
            inputs.append(source)
        elif is_preset:
            # The factory presets arrive later; until then their ids exist and load as empty blocks. The folder is
            # a dependency so that a preset file dropped into it regenerates the table.
            content = None
            folder = os.path.dirname(source)
            if os.path.isdir(folder) and folder not in inputs:
                inputs.append(folder)
        else:
            fail("missing resource file " + source)

        if content is None or len(content) == 0:
            stored_path, stored, full_size = None, b"", 0
        elif entry["storage"] == "raw":
            stored_path, stored, full_size = source, content, len(content)
        else:
            stored = zlib.compress(content, 9)
            full_size = len(content)
            if len(stored) == full_size:
                # Equal sizes would read as a raw entry, so give the stream one more byte of framing.
                stored = zlib.compress(content, 0)
            stored_path = os.path.join(blob_dir, "%s.zlib" % symbol)
            write_if_changed(stored_path, stored)

        if full_size >= 1 << 32 or len(stored) >= 1 << 32:
            fail("%s is too large for the table" % source)

        if stored_path is None:
            data_expr = "emptyBlob"
        else:
            digest = hashlib.sha1(stored).hexdigest()
            asm_lines += [
                "    .globl %s" % symbol,
                "    .hidden %s" % symbol,
                "    .type %s, @object" % symbol,
                "    .balign 16",
                "%s:  /* %s, sha1 %s */" % (symbol, entry["file"], digest),
                '    .incbin "%s"' % asm_string(stored_path),
                "    .size %s, %d" % (symbol, len(stored)),
            ]
            declarations.append('extern "C" const unsigned char %s[];' % symbol)
            data_expr = symbol

        row = "{ %s, %s, %du, %du }" % ("%d" if entry["id"] is not None else "%s", data_expr, len(stored), full_size)
        if entry["id"] is not None:
            table_rows.append((entry["id"], row % entry["id"]))
        else:
            named_rows.append('{ "%s", { 0, %s, %du, %du } }' % (entry["name"], data_expr, len(stored), full_size))

    table_rows.sort()
    out = []
    out.append("// Generated by tools/gen_resource_table.py from resources/embedded.txt. Do not edit.")
    out.append('#include "core/EmbeddedResources.h"')
    out.append("")
    if asm_lines:
        out.append('asm (".pushsection .rodata.fm_embedded, \\"a\\", @progbits\\n"')
        for line in asm_lines:
            out.append('     "%s\\n"' % line.replace("\\", "\\\\").replace('"', '\\"'))
        out.append('     ".popsection\\n");')
        out.append("")
    out += declarations
    out.append("")
    out.append("namespace cmn::detail")
    out.append("{")
    out.append("static const unsigned char emptyBlob[1] = { 0 };")
    out.append("")
    out.append("// Sorted by id.")
    out.append("const EmbeddedResourceEntry embeddedResourceTable[] = {")
    for _, row in table_rows:
        out.append("    " + row + ",")
    out.append("};")
    out.append("const int numEmbeddedResources = %d;" % len(table_rows))
    out.append("")
    out.append("const NamedEmbeddedData embeddedNamedData[] = {")
    for row in named_rows:
        out.append("    " + row + ",")
    out.append('    { nullptr, { 0, nullptr, 0u, 0u } },')
    out.append("};")
    out.append("} // namespace cmn::detail")
    out.append("")
    write_if_changed(output_cpp, "\n".join(out).encode("utf-8"))

    if depfile:
        def esc(p):
            return p.replace("\\", "\\\\").replace(" ", "\\ ").replace("#", "\\#").replace("$", "$$")
        dep = esc(output_cpp) + ": " + " ".join(esc(p) for p in inputs) + "\n"
        write_if_changed(depfile, dep.encode("utf-8"))


if __name__ == "__main__":
    main(sys.argv)
