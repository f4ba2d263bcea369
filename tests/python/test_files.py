"""kalder.open and kalder.save against kalder-cli convert and the formats' own libraries."""

import gc
import sys
import weakref

import numpy as np
import pytest

import kalder
from kalder import _kalder
from conftest import read_npy_with_sidecar, run_cli, sample_values

STEPS, STARTS = (2.0, 3.0, 0.5), (100.0, -40.0, 5.0)


def write_netcdf(path, values):
    import netCDF4
    with netCDF4.Dataset(path, "w") as ds:
        for name, n, start, step in zip("zyx", values.shape, STARTS[::-1], STEPS[::-1]):
            ds.createDimension(name, n)
            c = ds.createVariable(name, "f8", (name,))
            c[:] = start + step * np.arange(n)
            c.units = "m"
        v = ds.createVariable("vs", "f4", ("z", "y", "x"))
        v[:] = values
        v.units = "m/s"
        v.long_name = "S-wave velocity"


def write_segy(path, values):
    import segyio
    # inlines along Y, crosslines along X, samples along Z
    segyio.tools.from_array3D(str(path), np.ascontiguousarray(values.transpose(1, 2, 0)),
                              format=5, dt=4000)


def write_vti(path, values):
    import vtk
    from vtk.util import numpy_support
    image = vtk.vtkImageData()
    nz, ny, nx = values.shape
    image.SetDimensions(nx, ny, nz)
    image.SetSpacing(*STEPS)
    image.SetOrigin(*STARTS)
    array = numpy_support.numpy_to_vtk(values.ravel(), deep=True)
    array.SetName("vp")
    image.GetPointData().SetScalars(array)
    writer = vtk.vtkXMLImageDataWriter()
    writer.SetFileName(str(path))
    writer.SetInputData(image)
    writer.Write()


def write_fd_model(path, values):
    """An FD 3D model: NX, NY, NZ, the steps, a thickness flag of 0, then five components."""
    nz, ny, nx = values.shape
    with open(path, "wb") as f:
        f.write(np.array([nx, ny, nz], "<i4").tobytes() + np.array(STEPS, "<f4").tobytes())
        f.write(np.array([0], "<i4").tobytes())
        for c in range(5):
            f.write((values + 1000 * c).astype("<f4").tobytes())


def make_inputs(folder, values):
    """One file per format Kalder reads, each written by its own library (the volume file and
    headerless values by kalder-cli), with the options both readers need."""
    np.save(folder / "a.npy", values)
    write_netcdf(folder / "a.nc", values)
    write_segy(folder / "a.sgy", values)
    write_vti(folder / "a.vti", values)
    values.astype("<f4").tofile(folder / "a.raw")
    write_fd_model(folder / "a.dat", values)
    steps = ",".join(map(str, STEPS))
    dims = ",".join(map(str, values.shape[::-1]))
    run_cli("convert", folder / "a.npy", folder / "a.vol", "--steps", steps,
            "--starts", ",".join(map(str, STARTS)))
    return [("a.npy", {"steps": STEPS, "starts": STARTS}, ["--steps", steps, "--starts",
                                                            ",".join(map(str, STARTS))]),
            ("a.nc", {}, []), ("a.sgy", {"steps": STEPS}, ["--steps", steps]), ("a.vti", {}, []),
            ("a.vol", {}, []),
            ("a.raw", {"dims": values.shape[::-1], "steps": STEPS, "starts": STARTS},
             ["--dims", dims, "--steps", steps, "--starts", ",".join(map(str, STARTS))]),
            ("a.dat", {"component": 1}, ["--component", "1"])]


def test_every_format_reads_as_kalder_cli_converts_it(scratch):
    values = sample_values()
    for name, options, flags in make_inputs(scratch, values):
        opened = kalder.open(scratch / name, **options)
        run_cli("convert", scratch / name, scratch / (name + ".npy"), *flags)
        expected, side = read_npy_with_sidecar(scratch / (name + ".npy"))
        assert opened.dims == ("z", "y", "x")
        np.testing.assert_array_equal(opened.values, expected, err_msg=name)
        for axis in "xyz":
            c = opened.coords[axis].values
            np.testing.assert_allclose(c[0], side["Start" + axis.upper()], err_msg=name)
            np.testing.assert_allclose(c[1] - c[0], side["Step" + axis.upper()], err_msg=name)
    nc = kalder.open(scratch / "a.nc")
    assert nc.name == "vs" and nc.attrs["units"] == "m/s"
    assert nc.attrs["long_name"] == "S-wave velocity"


