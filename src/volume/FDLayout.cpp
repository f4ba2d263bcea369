/*
 * Writes and parses the FD 3D model header and sizes the file with 64-bit arithmetic.
 * FDModelHeaderBytes lays out the 28 fixed bytes and the optional thicknesses, and
 * WriteFDModelHeader writes them. The reader is split in two: ReadFDModelExtents, then
 * ReadFDThicknessBlock for a caller that takes the flag only sometimes. ReadFDModelLayout reads
 * the whole header from the start and requires the file length to match exactly. Failures come
 * back as sentences naming the file; success is an empty string.
 */
#include "volume/FDLayout.h"

#include "platform/BinaryFile.h"
#include "platform/TextFile.h"

#include <cstring>

using platform::Format;

std::int64_t FDModelHeader::ValuesOffset() const
{
    // For NZ = 50 thicknesses this gives 28 + 200 = 228.
    return 28 + 4 * static_cast<std::int64_t>(Thickness.size());
}

std::int64_t FDModelHeader::ComponentsBytes() const
{
    std::int64_t cells = 0, bytes = 0;
    // NX * NY cannot overflow 64 bits, since both are int, so only the products with NZ and with
    // 20 are checked. The 20 is five four-byte floats per cell. For example, 100 cells per side
    // give 1e6 cells and 20e6 bytes.
    if (NX < 0 || NY < 0 || NZ < 0 ||
        __builtin_mul_overflow(static_cast<std::int64_t>(NX) * NY, NZ, &cells) ||
        __builtin_mul_overflow(cells, std::int64_t{20}, &bytes))
        return -1;
    return bytes;
}

std::int64_t FDModelHeader::FileBytes() const
{
    const std::int64_t values = ComponentsBytes();
    return values < 0 ? -1 : ValuesOffset() + values;
}

std::vector<unsigned char> FDModelHeaderBytes(const FDModelHeader& h)
{
    static_assert(sizeof(float) == 4 && sizeof(std::int32_t) == 4);
    // A thickness count other than 0 or NZ gives no bytes, which WriteFDModelHeader turns into an
    // error.
    if (!h.Thickness.empty() && h.Thickness.size() != static_cast<std::size_t>(h.NZ))
        return {};
    const std::int32_t size[3] = {h.NX, h.NY, h.NZ};
    const float steps[3] = {h.StepX, h.StepY, h.StepZ};
    const std::int32_t flag = h.Thickness.empty() ? 0 : 1;
    unsigned char head[28];
    // The copies keep the machine's byte order, which is the little-endian layout the format
    // names.
    std::memcpy(head, size, 12);
    std::memcpy(head + 12, steps, 12);
    std::memcpy(head + 24, &flag, 4);
    std::vector<unsigned char> bytes(head, head + sizeof head);
    const auto* thickness = reinterpret_cast<const unsigned char*>(h.Thickness.data());
    bytes.insert(bytes.end(), thickness, thickness + 4 * h.Thickness.size());
    return bytes;
}

std::string WriteFDModelHeader(platform::BinaryFile& file, const FDModelHeader& header)
{
    const std::vector<unsigned char> bytes = FDModelHeaderBytes(header);
    if (bytes.empty())
        return Format("\"%s\": %zu layer thicknesses for NZ = %d layers", file.Path().c_str(),
                      header.Thickness.size(), header.NZ);
    if (!file.Write(bytes.data(), bytes.size()))
        return Format("\"%s\": the FD model header could not be written", file.Path().c_str());
    return {};
}

std::string ReadFDModelExtents(platform::BinaryFile& file, FDModelHeader& header)
{
    std::int32_t size[3] = {};
    float steps[3] = {};
    if (file.Read(size, 12) != 12 || file.Read(steps, 12) != 12)
        return Format("Cannot read \"%s\": the file ends inside the FD model header.",
                      file.Path().c_str());
    header.NX = size[0], header.NY = size[1], header.NZ = size[2];
    header.StepX = steps[0], header.StepY = steps[1], header.StepZ = steps[2];
    if (size[0] < 0 || size[1] < 0 || size[2] < 0)
        return Format("\"%s\": the extents NX = %d, NY = %d, NZ = %d are not valid.",
                      file.Path().c_str(), size[0], size[1], size[2]);
    return {};
}

std::string ReadFDThicknessBlock(platform::BinaryFile& file, int nz, std::int32_t& flag,
                                 std::vector<float>& thickness)
{
    thickness.clear();
    flag = 0;
    if (!file.ReadInt32(flag)) {
        flag = 0;
        return Format("\"%s\" ends before the layer-thickness flag", file.Path().c_str());
    }
    if (flag != 1 || nz < 1)
        return {};
    const std::int64_t length = file.Length();
    // A length of -1 means the size is unknown. The check is then skipped, and the short read
    // below catches a truncated block. Checking first keeps a huge nz from allocating more than
    // the file holds.
    const std::int64_t remaining = length >= 0 ? length - file.Tell() : -1;
    const std::size_t want = static_cast<std::size_t>(nz) * 4;
    if (remaining >= 0 && static_cast<std::int64_t>(want) > remaining) {
        file.Seek(0, platform::SeekFrom::End);
        return Format("\"%s\" ends inside its %d layer thicknesses", file.Path().c_str(), nz);
    }
    thickness.assign(static_cast<std::size_t>(nz), 0.0f);
    if (file.Read(thickness.data(), want) < want) {
        thickness.clear();
        return Format("\"%s\" ends inside its %d layer thicknesses", file.Path().c_str(), nz);
    }
    return {};
}

std::string ReadFDModelLayout(platform::BinaryFile& file, FDModelHeader& h)
{
    const std::string path = file.Path();
    file.Seek(0, platform::SeekFrom::Begin);
    const std::int64_t length = file.Length();
    if (length >= 0 && length < 28)
        return Format("\"%s\" ends inside the FD model header", path.c_str());
    // If ReadInt32 fails, this -1 stays and fails the flag test below.
    std::int32_t flag = -1; // an unreadable word is no flag
    // The && makes sure the flag is read only after the extents were read.
    const bool read = ReadFDModelExtents(file, h).empty() && file.ReadInt32(flag);
    h.Thickness.clear();
    const std::int64_t thicknesses = flag == 1 ? std::int64_t{4} * h.NZ : 0;
    const std::int64_t values = h.ComponentsBytes();
    // The length must match exactly: 10 cells per side with flag 0 need 28 + 20000 = 20028 bytes.
    // An unknown length of -1 never matches, so such a file is refused.
    if (!read || h.NX < 1 || h.NY < 1 || h.NZ < 1 || (flag != 0 && flag != 1) || values < 0 ||
        length != 28 + thicknesses + values)
        return Format("\"%s\" is not a five-component FD 3D model (%lld bytes; its header "
                      "announces NX = %d, NY = %d, NZ = %d)",
                      path.c_str(), static_cast<long long>(length), h.NX, h.NY, h.NZ);
    if (flag == 1) {
        h.Thickness.resize(static_cast<std::size_t>(h.NZ));
        if (file.Read(h.Thickness.data(), 4 * h.Thickness.size()) != 4 * h.Thickness.size())
            return Format("\"%s\": cannot read the layer thicknesses", path.c_str());
    }
    return {};
}
