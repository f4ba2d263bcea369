/*
 * Moves grid values between binary files and a CData3D volume, whose Values are indexed [z][y][x].
 * Readers pull the file in blocks of BlockBytes through ReadBlock, which zero-fills whatever the
 * file fails to supply. ConvertToFloat turns each element into a float, and the bytes read and
 * values missing are reported in a RowReadResult. ReadRowsInto expects x fastest, then y, then z;
 * ReadColumnsInto expects z fastest, then y, then x. WriteThroughTemporary runs a writer on an
 * AtomicFile and commits it only when the writer succeeds.
 */
#include "exchange/ValueRows.h"

#include "platform/BinaryFile.h"
#include "platform/TextFile.h"
#include "volume/Data3D.h"

#include <algorithm>
#include <cstring>
#include <vector>

using platform::BinaryFile;
using platform::Format;

namespace {

constexpr std::size_t BlockBytes = 256 * 1024;

// Reads up to want bytes; the part the file does not supply is zeroed. Returns bytes read.
std::size_t ReadBlock(BinaryFile& file, unsigned char* buf, std::size_t want, bool& ended)
{
    // Once a short read has set ended, later calls skip the file and only zero-fill the buffer.
    std::size_t got = ended ? 0 : file.Read(buf, want);
    ended = ended || got < want;
    if (got < want)
        std::memset(buf + got, 0, want - got);
    return got;
}

} // namespace

namespace {

// Reads the rows of planes [first, last) from the file's position on.
RowReadResult ReadPlaneRows(BinaryFile& file, ElementType type, bool bigEndian, CData3D& v,
                            std::int64_t first, std::int64_t last)
{
    RowReadResult r;
    const std::size_t es = ElementBytes(type);
    const std::int64_t nx = v.NX, plane = static_cast<std::int64_t>(v.NY) * nx;
    const std::int64_t begin = first * plane, end = last * plane;
    const std::int64_t perBlock = static_cast<std::int64_t>(BlockBytes / es);
    // The buffer holds at most one block of elements; for 4-byte elements perBlock is 262144 / 4 =
    // 65536.
    std::vector<unsigned char> buf(static_cast<std::size_t>(std::min(perBlock, end - begin)) * es);
    bool ended = false;
    for (std::int64_t pos = begin; pos < end;) {
        const std::int64_t m = std::min(perBlock, end - pos);
        const std::size_t want = static_cast<std::size_t>(m) * es;
        const std::size_t got = ReadBlock(file, buf.data(), want, ended);
        r.Bytes += static_cast<std::int64_t>(got);
        // An element that is only partly read counts as missing: with es 4 and got 10, two
        // elements count as read and the other m - 2 as missing.
        r.Missing += m - static_cast<std::int64_t>(got / es);
        // Hand the block out in row pieces.
        for (std::int64_t done = 0; done < m;) {
            // Positions are linear indices over the volume; with NX 4 and NY 3, index 13 gives row
            // 3 and x 1, hence z 1 and y 0. Each piece stops at the row end, since ConvertToFloat
            // writes through the one row pointer.
            const std::int64_t row = (pos + done) / nx, x = (pos + done) % nx;
            const std::int64_t piece = std::min(nx - x, m - done);
            const int z = static_cast<int>(row / v.NY), y = static_cast<int>(row % v.NY);
            ConvertToFloat(type, bigEndian, buf.data() + done * es, static_cast<std::size_t>(piece),
                           &v.Values[z][y][x]);
            done += piece;
        }
        pos += m;
    }
    return r;
}

} // namespace

RowReadResult ReadRowsInto(BinaryFile& file, ElementType type, bool bigEndian, CData3D& v)
{
    // The per-slot results from ReadInParts are summed; a volume without data returns zero counts
    // without reading.
    RowReadResult half[2];
    if (!v.HasData())
        return half[0];
    const auto planeBytes =
        static_cast<std::int64_t>(v.NY) * v.NX * static_cast<std::int64_t>(ElementBytes(type));
    // planeBytes is the file length of one z plane; the lambda fills planes [first, last) of v
    // from the part it is given.
    platform::ReadInParts(file, v.NZ, planeBytes,
                          [&](BinaryFile& part, std::int64_t first, std::int64_t last, int slot) {
                              half[slot] = ReadPlaneRows(part, type, bigEndian, v, first, last);
                          });
    half[0].Bytes += half[1].Bytes;
    half[0].Missing += half[1].Missing;
    return half[0];
}