@pytest.mark.parametrize("ext", ["npy", "vti", "nc", "sgy", "vol"])
def test_values_round_trip_bit_for_bit(scratch, ext):
    values = sample_values((5, 4, 9), seed=7)
    values[0, 0, 0], values[-1, -1, -1] = np.float32(1e-38), np.float32(-3.4e38)
    if ext != "sgy":  # a SEG-Y sample holds any float; the others NaN too
        values[2, 1, 3] = np.nan
    kalder.save(scratch / f"b.{ext}", values, steps=STEPS, starts=STARTS)
    back = kalder.open(scratch / f"b.{ext}")
    assert back.values.tobytes() == values.tobytes()
    # a DataArray carries its coordinates through
    again = scratch / f"c.{ext}"
    kalder.save(again, back)
    np.testing.assert_array_equal(kalder.open(again).coords["z"], back.coords["z"])


def test_open_gives_a_view_whose_base_keeps_the_volume_alive(scratch):
    values = sample_values((3, 4, 5))
    kalder.save(scratch / "v.vol", values)
    view = kalder.open(scratch / "v.vol").values
    assert not view.flags.owndata
    # the allocation's spare element per axis is a stride, not a copy
    assert view.strides == (4 * 6 * 5, 4 * 6, 4)
    holder = view.base
    while holder is not None and not isinstance(holder, _kalder.Volume):
        holder = getattr(holder, "base", None)
    assert isinstance(holder, _kalder.Volume)
    alive = weakref.ref(holder)
    del holder
    gc.collect()
    assert alive() is not None
    np.testing.assert_array_equal(view, values)
    del view
    gc.collect()
    assert alive() is None


def test_a_float32_c_contiguous_array_is_read_without_a_copy():
    values = sample_values((4, 3, 2))
    lent = _kalder.volume(values)
    assert lent.lent and np.shares_memory(lent.values, values)
    before = sys.getrefcount(values)
    other = _kalder.volume(values.astype(np.float64))
    assert not other.lent and sys.getrefcount(values) == before
    strided = _kalder.volume(values[:, :, ::-1])
    assert not strided.lent
    np.testing.assert_array_equal(strided.values, values[:, :, ::-1])


def test_errors_are_exceptions_with_kalders_message(scratch):
    with pytest.raises(kalder.FormatError, match="missing.npy"):
        kalder.open(scratch / "missing.npy")
    (scratch / "bad.npy").write_bytes(b"\x93NUMPY nonsense")
    with pytest.raises(kalder.FormatError) as caught:
        kalder.open(scratch / "bad.npy")
    assert "\n" not in str(caught.value)
    np.save(scratch / "ok.npy", sample_values())
    with pytest.raises(ValueError, match="unknown option colour"):
        kalder.open(scratch / "ok.npy", colour=1)
    with pytest.raises(ValueError):
        kalder.open(scratch / "ok.npy", steps=(1, 0, 1))
    with pytest.raises(ValueError):
        kalder.save(scratch / "x.nc", sample_values(), deflate=12)
    with pytest.raises(ValueError):
        kalder.save(scratch / "x.vol", np.zeros((2, 2)))
    with pytest.raises(ValueError, match="variable"):
        kalder.open(scratch / "ok.raw", dims=(1, 2, 3), variable="vs")
    write_fd_model(scratch / "m.dat", sample_values())
    with pytest.raises(ValueError, match="component"):
        kalder.open(scratch / "m.dat")
    sample_values().tofile(scratch / "short.raw")
    with pytest.raises(kalder.FormatError, match="short.raw"):
        kalder.open(scratch / "short.raw", dims=(7, 5, 5))


def test_without_xarray_a_numpy_array_and_a_metadata_dict(scratch, monkeypatch):
    values = sample_values((2, 3, 4))
    kalder.save("m.npy", values, steps=STEPS, starts=STARTS, axis_units=("km", "km", "s"))
    monkeypatch.setattr(kalder, "xr", None)
    array, meta = kalder.open("m.npy")  # its sidecar holds the units
    np.testing.assert_array_equal(array, values)
    assert meta["steps"] == STEPS and meta["starts"] == STARTS
    assert meta["units"] == ("km", "km", "s")
