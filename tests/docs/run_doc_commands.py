#!/usr/bin/python3
"""Runs every command line of README.md, docs/guide.md, docs/cli.md and docs/cluster.md as
written, each document in a scratch folder of its own, and fails naming the document, the line
and the command's output.

What is run (the convention the documents follow):
- Fenced blocks whose info string is `sh`, `shell` or `bash`: every line is a command; a line ending in
  a backslash goes on on the next line; blank lines and lines starting with `#` are skipped.
- Fenced `console` blocks: the lines starting with `$ ` are commands (with their continuation
  lines); the others are the output shown, which is not compared (it depends on the machine).
- Other fences (no info string, `text`, `python`, ...) hold no commands and are not run; a
  block without an info string whose first line starts with one of Kalder's programs,
  mpirun, srun or cmake is reported as a command block left untyped.
- `<!-- doc-test: not run: REASON -->` on the line before a fence: that block is not run; the
  reason is required and says why (it builds the program, opens a window, ...).
- `<!-- doc-test: file NAME -->` on the line before a fence: the block's text is the file NAME the
  document tells the reader to make; it is written into the scratch folder at that point.

Blocks run in document order in one shell per document, so a later block sees the files and
shell variables of the earlier ones; the first failing command ends that document's run. The
paths the documents use for the programs (build/src/app/kalder-cli, kalder-cli on PATH,
./build-mpi/src/distributed/kalder-random-mpi, build/tests/kalder-random-reference) lead to
the built programs. A cluster is stood in for on one machine: `srun` runs its program as one
rank with `--dry-run` added, `module` and `lfs` do nothing, `mpirun` may oversubscribe the
cores, and $SCRATCH is the scratch folder. Files the text says the reader already has (the
crust model of the guide, a global NetCDF model, ...) are made by FIXTURES below before the
document runs.

Usage: run_doc_commands.py SOURCE_DIR --cli KALDER_CLI [--kalder KALDER]
       [--random-mpi KALDER_RANDOM_MPI] [--reference KALDER_RANDOM_REFERENCE]
       [--python-package BUILD/python] [--only DOC]
"""

import argparse
import concurrent.futures
import importlib.machinery
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import types
from pathlib import Path

import numpy as np

DOCUMENTS = ["README.md", "docs/guide.md", "docs/cli.md", "docs/cluster.md"]
MARK = re.compile(r"^\s*<!--\s*doc-test:\s*(.*?)\s*-->\s*$")
FENCE = re.compile(r"^(\s*)(```+)\s*([\w-]*)\s*$")
RUN_KINDS = {"sh", "shell", "bash"}
# first words of a command line: an untyped block that starts with one is taken for a mistake
PROGRAMS = re.compile(r"^(\$ )?(kalder|kalder-cli|kalder-random-mpi|mpirun|srun|cmake|build/)\b")
# seconds for one document's commands: a bound for a stuck command on a loaded machine; on two
# idle cores the whole test takes well under two minutes
DOCUMENT_TIMEOUT = 240
TIMES = False
# build/python of the build under test (the Python package "kalder"), when it was built
PYTHON_PACKAGE = None


class Command:
    def __init__(self, line, text):
        self.line, self.text = line, text


class Block:
    def __init__(self, line, kind, lines, mark):
        self.line, self.kind, self.lines, self.mark = line, kind, lines, mark


def read_blocks(path):
    """Fenced blocks of a Markdown file (line of the fence, info string, text lines with their
    line numbers, the doc-test mark before the fence or None), and the lines of marks that stand
    before no fence."""
    blocks, mark, fence, kind, body, start, stray = [], None, None, None, [], 0, []
    last_mark_line = -2
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
        if fence is None:
            m = MARK.match(raw)
            if mark is not None and last_mark_line == number - 1 and not FENCE.match(raw):
                stray.append(last_mark_line)
            if m:
                mark, last_mark_line = m.group(1), number
                continue
            f = FENCE.match(raw)
            if f:
                fence, kind, body, start = f.group(2), f.group(3), [], number
                indent = len(f.group(1))
                block_mark = mark if last_mark_line == number - 1 else None
                mark = None
                continue
        else:
            f = FENCE.match(raw)
            if f and f.group(2) == fence and not f.group(3):
                blocks.append(Block(start, kind, body, block_mark))
                fence = None
                continue
            body.append((number, raw[indent:] if raw[:indent].strip() == "" else raw.lstrip()))
    return blocks, stray


