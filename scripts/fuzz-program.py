#!/usr/bin/env python3
"""Runs every oculant-cli command, again and again, on generated hostile input.

Damaged and huge captures and recordings, profiles, layouts, plans, language files, .cfg files
and results databases, file names that are not UTF-8, FIFOs, devices and folders in place of
files, option values out of every range. A run fails on an abort or any other signal, a
sanitizer report, an uncaught exception, a command still running after --hang seconds, or an exit
status the README does not list for the command. Each finding is kept, with its inputs and the
command line, under --findings.

  scripts/fuzz-program.py --cli build/fuzz/oculant-cli [--seconds 120] [--seed 1]

The seeds are the project's own files (data/, tests/data/) and what the program itself writes at
the start (a capture, an exported calibration, a results database and its export), so a run
needs nothing outside the checkout.
"""
import argparse
import collections
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Exit statuses the README lists: 0 success, 1 failed, 2 no frame, 3 no verdict (test: ERROR),
# 64 usage (and a profile, plan or layout that is refused). udev-probe never looks for a frame.
EXITS = {"default": {0, 1, 2, 3, 64}, "udev-probe": {0, 1, 64}, "calibrate": {0, 1, 2, 3, 4, 64}}

# What on standard error means the program went wrong, whatever its exit status.
BROKEN = [b"AddressSanitizer", b"LeakSanitizer", b"UndefinedBehaviorSanitizer", b"runtime error:",
          b"terminate called", b"Assertion `", b"Segmentation fault", b"stack-overflow",
          b"QFATAL", b"ASSERT failure"]

HOSTILE_NUMBERS = ["", "0", "-1", "-0", "1e309", "-1e309", "nan", "inf", "NaN", "0x7fffffff",
                   "2147483648", "4294967296", "18446744073709551616", "99999999999999999999",
                   "1.5", "1,5", " 3", "3 ", "+3", "3x", "x", "\xa0", "1e-320", "0.0000001", "007",
                   "9" * 400, "-2147483649", "1/0"]
HOSTILE_WORDS = ["", " ", "\t", "=", "[", "]", ";", "#", "\\", "\"", "'", "%s%n%x", "../../../etc/passwd",
                 "ä", "\u00ff\u00fe", "\ud7ff", "漢字", "a" * 5000, "\x01\x02", "\r", "--json", "-",
                 "X:", "X:999999", "Y:-1", "Z:3", "X:1,,2", "X:1-", ":"]
NON_UTF8 = [b"\xff\xfe", b"caf\xe9", b"\xc3", b"\xe6\xbc", b"\x80abc", b"\xed\xa0\x80", b"\xf4\x90\x80\x80"]

DURATION_KEYS = {"seconds", "timeout", "faultsafterseconds"}
# FrameRate=0 sends frames unpaced: on the simulated clock a test of a minute then takes minutes of
# the machine's time, as asked. Every other rate, in range or not, is tried.
PACE_VALUES = ["1", "25", "100", "1000", "1001", "-1", "x", "nan", "1e9", ""]


def latin1_name(rng, stem):
    return stem.encode() + rng.choice(NON_UTF8) + rng.choice([b".txt", b".ini", b".cfg", b""])


class Workspace:
    """One scratch folder per case, and the special files every case may be handed."""

    def __init__(self, base):
        self.base = base
        self.specials = os.path.join(base, "specials")
        os.makedirs(self.specials)
        self.fifo = os.path.join(self.specials, "fifo")
        os.mkfifo(self.fifo)
        self.folder = os.path.join(self.specials, "folder")
        os.makedirs(self.folder)
        self.fifo_link = os.path.join(self.specials, "link-to-fifo")
        os.symlink(self.fifo, self.fifo_link)
        self.dangling = os.path.join(self.specials, "dangling")
        os.symlink(os.path.join(self.specials, "nowhere"), self.dangling)

    def special(self, rng):
        choices = [self.fifo, self.folder, self.fifo_link, self.dangling, "/dev/zero", "/dev/null",
                   "/dev/urandom", os.path.join(self.specials, "missing"), ""]
        if os.path.exists("/dev/full"):
            choices.append("/dev/full")
        return rng.choice(choices)


