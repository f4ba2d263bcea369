# SEG-Y files of every case Kalder reads, and what the reference readers see in them: segyio
# writes the files it can, the rest are written byte by byte below (rev 2 layout: 3200-byte
# textual header, 400-byte binary header, traces of 240-byte headers and samples), and each
# case's cube is dumped as float32 (z, y, x) as segyio or numpy decode it, NaN where no trace.
import shutil, struct, types
import numpy as np, segyio
TF = segyio.TraceField

def layout(**fields):
    base = dict(iline=189, xline=193, offsets=[1], ext_headers=0, endian='big', sorting=2,
                format=5)
    base.update(fields)
    return types.SimpleNamespace(**base)

def dump(name, cube):
    np.ascontiguousarray(cube, dtype=np.float32).tofile(name + '.f32')

def geom(name, nx, ny, nz, steps, starts):
    print('geom', name, nx, ny, nz, *('%.9g' % s for s in steps), *('%.9g' % s for s in starts))

ILS, XLS, NS = [10, 12, 14], [5, 6, 7, 8], 5
def values(ns=NS, ny=3, nx=4):
    z, y, x = np.meshgrid(np.arange(ns), np.arange(ny), np.arange(nx), indexing='ij')
    return (100 * z + 10 * y + x + 0.5 - 300).astype(np.float32)

def by_segyio(name, traces, ns=NS, fmt=5, endian='big', hdt=4000, binextra=None):
    # traces: list of (header dict, samples); segyio writes them in that order.
    shape = layout(ilines=[1], xlines=list(range(len(traces))), samples=list(range(ns)),
                  format=fmt, endian=endian)
    with segyio.create(name + '.sgy', shape) as f:
        for t, (h, s) in enumerate(traces):
            f.header[t] = h
            f.trace[t] = s
        f.bin.update(hdt=hdt, hns=ns, format=fmt, **(binextra or {}))

def reference_cube(name, endian='big', ib=189, xb=193, offset=None):
    # The cube as segyio reads the headers and samples: each trace placed by its numbers.
    with segyio.open(name + '.sgy', ignore_geometry=True, endian=endian) as f:
        il = np.array([h[ib] for h in f.header]); xl = np.array([h[xb] for h in f.header])
        keep = np.ones(len(il), bool) if offset is None else \
            np.array([h[TF.offset] == offset for h in f.header])
        uil, uxl = np.unique(il[keep]), np.unique(xl[keep])
        if il[keep][0] == uil.max(): uil = uil[::-1]
        if xl[keep][0] == uxl.max(): uxl = uxl[::-1]
        cube = np.full((len(f.samples), len(uil), len(uxl)), np.nan, np.float32)
        for t in np.nonzero(keep)[0]:
            cube[:, list(uil).index(il[t]), list(uxl).index(xl[t])] = f.trace[t]
        return cube

def grid_traces(cube, ils=ILS, xls=XLS, extra=None):
    # The traces of a cube sorted by inline, each with its numbers and the extra header words.
    out = []
    for (y, x) in [(y, x) for y in range(len(ils)) for x in range(len(xls))]:
        h = {TF.INLINE_3D: ils[y], TF.CROSSLINE_3D: xls[x], TF.TRACE_SAMPLE_INTERVAL: 4000}
        if extra: h.update(extra(y, x))
        out.append((h, cube[:, y, x]))
    return out

# Little-endian cubes in the 4-byte formats segyio writes, with a delay of 10000 scaled by -10.
for fmt, dtype in ((5, np.float32), (1, np.float32), (2, np.int32)):
    name = 'le_fmt%d' % fmt
    cube = values().astype(dtype)
    by_segyio(name, grid_traces(cube, extra=lambda y, x: {TF.DelayRecordingTime: 10000,
                                                          TF.ScalarTraceHeader: -10}),
              fmt=fmt, endian='little')
    ref = reference_cube(name, endian='little')
    assert np.array_equal(ref, cube.astype(np.float32))
    dump(name, ref)
    with segyio.open(name + '.sgy', ignore_geometry=True, endian='little') as f:
        h = f.header[0]
        geom(name, 4, 3, NS, (1, 1, segyio.tools.dt(f) / 1000),
             (0, 0, h[TF.DelayRecordingTime] / -h[TF.ScalarTraceHeader]))

