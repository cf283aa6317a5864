"""Reference files for the configuration commands of orvane-check, made without the
program's own code.

  config_reference.py tour-blocks DIR   writes tour_vN.bin (the settings block of a
                                        ".tour" body of version N, 2 to 11) and
                                        tour_vN.json (what reading it must give)
  config_reference.py strings DIR       writes strings.json: strings of valid UTF-8
                                        with control characters, quotes and backslashes
  config_reference.py same A B          exit 0 when the two JSON files hold the same
                                        value, objects compared in member order
"""
import json
import random
import struct
import sys


def text(s):
    b = s.encode("utf-8")
    return struct.pack("<i", len(b)) + b


def i32(v):
    return struct.pack("<i", v)


def flag(v):
    return b"\x01" if v else b"\x00"


# The values every block holds, and the defaults of what older versions lack.
BASE = {
    "event": "Autumn \u00e9v\u00e9nement", "site": "", "file": "games/out.pgn", "type": 1, "cycles": 4,
    "seeds": 2, "engine_ponder": [True, False], "tc_set": [3, 19], "book_set": -1,
    "adjudication_set": 9, "sprt_set": 0, "repeat_reverse": True, "reuse_engines": False,
    "disable_concurrency": True, "log": False, "repeat_same_round": True, "quiet": False,
    "start_paused": True,
}
SINCE_5 = {"override_engine_options": True, "override_hash": True, "hash_override_value": 4096,
           "override_threads": False, "threads_override_value": 12, "override_syzygy_path": True}
DEFAULTS_5 = {"override_engine_options": False, "override_hash": False, "hash_override_value": 256,
              "override_threads": False, "threads_override_value": 1, "override_syzygy_path": False}
NAMES = ["Velkor", "stockfish \u2654", "x"]
TYPE_NAMES = ["round_robin", "gauntlet", "sprt", "team_match", "swiss"]


def block(version):
    b = text(BASE["event"]) + text(BASE["site"]) + text(BASE["file"]) + bytes([BASE["type"]])
    b += i32(BASE["cycles"]) + i32(BASE["seeds"])
    b += flag(BASE["engine_ponder"][0]) + flag(BASE["engine_ponder"][1])
    b += i32(BASE["tc_set"][0]) + i32(BASE["tc_set"][1])
    b += i32(BASE["book_set"]) + i32(BASE["adjudication_set"]) + i32(BASE["sprt_set"])
    for key in ("repeat_reverse", "reuse_engines", "disable_concurrency", "log", "repeat_same_round", "quiet",
                "start_paused"):
        b += flag(BASE[key])
    if version >= 5:
        s = SINCE_5
        b += flag(s["override_engine_options"]) + flag(s["override_hash"]) + i32(s["hash_override_value"])
        b += flag(s["override_threads"]) + i32(s["threads_override_value"]) + flag(s["override_syzygy_path"])
    if version >= 8:
        b += flag(True)
    if version >= 9:
        b += i32(5)
    b += text("Round %d" % version) + text("tours/t%d.tour" % version) + i32(len(NAMES))
    for n in NAMES:
        b += text(n)
    return b


def expected(version):
    s = SINCE_5 if version >= 5 else DEFAULTS_5
    pairs = [("event", BASE["event"]), ("site", BASE["site"]), ("file", BASE["file"]),
             ("type", TYPE_NAMES[BASE["type"]]), ("cycles", BASE["cycles"]), ("seeds", BASE["seeds"]),
             ("rounds", 5 if version >= 9 else 1), ("engine_ponder", BASE["engine_ponder"]),
             ("tc_set", BASE["tc_set"]), ("book_set", BASE["book_set"]),
             ("adjudication_set", BASE["adjudication_set"]), ("sprt_set", BASE["sprt_set"])]
    for key in ("repeat_reverse", "reuse_engines", "disable_concurrency", "log", "repeat_same_round", "quiet",
                "start_paused"):
        pairs.append((key, BASE[key]))
    for key in ("override_engine_options", "override_hash", "override_threads", "override_syzygy_path",
                "hash_override_value", "threads_override_value"):
        pairs.append((key, s[key]))
    pairs.append(("override_disable_own_book", version >= 8))
    pairs += [("name", "Round %d" % version), ("tour_file", "tours/t%d.tour" % version), ("participants", NAMES)]
    return "{" + ", ".join(json.dumps(k) + ": " + json.dumps(v) for k, v in pairs) + "}\n"


def random_string(rng):
    pieces = []
    for _ in range(rng.randrange(0, 40)):
        kind = rng.randrange(6)
        if kind == 0:
            pieces.append(chr(rng.randrange(0, 0x20)))
        elif kind == 1:
            pieces.append(rng.choice(['"', "\\", "/", "'", "\x7f"]))
        elif kind == 2:
            pieces.append(chr(rng.randrange(0x80, 0x800)))
        elif kind == 3:
            c = rng.randrange(0x800, 0x10000)
            pieces.append(chr(c) if not 0xD800 <= c < 0xE000 else "\ufffd")
        elif kind == 4:
            pieces.append(chr(rng.randrange(0x10000, 0x110000)))
        else:
            pieces.append(chr(rng.randrange(0x20, 0x7f)))
    # The reader takes NUL as the end of a text: none in the strings.
    return "".join(pieces).replace("\x00", "0")


def main():
    what = sys.argv[1]
    if what == "tour-blocks":
        folder = sys.argv[2]
        for v in range(2, 12):
            with open("%s/tour_v%d.bin" % (folder, v), "wb") as f:
                f.write(block(v))
            with open("%s/tour_v%d.json" % (folder, v), "w", encoding="utf-8") as f:
                f.write(expected(v))
    elif what == "strings":
        rng = random.Random(27)
        value = {random_string(rng): [random_string(rng) for _ in range(20)] for _ in range(30)}
        with open(sys.argv[2] + "/strings.json", "w", encoding="utf-8") as f:
            json.dump(value, f, ensure_ascii=False)
    elif what == "same":
        values = []
        for name in sys.argv[2:4]:
            with open(name, encoding="utf-8") as f:
                values.append(json.load(f, object_pairs_hook=lambda pairs: pairs))
        sys.exit(0 if values[0] == values[1] else 1)
    else:
        sys.exit(2)


main()
