#!/usr/bin/python3
"""Kalder's speed beside its references, in one run, with the ratios and the targets:

  1. Fft3D forward + inverse (complex float) against FFTW with plans made by FFTW_MEASURE before
     timing (and FFTW_ESTIMATE for reference), 64^3 to 512^3, same thread count, medians of the
     iterations of at least 2 s (target Kalder/MEASURE <= 1.0 at every size);
  2. the random field synthesis (Von Karman, a = 5 cells, h = 0.5) at 128^3, 256^3 and 512^3
     against bench/random_media_numpy.py (scipy.special.kv, numpy.fft), time and peak resident
     set of each, medians of three runs up to 256^3 (target NumPy/Kalder >= 10 at 256^3), and the
     largest difference between the two fields at 128^3; with --baseline BUILD, the 512^3
     synthesis of that build too, the two builds in turn, best of two each (target <= 0.7 of
     its time);
  3. the 512^3 FD model export (five components, committed with fsync): time, peak resident set
     and MB/s against dd writing the same number of bytes to the same folder with conv=fsync;
  4. the first open of a 512^3 volume file against cat, from the page cache (the median of 30
     opens, each taken in turn with a cat; target <= 1.2) and from disk (the cache dropped, as
     root; target <= 1.1), the copies of Undo, Redo and Cancel at 512^3 and what exit frees
     (bench_volume_load); how soon Cancel stops the window's 512^3 Von Karman model;
  5. the end of a run with 512^3 values: the window closed with a 512^3 volume loaded, from the
     close to the process's end (under Xvfb with openbox, when installed), and kalder-cli
     converting a 512^3 volume, from its output's rename to the process's end; medians of three
     (target 0.3 s);
  6. a 1024^3 Von Karman FD model by kalder-cli random: time and peak resident set (targets 90 s,
     10 GB), its write (first byte to the rename) against dd of the same bytes (target <= 1.2);
  7. kalder-random-mpi at 512^3 on 2 ranks: compute and write time, the write against dd
     started as long after the last removal of a large file as the model's write.

Usage: /usr/bin/python3 bench/speed_compare.py <build> [scratch folder] [--baseline BUILD]
SPEED_PARTS=fft,synthesis,export,open,exit,cancel,large,mpi (the default: all) runs only those.
The scratch folder (default <build>/bench/scratch) must be on the disk to be measured; it needs
about 25 GB free for the 1024^3 model, and the NumPy run at 512^3 about 10 GB of memory.

Kalder and FFTW run with OMP_NUM_THREADS=2 and OMP_WAIT_POLICY=passive (FFTW's idle threads
block; spinning OpenMP threads would take the cores on a shared machine). NumPy's FFT and SciPy's
kv run on one thread. Run it on a quiet machine: the load average is printed before each part.
Every measured run starts after a sync, so no run pays for the dirty pages of the one before.
"""
import json
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np


def load():
    return "load average %.2f %.2f %.2f" % os.getloadavg()


def run_json(cmd, env, cwd):
    # start every measurement with no dirty pages left by the one before
    os.sync()
    out = subprocess.run(cmd, check=True, capture_output=True, text=True, env=env, cwd=cwd).stdout
    return json.loads(out.strip().splitlines()[-1])


