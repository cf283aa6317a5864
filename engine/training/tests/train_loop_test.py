"""Match bookkeeping of the training loop: results per engine from the harness log, Elo and its error bar."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import train_loop  # noqa: E402


class match_log(unittest.TestCase):
    def parse(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".log", delete=False) as f:
            f.write(text)
        try:
            return train_loop.match_result(f.name)
        finally:
            os.remove(f.name)

    def test_results_are_counted_for_the_candidate_whatever_its_colour(self):
        m = self.parse("game 1: engine1 white, 1-0 in 80 plies\n"
                       "game 2: engine2 white, 1-0 in 61 plies\n"
                       "game 3: engine1 white, 0-1 in 90 plies\n"
                       "game 4: engine2 white, 0-1 in 45 plies\n"
                       "game 5: engine1 white, 1/2-1/2 in 120 plies\n"
                       "game 6: engine2 white, * in 0 plies\n"
                       "  FAULT opening move e2e5 is illegal after startpos\n"
                       "game 7: engine1 white, 0-1 in 30 plies\n"
                       "  FAULT velkor: time loss at ply 29 (12 ms used with 3 ms left)\n"
                       "games 7: white wins 2, black wins 3, draws 1, unfinished 1; engine1 scored 2.5; faults 2\n")
        self.assertEqual((m["wins"], m["draws"], m["losses"], m["games"]), (2, 1, 3, 6))
        self.assertEqual(m["faults"], 1)  # the time loss counts as a lost game only

    def test_missing_log_is_no_result(self):
        m = train_loop.match_result("/nonexistent/match.log")
        self.assertEqual(m["games"], 0)


class elo(unittest.TestCase):
    def test_estimate_error_bar_and_likelihood(self):
        cases = [
            # wins, draws, losses, Elo, error (95%), LOS
            (50, 100, 50, 0.0, 34.2, 0.5),
            (60, 20, 20, 147.2, 66.0, 0.99999),
            (20, 20, 60, -147.2, 66.0, 0.00001),
        ]
        for w, d, l, e, err, los in cases:
            m = train_loop.elo_summary(w, d, l)
            self.assertAlmostEqual(m["elo"], e, delta=0.1, msg=(w, d, l))
            self.assertAlmostEqual(m["error"], err, delta=0.5, msg=(w, d, l))
            self.assertAlmostEqual(m["los"], los, delta=1e-4, msg=(w, d, l))

    def test_one_sided_and_empty_matches_stay_finite(self):
        m = train_loop.elo_summary(10, 0, 0)
        self.assertGreater(m["elo"], 1000)
        self.assertLess(m["elo"], 2000)
        self.assertEqual(train_loop.elo_summary(0, 0, 0)["games"], 0)


if __name__ == "__main__":
    unittest.main()