# Numbers running down in steps of 2, the file starting at the largest.
cube = values()
by_segyio('descending', grid_traces(cube, ils=ILS[::-1], xls=XLS[::-1]))
dump('descending', reference_cube('descending'))
geom('descending', 4, 3, NS, (1, 1, 4), (0, 0, 0))

# Inline and crossline numbers at bytes 9 and 21, nothing at 189 and 193.
by_segyio('bytes9_21', [({TF.FieldRecord: h[TF.INLINE_3D], TF.CDP: h[TF.CROSSLINE_3D],
                          TF.TRACE_SAMPLE_INTERVAL: 4000}, s) for h, s in grid_traces(cube)])
dump('bytes9_21', reference_cube('bytes9_21', ib=9, xb=21))
geom('bytes9_21', 4, 3, NS, (1, 1, 4), (0, 0, 0))

# Pre-stack: two offsets per cell, the second 1000 larger.
traces = []
for h, s in grid_traces(cube):
    for off, add in ((100, 0), (200, 1000)):
        traces.append(({**h, TF.offset: off}, s + add))
by_segyio('prestack', traces)
dump('prestack', reference_cube('prestack', offset=200))
geom('prestack', 4, 3, NS, (1, 1, 4), (0, 0, 0))

# Three traces missing from the grid.
by_segyio('missing', [t for k, t in enumerate(grid_traces(cube)) if k not in (2, 5, 11)])
dump('missing', reference_cube('missing'))
geom('missing', 4, 3, NS, (1, 1, 4), (0, 0, 0))

# A rotated survey: X (crosslines) at azimuth 30 degrees, bins of 12.5 by 25, Y 90 degrees
# anticlockwise of X; coordinates in centimetres.
az = np.radians(30.0)
ax, ay = np.array([np.sin(az), np.cos(az)]), np.array([-np.cos(az), np.sin(az)])
origin = np.array([500000.0, 6700000.0])
def rotated(y, x):
    p = origin + x * 12.5 * ax + y * 25.0 * ay
    return {TF.SourceGroupScalar: -100, TF.CDP_X: int(round(p[0] * 100)),
            TF.CDP_Y: int(round(p[1] * 100))}
by_segyio('rotated', grid_traces(cube, extra=rotated))
dump('rotated', reference_cube('rotated'))
with segyio.open('rotated.sgy', ignore_geometry=True) as f:
    xy = np.array([[h[TF.CDP_X] / 100.0, h[TF.CDP_Y] / 100.0] for h in f.header]).reshape(3, 4, 2)
# Bins over whole lines: first to last trace of every inline (crossline), over its index span.
bx = np.linalg.norm((xy[:, -1] - xy[:, 0]).sum(axis=0) / (3 * 3))
by = np.linalg.norm((xy[-1, :] - xy[0, :]).sum(axis=0) / (4 * 2))
u = (xy[:, -1] - xy[:, 0]).sum(axis=0)
print('place rotated %.9g %.9g %.9g %.9g %.9g' % (xy[0, 0, 0], xy[0, 0, 1],
      np.degrees(np.arctan2(u[0], u[1])) % 360, bx, by))
geom('rotated', 4, 3, NS, (bx, by, 4), (0, 0, 0))

