#!/usr/bin/python3
"""The Python package against NumPy in the same run:

  1. kalder.open of a 512^3 volume file against numpy.fromfile of the same bytes (both from the
     page cache, best of three each); the package should take at most 1.2 times as long;
  2. kalder.random_medium at 256^3 (Von Karman, a = 5 cells, h = 0.5) against
     bench/random_media_numpy.py's NumPy/SciPy version of the same synthesis; the package
     should be at least 10 times as fast.

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/python_package.py [scratch folder]
The scratch folder (default: a temporary one) needs about 600 MB free; the NumPy synthesis
about 2 GB of memory. Prints one JSON object with the times and the ratios, and the processor
time of each call (on a loaded machine the wall times say more about the load than the code).
"""
import json
import resource
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

import kalder

HERE = Path(__file__).resolve().parent


def best_of(runs, work):
    """The shortest wall time of runs calls, and the processor time (all threads) of that call."""
    best = None
    for _ in range(runs):
        t0, c0 = time.perf_counter(), time.process_time()
        result = work()
        t, c = time.perf_counter() - t0, time.process_time() - c0
        del result
        if best is None or t < best[0]:
            best = (t, c)
    return best


def open_against_fromfile(folder):
    n = 512
    path = folder / "open-512.vol"
    values = np.random.default_rng(1).standard_normal((n, n, n), dtype=np.float32)
    kalder.save(path, values)
    del values
    offset = 44  # the values follow the header of the current version (a trailer follows them)
    open(path, "rb").read()  # into the page cache
    (mine, mine_cpu) = best_of(3, lambda: kalder.open(path))
    (numpy, numpy_cpu) = best_of(3, lambda: np.fromfile(path, dtype="<f4", count=n ** 3,
                                                        offset=offset))
    path.unlink()
    return {"open_512_s": round(mine, 4), "fromfile_512_s": round(numpy, 4),
            "open_over_fromfile": round(mine / numpy, 3), "open_512_cpu_s": round(mine_cpu, 4),
            "fromfile_512_cpu_s": round(numpy_cpu, 4)}


def random_medium_against_numpy(folder):
    n = 256
    (mine, mine_cpu) = best_of(1, lambda: kalder.random_medium(n, a=5.0, e=5.0, hurst=0.5,
                                                                 seed=10, workdir=folder))
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    run = subprocess.run([sys.executable, str(HERE / "random_media_numpy.py"), str(n)],
                         capture_output=True, text=True, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    numpy = json.loads(run.stdout)["seconds"]
    numpy_cpu = (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)
    return {"random_medium_256_s": round(mine, 4), "numpy_256_s": numpy,
            "numpy_over_random_medium": round(numpy / mine, 2),
            "random_medium_256_cpu_s": round(mine_cpu, 4),
            "numpy_256_cpu_s": round(numpy_cpu, 4)}


def main():
    with tempfile.TemporaryDirectory(dir=sys.argv[1] if len(sys.argv) > 1 else None) as scratch:
        folder = Path(scratch)
        result = open_against_fromfile(folder)
        result.update(random_medium_against_numpy(folder))
    print(json.dumps(result))


if __name__ == "__main__":
    main()
