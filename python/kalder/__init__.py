"""Kalder from Python: open and save every format Kalder reads and writes, synthesise random
media, transform, filter and draw volumes, through the same code as the window and kalder-cli.

Volumes are xarray.DataArray objects with dims ("z", "y", "x") (x fastest, as Kalder stores
them), coordinates at the cell centres (start + index * step, in the axis units) and attrs for
the units, titles and the file's own metadata. Without xarray, functions return a NumPy array and
a metadata dict instead.

Long calls release the GIL, report their stages to progress(stage, stages, text) when given, and
stop at their next poll on Ctrl+C (KeyboardInterrupt) with their inputs untouched.

The model runs and the median filter write Kalder's scratch and report files (the synthesis'
spectra, "VonKarmanModel3D.txt", "utility.txt") into their work folder, as kalder-cli does into
--workdir: a temporary folder removed afterwards unless workdir= names one to keep them in. The
process's current directory is that folder while such a call runs.
"""

import builtins
import contextlib
import os
import shutil
import tempfile

import numpy as np

from . import _kalder
from ._kalder import FormatError, KalderError

try:
    import xarray as xr
except ImportError:  # NumPy arrays and metadata dicts instead
    xr = None

__all__ = ["open", "save", "random_medium", "fd_model", "fft3d", "ifft3d", "autocorrelation",
           "median_filter", "average_velocity", "station_model", "render", "Figure",
           "FormatError", "KalderError"]

_AXES = ("x", "y", "z")


def _wrap(volume, values=None):
    """A Kalder volume as a DataArray whose values are a view of the volume's cells."""
    meta = volume.metadata()
    values = volume.values if values is None else values
    if xr is None:
        return values, meta
    nz, ny, nx = values.shape
    coords = {}
    for axis, n, start, step, title, unit in zip(_AXES, (nx, ny, nz), meta["starts"],
                                                  meta["steps"], meta["titles"], meta["units"]):
        coords[axis] = xr.Variable(axis, start + step * np.arange(n, dtype=np.float64),
                                   {"units": unit, "long_name": title, "step": step})
    attrs = {"units": meta["value_unit"], "long_name": meta["value_long_name"]}
    if "georeference" in meta:
        attrs.update({"georeference_" + k: v for k, v in meta["georeference"].items()})
    return xr.DataArray(values, dims=("z", "y", "x"), coords=coords, attrs=attrs,
                        name=meta["value_name"] or None)


def _steps_of(coord):
    if coord.size > 1:
        return float(coord[1] - coord[0])
    return float(coord.attrs.get("step", 1.0))


def _volume(data, steps=None, starts=None, units=None, titles=None):
    """A Kalder volume on data: a DataArray (its coordinates and attrs), or a (z, y, x) array.
    A float32 C-contiguous array is lent to Kalder, not copied."""
    if isinstance(data, _kalder.Volume):
        return data
    meta = {}
    if xr is not None and isinstance(data, xr.DataArray):
        if set(data.dims) == set(("z", "y", "x")):
            data = data.transpose("z", "y", "x")
        if all(a in data.coords for a in _AXES):
            c = [data.coords[a] for a in _AXES]
            meta["steps"] = [_steps_of(v) for v in c]
            meta["starts"] = [float(v[0]) for v in c]
            meta["units"] = [str(v.attrs.get("units", "m")) for v in c]
            meta["titles"] = [str(v.attrs.get("long_name", a.upper())) for a, v in zip(_AXES, c)]
        if data.name is not None:
            meta["value_name"] = str(data.name)
        if "units" in data.attrs:
            meta["value_unit"] = str(data.attrs["units"])
        if "long_name" in data.attrs:
            meta["value_long_name"] = str(data.attrs["long_name"])
        data = data.values
    for key, value in (("steps", steps), ("starts", starts), ("units", units),
                       ("titles", titles)):
        if value is not None:
            meta[key] = list(value)
    volume = _kalder.volume(np.asarray(data))
    volume.set_metadata(meta)
    return volume