class Seeds:
    def __init__(self, cli, base, rng):
        self.rng = rng
        read = lambda p: open(p, "rb").read()
        listed = lambda d, ext=None: sorted(os.path.join(d, f) for f in os.listdir(d)
                                            if ext is None or f.endswith(ext))
        self.captures = [read(p) for p in listed(os.path.join(ROOT, "tests/data/capture"))]
        self.descriptors = [read(p) for p in listed(os.path.join(ROOT, "tests/data/hid-corpus"), ".hex")][:40]
        self.profiles = [read(p) for p in listed(os.path.join(ROOT, "data/profiles"))]
        self.plans = [read(os.path.join(ROOT, "data/plans/example.ini"))]
        self.layouts = [read(p) for p in listed(os.path.join(ROOT, "tests/data/calibration"))]
        self.layouts.append(
            b"[Layout]\r\ntouchx=9200\r\ntouchy=2819\r\ndispx=8621.6\r\ndispy=2819\r\ndispxoff=216.9\r\n"
            b"dispyoff=0\r\nareas=2\r\n[Area1]\r\nframex0=0\r\nframey0=0\r\nframex1=3450\r\nframey1=2819\r\n"
            b"dispx0=0\r\ndispy0=0\r\ndispx1=3233.1\r\ndispy1=2819\r\n[Area2]\r\nframex0=3450\r\nframey0=0\r\n"
            b"framex1=9200\r\nframey1=2819\r\ndispx0=3233.1\r\ndispy0=0\r\ndispx1=8621.6\r\ndispy1=2819\r\n")
        self.language = read(os.path.join(ROOT, "data/lan.ini"))
        self.cfgs = []
        self.exports = []
        self.databases = []
        self._made_by_the_program(cli, base)

    def _made_by_the_program(self, cli, base):
        made = os.path.join(base, "made")
        os.makedirs(made)
        env = dict(os.environ, HOME=made, XDG_DATA_HOME=made)
        run = lambda args: subprocess.run([cli] + args, cwd=made, env=env, capture_output=True, timeout=600)
        vf = ["--virtual-frame", "--simulated-time"]
        capture = os.path.join(made, "capture.txt")
        run(vf + ["capture", "--out", capture, "--seconds", "2", "--mode", "4"])
        if os.path.exists(capture):
            self.captures.append(open(capture, "rb").read())
        cfg = os.path.join(made, "set0.cfg")
        run(vf + ["calibrate", "--export", cfg])
        if os.path.exists(cfg):
            self.cfgs.append(open(cfg, "rb").read())
        db = os.path.join(made, "results.db")
        run(vf + ["test", "--serial", "SEED-1", "--db", "sqlite:" + db, "--sweep"])
        run(vf + ["test", "--serial", "SEED-2", "--db", "sqlite:" + db])
        if os.path.exists(db):
            self.databases.append(open(db, "rb").read())
            out = run(["results", "export", "--db", "sqlite:" + db])
            self.exports.append(out.stdout)
        for what, got in (("capture", self.captures[-1:] if os.path.exists(capture) else []),
                          ("calibration file", self.cfgs), ("results database", self.databases)):
            if not got:
                print(f"fuzz-program: the program did not write its seed {what}", file=sys.stderr)


def mutate(rng, data):
    """Damages bytes in one of the ways files come damaged: cut, flipped, spliced, grown, re-encoded."""
    data = bytearray(data)
    for _ in range(rng.choice([1, 1, 2, 3, 6])):
        kind = rng.randrange(14)
        n = len(data)
        if kind == 0 and n:
            del data[rng.randrange(n):]
        elif kind == 1 and n:
            for _ in range(rng.randint(1, 16)):
                data[rng.randrange(n)] = rng.randrange(256)
        elif kind == 2 and n:
            a = rng.randrange(n)
            del data[a:a + rng.randint(1, 400)]
        elif kind == 3 and n:
            a = rng.randrange(n)
            b = min(n, a + rng.randint(1, 2000))
            data[a:a] = data[a:b] * rng.randint(1, 4)
        elif kind == 4:
            data[rng.randrange(n + 1):0] = rng.choice(NON_UTF8)
        elif kind == 5:
            # A very long line, longer than any report or descriptor may be.
            size = rng.choice([4095, 4096, 4097, 16383, 16384, 16385, 40000, 1 << 20, 3 << 20])
            line = rng.choice([b"0", b"f", b"00 ", b"a"]) * size
            at = rng.randrange(n + 1)
            data[at:at] = b"\n" + line[:size] + b"\n"
        elif kind == 6:
            data = bytearray(data.replace(b"\n", rng.choice([b"\r\n", b"\r", b"\n\n", b""])))
        elif kind == 7:
            lines = bytes(data).split(b"\n")
            rng.shuffle(lines)
            data = bytearray(b"\n".join(lines))
        elif kind == 8 and n:
            data = bytearray(b"\xff\xfe" + bytes(data).decode("latin-1").encode("utf-16-le"))
        elif kind == 9:
            data[rng.randrange(n + 1):0] = rng.choice(HOSTILE_NUMBERS).encode()
        elif kind == 10:
            data = bytearray(data[: rng.randrange(n + 1)] + data)
        elif kind == 11:
            data += bytes(rng.randrange(256) for _ in range(rng.randint(1, 300)))
        elif kind == 12:
            data = bytearray(re_number(rng, bytes(data)))
        elif kind == 13 and n:
            data = bytearray(bytes(data).replace(b" ", b"", rng.randint(1, 20)))
    return bytes(data)


