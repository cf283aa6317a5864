# Yardstick of engine_relay_bench: two fake-engines play 200 games whose moves a
# Python loop relays ("position startpos moves ..." and "go" to the side to move, the
# "bestmove" read back), with the same cap of 200 plies. Only the exchange: no rules,
# no clocks. Pass the fake-engine program as the argument.
import subprocess
import sys
import time

FAKE = sys.argv[1] if len(sys.argv) > 1 else "build/linux/bin/fake-engine"


def start(seed):
    p = subprocess.Popen([FAKE, "--moves", "random:%d" % seed], stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, text=True, bufsize=1)
    p.stdin.write("uci\n")
    while p.stdout.readline().strip() != "uciok":
        pass
    return p


engines = [start(1), start(2)]
plies = 0
begin = time.time()
for game in range(200):
    moves = []
    side = 0
    while len(moves) < 200:
        e = engines[side]
        e.stdin.write("position startpos moves %s\ngo wtime 3600000 btime 3600000\n" % " ".join(moves))
        while True:
            line = e.stdout.readline()
            if line.startswith("bestmove"):
                break
        move = line.split()[1]
        if move == "0000":
            break
        moves.append(move)
        plies += 1
        side = 1 - side
elapsed = time.time() - begin
for e in engines:
    e.stdin.write("quit\n")
    e.wait()
print("python relay: %.0f plies/s (%d plies, %.2f s)" % (plies / elapsed, plies, elapsed))
