#!/usr/bin/env python3
"""Runs the built LV2 bundle through Debian's LV2 tools as a Linux user would: lv2_validate on its
description, lv2info, lv2apply on WAV files made here (compared with the same settings rendered by
ostrel-render, which runs the processor directly) and lv2bench.

Usage: lv2_tools_test.py BUNDLE_FOLDER PLUGIN_URI OSTREL_RENDER [unittest options]
"""
import array
import glob
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

BUNDLE = URI = RENDER = None
RATE = 48000
LATENCY = 32


def write_float_wav(path, channels, rate=RATE):
    """A 32-bit float WAV with one list of samples per channel."""
    frames = len(channels[0])
    data = array.array("f", (channels[c][i] for i in range(frames) for c in range(len(channels))))
    if sys.byteorder != "little":
        data.byteswap()
    payload = data.tobytes()
    n = len(channels)
    fmt = struct.pack("<HHIIHH", 3, n, rate, rate * n * 4, n * 4, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(payload)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(payload)) + payload)


def read_wav(path):
    """The channels of a PCM or float WAV (plain or extensible header) as lists of floats."""
    with open(path, "rb") as f:
        blob = f.read()
    assert blob[:4] == b"RIFF" and blob[8:12] == b"WAVE", path
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(blob):
        tag, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = body
        elif tag == b"data":
            data = body
        pos += 8 + size + (size & 1)
    code, n, rate, _, _, bits = struct.unpack("<HHIIHH", fmt[:16])
    if code == 0xFFFE:
        code = struct.unpack("<H", fmt[24:26])[0]
    if code == 3 and bits == 32:
        values = array.array("f")
        values.frombytes(data)
        if sys.byteorder != "little":
            values.byteswap()
    elif code == 1 and bits in (16, 24, 32):
        width = bits // 8
        scale = float(1 << (bits - 1))
        values = [int.from_bytes(data[i:i + width], "little", signed=True) / scale
                  for i in range(0, len(data) - width + 1, width)]
    else:
        raise AssertionError(f"{path}: unsupported WAV format {code}/{bits}")
    return [list(values[c::n]) for c in range(n)], rate


def tone(seconds, level, frequency=1000.0):
    return [level * math.sin(2 * math.pi * frequency * i / RATE) for i in range(int(seconds * RATE))]


def rms(x):
    return math.sqrt(sum(v * v for v in x) / len(x)) if x else 0.0


def run(*args, env=None, cwd=None):
    result = subprocess.run(list(args), capture_output=True, text=True, env=env, cwd=cwd, timeout=300)
    return result


def lv2_environment():
    env = dict(os.environ)
    env["LV2_PATH"] = os.path.dirname(BUNDLE) + ":/usr/lib/lv2"
    return env


def program_names():
    listing = run(RENDER, "--list").stdout
    names = []
    for line in listing.splitlines():
        m = re.match(r"\s*(\d+)\s*[:.)-]?\s+(.*\S)\s*$", line)
        if m and len(names) < 21 and int(m.group(1)) in (len(names), len(names) + 1):
            names.append(m.group(2))
    return names


def preset_port_values():
    """Preset label -> {port symbol: value}, read from the bundle's presets.ttl."""
    with open(os.path.join(BUNDLE, "presets.ttl"), encoding="utf-8") as f:
        text = f.read()
    presets = {}
    for block in text.split("a pset:Preset")[1:]:
        label = re.search(r'rdfs:label\s+"([^"]*)"', block).group(1)
        values = dict(re.findall(r'lv2:symbol\s+"(\w+)"\s*;\s*pset:value\s+(-?[0-9.]+)', block))
        presets[label] = {k: float(v) for k, v in values.items()}
    return presets