def fft_part(build, env):
    exe = os.path.join(build, "bench", "bench_spectral")
    out = subprocess.run([exe, "--benchmark_filter=Fft3D", "--benchmark_format=json",
                          "--benchmark_min_time=2"], check=True, capture_output=True, text=True,
                         env=env).stdout
    ms = {b["name"]: b["median_ms"] for b in json.loads(out)["benchmarks"]}
    print("3D FFT forward + inverse, complex float, 2 threads (ms, medians of the iterations in 2 s):")
    print("   size     Kalder  FFTW_MEASURE  FFTW_ESTIMATE   Kalder/MEASURE  Kalder/ESTIMATE")
    for n in (64, 128, 256, 512):
        k = ms[f"KalderFft3D/{n}/real_time"]
        m = ms[f"FftwMeasureFft3D/{n}/real_time"]
        e = ms[f"FftwEstimateFft3D/{n}/real_time"]
        print(f"  {n:4d}^3 {k:9.1f} {m:13.1f} {e:14.1f}   {k / m:14.2f} {k / e:16.2f}"
              "   (target Kalder/MEASURE <= 1.00)")


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def synthesis_part(build, env, scratch, here, baseline):
    exe = os.path.join(build, "bench", "bench_random_media")
    script = os.path.join(here, "random_media_numpy.py")
    print("Random field synthesis, Von Karman a = 5 cells, h = 0.5 (s, MiB of peak resident set; "
          "medians of 3 up to 256^3, one run at 512^3):")
    print("   size   Kalder s  Kalder MiB    NumPy s  NumPy MiB   NumPy/Kalder time")
    kalder512 = None
    for n in (128, 256, 512):
        runs = 3 if n <= 256 else 1
        ks, ps = [], []
        with tempfile.TemporaryDirectory(dir=scratch) as work:
            kf, nf = os.path.join(work, "kalder.f32"), os.path.join(work, "numpy.f32")
            compare = n == 128
            for _ in range(runs):
                ks.append(run_json([exe, "synth", str(n)] + ([kf] if compare else []), env, work))
                ps.append(run_json([sys.executable, script, str(n)] + ([nf] if compare else []),
                                   env, work))
            k_s = median([k["synthesis_s"] for k in ks])
            p_s = median([p["seconds"] for p in ps])
            target = "   (target >= 10)" if n == 256 else ""
            print(f"  {n:4d}^3 {k_s:9.2f} {max(k['peak_rss_mib'] for k in ks):11.1f} "
                  f"{p_s:10.2f} {max(p['peak_rss_mib'] for p in ps):10.1f}   "
                  f"{p_s / k_s:17.2f}{target}")
            if compare:
                a = np.fromfile(kf, dtype="<f4")
                b = np.fromfile(nf, dtype="<f4")
                print(f"          largest |Kalder - NumPy| at 128^3: {np.abs(a - b).max():.2e} "
                      "(unit standard deviation)")
            if n == 512:
                kalder512 = k_s
    if baseline:
        # In a virtual machine whose host takes back free memory, whichever run first touches
        # gigabytes again pays seconds for it: the two builds run in turn, twice each, after
        # the same preparation, and the best of each is compared.
        base = os.path.join(baseline, "bench", "bench_random_media")
        ks, bs = [], []
        with tempfile.TemporaryDirectory(dir=scratch) as work:
            for _ in range(2):
                ks.append(run_json([exe, "synth", "512"], env, work)["synthesis_s"])
                bs.append(run_json([base, "synth", "512"], env, work)["synthesis_s"])
        print(f"  512^3 against the baseline build {baseline}, in turn, best of 2 each: "
              f"{min(ks):.2f} s against {min(bs):.2f} s, ratio {min(ks) / min(bs):.2f} "
              f"(target <= 0.70; all: {', '.join(f'{k:.2f}' for k in ks)} against "
              f"{', '.join(f'{b:.2f}' for b in bs)})")
    else:
        print(f"  512^3: {kalder512:.2f} s against 8.1-8.8 s measured before (target <= 0.70 of "
              "that, about 5.9 s; --baseline BUILD measures the reference in this run)")