def mutate_recording(rng, data):
    """Damages a recording line by line as a lossy link or another tool would: reports lost,
    repeated, reordered or with bytes changed (their lengths kept, so they are read), times that
    jump; now and then bytes as well."""
    if rng.random() < 0.25:
        return mutate(rng, data)
    lines = data.split(b"\n")
    events = [i for i, l in enumerate(lines) if l[:2] in (b"E:", b"B:")]
    if not events:
        return mutate(rng, data)
    for _ in range(rng.choice([1, 2, 5, 20, 100])):
        i = rng.choice(events)
        parts = lines[i].split(b" ")
        kind = rng.randrange(6)
        if kind == 0 and len(parts) > 3:
            for _ in range(rng.randint(1, 4)):
                j = rng.randrange(3, len(parts))
                if parts[j]:
                    parts[j] = b"%02x" % rng.randrange(256)
            lines[i] = b" ".join(parts)
        elif kind == 1:
            lines[i] = b"# lost"
        elif kind == 2:
            lines.insert(i, lines[i])
        elif kind == 3:
            j = rng.choice(events)
            lines[i], lines[j] = lines[j], lines[i]
        elif kind == 4 and len(parts) > 1:
            parts[1] = rng.choice([b"999999.999999", b"9999999999.000000", b"000000.000000", b"-1.0", b"1e3"])
            lines[i] = b" ".join(parts)
        elif kind == 5 and len(parts) > 3:
            parts[3] = rng.choice([b"00", b"ff", b"03", b"04", b"05"])
            lines[i] = b" ".join(parts)
    return b"\n".join(lines)


def paced(profile):
    """The profile with an unpaced FrameRate (0) made 1: see PACE_VALUES."""
    import re
    return re.sub(rb"(?im)^(\s*framerate\s*=\s*)[-+]?[0.]+\s*$", rb"\g<1>1", profile)


def re_number(rng, data):
    """Replaces one number of a text with a hostile one (a timestamp, a length, a count)."""
    import re
    spans = [m.span() for m in re.finditer(rb"[0-9]+(\.[0-9]+)?", data[:200000])]
    if not spans:
        return data
    a, b = rng.choice(spans)
    return data[:a] + rng.choice(HOSTILE_NUMBERS + ["9999999999", "4294967295", "16384", "4096"]).encode() + data[b:]


def plausible(rng, key):
    """A value of the kind the key takes, in or just past its range: most of these are read, so
    the frame, the plan or the layout is built and run."""
    k = key.lower()
    if k == "framerate":
        return rng.choice(PACE_VALUES)
    if k in DURATION_KEYS:
        return rng.choice(["1", "2", "0.5", "0", "3"])
    if "boards" in k or "offsets" in k:
        return ",".join(str(rng.choice([0, 1, 8, 16, 32, 33, 64, 255, rng.randint(1, 40)]))
                        for _ in range(rng.choice([1, 2, 3, 6, 30, 31, 40, 41])))
    if k.endswith(("emitters", "receivers")):
        return ",".join(f"{rng.choice('XY')}:{rng.choice([0, 1, 17, 127, 128, 255, 256, rng.randint(0, 300)])}"
                        for _ in range(rng.randint(1, 4)))
    if k in ("serial", "modelname", "name", "identifier", "softwareversion", "hardwareversion", "allowedmodels"):
        return rng.choice(["VF-43", "", "x" * 200, "caf\xe9", "1.20.0", "\u4e2d", "VF,43", "SN 1"])
    if k in ("reportloss", "intermittentduty", "weaklevel", "drift", "noise"):
        return rng.choice(["0", "0.02", "0.3", "0.5", "0.999", "1", "1.01"])
    if k == "phases":
        return ",".join(rng.sample(["identity", "signal", "diagnose", "signal", "other"], rng.randint(1, 3)))
    if k == "family":
        return rng.choice(["0", "0x00", "0x10", "16", "0x30", "48", "0x40", "64", "0x20"])
    return rng.choice([str(rng.randint(0, 300)), str(rng.randint(0, 70000)), f"{rng.uniform(-10, 10000):.1f}",
                       "0x%X" % rng.randint(0, 0xFFFFFFFF), "yes", "no", "-1"])


