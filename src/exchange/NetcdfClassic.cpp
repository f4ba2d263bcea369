/*
 * Checks a classic NetCDF header against the file before the NetCDF library opens it.
 * ClassicHeader reads the header from the start of the file through big-endian integers: the
 * dimension list, the global attributes, then the variable list, skipping names and attributes it
 * does not need. Every count is tested against the bytes left in the file before anything is sized
 * from it. Walk then turns each variable's begin offset, cell count and type size into the byte
 * where its values end. CheckClassic only rewinds and walks files whose first three bytes are the
 * signature.
 */
#include "exchange/NetcdfClassic.h"

#include "platform/TextFile.h"

#include <netcdf.h>

#include <cstring>
#include <vector>

using platform::Format;

namespace {

class ClassicHeader {
public:
    explicit ClassicHeader(platform::BinaryFile& f) : file(f) {}

    // Walks the header from the start of the file; the message when it is damaged.
    std::string Walk(std::map<std::string, std::int64_t>& ends)
    {
        unsigned char magic[4];
        if (!Bytes(magic, 4) || std::memcmp(magic, "CDF", 3) != 0)
            return "the file does not start with a NetCDF signature";
        // The fourth signature byte is the format version: 1 has 4-byte counts and offsets, 2 has
        // 8-byte offsets, and 5 has 8-byte counts and offsets.
        const int version = magic[3];
        if (version != 1 && version != 2 && version != 5)
            return Format("the classic format version %d is not known", version);
        wide = version == 5;
        beginWide = version != 1;
        std::uint64_t numrecs = 0;
        if (!Count(numrecs))
            return "the header is cut short";
        // A record count of all ones marks a file still being streamed, whose true record count is
        // not in the header.
        const bool streaming = numrecs == (wide ? UINT64_MAX : 0xFFFFFFFFu);

        // Dimensions: lengths, 0 for the record dimension.
        std::vector<std::uint64_t> dims;
        std::uint64_t n = 0;
        // Each dimension needs at least 8 bytes: its name's length and its own length.
        if (!List(n, 8))
            return "the dimension list is damaged";
        for (std::uint64_t i = 0; i < n; ++i) {
            std::uint64_t len = 0;
            if (!SkipName() || !Count(len))
                return "the dimension list is damaged";
            dims.push_back(len);
        }
        if (!SkipAttributes())
            return "the global attributes are damaged";
        if (!List(n, 24))
            return "the variable list is damaged";
        struct Var {
            std::string name;
            bool record = false;
            std::uint64_t vsize = 0, begin = 0, bytes = 0;
        };
        std::vector<Var> vars;
        for (std::uint64_t i = 0; i < n; ++i) {
            Var v;
            std::uint64_t ndims = 0;
            // Each dimension id takes a count's width, so ndims must fit in what is left of the
            // file.
            if (!Name(v.name) || !Count(ndims) || !Plausible(ndims, wide ? 8 : 4))
                return "the variable list is damaged";
            std::uint64_t cells = 1;
            bool overflow = false;
            for (std::uint64_t d = 0; d < ndims; ++d) {
                std::uint64_t id = 0;
                if (!Count(id) || id >= dims.size())
                    return "a variable names a dimension that does not exist";
                // Only a first dimension of length 0 is the record dimension; it adds no factor,
                // because records are counted through numrecs.
                if (d == 0 && dims[id] == 0)
                    v.record = true;
                else
                    overflow = overflow || __builtin_mul_overflow(cells, dims[id], &cells);
            }
            std::uint32_t type = 0;
            if (!SkipAttributes() || !Tag(type) || !Count(v.vsize) || !Begin(v.begin))
                return "the variable list is damaged";
            const std::uint64_t size = TypeSize(type);
            if (size == 0)
                return Format("the variable \"%s\" has an unknown type", v.name.c_str());
            // An overflowing size saturates to UINT64_MAX, so that the end below is pinned at
            // INT64_MAX rather than wrapping to a small offset.
            if (overflow || __builtin_mul_overflow(cells, size, &v.bytes))
                v.bytes = UINT64_MAX;
            vars.push_back(std::move(v));
        }
        // One record holds every record variable's slab (a lone record variable unpadded).
        std::uint64_t recordSize = 0, records = 0;
        for (const Var& v : vars)
            if (v.record) {
                recordSize += v.vsize;
                ++records;
            }
        for (const Var& v : vars) {
            std::uint64_t end = v.begin, span = 0;
            bool overflow = v.bytes == UINT64_MAX;
            // A streaming file's record variables get no entry in ends, so their length is never
            // checked.
            if (v.record && streaming) {
                continue; // the record count is not in the header
            } else if (v.record && numrecs == 0) {
                end = v.begin;
            } else {
                if (v.record) {
                    // Example: numrecs 10 and two record variables with vsize 400 and 800 give a
                    // step of 1200, so a 400-byte variable beginning at B ends at B + 9*1200 +
                    // 400.
                    const std::uint64_t step = records == 1 ? v.bytes : recordSize;
                    overflow = overflow || __builtin_mul_overflow(numrecs - 1, step, &span) ||
                               __builtin_add_overflow(end, span, &end);
                }
                overflow = overflow || __builtin_add_overflow(end, v.bytes, &end);
            }
            // An end beyond the int64 range is stored as INT64_MAX, which any real file length
            // falls short of.
            ends[v.name] = overflow || end > static_cast<std::uint64_t>(INT64_MAX)
                               ? INT64_MAX
                               : static_cast<std::int64_t>(end);
        }
        return {};
    }

private:
    static std::uint64_t TypeSize(std::uint32_t t)
    {
        switch (t) {
        case NC_BYTE:
        case NC_CHAR:
        case NC_UBYTE:
            return 1;
        case NC_SHORT:
        case NC_USHORT:
            return 2;
        case NC_INT:
        case NC_UINT:
        case NC_FLOAT:
            return 4;
        case NC_DOUBLE:
        case NC_INT64:
        case NC_UINT64:
            return 8;
        default:
            return 0;
        }
    }
    bool Bytes(void* p, std::size_t n) { return file.Read(p, n) == n; }
    // Reads n bytes as an unsigned big-endian number: the bytes 00 00 01 02 give 258.
    bool BigEndian(std::uint64_t& v, int n)
    {
        unsigned char b[8];
        if (!Bytes(b, static_cast<std::size_t>(n)))
            return false;
        v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | b[i];
        return true;
    }
    bool Tag(std::uint32_t& t)
    {
        std::uint64_t v = 0;
        if (!BigEndian(v, 4))
            return false;
        t = static_cast<std::uint32_t>(v);
        return true;
    }
    bool Count(std::uint64_t& v) { return BigEndian(v, wide ? 8 : 4); }
    // Returns 0 when the position cannot be told or lies beyond the end, so every count but zero
    // then fails Plausible.
    std::uint64_t Left()
    {
        const std::int64_t here = file.Tell(), length = file.Length();
        return here < 0 || length < here ? 0 : static_cast<std::uint64_t>(length - here);
    }
    // A count of n items of at least minBytes each fits in what is left of the file.
    bool Plausible(std::uint64_t n, std::uint64_t minBytes) { return n <= Left() / minBytes; }
    // A list header: the tag (or ABSENT's zero) and the count.
    bool List(std::uint64_t& n, std::uint64_t minBytes)
    {
        std::uint32_t tag = 0;
        return Tag(tag) && Count(n) && Plausible(n, minBytes);
    }
    bool Begin(std::uint64_t& v) { return BigEndian(v, beginWide ? 8 : 4); }
    // Refuses to seek past the end of the file, so a damaged length fails here and not at a later
    // read.
    bool Skip(std::uint64_t n)
    {
        return n <= Left() && file.Seek(static_cast<std::int64_t>(n), platform::SeekFrom::Current);
    }
    // Names are padded to a multiple of 4 bytes: a 5-byte name is followed by 3 bytes of padding,
    // and a 4-byte name by none.
    bool Name(std::string& out)
    {
        std::uint64_t n = 0;
        if (!Count(n) || n > NC_MAX_NAME * 4u)
            return false;
        out.assign(static_cast<std::size_t>(n), '\0');
        return Bytes(out.data(), out.size()) && Skip((4 - n % 4) % 4);
    }
    bool SkipName()
    {
        std::string ignored;
        return Name(ignored);
    }
    // Each attribute's values are padded to 4 bytes too: 3 shorts take 6 bytes plus 2. An unknown
    // type or an overflowing size counts as damage.
    bool SkipAttributes()
    {
        std::uint64_t n = 0;
        if (!List(n, 12))
            return false;
        for (std::uint64_t i = 0; i < n; ++i) {
            std::uint32_t type = 0;
            std::uint64_t count = 0, bytes = 0;
            if (!SkipName() || !Tag(type) || !Count(count) || TypeSize(type) == 0 ||
                __builtin_mul_overflow(count, TypeSize(type), &bytes) ||
                !Skip(bytes + (4 - bytes % 4) % 4))
                return false;
        }
        return true;
    }

    platform::BinaryFile& file;
    bool wide = false, beginWide = false;
};

} // namespace

// A file that does not start with the signature, or that cannot be rewound, is not walked and
// gives an empty message; isClassic tells these cases apart from a classic file.
std::string CheckClassic(platform::BinaryFile& file, ClassicExtent& classic, bool& isClassic)
{
    unsigned char magic[3] = {};
    isClassic = file.Read(magic, 3) == 3 && std::memcmp(magic, "CDF", 3) == 0;
    if (!isClassic || !file.Seek(0, platform::SeekFrom::Begin))
        return {};
    classic.Length = file.Length();
    return ClassicHeader(file).Walk(classic.Ends);
}
