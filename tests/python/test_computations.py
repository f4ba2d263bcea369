"""The computations against kalder-cli and independent NumPy/SciPy estimates; inputs untouched,
progress reported, Ctrl+C honoured."""

import os
import signal
import subprocess
import sys
import textwrap
import time

import numpy as np
import pytest
import scipy.ndimage

import kalder
from conftest import run_cli, sample_values


@pytest.mark.parametrize("kind,a,e,hurst,seed,steps", [
    ("vonkarman", (3.0, 4.0, 5.0), 7.0, 0.3, 5, (1.0, 1.0, 1.0)),
    ("gaussian", (6.0, 6.0, 2.0), 4.5, 0.5, 4294967295, (2.0, 1.0, 0.5)),
    ("exponential", (8.0, 8.0, 8.0), 10.0, 0.5, 0, (1.0, 1.0, 1.0)),
])
def test_random_medium_is_kalder_cli_randoms_field(scratch, kind, a, e, hurst, seed, steps):
    run_cli("random", "--size", 128, "--field", "f.vol", "--type", kind, "--ax", a[0], "--ay",
            a[1], "--az", a[2], "--e", e, "--hurst", hurst, "--seed", seed, "--steps",
            ",".join(map(str, steps)))
    files = sorted(os.listdir())
    made = kalder.random_medium(128, steps=steps, kind=kind, a=a, e=e, hurst=hurst, seed=seed)
    assert sorted(os.listdir()) == files  # its scratch and reports went to a work folder
    cli = kalder.open("f.vol")
    assert made.values.tobytes() == cli.values.tobytes()
    np.testing.assert_array_equal(made.coords["x"], cli.coords["x"])


def test_fd_model_writes_kalder_cli_randoms_model(scratch):
    run_cli("random", "-o", "cli.dat", "--size", 128, "--ax", 8, "--ay", 8, "--az", 4, "--e", 5,
            "--hurst", 0.1, "--vs", 500, "--seed", 3)
    vs = kalder.fd_model("mine.dat", 128, a=(8.0, 8.0, 4.0), e=5.0, hurst=0.1, vs=500.0, seed=3)
    mine = (scratch / "mine.dat").read_bytes()
    assert mine == (scratch / "cli.dat").read_bytes()
    # header: NX, NY, NZ, three steps, the thickness flag; then Vp, Vs, ... planes
    cells = 128 ** 3
    second = np.frombuffer(mine, dtype="<f4", count=cells, offset=28 + 4 * cells)
    np.testing.assert_array_equal(vs.values.ravel(), second)


def test_fft3d_and_ifft3d_agree_with_numpy():
    values = sample_values((8, 16, 32), seed=3)
    before = values.copy()
    spectrum = kalder.fft3d(values)
    expected = np.fft.fftn(values.astype(np.float64))
    scale = np.abs(expected).max()
    np.testing.assert_allclose(spectrum, expected, atol=2e-5 * scale)
    back = kalder.ifft3d(spectrum)
    np.testing.assert_allclose(back.real, values, atol=2e-5 * np.abs(values).max())
    np.testing.assert_allclose(back.imag, 0, atol=2e-5 * np.abs(values).max())
    assert values.tobytes() == before.tobytes()
    with pytest.raises(ValueError, match="power of two|2"):
        kalder.fft3d(np.zeros((8, 12, 8), np.float32))


def test_autocorrelation_is_the_inverse_transform_of_the_magnitude_spectrum():
    values = sample_values((8, 32, 16), seed=4)
    expected = np.fft.ifftn(np.abs(np.fft.fftn(values.astype(np.float64)))).real
    got = kalder.autocorrelation(values)
    np.testing.assert_allclose(got.values, expected, atol=2e-5 * np.abs(expected).max())