def export_part(build, env, scratch):
    exe = os.path.join(build, "bench", "bench_random_media")
    n = 512
    with tempfile.TemporaryDirectory(dir=scratch) as work:
        model = os.path.join(work, "model.fd")
        k = run_json([exe, "export", str(n), model], env, work)
        size = os.path.getsize(model)
        os.remove(model)
        target = os.path.join(work, "dd.out")
        os.sync()
        t0 = time.perf_counter()
        subprocess.run(["dd", "if=/dev/zero", f"of={target}", "bs=4M", f"count={size}",
                        "iflag=count_bytes", "conv=fsync"], check=True, capture_output=True)
        dd_s = time.perf_counter() - t0
        os.remove(target)
    dd_rate = size / 1e6 / dd_s
    print(f"FD model export at {n}^3, {size} bytes, written and committed with fsync:")
    print(f"  Kalder: synthesis {k['synthesis_s']:.2f} s, export {k['export_s']:.2f} s "
          f"(writes {k['export_write_s']:.2f} s, fsync {k['export_commit_s']:.2f} s), "
          f"{k['export_mb_s']:.0f} MB/s, peak resident set {k['peak_rss_mib']:.0f} MiB "
          f"({k['peak_rss_mib'] * 1.048576:.0f} MB) for synthesis and export")
    print(f"  dd:     {dd_s:.2f} s, {dd_rate:.0f} MB/s   Kalder/dd rate = "
          f"{k['export_mb_s'] / dd_rate:.2f}")


def wall_and_rss(cmd, env, cwd):
    """Runs cmd after a sync; seconds of wall time and the peak resident set (MiB) of its largest
    process."""
    os.sync()
    t0 = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, cwd=cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    out, _ = proc.communicate()
    seconds = time.perf_counter() - t0
    if proc.returncode != 0:
        sys.exit(f"{cmd[0]} failed:\n{out}")
    rss = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
    return seconds, rss, out


def dd_seconds(target, size):
    os.sync()
    t0 = time.perf_counter()
    subprocess.run(["dd", "if=/dev/zero", f"of={target}", "bs=4M", f"count={size}",
                    "iflag=count_bytes", "conv=fsync"], check=True, capture_output=True)
    seconds = time.perf_counter() - t0
    os.remove(target)
    return seconds


def open_part(build, env):
    exe = os.path.join(build, "bench", "bench_volume_load")
    out = subprocess.run([exe, "--benchmark_format=json"], check=True, capture_output=True,
                         text=True, env=env).stdout
    print("First open of a 512^3 volume file, and the copies of Undo, Redo and Cancel:")
    for line in out.splitlines():
        if line.startswith(("cold", "first open", "best cat", "512^3 copies")):
            print("  " + line)


def cancel_part(build, env, scratch):
    exe = os.path.join(build, "bench", "bench_random_media")
    with tempfile.TemporaryDirectory(dir=scratch) as work:
        k = run_json([exe, "cancel", "512"], env, work)
    print(f"Cancel of the window's 512^3 Von Karman model ({k['synthesis_s']:.1f} s to the end, "
          f"{k['polls']} polls): longest time between two polls {k['longest_gap_s']:.2f} s, "
          f"longest from a click to the return {k['longest_click_to_return_s']:.2f} s "
          f"(target 1 s)")


def watched_run(cmd, env, cwd, target):
    """Runs cmd after a sync, looking at target's folder every few milliseconds. Returns the
    seconds from the start to the process's end, from the first byte in target's temporary file
    (".NAME.kalder-...") to target appearing under its own name, and from then to the process's
    end, and the process's peak resident set in MiB."""
    folder, name = os.path.split(target)
    prefix = "." + name + ".kalder-"
    os.sync()
    with tempfile.TemporaryFile("w+") as log:
        t0 = time.perf_counter()
        proc = subprocess.Popen(cmd, env=env, cwd=cwd, stdout=log, stderr=subprocess.STDOUT)
        first = renamed = None
        while True:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            now = time.perf_counter()
            if pid:
                break
            if renamed is None and os.path.exists(target):
                renamed = now
            if first is None:
                for entry in os.scandir(folder):
                    if (entry.name.startswith(prefix) and not entry.name.endswith("lock")
                            and entry.stat().st_size > 0):
                        first = now
            time.sleep(0.002)
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0:
            log.seek(0)
            sys.exit(f"{cmd[0]} failed:\n{log.read()}")
    renamed = renamed if renamed is not None else now
    first = first if first is not None else renamed
    return now - t0, renamed - first, now - renamed, usage.ru_maxrss / 1024


