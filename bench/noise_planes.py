#!/usr/bin/python3
"""The noise generators alone over 2^12 x 2^12 x 2^9 cells (2^33, twice the congruential
generator's period): a hash of every Z plane, and how many planes repeat an earlier one.
The counter generator (Philox, keyed by seed and cell) must repeat none; the congruential one
starts over after 2^32 cells, so its second half repeats its first.

Usage: /usr/bin/python3 bench/noise_planes.py <build>
"""
import json
import os
import subprocess
import sys


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    exe = os.path.join(os.path.abspath(sys.argv[1]), "bench", "bench_random_media")
    env = dict(os.environ, OMP_NUM_THREADS="2", OMP_WAIT_POLICY="passive")
    for kind in ("counter", "congruential"):
        out = subprocess.run([exe, "planes", kind, "4096", "4096", "512"], check=True,
                             capture_output=True, text=True, env=env).stdout
        r = json.loads(out.strip().splitlines()[-1])
        where = (f", the first at plane {r['first_repeat']} = plane {r['repeats_plane']}"
                 if r["repeated_planes"] else "")
        print(f"{kind:12s} {r['cells']:.3g} cells in {r['planes']} planes: "
              f"{r['repeated_planes']} planes repeat an earlier one{where} ({r['seconds']:.1f} s)")


if __name__ == "__main__":
    main()
