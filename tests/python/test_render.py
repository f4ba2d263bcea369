"""kalder.render draws as kalder-cli render does."""

import numpy as np
import pytest

import kalder
from kalder import _kalder
from conftest import run_cli, sample_values


def test_render_is_kalder_cli_renders_picture(scratch):
    values = sample_values((6, 8, 10), seed=5)
    kalder.save("v.vol", values, steps=(100, 100, 50))
    run_cli("render", "v.vol", "-o", "cli.png", "--plane", "y", "--index", 3, "--colormap",
            "viridis", "--clip", "2,98", "--size", "400x300")
    figure = kalder.render(kalder.open("v.vol"), plane="y", index=3, colormap="viridis",
                           clip=(2, 98), size=(400, 300))
    assert figure._repr_png_().startswith(b"\x89PNG")
    mine = figure.rgba()
    assert mine.shape == (300, 400, 4) and mine.dtype == np.uint8
    theirs = _kalder.decode_png(open("cli.png", "rb").read())
    np.testing.assert_array_equal(mine, theirs)
    assert len(np.unique(mine.reshape(-1, 4), axis=0)) > 10  # a picture, not a blank page


def test_render_refuses_bad_options():
    values = sample_values()
    with pytest.raises(ValueError, match="colormap"):
        kalder.render(values, colormap="rainbowish")
    with pytest.raises(ValueError, match="index"):
        kalder.render(values, plane="x", index=99)