def open(path, format="auto", **options):
    """Reads a volume file, headerless values (dims), a component of an FD 3D model
    (component) or any exchange format (NumPy, VTK, NetCDF, SEG-Y); the format from format
    ("volume", "raw", "fd", "npy", "vti", "nc", "segy"), else the extension, else the content.
    Options are kalder-cli's input flags: steps, starts, dims, component, variable, array,
    inline_byte, crossline_byte, offset, z_domain, and the dicts index ({dimension: index}) and
    resample_step ({axis: step}) of NetCDF input."""
    return _wrap(_kalder.read(os.fspath(path), format, options))


def save(path, data, steps=None, starts=None, format="auto", axis_units=None, axis_titles=None,
         **options):
    """Writes data (a DataArray, or a (z, y, x) array with steps and starts in x, y, z order) in
    the format of the extension (.npy, .vti, .nc, .sgy; the volume file otherwise). Options are
    the format's export flags: compress (VTK), variable_name, units, long_name, deflate (NetCDF),
    first_inline, first_crossline, sample_domain (SEG-Y)."""
    volume = _volume(data, steps, starts, axis_units, axis_titles)
    _kalder.write(volume, os.fspath(path), format, options)


@contextlib.contextmanager
def _work_folder(workdir):
    """The call's work folder as the current directory: workdir, else a temporary folder."""
    made = None
    if workdir is None:
        made = workdir = tempfile.mkdtemp(prefix="kalder-work-")
    before = os.getcwd()
    os.chdir(workdir)
    try:
        yield
    finally:
        os.chdir(before)
        if made:
            shutil.rmtree(made, ignore_errors=True)


def _model_options(shape, steps, kind, a, e, hurst, seed, angle, options):
    if np.ndim(shape) == 0:
        shape = (int(shape),) * 3
    if len(set(shape)) != 1:
        raise ValueError("shape: the model is a cube of 128, 256 or 512 cells per axis")
    o = dict(options, size=int(shape[0]), type=str(kind), e=float(e), hurst=float(hurst),
             seed=int(seed), angle=float(angle))
    ax, ay, az = (a, a, a) if np.ndim(a) == 0 else a
    o.update(ax=float(ax), ay=float(ay), az=float(az))
    if steps is not None:
        o["steps"] = [float(s) for s in ((steps,) * 3 if np.ndim(steps) == 0 else steps)]
    return o


def random_medium(shape=256, steps=None, kind="vonkarman", a=5.0, e=10.0, hurst=0.5, seed=10,
                  angle=0.0, progress=None, workdir=None, **options):
    """A random medium of unit standard deviation on a cube of shape cells per axis (128, 256 or
    512), bit for bit the field of kalder-cli random --field with the same values: kind is
    --type, a the correlation distances (one, or ax, ay, az in the steps' unit), e the standard
    deviation in percent (--e), hurst, seed and angle (degrees) as there. autocorrelation=True
    gives the model auto-correlation instead."""
    o = _model_options(shape, steps, kind, a, e, hurst, seed, angle, options)
    with _work_folder(workdir):
        return _wrap(_kalder.random_medium(o, progress))


def fd_model(path, shape=256, steps=None, kind="vonkarman", a=5.0, e=10.0, hurst=0.5, seed=10,
             angle=0.0, vp=1730.0, vs=440.0, density=1900.0, progress=None, workdir=None,
             **options):
    """Writes the five-component FD 3D model of the random medium to path (as kalder-cli random
    -o) and returns its S-wave velocities (m/s)."""
    o = _model_options(shape, steps, kind, a, e, hurst, seed, angle, options)
    o.update(vp=float(vp), vs=float(vs), density=float(density))
    path = os.path.abspath(os.fspath(path))
    with _work_folder(workdir):
        return _wrap(_kalder.fd_model(path, o, progress))


