"""Independent line section: the line's sample points from its vertices, then SciPy's
map_coordinates (order 1) of the volume at every depth. Prints the column count, then the values
column by column, depth fastest.

usage: line_section_scipy.py values.f32 nx ny nz startx stepx starty stepy geographic x0 y0 x1 y1 ...
"""
import sys

import numpy as np
from scipy.ndimage import map_coordinates

raw, nx, ny, nz = sys.argv[1], *map(int, sys.argv[2:5])
startx, stepx, starty, stepy = map(float, sys.argv[5:9])
geographic = sys.argv[9] == "1"
pts = np.array(list(map(float, sys.argv[10:]))).reshape(-1, 2)
vol = np.fromfile(raw, dtype=np.float32).astype(np.float64).reshape(nz, ny, nx)

seg = np.diff(pts, axis=0)
if geographic:
    mid = 0.5 * (pts[1:, 0] + pts[:-1, 0])
    km = 6371.0 * np.pi / 180.0  # a degree of arc on the ground
    lengths = np.hypot(seg[:, 0], seg[:, 1] * np.cos(np.radians(mid))) * km
    step = abs(stepy) * km
else:
    lengths = np.hypot(seg[:, 0], seg[:, 1])
    step = abs(stepy)
along = np.concatenate([[0.0], np.cumsum(lengths)])
n = int(np.floor(along[-1] / step + 1e-9)) + 1
s = np.arange(n) * step
xs = np.interp(s, along, pts[:, 0])
ys = np.interp(s, along, pts[:, 1])
ix = np.clip((xs - startx) / stepx, 0, nx - 1)
iy = np.clip((ys - starty) / stepy, 0, ny - 1)
print(n)
for c in range(n):
    coords = np.array([np.arange(nz), np.full(nz, iy[c]), np.full(nz, ix[c])])
    print(" ".join(repr(float(v)) for v in map_coordinates(vol, coords, order=1)))
