#!/usr/bin/env python3
"""Velkor's training loop: generate data, train, export, build, play, keep the stronger.

One iteration:
  1. generate: N copies of the current engine's "--datagen" (each in its own folder),
     stopped with SIGTERM after --gen-minutes;
  2. train: velkor-train on the data of the last --window iterations, starting from the
     current network's checkpoint (or its .net file when it has none);
  3. export: the int16 candidate network (velkor-train refuses out-of-range values);
  4. build: a Velkor with the candidate embedded (-DVELKOR_NET);
  5. match: candidate against the current engine with play_games.py, openings from the
     ECO lines of pgn-extract, and keep the candidate only when it scored better with
     the required likelihood of superiority. The result and the Elo estimate with its
     95% error bar go to loop.log.

All state lives in the data folder (default /work/velkor-training, outside the
repository): state.json names the current network, each iteration's folder records
its finished steps, so an interrupted loop resumes where it stopped.

  train_loop.py --data /work/velkor-training --cores 8 --gen-minutes 20 --games 300
Run it under `taskset -c LIST` to keep it to some cores: --cores defaults to the
cores the process may use.
"""
import argparse
import glob
import json
import math
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import time

REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PLAY_GAMES = os.path.join(REPO, "engine", "tools", "play_games.py")
ECO_FILE = "/usr/share/pgn-extract/eco.pgn"
PGN_EXTRACT = "/usr/games/pgn-extract"
RECORD_BYTES = 28
NET_BYTES = 789506
START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR"

running = []  # child processes to stop when the loop is interrupted


def on_signal(number, frame):
    for p in running:
        if p.poll() is None:
            p.terminate()
    sys.exit(128 + number)