def commands_of(block):
    """The commands of a block to run, each with the line it starts on."""
    result, pending, first = [], [], 0
    console = block.kind == "console"
    for number, text in block.lines:
        if pending:
            pending.append(text)
            if not text.endswith("\\"):
                result.append(Command(first, "\n".join(pending)))
                pending = []
            continue
        if console:
            if not text.startswith("$ "):
                continue
            text = text[2:]
        stripped = text.strip()
        if not stripped or stripped.startswith("#"):
            continue
        if text.endswith("\\"):
            pending, first = [text], number
        else:
            result.append(Command(number, text))
    if pending:
        result.append(Command(first, "\n".join(pending)))
    return result


def check_marks(doc, blocks):
    problems = []
    for b in blocks:
        if b.mark is None:
            continue
        if b.mark.startswith("not run:"):
            if not b.mark[len("not run:"):].strip():
                problems.append(f"{doc}:{b.line}: 'doc-test: not run:' needs a reason")
        elif not re.fullmatch(r"file \S+", b.mark):
            problems.append(f"{doc}:{b.line}: unknown doc-test mark '{b.mark}'")
    for b in blocks:
        if b.kind == "" and b.mark is None and b.lines and PROGRAMS.match(b.lines[0][1]):
            problems.append(f"{doc}:{b.line}: a block of commands without the info string sh (or "
                            f"text for a synopsis, or a 'doc-test: not run' mark): {b.lines[0][1]}")
    return problems


def shell_script(doc, blocks, logs):
    """One bash script for a document: each command's output goes to its own log; the first
    failure writes 'LINE STATUS' to logs/failed and ends the script."""
    parts = ["cd \"$DOC_SCRATCH\" || exit 99\n"]
    for b in blocks:
        if b.mark and b.mark.startswith("not run:"):
            continue
        if b.mark and b.mark.startswith("file "):
            name = b.mark.split(None, 1)[1]
            content = "\n".join(text for _, text in b.lines)
            parts.append(f"cat > '{name}' <<'__DOC_TEST_FILE__'\n{content}\n__DOC_TEST_FILE__\n")
            continue
        if b.kind not in RUN_KINDS and b.kind != "console":
            continue
        for c in commands_of(b):
            log = logs / f"{c.line}.out"
            parts.append(
                f"__start=$(date +%s%N)\n"
                f"{{ {c.text}\n}} >'{log}' 2>&1 </dev/null\n"
                f"__status=$?\n"
                f"echo \"{c.line} $(( ($(date +%s%N) - __start) / 1000000 ))\" >>'{logs}/times'\n"
                f"if [ $__status -ne 0 ]; then echo \"{c.line} $__status\" >'{logs}/failed'; "
                f"exit 0; fi\n")
    return "".join(parts)


# ---------------------------------------------------------------------------------------------
# Stand-ins for the programs and for a cluster


def make_bin(bin_dir, programs):
    bin_dir.mkdir(parents=True, exist_ok=True)
    for name, target in programs.items():
        if target:
            (bin_dir / name).symlink_to(target)
    (bin_dir / "srun").write_text(textwrap.dedent("""\
        #!/bin/bash
        # One machine stands in for the cluster: srun's own options are dropped and the program
        # runs as one rank, as a dry run.
        while [ $# -gt 0 ]; do
            case "$1" in
                -n|-N|--ntasks|--nodes|-c|--cpus-per-task) shift 2 ;;
                -*) shift ;;
                *) break ;;
            esac
        done
        unset SLURM_NTASKS
        # Open MPI's plug-ins keep allocations until exit: under the sanitizers the MPI runs are
        # checked for memory errors, not for leaks, as the MPI tests are.
        export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
        dry=""
        for a in "$@"; do [ "$a" = --dry-run ] && dry=1; done
        [ -n "$dry" ] || set -- "$@" --dry-run
        out=$("$@" 2>&1); rc=$?
        printf '%s\n' "$out"
        # A cluster's model does not fit this machine: the dry run read every option, printed its
        # plan and said so with status 1; that is the check a single machine can make.
        if [ $rc -eq 1 ] && printf '%s\n' "$out" | grep -q '^dry run: the model '; then exit 0; fi
        exit $rc
        """))
    (bin_dir / "module").write_text("#!/bin/sh\n# environment modules: nothing to load here\n")
    (bin_dir / "lfs").write_text("#!/bin/sh\n# Lustre striping: no Lustre here\n")
    real_mpirun = shutil.which("mpirun")
    if real_mpirun:
        (bin_dir / "mpirun").write_text(
            f"#!/bin/sh\n# more ranks than cores on one machine; Open MPI's plug-ins keep "
            "allocations until exit,\n# so under the sanitizers the ranks are checked for memory "
            "errors, not leaks\n"
            "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
            f"exec {real_mpirun} --oversubscribe -x ASAN_OPTIONS \"$@\"\n")
    for name in ("srun", "module", "lfs", "mpirun"):
        if (bin_dir / name).exists():
            (bin_dir / name).chmod(0o755)