def make_volume_512(build, env, work):
    """A 512^3 volume file of distinct values in work, through kalder-cli convert."""
    raw, vol = os.path.join(work, "v512.raw"), os.path.join(work, "v512.vol")
    np.arange(512 ** 3, dtype="<f4").tofile(raw)
    cli = os.path.join(build, "src", "app", "kalder-cli")
    subprocess.run([cli, "--quiet", "convert", "--dims", "512", "512", "512", raw, vol],
                   check=True, env=env, cwd=work)
    os.remove(raw)
    return vol


def window_close_seconds(build, env, work, volume):
    """Seconds from closing the window (Alt+F4 through openbox) with volume loaded to the
    process's end, three times; None when Xvfb, openbox or xdotool is missing."""
    if not all(shutil.which(t) for t in ("Xvfb", "openbox", "xdotool")):
        return None
    d = 90
    while os.path.exists(f"/tmp/.X11-unix/X{d}") or os.path.exists(f"/tmp/.X{d}-lock"):
        d += 1
    wenv = dict(env, DISPLAY=f":{d}", KALDER_PROFILE=os.path.join(work, "profile.ini"),
                KALDER_HOME=work)
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    xvfb = subprocess.Popen(["Xvfb", f":{d}", "-screen", "0", "1600x1000x24", "-nolisten",
                             "tcp"], **quiet)
    helpers = [xvfb]
    times = []

    def xdo(*args):
        return subprocess.run(["xdotool", *args], env=wenv, capture_output=True,
                              text=True).stdout.split()

    def wait_for(title, seconds=60):
        until = time.time() + seconds
        while time.time() < until:
            found = xdo("search", "--onlyvisible", "--name", title)
            if found:
                return found[0]
            time.sleep(0.1)
        return None

    try:
        for _ in range(50):
            if subprocess.run(["xdotool", "getdisplaygeometry"], env=wenv, **quiet).returncode == 0:
                break
            time.sleep(0.1)
        helpers.append(subprocess.Popen(["openbox"], env=wenv, **quiet))
        time.sleep(0.5)
        kalder = os.path.join(build, "src", "app", "kalder")
        for _ in range(3):
            proc = subprocess.Popen([kalder, volume], env=wenv, cwd=work, **quiet)
            try:
                if wait_for("Data size") is None:
                    return None
                xdo("key", "Return")
                window = wait_for(os.path.basename(volume))
                if window is None:
                    return None
                time.sleep(1.0)  # painted
                xdo("windowactivate", "--sync", window)
                t0 = time.perf_counter()
                xdo("key", "alt+F4")
                proc.wait(timeout=30)
                times.append(time.perf_counter() - t0)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
    finally:
        for h in reversed(helpers):
            h.terminate()
            h.wait()
    return times


def exit_part(build, env, scratch):
    cli = os.path.join(build, "src", "app", "kalder-cli")
    with tempfile.TemporaryDirectory(dir=scratch) as work:
        volume = make_volume_512(build, env, work)
        exits = []
        for _ in range(3):
            out = os.path.join(work, "out.vol")
            _, _, after, _ = watched_run([cli, "--quiet", "convert", volume, out], env, work, out)
            exits.append(after)
            os.remove(out)
        window = window_close_seconds(build, env, work, volume)
    print("The end of a run with 512^3 values (medians of 3; target 0.3 s):")
    if window:
        print(f"  window closed with the volume loaded: {median(window):.3f} s from the close to "
              f"the process's end (all: {', '.join(f'{t:.3f}' for t in window)})")
    else:
        print("  window: skipped (needs Xvfb, openbox and xdotool, and the window to come up)")
    print(f"  kalder-cli convert: {median(exits):.3f} s from the output's rename to the process's "
          f"end (all: {', '.join(f'{t:.3f}' for t in exits)})")


