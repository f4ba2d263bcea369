"""Independent perturbation view: dV/V in percent of the mean of the finite values of each depth
(Z plane), NaN against a mean of 0 or a plane without finite values. Writes the perturbations as
float64 in the volume's order, then prints the largest |dV/V|.

usage: perturbation_numpy.py values.f32 nx ny nz out.f64
"""
import sys

import numpy as np

raw, nx, ny, nz, out = sys.argv[1], *map(int, sys.argv[2:5]), sys.argv[5]
vol = np.fromfile(raw, dtype=np.float32).astype(np.float64).reshape(nz, ny, nx)
finite = np.isfinite(vol)
with np.errstate(invalid="ignore", divide="ignore"):
    mean = np.where(finite, vol, 0).sum(axis=(1, 2)) / finite.sum(axis=(1, 2))
    mean[~np.isfinite(mean) | (mean == 0)] = np.nan
    dv = 100.0 * (vol - mean[:, None, None]) / mean[:, None, None]
dv.tofile(out)
print(repr(float(np.nanmax(np.abs(dv)))))
