#!/usr/bin/env python3
"""Times whole orvane-check tournament commands, process start included:
pairings of a 64-player double round robin, the full crosstable (text and HTML) of
that tournament with all 4,032 results, and the swiss round 6 of a 1,000-player field.

usage: games_commands.py BUILD_BIN_DIR   (the folder holding orvane-check)
Inputs are written to a temporary folder; each command runs 5 times and the best
and the median wall times are printed.
"""
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time


def run(check, args):
    return subprocess.run([check] + args, check=True, capture_output=True, text=True).stdout


def timed(label, check, args):
    times = []
    for _ in range(5):
        start = time.perf_counter()
        subprocess.run([check] + args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    print(f"{label:48s} best {min(times) * 1000:7.1f} ms  median {statistics.median(times) * 1000:7.1f} ms")


def main():
    check = os.path.join(sys.argv[1] if len(sys.argv) > 1 else "build/linux/bin", "orvane-check")
    rng = random.Random(5)
    with tempfile.TemporaryDirectory() as folder:
        # The 64-player double round robin with every result.
        schedule = run(check, ["pairings", "round_robin", "64", "2"]).splitlines()[:-1]
        cross = os.path.join(folder, "rr64.txt")
        with open(cross, "w") as f:
            for i in range(64):
                f.write(f"player Engine number {i}\n")
            for game, line in enumerate(schedule):
                white, black = line.split(": ")[1].split("-")
                f.write(f"result {game} {white} {black} {rng.randint(1, 3)} 17\n")
        # The swiss field: round 1 from the schedule, rounds 2 to 5 from swiss-round.
        swiss = os.path.join(folder, "swiss1000.txt")
        lines = ["players 1000"]
        game = 0
        for line in run(check, ["pairings", "swiss", "1000", "1"]).splitlines()[:-1]:
            o, r, g = line.split(":")[0].split("/")
            white, black = line.split(": ")[1].split("-")
            lines.append(f"pair {o} {r} {g} {white} {black}")
        for round_number in range(2, 7):
            played = [l for l in lines if l.startswith("pair")]
            while game < len(played):
                lines.append(f"result {game} {rng.randint(1, 3)} 17")
                game += 1
            with open(swiss, "w") as f:
                f.write("\n".join(lines) + "\n")
            if round_number < 6:
                lines += run(check, ["swiss-round", swiss]).splitlines()
        timed("pairings round_robin 64 2", check, ["pairings", "round_robin", "64", "2"])
        timed("crosstable --type full (4,032 results)", check, ["crosstable", cross, "--type", "full"])
        timed("crosstable --type full --html (4,032 results)", check, ["crosstable", cross, "--type", "full", "--html"])
        timed("swiss-round 1,000 players, round 6", check, ["swiss-round", swiss])


if __name__ == "__main__":
    main()
