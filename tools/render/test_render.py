#!/usr/bin/env python3
"""Runs fm_render on a short generated WAV: the output exists, has the input's length (twice it at twice the rate)
and is finite and not silent; bad input (missing file, unknown preset, bad override, damaged or chainless state,
a file declaring more than an hour) fails with a message."""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave
import zlib


def write_sine(path, rate=48000, seconds=0.5, channels=1):
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        frames = bytearray()
        for i in range(int(rate * seconds)):
            v = int(0.4 * 32767 * math.sin(2 * math.pi * 220 * i / rate))
            frames += struct.pack("<h", v) * channels
        w.writeframes(bytes(frames))


def read_float_wav(path):
    data = open(path, "rb").read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", "not a WAV file"
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif cid == b"data":
            samples = struct.unpack("<%df" % (size // 4), body[:size - size % 4])
        pos += 8 + size + (size & 1)
    assert fmt is not None and samples is not None, "missing fmt or data chunk"
    tag, channels, rate, _, _, bits = fmt
    assert bits == 32 and tag in (3, 0xFFFE), "expected 32-bit float, got tag %d bits %d" % (tag, bits)
    return channels, rate, samples


def write_preset(path, name, chain):
    """A compressed preset file as the product writes it: "KRPB", format 1, text length, zlib stream."""
    text = ('<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<Preset uid="{%s}" name="%s" plugin="Kestrum-FuzzMarlin" '
            'vendor="User" category="" version="1.0.0">%s<extra_info/></Preset>\r\n' % (name, name, chain)).encode()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"KRPB" + struct.pack("<HI", 1, len(text)) + zlib.compress(text, 5))


def run(tool, *args, env):
    return subprocess.run([tool, *args], capture_output=True, text=True, env=env, timeout=240)


def main():
    tool = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, HOME=tmp, XDG_CONFIG_HOME=os.path.join(tmp, "config"))
        src = os.path.join(tmp, "in.wav")
        write_sine(src)

        cases = [
            ("preset", ["--preset", "Wrathborn", "--set", "gain=0.8", "--os-factor", "2"]),
            ("default with overrides", ["--set", "dry_wet=0.5", "--block", "100", "--os-mode", "linear"]),
        ]
        for name, args in cases:
            out = os.path.join(tmp, name.replace(" ", "_") + ".wav")
            r = run(tool, src, out, *args, env=env)
            if r.returncode != 0:
                failures.append("%s: exit %d: %s" % (name, r.returncode, r.stderr))
                continue
            channels, rate, samples = read_float_wav(out)
            if channels != 2 or rate != 48000 or len(samples) != 2 * 24000:
                failures.append("%s: got %d channels, %d Hz, %d samples" % (name, channels, rate, len(samples)))
            if not all(math.isfinite(s) for s in samples):
                failures.append("%s: non-finite output" % name)
            if max(abs(s) for s in samples) < 1e-3:
                failures.append("%s: silent output" % name)

        # A saved state renders exactly as the preset and overrides it was saved from.
        state = os.path.join(tmp, "saved.state")
        first, second = os.path.join(tmp, "first.wav"), os.path.join(tmp, "second.wav")
        r1 = run(tool, src, first, "--preset", "Wrathborn", "--set", "gain=0.3", "--save-state", state, env=env)
        r2 = run(tool, src, second, "--state", state, env=env)
        if r1.returncode != 0 or r2.returncode != 0:
            failures.append("state round trip: exit %d/%d: %s %s" % (r1.returncode, r2.returncode, r1.stderr, r2.stderr))
        elif read_float_wav(first) != read_float_wav(second):
            failures.append("state round trip: the state renders differently from its preset and overrides")
        else:
            plain = os.path.join(tmp, "plain.wav")
            run(tool, src, plain, "--preset", "Wrathborn", env=env)
            if read_float_wav(plain) == read_float_wav(first):
                failures.append("state round trip: the gain override changed nothing")

        # Resampled on the way, block by block: twice the rate gives twice the samples, and sound.
        resampled = os.path.join(tmp, "resampled.wav")
        r = run(tool, src, resampled, "--rate", "96000", "--block", "300", env=env)
        if r.returncode != 0:
            failures.append("resampled: exit %d: %s" % (r.returncode, r.stderr))
        else:
            channels, rate, samples = read_float_wav(resampled)
            if rate != 96000 or len(samples) != 2 * 48000:
                failures.append("resampled: got %d Hz, %d samples" % (rate, len(samples)))
            elif max(abs(s) for s in samples) < 1e-3 or not all(math.isfinite(s) for s in samples):
                failures.append("resampled: silent or non-finite output")

        damaged = os.path.join(tmp, "damaged.state")
        open(damaged, "wb").write(b"KRPB\x01\x00\xff\xff\xff\x7fgarbage")
        # A state that parses but holds no chain: the processor would keep "Default", the tool says no.
        chainless = os.path.join(tmp, "chainless.state")
        open(chainless, "w").write('<state state_version="1.0.0"><Parameters/></state>')
        # A file that declares more than an hour (a few bytes of data, a huge data chunk size).
        declared = os.path.join(tmp, "declared.wav")
        write_sine(declared, rate=8000, seconds=0.1)
        blob = bytearray(open(declared, "rb").read())
        pos = blob.find(b"data")
        struct.pack_into("<I", blob, pos + 4, 8000 * 2 * 3601)
        open(declared, "wb").write(bytes(blob))
        # A user preset the library lists but the load refuses: a chain of more effects than can be loaded.
        too_large = "Too Large"
        effects = "".join('<effect uid="2014CA72-561A-4B6C-8063-1AE49A46906F" inst="%d" name="x"/>' % i
                          for i in range(257))
        write_preset(os.path.join(tmp, "Documents", "Kestrum", "Plugin_Presets", "Kestrum-FuzzMarlin", "User",
                                  too_large + ".fuzzmarlin_preset"),
                     too_large, '<effect_chain state_version="1.0.0">%s<ctrl_params/></effect_chain>' % effects)
        # A state "file" that is a named pipe nobody writes to: refused at once, not waited on.
        pipe = os.path.join(tmp, "pipe.state")
        os.mkfifo(pipe)
        bad = [
            ("missing input", [os.path.join(tmp, "nope.wav"), os.path.join(tmp, "o.wav")], "not found"),
            ("unknown preset", [src, os.path.join(tmp, "o.wav"), "--preset", "No Such"], "unknown preset"),
            ("unknown parameter", [src, os.path.join(tmp, "o.wav"), "--set", "nope=0.5"], "unknown parameter"),
            ("value out of range", [src, os.path.join(tmp, "o.wav"), "--set", "gain=3"], "normalised"),
            ("value not a number", [src, os.path.join(tmp, "o.wav"), "--set", "gain=loud"], "normalised"),
            ("damaged state", [src, os.path.join(tmp, "o.wav"), "--state", damaged], "not a FuzzMarlin state"),
            ("state without a chain", [src, os.path.join(tmp, "o.wav"), "--state", chainless], "effect_chain"),
            ("longer than an hour", [declared, os.path.join(tmp, "o.wav")], "longer than an hour"),
            ("bad factor", [src, os.path.join(tmp, "o.wav"), "--os-factor", "3"], "--os-factor"),
            ("preset refused on loading", [src, os.path.join(tmp, "o.wav"), "--preset", too_large],
             "could not be loaded: This effect chain holds 257 effects"),
            ("state that is a named pipe", [src, os.path.join(tmp, "o.wav"), "--state", pipe], "no regular file"),
        ]
        for name, args, expected in bad:
            r = run(tool, *args, env=env)
            if r.returncode == 0 or expected not in r.stderr:
                failures.append("%s: exit %d, stderr %r" % (name, r.returncode, r.stderr))
            if os.path.exists(os.path.join(tmp, "o.wav")):
                failures.append("%s: an output was written" % name)
                os.remove(os.path.join(tmp, "o.wav"))

        # The refused preset is listed: the refusal is the load's, not the scan's.
        r = run(tool, "--list-presets", env=env)
        if too_large not in r.stdout.splitlines():
            failures.append("refused preset: not listed: %r" % r.stdout)

    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
