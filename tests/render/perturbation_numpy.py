"""Independent perturbation view: dV/V in percent of the mean of the finite values of each depth
(Z plane), or of a 1D reference table interpolated linearly at each plane's depth start + k step
(numpy.interp: the end values beyond the table), NaN against a reference of 0 or a plane without
finite values. Writes the perturbations as float64 in the volume's order, then prints the
largest |dV/V|.

usage: perturbation_numpy.py values.f32 nx ny nz out.f64 [table.txt startz stepz]
"""
import sys

import numpy as np

raw, nx, ny, nz, out = sys.argv[1], *map(int, sys.argv[2:5]), sys.argv[5]
vol = np.fromfile(raw, dtype=np.float32).astype(np.float64).reshape(nz, ny, nx)
finite = np.isfinite(vol)
with np.errstate(invalid="ignore", divide="ignore"):
    mean = np.where(finite, vol, 0).sum(axis=(1, 2)) / finite.sum(axis=(1, 2))
    if len(sys.argv) > 6:
        with open(sys.argv[6]) as f:
            rows = [l.replace(",", " ").split() for l in f if l.strip() and not l.lstrip().startswith("#")]
        table = np.array(rows, dtype=np.float64)
        depths = float(sys.argv[7]) + np.arange(nz) * float(sys.argv[8])
        mean = np.interp(depths, table[:, 0], table[:, 1])
    mean[~np.isfinite(mean) | (mean == 0)] = np.nan
    dv = 100.0 * (vol - mean[:, None, None]) / mean[:, None, None]
dv.tofile(out)
print(repr(float(np.nanmax(np.abs(dv)))))