def link_build_paths(scratch, programs):
    """The paths the documents give for the built programs, inside the scratch folder."""
    for rel, name in (("build/src/app/kalder-cli", "kalder-cli"),
                      ("build/src/app/kalder", "kalder"),
                      ("build-mpi/src/distributed/kalder-random-mpi", "kalder-random-mpi"),
                      ("build/src/distributed/kalder-random-mpi", "kalder-random-mpi"),
                      ("build/tests/kalder-random-reference", "kalder-random-reference")):
        if programs.get(name):
            p = scratch / rel
            p.parent.mkdir(parents=True, exist_ok=True)
            p.symlink_to(programs[name])
    if PYTHON_PACKAGE:
        (scratch / "build").mkdir(exist_ok=True)
        (scratch / "build/python").symlink_to(PYTHON_PACKAGE)


def skip_python_blocks(blocks):
    """Without the Python package (a build without pybind11, the sanitizer build), the blocks
    that run it are not run."""
    if PYTHON_PACKAGE:
        return
    for b in blocks:
        if b.kind in RUN_KINDS and b.mark is None and any("build/python" in t for _, t in b.lines):
            b.mark = "not run: the Python package is not built"


# ---------------------------------------------------------------------------------------------
# Files the documents take as given


def figures_module(source):
    loader = importlib.machinery.SourceFileLoader("make_figures", str(source / "docs/make-figures"))
    found = importlib.util.spec_from_loader("make_figures", loader)
    module = importlib.util.module_from_spec(found)
    loader.exec_module(module)
    return module


def fd_model(path, values, steps):
    """An FD 3D model file: header, flag word 0, five components derived from one Vp cube."""
    nz, ny, nx = values.shape
    with open(path, "wb") as f:
        f.write(np.array([nx, ny, nz], "<i4").tobytes())
        f.write(np.array(steps, "<f4").tobytes())
        f.write(np.array([0], "<i4").tobytes())
        for block in (values, values / 1.73, 0.31 * values ** 0.25 * 1000,
                      np.full_like(values, 1e6), np.full_like(values, 1e6)):
            f.write(np.ascontiguousarray(block, "<f4").tobytes())


def segy_cube(path, nil, nxl, ns, il_byte, xl_byte, offsets=(0,), depth=False):
    import segyio

    layout = types.SimpleNamespace(iline=189, xline=193)  # what segyio.create reads of the file
    layout.format, layout.samples = 5, list(range(ns))
    layout.ilines, layout.xlines = list(range(1, nil + 1)), list(range(1, nxl + 1))
    layout.offsets = list(offsets)
    layout.sorting = 2
    with segyio.create(str(path), layout) as f:
        f.bin[segyio.BinField.Interval] = 4000
        t = 0
        for il in range(nil):
            for xl in range(nxl):
                for off in offsets:
                    h = {il_byte: il + 1, xl_byte: xl + 1, 37: off, 115: ns, 117: 4000,
                         71: 1, 181: 1000 + 25 * xl, 185: 2000 + 25 * il}
                    if depth:
                        h[29] = 1
                    f.header[t] = h
                    f.trace[t] = np.linspace(0, 1, ns, dtype=np.float32) * (il + xl + off + 1)
                    t += 1