# An arbitrary line: one inline, traces along a straight line at uneven spacing, the first two
# 10.2 apart, 13.36 on average.
dist = np.array([0.0, 10.2, 26.72, 40.08, 53.44, 66.8])
line = np.arange(3 * 6, dtype=np.float32).reshape(3, 1, 6)
by_segyio('arbitrary', [({TF.INLINE_3D: 7, TF.CROSSLINE_3D: k + 1, TF.SourceGroupScalar: -100,
                          TF.CDP_X: int(round((1000 + 0.6 * d) * 100)),
                          TF.CDP_Y: int(round((2000 + 0.8 * d) * 100)),
                          TF.TRACE_SAMPLE_INTERVAL: 4000}, line[:, 0, k])
                        for k, d in enumerate(dist)], ns=3)
dump('arbitrary', reference_cube('arbitrary'))
geom('arbitrary', 6, 1, 3, (13.36, 1, 4), (0, 0, 0))

# Rev 2 depth: trace identification code 25, interval 10 (metres), delay 100.
by_segyio('depth', grid_traces(cube, extra=lambda y, x: {TF.TraceIdentificationCode: 25,
                                                         TF.DelayRecordingTime: 100,
                                                         TF.TRACE_SAMPLE_INTERVAL: 10}),
          hdt=10, binextra={'rev': 0x0200, 'mfeet': 1})
dump('depth', reference_cube('depth'))
geom('depth', 4, 3, NS, (1, 1, 10), (0, 0, 100))

# A time scalar that is no power of ten: the delay is taken as it is.
by_segyio('oddscalar', grid_traces(cube, extra=lambda y, x: {TF.DelayRecordingTime: 50,
                                                             TF.ScalarTraceHeader: 7}))
dump('oddscalar', reference_cube('oddscalar'))
geom('oddscalar', 4, 3, NS, (1, 1, 4), (0, 0, 50))

# No numbers anywhere: a line in file order.
by_segyio('unnumbered', [({TF.TRACE_SAMPLE_INTERVAL: 4000}, cube[:, 0, k]) for k in range(4)])
dump('unnumbered', cube[:, :1, :])
geom('unnumbered', 4, 1, NS, (1, 1, 4), (0, 0, 0))

# Numbers that spread 12 traces over a 12 x 12 grid, and traces that start at different times.
by_segyio('sparse', [({TF.INLINE_3D: k, TF.CROSSLINE_3D: k}, cube[:, 0, 0]) for k in range(12)])
by_segyio('delays', grid_traces(cube, extra=lambda y, x: {TF.DelayRecordingTime: 8 * (y == 2)}))