def large_part(build, env, scratch):
    cli = os.path.join(build, "src", "app", "kalder-cli")
    with tempfile.TemporaryDirectory(dir=scratch) as work:
        model = os.path.join(work, "k1024.dat")
        seconds, write, after, rss = watched_run(
            [cli, "--quiet", "random", "-o", model, "--size", "1024", "--ax", "5", "--ay", "5",
             "--az", "5", "--e", "5"], env, work, model)
        size = os.path.getsize(model)
        os.remove(model)
        dd = dd_seconds(os.path.join(work, "dd.out"), size)
    print(f"1024^3 Von Karman FD model by kalder-cli random ({size / 1e9:.1f} GB written and "
          f"committed): {seconds:.1f} s (target < 90 s), peak resident set {rss / 1024:.2f} GiB "
          f"({rss * 1.048576 / 1000:.2f} GB, target < 10 GB); the write from its first byte to "
          f"the rename {write:.1f} s against dd of the same bytes alone {dd:.1f} s, ratio "
          f"{write / dd:.2f} (target <= 1.2); exit {after:.2f} s")


def mpi_part(build, env, scratch):
    exe = os.path.join(build, "src", "distributed", "kalder-random-mpi")
    if not os.path.exists(exe) or not shutil.which("mpirun"):
        print("kalder-random-mpi: not built, skipped")
        return
    # dd starts as long after the last large file was removed as the model's write starts after
    # the run began: a virtual machine hands freed memory back to its host within seconds, and
    # the page cache that takes it again pays for that whoever writes.
    print("kalder-random-mpi 512^3 on 2 ranks, write and sync against dd of the same bytes "
          "(conv=fsync), each starting the same time after the last removal:")
    one = dict(env, OMP_NUM_THREADS="1")
    for _ in range(2):
        with tempfile.TemporaryDirectory(dir=scratch) as work:
            model = os.path.join(work, "m512.dat")
            _, _, out = wall_and_rss(["mpirun", "--allow-run-as-root", "--oversubscribe", "-np",
                                      "2", exe, "--size", "512", "-o", model], one, work)
            stamps = {m.group(2): float(m.group(1)) for m in
                      re.finditer(r"^\s+(\d+\.\d+) s\s+(\w+)", out, re.MULTILINE)}
            size = os.path.getsize(model)
            os.remove(model)
            computed = stamps["unit"]
            written = stamps["written"] - computed
            os.sync()
            time.sleep(computed)
            dd = dd_seconds(os.path.join(work, "dd.out"), size)
        print(f"  computed in {computed:.1f} s, written and "
              f"synced in {written:.1f} s; dd {dd:.1f} s; ratio {written / dd:.2f} "
              f"(target <= 1.5)")


def main():
    args = [a for a in sys.argv[1:]]
    baseline = None
    if "--baseline" in args:
        at = args.index("--baseline")
        if at + 1 >= len(args):
            sys.exit(__doc__)
        baseline = os.path.abspath(args[at + 1])
        del args[at:at + 2]
    if not args:
        sys.exit(__doc__)
    build = os.path.abspath(args[0])
    here = os.path.dirname(os.path.abspath(__file__))
    scratch = os.path.abspath(args[1]) if len(args) > 1 else os.path.join(
        build, "bench", "scratch")
    os.makedirs(scratch, exist_ok=True)
    env = dict(os.environ)
    env["OMP_NUM_THREADS"] = "2"
    env["OMP_WAIT_POLICY"] = "passive"
    print(f"Kalder and FFTW: 2 threads, OMP_WAIT_POLICY=passive; NumPy/SciPy: one thread. "
          f"Scratch folder {scratch} ({shutil.disk_usage(scratch).free / 1e9:.0f} GB free).")
    only = os.environ.get("SPEED_PARTS", "fft,synthesis,export,open,exit,cancel,large,mpi")
    parts = {
        "fft": lambda: fft_part(build, env),
        "synthesis": lambda: synthesis_part(build, env, scratch, here, baseline),
        "export": lambda: export_part(build, env, scratch),
        "open": lambda: open_part(build, env),
        "exit": lambda: exit_part(build, env, scratch),
        "cancel": lambda: cancel_part(build, env, scratch),
        "large": lambda: large_part(build, env, scratch),
        "mpi": lambda: mpi_part(build, env, scratch),
    }
    print(load())
    for name in only.split(","):
        parts[name]()
        print(load())


if __name__ == "__main__":
    main()