def flow_vti(path, nx, ny, nz):
    """A VTK image with a three-component point array 'velocity' (ascii)."""
    rng = np.random.default_rng(3)
    v = rng.standard_normal((nz, ny, nx, 3)).astype(np.float32)
    values = " ".join(f"{x:.6g}" for x in v.ravel())
    path.write_text(
        '<?xml version="1.0"?>\n<VTKFile type="ImageData" version="0.1" byte_order="LittleEndian">\n'
        f'<ImageData WholeExtent="0 {nx - 1} 0 {ny - 1} 0 {nz - 1}" Origin="0 0 0" Spacing="10 10 10">\n'
        f'<Piece Extent="0 {nx - 1} 0 {ny - 1} 0 {nz - 1}">\n<PointData Vectors="velocity">\n'
        f'<DataArray type="Float32" Name="velocity" NumberOfComponents="3" format="ascii">\n'
        f'{values}\n</DataArray>\n</PointData>\n<CellData/>\n</Piece>\n</ImageData>\n</VTKFile>\n')


def time_depth_nc(path):
    """A NetCDF variable of (time, depth, latitude, longitude) with an irregular depth axis."""
    import xarray as xr

    depth = np.array([0, 5, 10, 20, 30, 40, 60, 80, 100.0])
    lat, lon = np.arange(30.0, 40.0, 1.0), np.arange(130.0, 142.0, 1.0)
    vs = (3.0 + 0.01 * depth[None, :, None, None]
          + 0.01 * np.arange(2)[:, None, None, None]
          + np.zeros((2, len(depth), len(lat), len(lon)))).astype(np.float32)
    xr.Dataset({"vs": (("time", "depth", "latitude", "longitude"), vs, {"units": "km.s-1"})},
               coords={"time": ("time", np.array([0.0, 1.0]), {"units": "days since 2000-01-01"}),
                       "depth": ("depth", depth, {"units": "km", "positive": "down"}),
                       "latitude": ("latitude", lat, {"units": "degrees_north"}),
                       "longitude": ("longitude", lon, {"units": "degrees_east"})}
               ).to_netcdf(path)


def fixtures_guide(scratch, fig):
    vp, steps = fig.crust_model()
    fig.write_volume(scratch / "crust.vol", vp, steps)  # job 1: "You have ... crust.vol"
    rng = np.random.default_rng(7)  # job 4: the crust with 2 % spikes, as the figures
    spiky = vp.copy()
    hit = rng.random(spiky.shape) < 0.02
    spiky[hit] += rng.choice([-2500.0, 2500.0], size=hit.sum())
    fig.write_volume(scratch / "spiky.vol", spiky, steps)
    fig.write_volume(scratch / "periodic.vol", fig.periodic_model())
    fig.write_volume(scratch / "crust-vs.vol", vp / 1.73, steps)  # job 5: Vs = Vp / 1.73
    fig.global_model(scratch / "global-vs.nc")  # job 8: a tomography model as distributed


def fixtures_cli(scratch, fig):
    vp, steps = fig.crust_model()
    fig.write_volume(scratch / "model.vol", vp, steps)
    fig.write_volume(scratch / "vs.vol", vp / 1.73, steps)
    fig.write_volume(scratch / "dv.vol", vp / vp.mean() - 1, steps)
    fd_model(scratch / "model.dat", vp[:, :64, :64], steps)
    time_depth_nc(scratch / "model.nc")
    rng = np.random.default_rng(5)
    rng.standard_normal(256 * 256 * 128).astype("<f4").tofile(scratch / "values.bin")
    segy_cube(scratch / "survey.sgy", 6, 7, 50, 9, 21)
    segy_cube(scratch / "gathers.sgy", 5, 6, 40, 189, 193, offsets=(50, 150, 250))
    segy_cube(scratch / "depth_migrated.sgy", 5, 6, 40, 189, 193)
    flow_vti(scratch / "flow.vti", 8, 6, 5)


def fixtures_cluster(scratch, fig):
    table = fig.JOB9_TABLE.replace("100  8.1", "210  8.3")  # the top of a global 1D model
    (scratch / "ak135-top.txt").write_text(table)


FIXTURES = {"docs/guide.md": fixtures_guide, "docs/cli.md": fixtures_cli,
            "docs/cluster.md": fixtures_cluster}


# ---------------------------------------------------------------------------------------------