def fft3d(data, progress=None):
    """The unscaled 3D transform (numpy.fft.fftn's convention) as a complex64 array; each
    extent must be a power of two."""
    out = _kalder.fft3d(_volume(data), progress)
    return out.values + 1j * out.imaginary.astype(np.complex64)


def ifft3d(spectrum, progress=None):
    """The inverse transform (divided by the cell count) of a complex (z, y, x) array, as a
    complex64 array."""
    spectrum = np.asarray(spectrum)
    real = _kalder.volume(np.ascontiguousarray(spectrum.real, dtype=np.float32))
    out = _kalder.ifft3d(real, np.ascontiguousarray(spectrum.imag, dtype=np.float32), progress)
    imaginary = out.imaginary
    return out.values + 1j * (imaginary if imaginary is not None else 0).astype(np.complex64)


def autocorrelation(data, progress=None):
    """The auto-correlation of the Fourier menu: the inverse transform of the magnitude
    spectrum, zero lag at [0, 0, 0]."""
    return _wrap(_kalder.autocorrelation(_volume(data), progress))


def median_filter(data, progress=None, workdir=None):
    """The Edit menu's median filter: each cell the median of itself and its six face
    neighbours inside the grid (NaN cells stay NaN and are left out), on a copy."""
    volume = _volume(data)
    with _work_folder(workdir):
        return _wrap(_kalder.median_filter(volume, progress))


def average_velocity(data, folder=None, progress=None):
    """"Calculating AVS": the travel-time average S-wave velocity down to 8000 (Z unit) as a
    (y, x) array; "avs.dat" is written into folder when one is given."""
    keep = folder is not None
    folder = os.path.abspath(os.fspath(folder)) if keep else tempfile.mkdtemp(prefix="kalder-avs-")
    try:
        _kalder.average_velocity(_volume(data), folder, progress)
        path = os.path.join(folder, "avs.dat")
        nx, ny, _ = np.fromfile(path, dtype="<i4", count=3)
        return np.fromfile(path, dtype="<f4", offset=24).reshape(ny, nx)
    finally:
        if not keep:
            shutil.rmtree(folder, ignore_errors=True)


def station_model(stations, folder=None, progress=None):
    """"Extract 1D model": one "<station>.dat" per station of the list, from "HalvoBinary.dat"
    in folder, and "FindStation.txt"; returns what the run says, a line each (stations outside
    the model, the closing line)."""
    options = {"stations": os.fspath(stations)}
    if folder is not None:
        options["folder"] = os.fspath(folder)
    return _kalder.station_model(options, progress)


class Figure:
    """A picture of one plane, as PNG bytes; shows itself in Jupyter."""

    def __init__(self, png):
        self.png = png

    def _repr_png_(self):
        return self.png

    def rgba(self):
        """The pixels as an (height, width, 4) uint8 array."""
        return _kalder.decode_png(self.png)

    def save(self, path):
        with builtins.open(os.fspath(path), "wb") as f:
            f.write(self.png)


def render(data, plane="y", index=None, colormap="Classic", clip=None, size=None, output="figure",
           **options):
    """One plane drawn as the window draws it. plane "z" (XY), "y" (XZ) or "x" (YZ); index from
    0 (default the middle); clip (LOW, HIGH) percentiles; size (width, height) in pixels; also
    grey, continuous, symmetric, labels. output "figure" (a Figure), "png" (bytes) or "rgba"
    (an array)."""
    o = dict(options, plane=plane, colormap=colormap)
    if index is not None:
        o["index"] = int(index)
    if clip is not None:
        o["clip"] = [float(c) for c in clip]
    if size is not None:
        o["size"] = [int(s) for s in size]
    png = _kalder.render(_volume(data), o)
    if output == "png":
        return png
    if output == "rgba":
        return _kalder.decode_png(png)
    if output != "figure":
        raise ValueError('output: "figure", "png" or "rgba"')
    return Figure(png)