class loop:
    def __init__(self, args):
        self.args = args
        self.data = os.path.abspath(args.data)
        os.makedirs(self.data, exist_ok=True)
        self.state_path = os.path.join(self.data, "state.json")
        self.state = self.read_json(self.state_path)

    # ---- small helpers -------------------------------------------------------------
    def log(self, text):
        line = time.strftime("%Y-%m-%d %H:%M:%S ") + text
        print(line, flush=True)
        with open(os.path.join(self.data, "loop.log"), "a") as f:
            f.write(line + "\n")

    @staticmethod
    def read_json(path):
        try:
            with open(path) as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    @staticmethod
    def write_json(path, value):
        temp = path + ".part"
        with open(temp, "w") as f:
            json.dump(value, f, indent=1)
        os.replace(temp, path)

    def save_state(self):
        self.write_json(self.state_path, self.state)

    def run(self, command, log_path, cwd=None, check=True):
        with open(log_path, "a") as out:
            out.write("$ " + " ".join(command) + "\n")
            out.flush()
            p = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, cwd=cwd)
            running.append(p)
            code = p.wait()
            running.remove(p)
        if check and code != 0:
            self.log(f"failed ({code}): {' '.join(command)}; see {log_path}")
            sys.exit(1)
        return code

    # ---- set-up ----------------------------------------------------------------------
    def build(self, folder, net, targets, log_path):
        """Configures the repository in folder with the given embedded network and builds targets."""
        self.run(["cmake", "-S", REPO, "-B", folder, "-G", "Ninja", "-DORVANE_TESTS=OFF", "-DORVANE_BENCH=OFF",
                  "-DVELKOR_NET=" + os.path.abspath(net)], log_path)
        self.run(["ninja", "-C", folder] + targets, log_path)
        return os.path.join(folder, "bin")

    def set_up(self):
        tools = os.path.join(self.data, "build-tools")
        self.log("building velkor-train and velkor-eval-ref")
        bin_dir = self.build(tools, os.path.join(REPO, "engine", "data", "velkor.net"),
                             ["velkor-train", "velkor-eval-ref"], os.path.join(self.data, "build-tools.log"))
        self.trainer = os.path.join(bin_dir, "velkor-train")
        self.evaluator = os.path.join(bin_dir, "velkor-eval-ref")
        self.openings = self.args.openings or os.path.join(self.data, "openings.txt")
        if not os.path.exists(self.openings):
            self.make_openings(self.openings)
        if self.state is None:
            nets = os.path.join(self.data, "nets")
            os.makedirs(nets, exist_ok=True)
            first = os.path.join(nets, "net-0000.net")
            shutil.copyfile(self.args.start_net, first)
            engine = self.build_engine(first, os.path.join(nets, "velkor-0000"))
            self.state = {"iteration": 1, "current": {"net": first, "checkpoint": None, "engine": engine,
                                                       "name": "net-0000"}, "accepted": []}
            self.save_state()
            self.log(f"started from {self.args.start_net}")

    def make_openings(self, path):
        """ECO lines of pgn-extract as UCI moves, the longer ones (varied middlegame starts)."""
        if not os.path.exists(ECO_FILE) or not os.path.exists(PGN_EXTRACT):
            self.log(f"{ECO_FILE} not found: games start from the initial position")
            with open(path, "w") as f:
                f.write("\n")
            return
        text = subprocess.run([PGN_EXTRACT, "-Wuci", "--notags", "-s", "-w1000", ECO_FILE],
                              capture_output=True, text=True).stdout
        lines, seen = [], set()
        for line in text.splitlines():
            moves = [m for m in line.split() if m not in ("*", "1-0", "0-1", "1/2-1/2")]
            key = " ".join(moves)
            if len(moves) >= self.args.min_opening_plies and key not in seen:
                seen.add(key)
                lines.append(key)
        # Consecutive games from all over the file instead of one ECO family.
        order = list(lines)
        random.Random(1).shuffle(order)
        with open(path + ".part", "w") as f:
            f.write("\n".join(order) + "\n")
        os.replace(path + ".part", path)
        self.log(f"{len(order)} opening lines written to {path}")

    def build_engine(self, net, target):
        folder = os.path.join(self.data, "build-engine")
        bin_dir = self.build(folder, net, ["velkor-avx2"], os.path.join(self.data, "build-engine.log"))
        shutil.copyfile(os.path.join(bin_dir, "velkor-avx2"), target + ".part")
        os.chmod(target + ".part", 0o755)
        os.replace(target + ".part", target)
        return target

    # ---- the steps -------------------------------------------------------------------
    def generate(self, folder):
        gen = os.path.join(folder, "gen")
        os.makedirs(gen, exist_ok=True)
        progress = os.path.join(gen, "elapsed.json")
        elapsed = (self.read_json(progress) or {}).get("seconds", 0)
        left = self.args.gen_minutes * 60 - elapsed
        engine = self.state["current"]["engine"]
        attempt = len(glob.glob(os.path.join(gen, "run-*")))
        if left > 0:
            self.log(f"generating data with {self.state['current']['name']} on {self.args.cores} cores "
                     f"for {left / 60:.1f} minutes")
            procs = []
            for k in range(self.args.cores):
                where = os.path.join(gen, f"run-{attempt}-{k}")
                os.makedirs(where, exist_ok=True)
                out = open(os.path.join(where, "output.txt"), "w")
                p = subprocess.Popen([engine, "--datagen"], cwd=where, stdin=subprocess.DEVNULL, stdout=out,
                                     stderr=subprocess.STDOUT)
                running.append(p)
                procs.append((p, out))
            started = time.monotonic()
            while time.monotonic() - started < left and any(p.poll() is None for p, _ in procs):
                time.sleep(min(10, max(1, left - (time.monotonic() - started))))
                self.write_json(progress, {"seconds": elapsed + time.monotonic() - started})
            for p, _ in procs:
                if p.poll() is None:
                    p.send_signal(signal.SIGTERM)
            for p, out in procs:
                try:
                    p.wait(timeout=60)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
                out.close()
                running.remove(p)
            self.write_json(progress, {"seconds": self.args.gen_minutes * 60})
        files = self.data_files([folder])
        positions = sum(os.path.getsize(f) // RECORD_BYTES for f in files)
        self.log(f"generated {positions} positions in {len(files)} files")
        return positions

    @staticmethod
    def data_files(folders):
        files = []
        for folder in folders:
            files += sorted(glob.glob(os.path.join(folder, "gen", "run-*", "*.bin")))
        return [f for f in files if os.path.getsize(f) >= RECORD_BYTES]

    def train(self, folder, iteration):
        a = self.args
        first = 1 if a.window <= 0 else max(1, iteration - a.window + 1)
        # Newest first, so that --max-positions keeps the freshest data.
        folders = [os.path.join(self.data, f"iter-{i:04d}") for i in range(iteration, first - 1, -1)]
        files = self.data_files(folders)
        for extra in a.extra_data:
            files += sorted(f for f in glob.glob(os.path.join(os.path.abspath(extra), "**", "*.bin"), recursive=True)
                            if os.path.getsize(f) >= RECORD_BYTES)
        if not files:
            self.log("no training data")
            sys.exit(1)
        checkpoint = os.path.join(folder, "train.ckpt")
        best = os.path.join(folder, "candidate.ckpt")
        candidate = os.path.join(folder, "candidate.net")
        # A network trained further from an earlier one's state gets the smaller learning
        # rate: at the first network's rate the validation loss only rose from the start.
        lr, gamma = (a.fine_lr, a.fine_gamma) if self.state["current"]["checkpoint"] else (a.lr, a.gamma)
        # velkor-train exports the epoch with the lowest validation loss (and its state to --best).
        command = [self.trainer, "--threads", str(a.cores), "--batch", str(a.batch), "--lr", str(lr),
                   "--gamma", str(gamma), "--lambda", str(a.wdl_lambda), "--scale", str(a.scale),
                   "--checkpoint", checkpoint, "--export", candidate, "--best", best,
                   # one seed per iteration, so that a resumed run keeps its split and shuffles
                   "--seed", str(iteration), "--mirror", "1" if a.mirror else "0"]
        if a.max_positions:
            command += ["--max-positions", str(a.max_positions)]
        done_epochs = 0
        if os.path.exists(checkpoint):
            with open(checkpoint, "rb") as f:
                head = f.read(12)
            if len(head) == 12 and head[:8] == b"VKTRAIN1":
                done_epochs = struct.unpack("<I", head[8:12])[0]
        if done_epochs and done_epochs < a.epochs:
            command += ["--resume", checkpoint, "--epochs", str(a.epochs - done_epochs)]
        elif done_epochs >= a.epochs and os.path.exists(candidate):
            command = None
        else:
            start = self.state["current"]["checkpoint"]
            if not start and a.first_start == "net":
                start = self.state["current"]["net"]
            command += (["--from", start] if start else []) + ["--epochs", str(a.epochs)]
        if command:
            self.log(f"training on {len(files)} files from iterations {first}..{iteration}, {a.epochs} epochs, "
                     f"from {start_name(command)}")
            self.run(command + files, os.path.join(folder, "train.log"))
        if not os.path.exists(candidate) or os.path.getsize(candidate) != NET_BYTES:
            self.log(f"{candidate} has the wrong size")
            sys.exit(1)
        with open(os.path.join(folder, "train.log")) as f:
            epochs = [line.strip() for line in f if line.startswith("epoch ")]
        kept = [e for e in epochs if "(best)" in e]
        if kept:
            self.log("kept " + kept[-1])
        out = subprocess.run([self.evaluator, candidate, START_FEN + " w - - 0 1", START_FEN + " b - - 0 1"],
                             capture_output=True, text=True).stdout.split("\n")
        self.log("start position with the candidate: " + ", ".join(x for x in out if x))
        return best, candidate

    def match(self, folder, candidate_engine):
        a = self.args
        log_path = os.path.join(folder, "match.log")
        if os.path.exists(log_path):
            os.remove(log_path)  # a half-played match is played again
        self.log(f"match: candidate against {self.state['current']['name']}, {a.games} games at "
                 f"{a.time_ms / 1000:g}s+{a.inc_ms / 1000:g}s")
        # Without the opening book both sides play every move with their own network.
        command = [sys.executable, PLAY_GAMES, "--engine1", candidate_engine + " OwnBook=false", "--engine2",
                   self.state["current"]["engine"] + " OwnBook=false", "--games", str(a.games), "--time", str(a.time_ms),
                   "--inc", str(a.inc_ms), "--concurrency", str(a.match_concurrency or a.cores),
                   "--margin", str(a.margin), "--log", log_path]
        if os.path.getsize(self.openings) > 1:
            command += ["--openings", self.openings]
        self.run(command, os.path.join(folder, "match.out"), check=False)
        return match_result(log_path)

    # ---- the loop --------------------------------------------------------------------
    def iterate(self):
        iteration = self.state["iteration"]
        folder = os.path.join(self.data, f"iter-{iteration:04d}")
        os.makedirs(folder, exist_ok=True)
        steps_path = os.path.join(folder, "steps.json")
        steps = self.read_json(steps_path) or {}

        def finish(step, value):
            steps[step] = value
            self.write_json(steps_path, steps)

        self.log(f"iteration {iteration}")
        if "generate" not in steps:
            finish("generate", {"positions": self.generate(folder)})
        if "train" not in steps:
            checkpoint, candidate = self.train(folder, iteration)
            finish("train", {"checkpoint": checkpoint, "net": candidate})
        if "build" not in steps:
            self.log("building the candidate engine")
            finish("build", {"engine": self.build_engine(steps["train"]["net"], os.path.join(folder, "velkor"))})
        if "match" not in steps:
            finish("match", self.match(folder, steps["build"]["engine"]))
        m = steps["match"]
        accepted = (m["faults"] == 0 and m["games"] > 0 and m["elo"] > 0 and m["los"] >= self.args.min_los)
        self.log(f"iteration {iteration}: candidate +{m['wins']} ={m['draws']} -{m['losses']} of {m['games']} "
                 f"(score {m['score']:.3f}), Elo {m['elo']:+.1f} +- {m['error']:.1f}, LOS {m['los']:.3f}, "
                 f"faults {m['faults']}: {'ACCEPTED' if accepted else 'rejected'}")
        if accepted:
            name = f"net-{iteration:04d}"
            net = os.path.join(self.data, "nets", name + ".net")
            shutil.copyfile(steps["train"]["net"], net)
            shutil.copyfile(steps["train"]["net"], os.path.join(self.data, "best.net"))
            self.state["current"] = {"net": net, "checkpoint": steps["train"]["checkpoint"],
                                     "engine": steps["build"]["engine"], "name": name}
            self.state["accepted"].append({"iteration": iteration, "name": name, "elo": m["elo"],
                                           "error": m["error"], "games": m["games"]})
        self.state["iteration"] = iteration + 1
        self.save_state()


def start_name(command):
    if "--resume" in command:
        return "its own checkpoint (resumed)"
    if "--from" in command:
        return command[command.index("--from") + 1]
    return "random values"


def match_result(log_path):
    """Wins, draws and losses of engine1 (the candidate) from play_games.py's game lines,
    and the count of faults other than time losses."""
    wins = draws = losses = faults = 0
    try:
        with open(log_path) as f:
            for line in f:
                # Time losses are scored as losses; crashes, illegal moves and the like
                # disqualify the candidate.
                if line.startswith("  FAULT") and "time loss" not in line:
                    faults += 1
                if not line.startswith("game ") or ":" not in line:
                    continue
                words = line.split(":", 1)[1].split()
                first_white = words[0] == "engine1"
                result = words[2].rstrip(",") if len(words) > 2 else "*"
                if result == "1/2-1/2":
                    draws += 1
                elif result in ("1-0", "0-1"):
                    if (result == "1-0") == first_white:
                        wins += 1
                    else:
                        losses += 1
    except OSError:
        pass
    return elo_summary(wins, draws, losses, faults)


def elo_summary(wins, draws, losses, faults=0):
    n = wins + draws + losses
    result = {"wins": wins, "draws": draws, "losses": losses, "games": n, "faults": faults,
              "score": 0.5, "elo": 0.0, "error": 0.0, "los": 0.5}
    if n == 0:
        return result
    s = (wins + 0.5 * draws) / n
    variance = (wins * (1 - s) ** 2 + draws * (0.5 - s) ** 2 + losses * s ** 2) / n
    margin = 1.96 * math.sqrt(variance / n)

    def elo(x):
        x = min(max(x, 1e-4), 1 - 1e-4)
        return -400 * math.log10(1 / x - 1)

    result["score"] = s
    result["elo"] = elo(s)
    result["error"] = (elo(s + margin) - elo(s - margin)) / 2
    if wins + losses:
        result["los"] = 0.5 * (1 + math.erf((wins - losses) / math.sqrt(2 * (wins + losses))))
    return result


def main():
    try:
        default_cores = len(os.sched_getaffinity(0))
    except AttributeError:
        default_cores = os.cpu_count() or 1
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--data", default="/work/velkor-training", help="state and data folder (outside the repository)")
    p.add_argument("--cores", type=int, default=default_cores)
    p.add_argument("--iterations", type=int, default=0, help="iterations to run now (0: until interrupted)")
    p.add_argument("--start-net", default=os.path.join(REPO, "engine", "data", "velkor.net"),
                   help="the first current network (used only when the data folder is new)")
    p.add_argument("--gen-minutes", type=float, default=20)
    p.add_argument("--window", type=int, default=0, help="train on the data of the last N iterations (0: all)")
    p.add_argument("--extra-data", nargs="*", default=[],
                   help="folders of record files (searched recursively) added to every training")
    p.add_argument("--max-positions", type=int, default=0, help="at most this many records, newest first")
    p.add_argument("--first-start", choices=("random", "net"), default="random",
                   help="what the first training starts from: random values, or the start network "
                        "(a hand-built one makes a poor start: its unused neurons never wake)")
    p.add_argument("--epochs", type=int, default=30)
    p.add_argument("--batch", type=int, default=16384)
    p.add_argument("--lr", type=float, default=0.001)
    p.add_argument("--gamma", type=float, default=0.92, help="learning rate factor per epoch")
    p.add_argument("--fine-lr", type=float, default=0.0001,
                   help="learning rate when training on from the current network's state")
    p.add_argument("--fine-gamma", type=float, default=0.5, help="learning rate factor per epoch then")
    p.add_argument("--mirror", type=int, choices=(0, 1), default=1,
                   help="also learn from left-right mirrored positions")
    p.add_argument("--lambda", dest="wdl_lambda", type=float, default=0.5, help="weight of the score in the target")
    p.add_argument("--scale", type=float, default=400)
    p.add_argument("--games", type=int, default=300)
    p.add_argument("--time-ms", type=int, default=5000)
    p.add_argument("--inc-ms", type=int, default=50)
    p.add_argument("--margin", type=int, default=0, help="clock overrun allowed to an engine, milliseconds")
    p.add_argument("--match-concurrency", type=int, default=0, help="games at once (default: --cores)")
    p.add_argument("--min-los", type=float, default=0.95, help="likelihood of superiority needed to accept")
    p.add_argument("--openings", default=None, help="opening lines for the matches (default: ECO lines)")
    p.add_argument("--min-opening-plies", type=int, default=6)
    args = p.parse_args()
    if args.cores < 1:
        sys.exit("--cores must be at least 1")
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    l = loop(args)
    l.set_up()
    done = 0
    while args.iterations <= 0 or done < args.iterations:
        l.iterate()
        done += 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