def generate_ini(rng, keys, count):
    """An INI file of keys the reader knows, with values of their kind."""
    sections = collections.OrderedDict()
    for section, key in rng.sample(keys, min(count, len(keys))):
        sections.setdefault(section, []).append(f"{key}={plausible(rng, key)}")
    text = "\n".join(f"[{s}]\n" + "\n".join(lines) for s, lines in sections.items()) + "\n"
    return text.encode("utf-8", "surrogateescape")


def mutate_ini(rng, text, known_keys=()):
    """Damages an INI file as a hand would: values out of range, keys misspelt or unknown, sections
    twice, lines that are neither, names that are not UTF-8."""
    lines = text.split(b"\n")
    for _ in range(rng.randint(1, 5)):
        kind = rng.randrange(9)
        keyed = [i for i, l in enumerate(lines) if b"=" in l and not l.lstrip().startswith(b";")]
        if kind <= 2 and keyed:
            i = rng.choice(keyed)
            key = lines[i].split(b"=", 1)[0]
            name = key.strip().decode("latin-1")
            if rng.random() < 0.6 or name.lower() == "framerate":
                value = plausible(rng, name)
            elif name.lower() in DURATION_KEYS:
                value = rng.choice(["0", "-1", "nan", "1e309", "x", "", "0.5", "2", "99999999"])
            else:
                value = rng.choice(HOSTILE_NUMBERS + HOSTILE_WORDS)
            lines[i] = key + b"=" + value.encode("utf-8", "surrogatepass")
        elif kind == 3 and keyed:
            i = rng.choice(keyed)
            key, value = lines[i].split(b"=", 1)
            lines[i] = key[:-1] + b"=" + value if len(key) > 1 else key + b"x=" + value
        elif kind == 4:
            lines.insert(rng.randrange(len(lines) + 1), rng.choice([b"[Frame]", b"[Faults]", b"[plan]", b"[AREA9]",
                                                                    b"[", b"[]", b"[Layout", b"[\xff]"]))
        elif kind == 5 and known_keys:
            section, key = rng.choice(known_keys)
            value = plausible(rng, key) if rng.random() < 0.7 or key == "FrameRate" else rng.choice(HOSTILE_NUMBERS + HOSTILE_WORDS)
            lines.append(f"[{section}]".encode())
            lines.append(f"{key}={value}".encode("utf-8", "surrogatepass"))
        elif kind == 6:
            lines.insert(rng.randrange(len(lines) + 1), rng.choice([b"no equals sign", b"=value", b"key\xff=1",
                                                                    b"\x00", b"k=" + b"v" * 70000]))
        elif kind == 7 and keyed:
            lines.insert(rng.randrange(len(lines) + 1), lines[rng.choice(keyed)])
        elif rng.random() < 0.3:
            return mutate(rng, b"\n".join(lines))
    return b"\n".join(lines)


PROFILE_KEYS = [
    ("Beams", k) for k in ("Ambient", "Drift", "LevelSpread", "Seed")] + [
    ("Faults", k) for k in ("DarkBoards", "DeadEmitters", "DeadReceivers", "FaultsAfterSeconds", "Garbage", "GarbageSeed",
                            "IntermittentDuty", "IntermittentEmitters", "IntermittentReceivers", "ReportLoss",
                            "ReportedXBoards", "ReportedYBoards", "StallAfterBytes", "WeakEmitters",
                            "WeakLevel", "WeakReceivers")] + [
    ("Frame", k) for k in ("AnswerInfo", "FeatureWord", "FirmwareStatus", "FlashSizeCode", "Frames",
                           "HardwareVersion", "Identifier", "ModelCode", "ModelName", "ProductId", "RunFlags",
                           "Serial", "ShipTime", "SoftwareVersion", "VendorId")] + [
    ("Geometry", k) for k in ("Family", "FrameRate", "Noise", "ReferenceLevel", "XBoards", "XOffsets", "YBoards",
                              "YOffsets")] + [
    ("Screen", k) for k in ("OffsetX", "OffsetY", "RotationDeg", "ScaleX", "ScaleY")]
PLAN_KEYS = [("Plan", "Name"), ("Plan", "Phases"), ("identity", "AllowedModels"), ("identity", "MinSoftwareVersion"),
             ("identity", "FirmwareStatusOk"), ("identity", "ParameterCrc"), ("signal", "MinClearLevel"),
             ("signal", "MinMeanLevel"), ("signal", "MaxNoise"), ("signal", "MaxFramesLost")]