RowReadResult ReadColumnsInto(BinaryFile& file, ElementType type, bool bigEndian, CData3D& v)
{
    RowReadResult r;
    const std::size_t es = ElementBytes(type);
    const std::int64_t total = static_cast<std::int64_t>(v.NX) * v.NY * v.NZ;
    const std::int64_t perBlock = static_cast<std::int64_t>(BlockBytes / es);
    std::vector<unsigned char> buf(static_cast<std::size_t>(std::min(perBlock, total)) * es);
    std::vector<float> values(static_cast<std::size_t>(std::min(perBlock, total)));
    bool ended = false;
    // The counters follow the file's z-fastest order: with NZ 2 and NY 2, the fifth value lands at
    // x 1, y 0, z 0.
    int x = 0, y = 0, z = 0; // running position, z fastest
    for (std::int64_t pos = 0; pos < total;) {
        const std::int64_t m = std::min(perBlock, total - pos);
        const std::size_t want = static_cast<std::size_t>(m) * es;
        const std::size_t got = ReadBlock(file, buf.data(), want, ended);
        r.Bytes += static_cast<std::int64_t>(got);
        r.Missing += m - static_cast<std::int64_t>(got / es);
        // The whole block is converted first, because consecutive values go to different rows.
        ConvertToFloat(type, bigEndian, buf.data(), static_cast<std::size_t>(m), values.data());
        for (std::int64_t i = 0; i < m; ++i) {
            v.Values[z][y][x] = values[static_cast<std::size_t>(i)];
            if (++z == v.NZ) {
                z = 0;
                if (++y == v.NY) {
                    y = 0;
                    ++x;
                }
            }
        }
        pos += m;
    }
    return r;
}

// data must hold NX*NY*NZ elements, x fastest; its length is not checked.
void ConvertRowsInto(const unsigned char* data, ElementType type, bool bigEndian, CData3D& v)
{
    const std::size_t rowBytes = static_cast<std::size_t>(v.NX) * ElementBytes(type);
    for (int z = 0; z < v.NZ; ++z)
        for (int y = 0; y < v.NY; ++y, data += rowBytes)
            ConvertToFloat(type, bigEndian, data, static_cast<std::size_t>(v.NX), v.Values[z][y]);
}

bool WriteRowsFrom(const CData3D& v, BinaryFile& file, std::int64_t& bytes)
{
    // Rows gathered into blocks, so that a large volume takes few write requests.
    const std::size_t blockFloats = BlockBytes / 4, row = static_cast<std::size_t>(v.NX);
    std::vector<float> block;
    block.reserve(blockFloats);
    bool ok = true;
    auto flush = [&] {
        ok = ok && file.Write(block.data(), block.size() * 4);
        if (ok)
            bytes += static_cast<std::int64_t>(block.size() * 4);
        block.clear();
    };
    for (int z = 0; ok && z < v.NZ; ++z)
        for (int y = 0; ok && y < v.NY; ++y) {
            const float* p = v.Values[z][y];
            // A row of more than 65536 floats bypasses the buffer, and what was gathered is
            // written first so that the file keeps row order.
            if (row > blockFloats) {
                flush();
                ok = ok && file.Write(p, row * 4);
                if (ok)
                    bytes += static_cast<std::int64_t>(row * 4);
                continue;
            }
            // A row that would overflow the block flushes it first, so a row is never split across
            // two writes.
            if (block.size() + row > blockFloats)
                flush();
            block.insert(block.end(), p, p + row);
        }
    // Writes the last partial block; after a failed write ok stays false and bytes stops growing.
    flush();
    return ok;
}

std::string MissingValuesText(const std::string& path, std::int64_t missing, std::int64_t total)
{
    return Format("\"%s\" ends early: %lld of %lld values are missing and were set to 0.",
                  path.c_str(), static_cast<long long>(missing), static_cast<long long>(total));
}

ExchangeResult WriteThroughTemporary(const std::string& path,
                                     const std::function<ExchangeResult(BinaryFile&)>& write)
{
    ExchangeResult result;
    std::string error;
    auto file = platform::AtomicFile::Create(path, &error);
    if (!file) {
        result.FailIf(Format("Cannot write \"%s\": %s.", path.c_str(), error.c_str()));
        return result;
    }
    result = write(*file);
    // A failed writer's result is returned as it is, and the file is closed without Commit.
    if (!result.Ok()) {
        file->Close();
        return result;
    }
    // A Commit failure is added to the result the writer returned.
    if (!file->Commit(&error))
        result.FailIf(Format("Cannot write \"%s\": %s. The file was not changed.", path.c_str(),
                             error.c_str()));
    return result;
}
