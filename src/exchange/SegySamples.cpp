/*
 * Decodes raw SEG-Y trace samples into floats. DecodeSegySamples sends IBM floats to segyio, after
 * byte-swapping little-endian input, and 3-byte integers to Decode24. The other formats map
 * through TypeOf to an ElementType for ConvertToFloat. A format none of these know leaves dst
 * untouched. SegySampleBytes gives the width callers size raw buffers by, 0 for such formats.
 */
#include "exchange/SegySamples.h"

#include "exchange/ValueConversion.h"

#include <segyio/segy.h>

#include <cstdint>
#include <cstring>

namespace {

// Three-byte integers, sign-extended unless unsigned.
void Decode24(const unsigned char* raw, bool littleEndian, bool isSigned, std::size_t n, float* dst)
{
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char* p = raw + 3 * i;
        std::uint32_t u =
            littleEndian ? p[0] | p[1] << 8 | p[2] << 16 : p[0] << 16 | p[1] << 8 | p[2];
        std::int32_t v = static_cast<std::int32_t>(u);
        // Bit 23 set on a signed sample fills the top byte: big-endian FF FF FE gives u = 0xFFFFFE
        // and v = -2, while format 15 keeps 16777214.
        if (isSigned && (u & 0x800000u))
            v = static_cast<std::int32_t>(u | 0xFF000000u);
        dst[i] = static_cast<float>(v);
    }
}

// Formats 1, 7 and 15 return false here; DecodeSegySamples handles them before calling.
bool TypeOf(int format, ElementType& type)
{
    switch (format) {
    case 2:
        type = ElementType::Int32;
        return true;
    case 3:
        type = ElementType::Int16;
        return true;
    case 5:
        type = ElementType::Float32;
        return true;
    case 6:
        type = ElementType::Float64;
        return true;
    case 8:
        type = ElementType::Int8;
        return true;
    case 9:
        type = ElementType::Int64;
        return true;
    case 10:
        type = ElementType::UInt32;
        return true;
    case 11:
        type = ElementType::UInt16;
        return true;
    case 12:
        type = ElementType::UInt64;
        return true;
    case 16:
        type = ElementType::UInt8;
        return true;
    default:
        return false;
    }
}

} // namespace

int SegySampleBytes(int format)
{
    switch (format) {
    case 1:
    case 2:
    case 5:
    case 10:
        return 4;
    case 3:
    case 11:
        return 2;
    case 6:
    case 9:
    case 12:
        return 8;
    case 7:
    case 15:
        return 3;
    case 8:
    case 16:
        return 1;
    default:
        return 0;
    }
}

void DecodeSegySamples(int format, bool littleEndian, unsigned char* raw, std::size_t n, float* dst)
{
    if (format == SEGY_IBM_FLOAT_4_BYTE) {
        // segyio takes IBM floats in their big-endian order.
        if (littleEndian)
            for (std::size_t i = 0; i < n; ++i) {
                std::uint32_t u;
                std::memcpy(&u, raw + 4 * i, 4);
                // Reverses each word so segyio sees the big-endian order it converts from.
                u = __builtin_bswap32(u);
                std::memcpy(raw + 4 * i, &u, 4);
            }
        segy_to_native(SEGY_IBM_FLOAT_4_BYTE, static_cast<long long>(n), raw);
        // segyio converts inside raw, so the floats are copied out only when dst is a different
        // buffer.
        if (static_cast<void*>(raw) != dst)
            std::memcpy(dst, raw, n * 4);
        return;
    }
    if (format == 7 || format == 15)
        return Decode24(raw, littleEndian, format == 7, n, dst);
    ElementType type = ElementType::Float32;
    // ConvertToFloat gets the inverse of littleEndian as its byte-order flag.
    if (TypeOf(format, type))
        ConvertToFloat(type, !littleEndian, raw, n, dst);
}