LAYOUT_KEYS = [("Layout", k) for k in ("touchx", "touchy", "dispx", "dispy", "dispxoff", "dispyoff", "areas")] + [
    (f"Area{a}", k) for a in (1, 2, 3, 99) for k in ("framex0", "framey0", "framex1", "framey1",
                                                    "dispx0", "dispy0", "dispx1", "dispy1")]


class Case:
    """One command line and the folder its files are in."""

    def __init__(self, ws, rng, index):
        self.rng = rng
        self.dir = os.path.join(ws.base, "case")
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        self.ws = ws
        self.index = index
        self.language = None

    def file(self, stem, data):
        """A file of the case, now and then under a name that is not UTF-8."""
        name = latin1_name(self.rng, stem) if self.rng.random() < 0.15 else stem.encode()
        path = os.path.join(os.fsencode(self.dir), name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def input(self, stem, make):
        """A file argument: mostly generated, sometimes a special file or nothing."""
        if self.rng.random() < 0.1:
            return self.ws.special(self.rng)
        return self.file(stem, make())

    def output(self, stem):
        if self.rng.random() < 0.12:
            return self.ws.special(self.rng)
        name = latin1_name(self.rng, stem) if self.rng.random() < 0.1 else stem.encode()
        return os.path.join(os.fsencode(self.dir), name)


def pick(rng, seeds):
    return rng.choice(seeds) if seeds else b""


def frame_options(case, seeds, allow_replay=True, real_time=False):
    """How the command finds its frame: the virtual frame (default or a hostile profile) or a
    replay of a damaged recording; now and then no frame at all. On the real clock only for the
    short commands (real_time): a calibration of 61 targets takes its minute there."""
    rng = case.rng
    roll = rng.random()
    if roll < 0.02:
        return []
    if allow_replay and roll < 0.4:
        rec = case.input("recording.txt", lambda: mutate_recording(rng, pick(rng, seeds.captures)))
        where = rec
        if rng.random() < 0.2:
            where = (os.fsencode(rec) if isinstance(rec, str) else rec) + b":" + rng.choice(
                ["1", "2", "0", "-1", "99", "x", ""]).encode()
        opts = ["--replay", where]
        if not real_time or rng.random() < 0.8:
            opts.append("--simulated-time")
        if rng.random() < 0.3:
            opts += ["--replay-speed", rng.choice(["1000", "0.5", "2", "1e-9", "1000", "0.001"] if rng.random() < 0.7
                                                  else ["0", "-3", "nan", "1001", "1e300", "x"])]
        return opts
    opts = [] if real_time and rng.random() < 0.2 else ["--simulated-time"]
    if rng.random() < 0.6:
        profile = case.input("profile.ini", lambda: paced(generate_ini(rng, PROFILE_KEYS, rng.randint(1, 6))
                             if rng.random() < 0.5 else mutate_ini(rng, pick(rng, seeds.profiles), PROFILE_KEYS)))
        return [b"--virtual-frame=" + (os.fsencode(profile) if isinstance(profile, str) else profile)] + opts
    return ["--virtual-frame"] + opts


def number(rng, sane):
    return rng.choice(sane) if rng.random() < 0.75 else rng.choice(HOSTILE_NUMBERS)


def command(case, seeds):
    """Returns (command name, argument list)."""
    rng = case.rng
    json_flag = ["--json"] if rng.random() < 0.5 else []
    kind = rng.choice(["caps", "caps", "udev-probe", "list", "info", "info", "diagnose", "diagnose", "calibrate",
                       "calibrate-layout", "reset-calibration", "restore-calibration", "capture", "test", "test",
                       "results", "results", "record", "language", "options"])
    if kind == "caps":
        what = rng.choice(["capture", "descriptor", "binary"])
        if what == "capture":
            data = lambda: (mutate_recording if rng.random() < 0.5 else mutate)(rng, pick(rng, seeds.captures))
        elif what == "descriptor":
            data = lambda: mutate(rng, pick(rng, seeds.descriptors))
        else:
            data = lambda: bytes(rng.randrange(256) for _ in range(rng.choice([0, 1, 7, 64, 4096, 4097])))
        return "caps", ["caps", case.input("descriptor", data)] + json_flag
    if kind == "udev-probe":
        data = lambda: mutate(rng, pick(rng, seeds.descriptors))
        return "udev-probe", ["udev-probe", case.input("report_descriptor", data)]
    if kind == "list":
        return "list", frame_options(case, seeds, real_time=True) + ["list"] + json_flag
    if kind == "info":
        return "info", frame_options(case, seeds, real_time=True) + ["info"] + json_flag
    if kind == "diagnose":
        args = ["diagnose", "--timeout", number(rng, ["1", "2", "3", "0.5"])]
        if rng.random() < 0.5:
            args.append("--sweep")
        return "diagnose", frame_options(case, seeds) + args + json_flag
    if kind == "calibrate":
        args = ["calibrate"]
        if rng.random() < 0.5:
            args += ["--grid", rng.choice(["2x2", "3x3", "1x1", "0x0", "9x9", "100x100", "2x", "x2", "-2x2"])]
        if rng.random() < 0.3:
            args += ["--screen", rng.choice(["1920x1080", "0x0", "1x1", "99999x99999", "-5x5", "800x"])]
        if rng.random() < 0.3:
            args += ["--margins", rng.choice(["0,0,0,0", "10,10,10,10", "-1,0,0,0", "5000,5000,0,0", "1,2,3"])]
        if rng.random() < 0.2:
            args += ["--window", rng.choice(["0,0,100,100", "0,0,0,0", "-5,-5,10,10", "1,2,3"])]
        if rng.random() < 0.2:
            args += ["--direction", number(rng, ["0", "1", "2", "3"])]
        if rng.random() < 0.2:
            args += ["--extension", rng.choice(["0,0,0,0", "100,100,100,100", "-1,0,0,0", "1e309,0,0,0"])]
        if rng.random() < 0.3:
            args += ["--verify", number(rng, ["5", "9", "61", "4", "62"])]
        if rng.random() < 0.2:
            args.append(rng.choice(["--aux", "--no-aux", "--mask"]))
        if rng.random() < 0.4:
            args += ["--export", case.output("export.cfg")]
        return "calibrate", frame_options(case, seeds, allow_replay=rng.random() < 0.2) + args + json_flag
    if kind == "calibrate-layout":
        layout = case.input("layout.ini", lambda: mutate_ini(rng, pick(rng, seeds.layouts), LAYOUT_KEYS))
        args = ["calibrate", "--layout", layout]
        if rng.random() < 0.3:
            args += ["--verify", "5"]
        return "calibrate", frame_options(case, seeds, allow_replay=False) + args + json_flag
    if kind == "reset-calibration":
        return "reset-calibration", frame_options(case, seeds, real_time=True) + ["reset-calibration", "--yes"]
    if kind == "restore-calibration":
        def cfg():
            if rng.random() < 0.3:
                return bytes(rng.randrange(256) for _ in range(rng.choice([27, 28, 28, 29, 0])))
            return mutate(rng, pick(rng, seeds.cfgs))
        args = ["restore-calibration", case.input("set.cfg", cfg)]
        if rng.random() < 0.9:
            args.append("--yes")
        return "restore-calibration", frame_options(case, seeds, real_time=True) + args + json_flag
    if kind == "capture":
        args = ["capture", "--out", case.output("capture.txt"), "--seconds", number(rng, ["1", "0.5", "2"])]
        if rng.random() < 0.5:
            args += ["--mode", rng.choice(["0", "1", "3", "4", "2", "5", "-1", "x"])]
        return "capture", frame_options(case, seeds) + args
    if kind == "test":
        args = ["test"]
        if rng.random() < 0.6:
            args += ["--plan", case.input("plan.ini", lambda: mutate_ini(rng, pick(rng, seeds.plans), PLAN_KEYS)
                                          if rng.random() < 0.7 else pick(rng, seeds.plans))]
        if rng.random() < 0.7:
            args += ["--serial", rng.choice(["SN-1", "", "x" * 300, "caf\xe9", "a\nb", "'; drop table records;--"])]
        if rng.random() < 0.3:
            args += ["--station", rng.choice(["S1", "", "\u00e9", "s" * 1000])]
        db = rng.random()
        if db < 0.5:
            args += ["--db", "sqlite:" + os.fsdecode(case.output("results.db"))]
        elif db < 0.7:
            args += ["--db", rng.choice(["postgresql://user:secret@127.0.0.1:1/none", "postgresql://", "sqlite:",
                                         "mysql://x", "sqlite:" + case.ws.special(rng), "postgresql://[::1",
                                         "postgresql://u@/db?host=/nonexistent", "%zz"])]
            if rng.random() < 0.5:
                args += ["--db-timeout", number(rng, ["1", "0.5"])]
        if rng.random() < 0.3:
            args += ["--junit", case.output("junit.xml")]
        if rng.random() < 0.2:
            args += ["--attach-dir", rng.choice([case.ws.folder, case.ws.fifo, os.fsdecode(case.dir), "/dev/null"])]
        if rng.random() < 0.5:
            args.append("--sweep")
        return "test", frame_options(case, seeds, allow_replay=rng.random() < 0.3) + args + json_flag

    if kind == "results":
        def database():
            if rng.random() < 0.3 or not seeds.databases:
                return mutate(rng, pick(rng, seeds.databases)) if seeds.databases else b"SQLite format 3\0"
            return pick(rng, seeds.databases)
        db = case.input("results.db", database)
        db_url = (b"sqlite:" + (os.fsencode(db) if isinstance(db, str) else db))
        sub = rng.choice(["", "summary", "export", "import", "report", "sync", "migrate"])
        args = ["results"] + ([sub] if sub else [])
        if sub == "import":
            args.append(case.input("records.jsonl", lambda: mutate(rng, pick(rng, seeds.exports))))
        if sub == "report":
            args += ["--html", case.output("report.html")]
        if sub in ("", "summary", "export"):
            for opt, values in (("--serial", ["SEED-1", "", "%", "\u00e9"]), ("--since", ["2026-01-01", "x", "2026-13-45"]),
                                ("--until", ["2099-01-01", "-1"]), ("--outcome", ["PASS", "FAIL", "ERROR", "pass", "x"]),
                                ("--limit", ["1", "0", "-1", "99999999999999999999", "x"])):
                if rng.random() < 0.2:
                    args += [opt, rng.choice(values)]
            if rng.random() < 0.4:
                args.append(rng.choice(["--json", "--csv"]))
        return "results", args + ["--db", db_url]
    if kind == "record":
        args = ["record", "--seconds", number(rng, ["1", "0.5"])]
        if rng.random() < 0.5:
            args += ["--dir", rng.choice([os.fsdecode(case.dir), case.ws.folder, case.ws.fifo, "/dev/null",
                                          os.path.join(os.fsdecode(case.dir), "new", "deeper")])]
        else:
            args += ["--dir", os.fsdecode(case.dir)]
        if rng.random() < 0.5:
            args.append("--signal")
        return "record", frame_options(case, seeds) + args
    if kind == "language":
        case.language = mutate_ini(rng, seeds.language) if rng.random() < 0.9 else None
        name = rng.choice(["English", "Chinese", "", "\u4e2d\u6587", "caf\xe9", "x" * 500, "[", "English]"])
        sub = rng.choice([["info"], ["diagnose", "--timeout", "1", "--json"], ["calibrate"], ["caps", "/dev/null"]])
        return sub[0], ["--language", name] + frame_options(case, seeds) + sub
    # Options out of place: unknown, repeated, without their values, before and after the command.
    name = rng.choice(["info", "list", "caps", "diagnose", "calibrate", "capture", "test", "results", "record",
                       "udev-probe", "restore-calibration", "reset-calibration", "nonsense", ""])
    pool = ["--json", "--yes", "--sweep", "--timeout", "--seconds", "--out", "--db", "--plan", "--layout",
            "--grid", "--verify", "--replay", "--virtual-frame", "--device", "--capture", "--language", "-",
            "--", "--replay-speed", "--simulated-time", "--verbose", "-h", "--help", "--dir", "--mode"]
    args = frame_options(case, seeds) if rng.random() < 0.7 else []
    args.append(name)
    for _ in range(rng.randint(0, 5)):
        args.append(rng.choice(pool + HOSTILE_NUMBERS[:8] + HOSTILE_WORDS[:8]))
    if name in ("diagnose", "test") and "--timeout" not in args:
        args += ["--timeout", "1"]
    return name or "default", args


def asks_help(argv):
    """--help or -h before any "--": the command prints its usage, not its JSON."""
    words = argv[1:]
    if b"--" in words:
        words = words[:words.index(b"--")]
    return b"--help" in words or b"-h" in words


def run_case(cli_dir, case, name, args, hang):
    cli = os.path.join(cli_dir, "oculant-cli")
    language = os.path.join(cli_dir, "lan.ini")
    if case.language is not None:
        with open(language, "wb") as f:
            f.write(case.language)
    elif os.path.exists(language):
        os.unlink(language)
    env = dict(os.environ, HOME=case.dir, XDG_DATA_HOME=case.dir, LC_ALL="C.UTF-8",
               ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:exitcode=86:allocator_may_return_null=1",
               UBSAN_OPTIONS="print_stacktrace=1:exitcode=87")
    argv = [os.fsencode(a) if isinstance(a, str) else a for a in [cli] + args]
    start = time.monotonic()
    proc = subprocess.Popen(argv, cwd=case.dir, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, start_new_session=True)
    try:
        out, err = proc.communicate(timeout=hang)
        hung = False
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, err = proc.communicate()
        hung = True
    took = time.monotonic() - start
    rc = proc.returncode
    problem = None
    if hung:
        problem = f"still running after {hang} s"
    elif rc < 0:
        problem = f"killed by signal {-rc}"
    elif any(b in err for b in BROKEN):
        problem = "sanitizer or runtime report on standard error"
    elif rc not in EXITS.get(name, EXITS["default"]):
        problem = f"exit status {rc}, not one the README lists"
    elif b"--json" in argv and not asks_help(argv) and rc in (0, 1, 3) and out.strip():
        try:
            json.loads(out.decode("utf-8"))
        except (UnicodeDecodeError, ValueError) as e:
            problem = f"--json printed what is not UTF-8 JSON ({e.__class__.__name__})"
    return rc, took, problem, out, err, argv


def keep_finding(findings, case, argv, problem, out, err, number):
    where = os.path.join(findings, f"{number:04d}")
    shutil.copytree(case.dir, os.path.join(where, "files"), symlinks=True, ignore_dangling_symlinks=True,
                    dirs_exist_ok=True)
    if case.language is not None:
        with open(os.path.join(where, "lan.ini"), "wb") as f:
            f.write(case.language)
    with open(os.path.join(where, "command"), "w") as f:
        f.write(problem + "\n" + " ".join(repr(a)[1:] for a in argv[1:]) + "\n")
    with open(os.path.join(where, "stdout"), "wb") as f:
        f.write(out[-20000:])
    with open(os.path.join(where, "stderr"), "wb") as f:
        f.write(err[-20000:])
    return where


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--cli", required=True, help="the oculant-cli to run (a sanitizer build)")
    ap.add_argument("--seconds", type=float, default=120, help="how long to go on (default 120)")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--hang", type=float, default=30, help="seconds after which a command is a hang (30)")
    ap.add_argument("--findings", default=None, help="where findings are kept (default: beside the cli)")
    ap.add_argument("--stats", default=None, help="writes the run's figures as JSON here")
    ap.add_argument("--verbose", action="store_true", help="prints every command line with its status")
    a = ap.parse_args()
    rng = random.Random(a.seed)
    findings = a.findings or os.path.join(os.path.dirname(os.path.abspath(a.cli)), "fuzz-program-findings")
    base = tempfile.mkdtemp(prefix="fuzz-program-")
    try:
        # The program reads its language file from its own folder: a copy of it in a folder of
        # the run's, where each case puts the lan.ini it wants.
        cli_dir = os.path.join(base, "program")
        os.makedirs(cli_dir)
        shutil.copy2(a.cli, os.path.join(cli_dir, "oculant-cli"))
        ws = Workspace(base)
        seeds = Seeds(os.path.abspath(a.cli), base, rng)
        runs = collections.Counter()
        statuses = collections.Counter()
        slowest = collections.defaultdict(float)
        problems = []
        start = time.monotonic()
        i = 0
        next_report = start + 60
        while time.monotonic() - start < a.seconds:
            i += 1
            case = Case(ws, rng, i)
            name, args = command(case, seeds)
            rc, took, problem, out, err, argv = run_case(cli_dir, case, name, args, a.hang)
            runs[name] += 1
            if a.verbose:
                said = err.strip().split(b"\n")[-1][:160].decode("utf-8", "replace")
                print(f"{rc:3} {took:5.1f}s {b' '.join(argv[1:])[:300]!r}\n          {said}")
            statuses[rc] += 1
            slowest[name] = max(slowest[name], took)
            if problem:
                where = keep_finding(findings, case, argv, problem, out, err, len(problems) + 1)
                problems.append((name, problem, where))
                print(f"fuzz-program: run {i}: {name}: {problem}; kept in {where}", file=sys.stderr)
            if time.monotonic() >= next_report:
                next_report += 60
                print(f"fuzz-program: {i} runs in {time.monotonic() - start:.0f} s, {len(problems)} findings",
                      flush=True)
        total = time.monotonic() - start
        print(f"fuzz-program: seed {a.seed}: {i} runs in {total:.0f} s, {len(problems)} findings")
        for name in sorted(runs):
            print(f"  {name:20} {runs[name]:6} runs, slowest {slowest[name]:5.1f} s")
        print("  exit statuses: " + ", ".join(f"{k}: {v}" for k, v in sorted(statuses.items())))
        if a.stats:
            with open(a.stats, "w") as f:
                json.dump({"seed": a.seed, "runs": i, "seconds": round(total), "byCommand": runs,
                           "exitStatuses": {str(k): v for k, v in statuses.items()},
                           "slowest": {k: round(v, 1) for k, v in slowest.items()},
                           "findings": [{"command": n, "problem": p, "kept": w} for n, p, w in problems]}, f, indent=1)
        return 1 if problems else 0
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
