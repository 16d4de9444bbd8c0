#!/usr/bin/env python3
"""Reads and edits the processor state stored as "filterState" in a stand-alone properties file.

    filter_state.py SETTINGS get PARAM_ID          prints the parameter's stored value
    filter_state.py SETTINGS set PARAM_ID VALUE    stores the parameter with the new value
    filter_state.py SETTINGS ui NAME VALUE         stores a value of the editor's view state (ui_state)
    filter_state.py SETTINGS effect UID PARAM_ID   prints a parameter of the first instance of an effect in the
                                                   processor's own chain (stored before the preset's)

The state is Base64 of the processor's state block: "KRPB", a 16-bit format version, the 32-bit length
of the XML text (little-endian), then that text as a zlib stream (or the XML text alone)."""
import base64
import struct
import sys
import xml.etree.ElementTree as ET
import zlib


def find_value(tree, name):
    for v in tree.getroot().iter("VALUE"):
        if v.get("name") == name:
            return v
    raise SystemExit(f"no {name} in the properties file")


def decode(text):
    block = base64.b64decode(text)
    if block[:4] == b"KRPB":
        return ET.fromstring(zlib.decompress(block[10:]).decode("utf-8")), block[4:6]
    return ET.fromstring(block.decode("utf-8")), None


def encode(state, version):
    text = ET.tostring(state, encoding="unicode").encode("utf-8")
    if version is None:
        return base64.b64encode(text).decode("ascii")
    block = b"KRPB" + version + struct.pack("<i", len(text)) + zlib.compress(text)
    return base64.b64encode(block).decode("ascii")


def find_param(state, param_id):
    for p in state.iter("PARAM"):
        if p.get("id") == param_id:
            return p
    raise SystemExit(f"no parameter {param_id} in the state")


def main():
    settings, command, param_id = sys.argv[1:4]
    tree = ET.parse(settings)
    value = find_value(tree, "filterState")
    state, version = decode(value.get("val", ""))
    if command == "ui":
        # The editor's view state is the ui_state element that holds values (an empty one may come first).
        views = [e for e in state.iter("ui_state") if e.attrib]
        if not views:
            raise SystemExit("no ui_state with values in the state")
        for view in views:
            view.set(param_id, sys.argv[4])
        value.set("val", encode(state, version))
        tree.write(settings, encoding="UTF-8", xml_declaration=True)
        return
    if command == "effect":
        for effect in state.find("effect_chain").iter("effect"):
            if effect.get("uid") == param_id and effect.get("inst") == "0":
                print(find_param(effect, sys.argv[4]).get("value"))
                return
        raise SystemExit(f"no effect {param_id} in the stored chain")
    param = find_param(state, param_id)
    if command == "get":
        print(param.get("value"))
    elif command == "set":
        param.set("value", sys.argv[4])
        value.set("val", encode(state, version))
        tree.write(settings, encoding="UTF-8", xml_declaration=True)
    else:
        raise SystemExit(f"unknown command {command}")


main()