def run_document(source, doc, programs, work):
    path = source / doc
    blocks, stray = read_blocks(path)
    problems = check_marks(doc, blocks)
    problems += [f"{doc}:{line}: a doc-test mark must stand on the line before a fence"
                 for line in stray]
    if problems:
        return problems, 0
    scratch = work / doc.replace("/", "_")
    logs = work / (doc.replace("/", "_") + ".logs")
    bin_dir = work / (doc.replace("/", "_") + ".bin")
    scratch.mkdir()
    logs.mkdir()
    make_bin(bin_dir, programs)
    link_build_paths(scratch, programs)
    if doc in FIXTURES:
        FIXTURES[doc](scratch, figures_module(source))
    skip_python_blocks(blocks)
    script = shell_script(doc, blocks, logs)
    run = sum(1 for b in blocks if (b.kind in RUN_KINDS or b.kind == "console")
              and not (b.mark or "").startswith("not run:") for _ in commands_of(b))
    env = dict(os.environ)
    env.update({"PATH": f"{bin_dir}:{env.get('PATH', '/usr/bin:/bin')}",
                "DOC_SCRATCH": str(scratch), "SCRATCH": str(scratch / "cluster-scratch"),
                "HOME": str(scratch), "KALDER_HOME": str(scratch / "home"),
                "KALDER_PROFILE": str(scratch / "profile.ini"), "QT_QPA_PLATFORM": "offscreen",
                "OMPI_ALLOW_RUN_AS_ROOT": "1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM": "1",
                "OMPI_MCA_rmaps_base_oversubscribe": "1"})
    env.pop("SLURM_NTASKS", None)
    (scratch / "cluster-scratch").mkdir()
    try:
        done = subprocess.run(["/bin/bash", "--norc", "--noprofile", "-c", script], env=env,
                              capture_output=True, text=True, timeout=DOCUMENT_TIMEOUT)
    except subprocess.TimeoutExpired:
        ran = sorted(int(p.stem) for p in logs.glob("*.out"))
        at = f" (running the command of line {ran[-1]})" if ran else ""
        return [f"{doc}: its commands took more than {DOCUMENT_TIMEOUT} s{at}"], run
    if TIMES and (logs / "times").exists():
        for entry in (logs / "times").read_text().splitlines():
            line, ms = entry.split()
            print(f"{doc}:{line}: {int(ms) / 1000:.1f} s")
    failed = logs / "failed"
    if failed.exists():
        line, status = failed.read_text().split()
        command = next(c.text for b in blocks for c in commands_of(b) if c.line == int(line))
        output = (logs / f"{line}.out").read_text(errors="replace").splitlines()
        tail = "\n".join("    " + s for s in output[-25:])
        return [f"{doc}:{line}: exit status {status}: {command}\n{tail}"], run
    if done.returncode != 0:
        return [f"{doc}: the shell failed ({done.returncode}): {done.stderr.strip()}"], run
    return [], run


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("source", type=Path)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--kalder")
    parser.add_argument("--random-mpi")
    parser.add_argument("--reference")
    parser.add_argument("--python-package", help="build/python: the folder of the package kalder")
    parser.add_argument("--only", action="append", help="run only this document (repeatable)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folders")
    parser.add_argument("--times", action="store_true", help="print every command's run time")
    a = parser.parse_args()
    global TIMES, PYTHON_PACKAGE
    TIMES = a.times
    PYTHON_PACKAGE = str(Path(a.python_package).resolve()) if a.python_package else None
    programs = {"kalder-cli": a.cli, "kalder": a.kalder, "kalder-random-mpi": a.random_mpi,
                "kalder-random-reference": a.reference}
    programs = {k: str(Path(v).resolve()) if v else None for k, v in programs.items()}
    docs = a.only or DOCUMENTS
    if not (programs["kalder-random-mpi"] and programs["kalder-random-reference"]) and \
            "docs/cluster.md" in docs:
        docs = [d for d in docs if d != "docs/cluster.md"]
        print("docs/cluster.md not run: kalder-random-mpi is not built")
    # Memory-backed scratch when there is room: the models of the documents are written and
    # synced, which on a busy disk takes longer than making them.
    shm = Path("/dev/shm")
    roomy = shm.is_dir() and os.access(shm, os.W_OK) and shutil.disk_usage(shm).free > 8 << 30
    work = Path(tempfile.mkdtemp(prefix="kalder-doc-commands-", dir=shm if roomy else None))
    failures, count = [], 0
    try:
        # two documents at a time: the commands mostly wait for the disk
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            results = list(pool.map(lambda d: run_document(a.source, d, programs, work), docs))
        for problems, run in results:
            failures += problems
            count += run
    finally:
        if a.keep:
            print(f"scratch folders kept in {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print(f"FAILED {f}\n", file=sys.stderr)
    print(f"{count} command lines of {len(docs)} documents; {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
