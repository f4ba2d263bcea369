#pragma once
// The FD 3D model file's header, written and parsed here only (every writer and reader of the
// file goes through these functions):
//   0   int32 NX, NY, NZ (cells)
//   12  float32 StepX, StepY, StepZ (metres)
//   24  int32 layer-thickness flag: 1 when NZ float32 layer thicknesses (metres) follow, else 0
//   28, or 28 + 4 NZ with the thicknesses: five blocks of NZ * NY * NX float32, z outermost, then
//       y, x fastest: P-velocity, S-velocity, density, Qp, Qs.
// Little-endian, as every machine this runs on. The window's reader takes the flag word only when
// bReadStretchInfo is 1 (StretchInfo::ReadLayerThickness), so it reads the extents alone first.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class BinaryFile;
}

struct FDModelHeader {
    int NX = 0, NY = 0, NZ = 0;            // cells
    float StepX = 0, StepY = 0, StepZ = 0; // cell sizes, metres
    // NZ layer thicknesses (metres) after a flag word of 1, or none (flag 0)
    std::vector<float> Thickness;

    // Bytes before the first component: 28, plus 4 NZ with the thicknesses.
    std::int64_t ValuesOffset() const;
    // Bytes of the five components; -1 when they overflow 64 bits.
    std::int64_t ComponentsBytes() const;
    // The whole file's length; -1 when it overflows.
    std::int64_t FileBytes() const;
};

// Bytes of the extents and steps; the flag word follows them.
inline constexpr std::int64_t FDExtentsBytes = 24;

// The header's bytes: extents, steps, the flag (1 exactly when Thickness is not empty) and the
// thicknesses. Empty when Thickness holds neither none nor NZ values (such a file is not written).
std::vector<unsigned char> FDModelHeaderBytes(const FDModelHeader& header);
// Writes FDModelHeaderBytes at the file's position. An empty string, or why not (the thickness
// count is not NZ, or the write failed), naming the file.
std::string WriteFDModelHeader(platform::BinaryFile& file, const FDModelHeader& header);

// Reads the extents and steps at the file's position (the thicknesses are left as they were). An
// empty string, or why not as a sentence naming the file: it ends inside them, or an extent is
// negative.
std::string ReadFDModelExtents(platform::BinaryFile& file, FDModelHeader& header);
// Reads the flag word at the file's position into flag and, when it is 1 and nz >= 1, the nz
// thicknesses after it (nothing is allocated beyond what the file holds). An empty string, or why
// not: the file ends inside the word or the block (then thickness is empty).
std::string ReadFDThicknessBlock(platform::BinaryFile& file, int nz, std::int32_t& flag,
                                 std::vector<float>& thickness);
// Reads the whole header from the file's start, then requires extents of at least 1, a flag of 0
// or 1 and a file exactly as long as the five components after the header. An empty string, or
// why not, naming the file.
std::string ReadFDModelLayout(platform::BinaryFile& file, FDModelHeader& header);
