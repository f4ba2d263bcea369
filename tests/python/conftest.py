"""Shared pieces of the package's tests: kalder-cli, independent readers and test volumes.
CTest sets PYTHONPATH to build/python and KALDER_CLI to the program."""

import json
import os
import subprocess

import numpy as np
import pytest

CLI = os.environ.get("KALDER_CLI", "kalder-cli")


def run_cli(*args, cwd=None):
    done = subprocess.run([CLI, "-q", *map(str, args)], cwd=cwd, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done


def read_npy_with_sidecar(path):
    """A .npy file as NumPy reads it, and its sidecar's steps and starts (x, y, z)."""
    values = np.load(path)
    with open(str(path) + ".json") as f:
        side = json.load(f)
    return values, side


def sample_values(shape=(6, 5, 7), seed=1):
    """Finite float32 values of every magnitude, (z, y, x)."""
    rng = np.random.default_rng(seed)
    v = rng.standard_normal(shape) * 10.0 ** rng.integers(-3, 4, shape)
    return v.astype(np.float32)


@pytest.fixture
def scratch(tmp_path, monkeypatch):
    """A scratch folder that is also the current directory (the model runs write reports there)."""
    monkeypatch.chdir(tmp_path)
    return tmp_path