class Lv2Tools(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = cls.tmp.name
        cls.env = lv2_environment()
        # A loud 1 kHz tone on the main inputs and a silent key, 0.75 s: long enough for the cell.
        cls.main = tone(0.75, 0.5)
        silent = [0.0] * len(cls.main)
        cls.apply_input = os.path.join(cls.dir, "tone4.wav")
        write_float_wav(cls.apply_input, [cls.main, cls.main, silent, silent])
        cls.render_input = os.path.join(cls.dir, "tone.wav")
        write_float_wav(cls.render_input, [cls.main, cls.main])

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def apply(self, name, controls, source=None):
        out = os.path.join(self.dir, name + ".wav")
        args = ["lv2apply", "-i", source or self.apply_input, "-o", out]
        for symbol, value in controls.items():
            args += ["-c", symbol, repr(float(value))]
        result = run(*args, URI, env=self.env)
        self.assertEqual(result.returncode, 0, result.stderr)
        channels, rate = read_wav(out)
        self.assertEqual(rate, RATE)
        self.assertEqual(len(channels), 2, "lv2apply writes the two main outputs")
        return channels

    def render(self, name, *options):
        folder = os.path.join(self.dir, "render-" + name)
        result = run(RENDER, "--quiet", "--out", folder, *options, self.render_input)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        channels, _ = read_wav(glob.glob(os.path.join(folder, "*.wav"))[0])
        return channels

    def assertSameAsRender(self, applied, rendered, what):
        # lv2apply writes the plug-in's output as it comes (32 samples late); ostrel-render lines
        # its output up with the input.
        n = len(rendered[0]) - LATENCY
        for ch in range(2):
            worst = max(abs(applied[ch][i + LATENCY] - rendered[ch][i]) for i in range(n))
            self.assertLess(worst, 1.0e-4, f"{what}, channel {ch}")

    def test_validator_finds_no_errors(self):
        files = sorted(os.path.basename(f) for f in glob.glob(os.path.join(BUNDLE, "*.ttl")))
        self.assertEqual(files, ["OstrelMkII.ttl", "manifest.ttl", "presets.ttl"])
        # lv2_validate passes its arguments on unquoted: a path through the bundle's name, which
        # has spaces, would be split and its files skipped. Run inside the bundle, as a user would.
        result = run("lv2_validate", *("./" + f for f in files), cwd=BUNDLE)
        report = result.stdout + result.stderr
        self.assertEqual(result.returncode, 0, report)
        # Only our files count: it also skips one of the system's own LV2 definitions in /usr/lib/lv2.
        skipped = [line for line in report.splitlines()
                   if line.startswith("Skipping file") and not line.startswith("Skipping file /usr/lib/lv2/")]
        self.assertEqual(skipped, [], report)
        self.assertIn("Found 0 errors", report)
        self.assertNotIn("error:", report)

    def test_lv2info_describes_a_compressor_with_latency_ui_and_the_programs(self):
        result = run("lv2info", URI, env=self.env)
        self.assertEqual(result.returncode, 0, result.stderr)
        info = result.stdout
        self.assertRegex(info, r"Name:\s+Ostrel Mark II")
        self.assertRegex(info, r"Class:\s+Compressor Plugin")
        self.assertRegex(info, r"Has latency:\s+yes, reported by port 17")
        self.assertIn("ui#X11UI", info)
        extensions = re.search(r"Extension Data:((?:\s+\S+\n)+)", info).group(1).split()
        self.assertIn("http://lv2plug.in/ns/ext/state#interface", extensions, "the comparison beside the ports")
        presets = re.search(r"Presets:[ \t]*\n((?:[ \t]+\S.*\n)+)", info).group(1)
        names = program_names()
        self.assertEqual(len(names), 21, "ostrel-render lists the 21 programs")
        self.assertEqual(sorted(p.strip() for p in presets.splitlines()), sorted(names))

    def test_lv2info_gives_every_port_a_description(self):
        # What lilv reads of the bundle, as lv2info writes it, in N-Triples (sordi) for plain parsing.
        description = os.path.join(self.dir, "description.ttl")
        result = run("lv2info", "-p", description, URI, env=self.env)
        self.assertEqual(result.returncode, 0, result.stderr)
        triples = run("sordi", "-o", "ntriples", "file://" + description)
        self.assertEqual(triples.returncode, 0, triples.stderr)
        facts = {}
        for line in triples.stdout.splitlines():
            m = re.match(r'(\S+) <([^>]+)> (.*) \.$', line)
            if m:
                facts.setdefault(m.group(1), []).append((m.group(2), m.group(3)))
        lv2, rdfs, pprops = "http://lv2plug.in/ns/lv2core#", "http://www.w3.org/2000/01/rdf-schema#", \
            "http://lv2plug.in/ns/ext/port-props#"
        ports = {}
        for subject, values in facts.items():
            props = dict(values)
            if lv2 + "symbol" in props:
                ports[props[lv2 + "symbol"].strip('"')] = values
        self.assertEqual(len(ports), 22, "every port, the panel's needle and the two message ports last")
        for symbol, values in ports.items():
            comments = [v for p, v in values if p == rdfs + "comment"]
            self.assertEqual(len(comments), 1, symbol)
            self.assertGreater(len(comments[0]), 12, symbol)
        not_automatic = {s for s, values in ports.items() if ("%sportProperty" % lv2, "<%snotAutomatic>" % pprops) in values}
        self.assertEqual(not_automatic, {"vu_level", "needle"})
        self.assertIn(("http://lv2plug.in/ns/extensions/units#unit", "<http://lv2plug.in/ns/extensions/units#db>"),
                      ports["gain_reduction"])
        # The panel's message ports: event sequences of patch messages, which tools may leave alone.
        atom = "http://lv2plug.in/ns/ext/atom#"
        for symbol, direction in (("control", "InputPort"), ("notify", "OutputPort")):
            values = ports[symbol]
            self.assertIn(("http://www.w3.org/1999/02/22-rdf-syntax-ns#type", "<%sAtomPort>" % atom), values, symbol)
            self.assertIn(("http://www.w3.org/1999/02/22-rdf-syntax-ns#type", "<%s%s>" % (lv2, direction)), values,
                          symbol)
            self.assertIn((atom + "bufferType", "<%sSequence>" % atom), values, symbol)
            self.assertIn((atom + "supports", "<http://lv2plug.in/ns/ext/patch#Message>"), values, symbol)
            self.assertIn((lv2 + "portProperty", "<%sconnectionOptional>" % lv2), values, symbol)
        plugin = dict(facts.get("<" + URI + ">", []))
        self.assertGreater(len(plugin.get(rdfs + "comment", "")), 40, "the plug-in's own description")
        self.assertNotIn("http://usefulinc.com/ns/doap#license", plugin, "a real licence statement or none")

    def test_defaults_sound_as_the_processor_does(self):
        applied = self.apply("defaults", {})
        self.assertSameAsRender(applied, self.render("defaults"), "defaults")
        self.assertGreater(rms(applied[0][RATE // 2:]), 0.2, "the default program passes the tone")

    def test_peak_reduction_lowers_a_loud_tone(self):
        plain = self.apply("plain", {})
        reduced = self.apply("peak80", {"peak_rec": 80})
        tail = slice(RATE // 2, None)
        self.assertLess(rms(reduced[0][tail]), 0.5 * rms(plain[0][tail]))
        self.assertSameAsRender(reduced, self.render("peak80", "--set", "Peak Rec=80"), "Peak Rec 80")

    def test_display_units_reach_the_parameters(self):
        # Makeup in dB through the taper, a choice by its index, Mix in percent.
        controls = {"makeup": -8.3, "cell_select": 2, "mix": 39.82, "peak_rec": 40, "mode": 1}
        applied = self.apply("units", controls)
        rendered = self.render("units", "--set", "Makeup=-8.3", "--set", "Cell Select=Cell C", "--set",
                               "Mix=39.82", "--set", "Peak Rec=40", "--set", "Mode=Limit")
        self.assertSameAsRender(applied, rendered, "display units")

    def test_bypass_is_the_input_delayed_by_the_latency(self):
        applied = self.apply("bypass", {"enabled": 0, "peak_rec": 100, "gain": 90})
        for ch in range(2):
            for i, value in enumerate(applied[ch]):
                expected = self.main[i - LATENCY] if i >= LATENCY else 0.0
                self.assertAlmostEqual(value, expected, places=6, msg=f"sample {i}, channel {ch}")

    def test_external_key_drives_the_cell(self):
        quiet = tone(0.75, 0.05)
        key = tone(0.75, 0.9, 200.0)
        keyed = os.path.join(self.dir, "keyed.wav")
        write_float_wav(keyed, [quiet, quiet, key, key])
        internal = self.apply("internal-key", {"peak_rec": 80}, keyed)
        external = self.apply("external-key", {"peak_rec": 80, "ext_sidechain": 1}, keyed)
        tail = slice(RATE // 2, None)
        self.assertLess(rms(external[0][tail]), 0.5 * rms(internal[0][tail]))

    def test_each_preset_sounds_as_its_program(self):
        presets = preset_port_values()
        self.assertEqual(sorted(presets), sorted(program_names()))
        default = self.apply("preset-default", presets["Default"])
        for name, values in presets.items():
            with self.subTest(preset=name):
                self.assertEqual(len(values), 10, "a preset sets every control")
                applied = self.apply("preset", values)
                self.assertSameAsRender(applied, self.render("program", "--program", name), name)
                if name != "Default":
                    difference = [a - b for a, b in zip(applied[0], default[0])]
                    self.assertGreater(rms(difference), 1.0e-3, "the preset changes the sound")

    def test_lv2bench_runs_the_plugin(self):
        result = run("lv2bench", "-b", "512", "-n", "48000", URI, env=self.env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(URI, result.stdout)


if __name__ == "__main__":
    BUNDLE, URI, RENDER = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