# 60000 samples: the 16-bit count read unsigned. segyio writes the file but cannot read it back,
# so numpy reads the trace samples from their documented place.
big = 60000
trace = np.arange(big, dtype=np.float32) * 0.5
by_segyio('s60000', [({TF.INLINE_3D: 1 + k // 2, TF.CROSSLINE_3D: 1 + k % 2}, trace + k)
                     for k in range(4)], ns=big, hdt=1000)
raw = np.fromfile('s60000.sgy', np.uint8)[3600:].reshape(4, 240 + 4 * big)[:, 240:]
dump('s60000', raw.copy().view('>f4').astype(np.float32).T.reshape(big, 2, 2))
geom('s60000', 2, 2, big, (1, 1, 1), (0, 0, 0))

# By hand: rev 2 files segyio cannot write.
def put(buf, byte, fmt, value):
    struct.pack_into(fmt, buf, byte - 1, value)

def handmade(name, cube, fmt, dtype, little=False, ns16=None, ext_ns=0, dt16=4000, ext_dt=0.0,
             extra=0, ext_text=(), ext_count=None, trailer=0, first_trace=0, rev=2,
             extra_field=None):
    e = '<' if little else '>'
    nz, ny, nx = cube.shape
    out = bytearray(b'\x40' * 3200) + bytearray(400)
    b = lambda byte, f, v: put(out, byte, e + f, v)
    b(3217, 'H', dt16); b(3221, 'H', nz if ns16 is None else ns16); b(3225, 'H', fmt)
    b(3505, 'h', len(ext_text) if ext_count is None else ext_count)
    if rev >= 2:
        out[3500], out[3501] = rev, 0
        b(3297, 'I', 0x01020304); b(3269, 'i', ext_ns); b(3273, 'd', ext_dt)
        b(3507, 'i', extra if extra_field is None else extra_field)
        b(3521, 'Q', first_trace); b(3529, 'i', trailer)
    for record in ext_text:
        out += record
    if first_trace:
        out += b'\0' * (first_trace - len(out))
    for y in range(ny):
        for x in range(nx):
            h = bytearray(240 * (1 + extra))
            put(h, 189, e + 'i', 20 + y); put(h, 193, e + 'i', 30 + x)
            put(h, 115, e + 'H', nz & 0xFFFF); put(h, 117, e + 'H', dt16)
            for k in range(extra):
                h[240 * (k + 1) + 232:240 * (k + 2)] = b'SEG%05d' % (k + 1)
            s = cube[:, y, x]
            if dtype in ('i3', 'u3'):
                v = s.astype(np.int64) & 0xFFFFFF
                by = np.stack([(v >> 16) & 255, (v >> 8) & 255, v & 255], axis=1).astype(np.uint8)
                data = (by[:, ::-1] if little else by).tobytes()
            else:
                data = s.astype(np.dtype(dtype).newbyteorder(e)).tobytes()
            out += h + data
    out += b'\x40' * (3200 * trailer)
    open(name + '.sgy', 'wb').write(out)
    dump(name, cube.astype(np.float32))

def ints(lo, step, ns=NS):
    z, y, x = np.meshgrid(np.arange(ns), np.arange(3), np.arange(4), indexing='ij')
    return lo + step * (12 * z + 4 * y + x)

for fmt, dtype, cube_ in ((6, 'f8', values().astype(np.float64) / 3), (7, 'i3', ints(-8000000, 250000)),
                         (9, 'i8', ints(-2**40 + 7, 2**35 + 3)), (10, 'u4', ints(2**31, 12345678)),
                         (11, 'u2', ints(40000, 401)), (12, 'u8', ints(2**62, 2**50 + 1)),
                         (15, 'u3', ints(9000000, 123457)), (16, 'u1', ints(196, 1))):
    for little in (False, True):
        name = 'fmt%d%s' % (fmt, '_le' if little else '')
        handmade(name, cube_, fmt, dtype, little=little)
        geom(name, 4, 3, NS, (1, 1, 4), (0, 0, 0))

# Rev 2 extended count and interval: 70000 samples of 2.5 microseconds, the 16-bit fields 0.
long = np.arange(70000 * 12, dtype=np.float32).reshape(70000, 12).reshape(70000, 3, 4)
handmade('rev2_extended', long, 5, 'f4', ns16=0, ext_ns=70000, dt16=0, ext_dt=2.5)
geom('rev2_extended', 4, 3, 70000, (1, 1, 0.0025), (0, 0, 0))
# Two additional trace headers per trace; a data trailer; the first trace placed by its offset.
handmade('extra_headers', values(), 5, 'f4', extra=2)
geom('extra_headers', 4, 3, NS, (1, 1, 4), (0, 0, 0))
handmade('trailer', values(), 5, 'f4', trailer=1)
geom('trailer', 4, 3, NS, (1, 1, 4), (0, 0, 0))
handmade('first_trace', values(), 5, 'f4', first_trace=8000)
geom('first_trace', 4, 3, NS, (1, 1, 4), (0, 0, 0))
# Extended textual headers counted -1, ended by the EndText stanza (EBCDIC); and without it.
ebcdic = lambda s: s.encode('cp037').ljust(3200, b'\x40')
handmade('endtext', values(), 5, 'f4', ext_count=-1,
         ext_text=(ebcdic('((SEG: Location Data ver 1.0))'), ebcdic('((SEG: EndText))')))
geom('endtext', 4, 3, NS, (1, 1, 4), (0, 0, 0))
handmade('no_endtext', values(), 5, 'f4', ext_count=-1, ext_text=(ebcdic('((SEG: Other))'),))
handmade('format4', values(), 4, 'f4', rev=1)

# Kinds found in files other programs wrote. The EndText stanza in other letter cases and blanks,
# in EBCDIC and in ASCII:
handmade('endtext_spaced', values(), 5, 'f4', ext_count=-1,
         ext_text=(ebcdic('((SEG: Location Data ver 1.0))'), ebcdic('((  seg: endTEXt  ))')))
geom('endtext_spaced', 4, 3, NS, (1, 1, 4), (0, 0, 0))
handmade('endtext_ascii', values(), 5, 'f4', ext_count=-1,
         ext_text=(b'(( SEG:EndText ))'.ljust(3200, b' '),))
geom('endtext_ascii', 4, 3, NS, (1, 1, 4), (0, 0, 0))
# One and two additional trace headers counted in bytes 3507-3508 alone: 65536 and 131072.
handmade('extra_65536', values(), 5, 'f4', extra=1, extra_field=1 << 16)
geom('extra_65536', 4, 3, NS, (1, 1, 4), (0, 0, 0))
handmade('extra_131072', values(), 5, 'f4', extra=2, extra_field=2 << 16)
geom('extra_131072', 4, 3, NS, (1, 1, 4), (0, 0, 0))
# One extended textual header counted in 4 bytes from 3505 on: 0 at 3505, 65536 at 3507.
handmade('textual_65536', values(), 5, 'f4', ext_count=0, extra_field=1 << 16,
         ext_text=(ebcdic('((SEG: Location Data ver 1.0))'),))
geom('textual_65536', 4, 3, NS, (1, 1, 4), (0, 0, 0))
# Format 4 in a little-endian file: bytes 3225-3226 are 04 00.
handmade('format4_le', values(), 4, 'f4', rev=1, little=True)
# Traces without line numbers at 189/193 and 9/21, as shot gathers carry them: record numbers
# at 9 (or none) and channels at 13, source points at 17. Read as a line in file order.
def gathers(name, record):
    traces = [({TF.FieldRecord: record * (1 + k // 4), TF.TraceNumber: 1 + k % 4,
                TF.EnergySourcePoint: 101 + k // 4, TF.TRACE_SAMPLE_INTERVAL: 4000},
               cube[:, k // 4, k % 4]) for k in range(12)]
    by_segyio(name, traces)
    with segyio.open(name + '.sgy', ignore_geometry=True) as f:
        assert all(h[189] == h[193] == h[21] == 0 for h in f.header)
        dump(name, np.array([f.trace[t] for t in range(f.tracecount)]).T[:, np.newaxis, :])
    geom(name, 12, 1, NS, (1, 1, 4), (0, 0, 0))
gathers('shots', 1)
gathers('channels', 0)
shutil.copy('bytes9_21.sgy', 'bytes9_21_line.sgy')
with segyio.open('bytes9_21.sgy', ignore_geometry=True) as f:
    dump('bytes9_21_line', np.array([f.trace[t] for t in range(f.tracecount)]).T[:, np.newaxis, :])
geom('bytes9_21_line', 12, 1, NS, (1, 1, 4), (0, 0, 0))
# A Seismic Unix file: SEG-Y trace headers and little-endian float samples, no file headers.
su = bytearray()
for k in range(12):
    h = bytearray(240)
    struct.pack_into('<iHH', h, 0, k + 1, 0, 0); struct.pack_into('<HH', h, 114, NS, 4000)
    su += h + cube[:, k // 4, k % 4].astype('<f4').tobytes()
open('seismic_unix.sgy', 'wb').write(su); open('seismic_unix.su', 'wb').write(su)
print('done')
