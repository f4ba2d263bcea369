#pragma once
// VTK XML ImageData files (.vti), as VTK and ParaView read and write them.
//
// An image has a whole extent "x0 x1 y0 y1 z0 z1" of point indices, an Origin (the position of
// point index 0) and a Spacing per axis. Point data holds one tuple per point, (x1-x0+1) per
// axis; cell data one per cell, (x1-x0) per axis (1 along a flat axis). Tuples are stored x
// fastest, then y, then z, matching Values[z][y][x].
//
// A value of Kalder's volume sits at Start + i Step along each axis (the centre of cell i). Point
// data puts it on point i: Start = Origin + x0 Spacing, NX = x1-x0+1. Cell data puts it at the
// centre of cell i: Start = Origin + (x0 + 1/2) Spacing, NX = x1-x0 (1 along a flat axis, whose
// one cell is centred on its point). Written as point data, Origin = Start, whole extent 0 NX-1
// 0 NY-1 0 NZ-1; a volume that came from cell data (GridSource::CellData) goes back as cell data,
// Origin = Start - Step/2, whole extent 0 NX 0 NY 0 NZ. Either way a reader finds every value at
// the coordinates Kalder gives it.
//
// Read: one piece; ascii, base64 ("binary") and appended (raw or base64) arrays; zlib-compressed
// or not; header_type UInt32 or UInt64; either byte order; any integer or float type, one
// component of it. The array's name is kept (CData3D::ValueName) and written back. Written:
// version 1.0, little-endian, UInt64 headers, one Float32 array in appended raw data, optionally
// zlib-compressed (vtkZLibDataCompressor blocks).

#include "exchange/ExchangeVolume.h"

#include <string>

namespace platform {
class BinaryFile;
}
class CData3D;

struct VtiReadOptions {
    // The data array to read; empty: the active scalars of the cell data, else of the point
    // data, else the first array of one component (cell data first).
    std::string ArrayName;
    // The component of an array of several (0 first); -1: the array must have one.
    int Component = -1;
};

struct VtiWriteOptions {
    bool Compress = false;
    std::string ArrayName; // empty: the volume's ValueName, else "values"
};

ExchangeResult ReadVti(platform::BinaryFile& file, CData3D& volume,
                       const VtiReadOptions& options = {});
ExchangeResult ReadVtiFile(const std::string& path, CData3D& volume,
                           const VtiReadOptions& options = {});

ExchangeResult WriteVti(const CData3D& volume, platform::BinaryFile& file,
                        const VtiWriteOptions& options = {});
// Writes through a temporary file renamed over path.
ExchangeResult WriteVtiFile(const CData3D& volume, const std::string& path,
                            const VtiWriteOptions& options = {});