def seven_point_median(values):
    """Each cell the median of itself and its face neighbours inside the grid (NaN cells stay
    NaN and are left out); an even count takes the upper middle value."""
    p = np.pad(values.astype(np.float64), 1, constant_values=np.nan)
    c = (slice(1, -1),) * 3
    window = [p[c]]
    for axis in range(3):
        for shift in (-1, 1):
            s = list(c)
            s[axis] = slice(1 + shift, p.shape[axis] - 1 + shift)
            window.append(p[tuple(s)])
    w = np.sort(np.stack(window), axis=0)  # NaN last
    m = np.isfinite(w).sum(axis=0)
    k = m - ((m - 1) // 2 + 1)
    out = np.take_along_axis(w, k[None], axis=0)[0]
    out[np.isnan(values)] = np.nan
    return out.astype(np.float32)


def test_median_filter_agrees_with_scipy_inside_and_with_the_window_at_the_faces():
    rng = np.random.default_rng(9)
    values = rng.integers(0, 50, (7, 6, 9)).astype(np.float32)  # ties too
    before = values.copy()
    got = kalder.median_filter(values).values
    cross = scipy.ndimage.generate_binary_structure(3, 1)
    inner = (slice(1, -1),) * 3
    np.testing.assert_array_equal(got[inner],
                                  scipy.ndimage.median_filter(values, footprint=cross)[inner])
    np.testing.assert_array_equal(got, seven_point_median(values))
    assert values.tobytes() == before.tobytes()


def test_average_velocity_of_a_layered_volume():
    # two layers of 4000 m: 1000 m/s over 2000 m/s average to 8000 / (4 + 2) m/s
    v = np.full((8, 3, 4), 1000.0, np.float32)
    v[4:] = 2000.0
    got = kalder.average_velocity(kalder._volume(v, steps=(1000.0, 1000.0, 1000.0)))
    assert got.shape == (3, 4)
    np.testing.assert_allclose(got, 8000.0 / 6.0, rtol=1e-6)


def test_progress_reaches_the_callback_in_order(scratch):
    seen = []
    kalder.random_medium(128, progress=lambda stage, stages, text: seen.append((stage, stages)))
    assert seen and [s for s, _ in seen] == list(range(1, len(seen) + 1))
    assert all(n == seen[0][1] for _, n in seen)


INTERRUPTED = textwrap.dedent("""
    import sys, time, kalder
    started = []
    def progress(stage, stages, text):
        if not started:
            started.append(time.monotonic())
            print("started", flush=True)
    try:
        kalder.random_medium(256, progress=progress)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
        sys.exit(0)
    print("finished", flush=True)
""")


def test_ctrl_c_stops_a_synthesis_of_256_cubed(scratch):
    child = subprocess.Popen([sys.executable, "-c", INTERRUPTED], stdout=subprocess.PIPE,
                             text=True, env=dict(os.environ))
    assert child.stdout.readline().strip() == "started"
    time.sleep(0.3)
    sent = time.monotonic()
    child.send_signal(signal.SIGINT)
    out, _ = child.communicate(timeout=120)
    assert out.strip() == "interrupted"
    assert time.monotonic() - sent < 10


def test_bad_options_are_value_errors(scratch):
    with pytest.raises(ValueError):
        kalder.random_medium(100)
    with pytest.raises(ValueError):
        kalder.random_medium(128, kind="lorentzian")
    with pytest.raises(ValueError, match="unknown option"):
        kalder.random_medium(128, colour=3)


def test_a_long_run_lets_other_threads_run(scratch):
    import threading
    done = threading.Event()
    counted = [0]

    def count():
        while not done.is_set():
            counted[0] += 1
            time.sleep(0.001)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        t0 = time.monotonic()
        kalder.random_medium(128)
        seconds = time.monotonic() - t0
    finally:
        done.set()
        counter.join()
    # with the GIL held for the run the counter would stand still until it ends; free, it counts
    # up to a thousand a second
    assert counted[0] > 20 * seconds


def test_station_model_is_kalder_cli_station1d(scratch):
    (scratch / "stations.txt").write_text("1 FAR -1e9 -1e9\n")
    for folder in ("mine", "cli"):
        (scratch / folder).mkdir()
    with pytest.raises(kalder.KalderError, match="Error in opening a model file"):
        kalder.station_model("stations.txt", folder="mine")
    for folder in ("mine", "cli"):
        with open(scratch / folder / "HalvoBinary.dat", "wb") as f:
            f.truncate(931 * 899 * 97 * 16)  # the model's length, no disk blocks
    notes = kalder.station_model("stations.txt", folder="mine")
    run_cli("station1d", "stations.txt", "--folder", "cli")
    assert any(n.startswith("Station is outside of the model ! FAR") for n in notes), notes
    assert notes[-1] == "Station search has been completed !"
    assert (scratch / "mine/FindStation.txt").read_bytes() == \
        (scratch / "cli/FindStation.txt").read_bytes()
