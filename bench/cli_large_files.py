#!/usr/bin/python3
"""kalder-cli on files larger than the memory, and the data jobs' rates, against their targets:

  - a sparse FD 3D model file of 64 GB (made with truncate, three planes written): render of one
    XY plane and slice of one XZ plane each under 5 s with a peak resident size under 300 MB;
  - stats of a 512^3 file streams at least 0.7 times the rate cat reads it (page cache warm,
    median of several runs);
  - render --planes of a 512^3 volume writes at least 20 frames per second (64 frames timed, the
    one read of the volume included).

Prints each figure beside its target and the load average. Run by hand, not in CTest:
    /usr/bin/python3 bench/cli_large_files.py <build> [scratch folder] [--frames-only]
--frames-only times render --planes alone.
The scratch folder (default <build>/bench/scratch) holds the sparse 64 GB file (a few MB on disk)
and a 512 MB volume.
"""
import os
import statistics
import subprocess
import sys
import time

import numpy as np


def run(cli, args, cwd):
    """Runs kalder-cli; returns (seconds, peak resident MB)."""
    start = time.perf_counter()
    proc = subprocess.Popen([cli, "-q", *args], cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    err = proc.stderr.read().decode()
    proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("kalder-cli %s failed: %s" % (" ".join(args), err))
    return seconds, usage.ru_maxrss / 1024.0


def write_fd_model(path, nx, ny, nz, planes):
    """FD model header (no thickness block), five components, only the given Z planes of the
    first component written: the rest is a hole of the sparse file."""
    cells = nx * ny * nz
    with open(path, "wb") as f:
        f.write(np.array([nx, ny, nz], "<i4").tobytes())
        f.write(np.array([100.0, 100.0, 50.0], "<f4").tobytes())
        f.write(np.array([0], "<i4").tobytes())
        f.truncate(28 + 5 * cells * 4)
        rng = np.random.default_rng(1)
        for k in planes:
            f.seek(28 + k * nx * ny * 4)
            f.write((3000 + 300 * rng.standard_normal((ny, nx))).astype("<f4").tobytes())


def write_cube(path, n):
    """A 512^3 NumPy file of smooth values, a layer at a time."""
    with open(path, "wb") as f:
        np.lib.format.write_array_header_1_0(
            f, {"descr": "<f4", "fortran_order": False, "shape": (n, n, n)})
        x = np.arange(n, dtype=np.float32)[None, :]
        y = np.arange(n, dtype=np.float32)[:, None]
        for k in range(n):
            f.write((3000.0 + 2.0 * k + 100.0 * np.sin(x * 0.05 + y * 0.03)).astype("<f4")
                    .tobytes())


def cat_seconds(path):
    start = time.perf_counter()
    subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def report(name, value, unit, target, ok):
    print("%-44s %10.3f %-5s target %-12s %s" % (name, value, unit, target, "met" if ok else
                                                 "MISSED"))
    return ok


def main():
    frames_only = "--frames-only" in sys.argv
    args = [a for a in sys.argv[1:] if a != "--frames-only"]
    if not args:
        sys.exit(__doc__)
    build = os.path.abspath(args[0])
    cli = os.path.join(build, "src", "app", "kalder-cli")
    scratch = os.path.abspath(args[1] if len(args) > 1 else
                              os.path.join(build, "bench", "scratch"))
    os.makedirs(scratch, exist_ok=True)
    os.environ.setdefault("KALDER_HOME", os.path.join(scratch, "home"))
    print("load average before: %.2f %.2f %.2f" % os.getloadavg())
    met = True
    if not frames_only:
        met &= large_files(cli, scratch)
    met &= frames_rate(cli, scratch)
    print("load average after:  %.2f %.2f %.2f" % os.getloadavg())
    return 0 if met else 1


def large_files(cli, scratch):
    """The sparse 64 GB model's render and slice, and stats against cat."""
    met = True
    nx, ny, nz = 2048, 2048, 768  # 12.9 GB a component, 64.4 GB the file
    model = os.path.join(scratch, "sparse64.fd")
    write_fd_model(model, nx, ny, nz, (0, nz // 2, nz - 1))
    print("FD model: %d x %d x %d, %.1f GB (sparse)" % (nx, ny, nz, os.path.getsize(model) / 1e9))
    runs = [run(cli, ["render", model, "--component", "0", "--plane", "z", "--index",
                      str(nz // 2), "-o", "xy.png"], scratch) for _ in range(3)]
    seconds, rss = statistics.median(r[0] for r in runs), max(r[1] for r in runs)
    met &= report("render one XY plane: seconds", seconds, "s", "< 5", seconds < 5)
    met &= report("render one XY plane: peak RSS", rss, "MB", "< 300", rss < 300)
    runs = [run(cli, ["slice", model, "--component", "0", "--plane", "y", "--index",
                      str(ny // 2), "-o", "xz.npy"], scratch) for _ in range(3)]
    seconds, rss = statistics.median(r[0] for r in runs), max(r[1] for r in runs)
    met &= report("slice one XZ plane: seconds", seconds, "s", "< 5", seconds < 5)
    met &= report("slice one XZ plane: peak RSS", rss, "MB", "< 300", rss < 300)
    os.remove(model)

    n = 512
    cube = os.path.join(scratch, "cube512.npy")
    write_cube(cube, n)
    cat_seconds(cube)  # warm the page cache
    cat = statistics.median(cat_seconds(cube) for _ in range(5))
    stats = statistics.median(run(cli, ["stats", cube], scratch)[0] for _ in range(5))
    size = os.path.getsize(cube) / 1e6
    print("cat reads %.0f MB/s, stats %.0f MB/s" % (size / cat, size / stats))
    met &= report("stats rate / cat rate", cat / stats, "", ">= 0.7", cat / stats >= 0.7)
    os.remove(cube)
    return met


def frames_rate(cli, scratch):
    """render --planes of a 512^3 volume, 64 frames."""
    n = 512
    cube = os.path.join(scratch, "cube512.npy")
    write_cube(cube, n)
    frames = 64
    os.makedirs(os.path.join(scratch, "frames"), exist_ok=True)
    seconds = statistics.median(
        run(cli, ["render", cube, "--plane", "z", "--planes", "0:%d:1" % (frames - 1), "-o",
                  "frames/f_%03d.png"], scratch)[0] for _ in range(3))
    met = report("render --planes: frames per second", frames / seconds, "fps", ">= 20",
                 frames / seconds >= 20)
    os.remove(cube)
    return met


if __name__ == "__main__":
    sys.exit(main())
