/*
 * Reads and writes NumPy .npy arrays. ReadNpyHeader checks the signature and version, reads the
 * header length and text (ReadPreamble), then parses the header's dict with DictReader
 * (ParseDictionary) into an NpyHeader. ReadNpy turns the shape into a grid, checks that the values
 * fit in the file, and reads them by rows or, for fortran_order, by columns. Writing emits a
 * version 1.0 header for little-endian float32 followed by the rows, through a temporary file, and
 * then a sidecar holding steps and starts. DictReader's methods share one cursor over the text,
 * and each skips blanks before it looks.
 */
#include "exchange/NpyFile.h"

#include "exchange/NpySidecar.h"
#include "exchange/ValueRows.h"
#include "platform/BinaryFile.h"
#include "platform/OutputTarget.h"
#include "platform/TextFile.h"
#include "volume/Data3D.h"

#include <cstring>

using platform::BinaryFile;
using platform::Format;

namespace {

// Real headers are a few hundred bytes; this bounds what a hostile length makes us read.
constexpr std::uint32_t MaxHeaderBytes = 1u << 20;

// A reader of the header's Python dict literal: string keys; string, True/False and tuple of
// integers values.
class DictReader {
public:
    // Keeps a reference to text, so the string must outlive the reader; the cursor starts at its
    // first character.
    explicit DictReader(const std::string& text) : s(text) {}

    void Blank()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
            ++i;
    }
    // Consumes c only when it is the next non-blank character; otherwise the cursor stays just
    // past the blanks.
    bool Take(char c)
    {
        Blank();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    bool Peek(char c)
    {
        Blank();
        return i < s.size() && s[i] == c;
    }
    // Quoted text with no escapes: it ends at the next quote of the same kind, so 'a"b' yields
    // a"b. A missing closing quote fails.
    bool String(std::string& out)
    {
        Blank();
        if (i >= s.size() || (s[i] != '\'' && s[i] != '"'))
            return false;
        const char quote = s[i++];
        std::string::size_type end = s.find(quote, i);
        if (end == std::string::npos)
            return false;
        out = s.substr(i, end - i);
        i = end + 1;
        return true;
    }
    bool Word(const char* w)
    {
        Blank();
        std::size_t n = std::strlen(w);
        // Matches w as a prefix at the cursor; fewer remaining characters than w has make compare
        // differ, so a cut-off word fails.
        if (s.compare(i, n, w) == 0) {
            i += n;
            return true;
        }
        return false;
    }
    // A non-negative integer (Python 2 files may append 'L').
    bool Integer(std::int64_t& out)
    {
        Blank();
        std::size_t j = i;
        out = 0;
        // Digits accumulate in 64 bits; an overflow returns false with the cursor unmoved. For
        // example, "12L" yields 12 and leaves the cursor past the L.
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            if (__builtin_mul_overflow(out, 10, &out) ||
                __builtin_add_overflow(out, s[j] - '0', &out))
                return false;
            ++j;
        }
        // No digit at the cursor fails, so a signed value such as "-1" is refused.
        if (j == i)
            return false;
        if (j < s.size() && (s[j] == 'L' || s[j] == 'l'))
            ++j;
        i = j;
        return true;
    }
    bool Tuple(std::vector<std::int64_t>& out)
    {
        out.clear();
        if (!Take('('))
            return false;
        // Accepts "()", "(3,)" and "(3, 4)": every entry must be followed by a comma or the
        // closing parenthesis. More than 32 entries fail.
        while (!Take(')')) {
            std::int64_t v = 0;
            if (out.size() >= 32 || !Integer(v))
                return false;
            out.push_back(v);
            if (!Take(',') && !Peek(')'))
                return false;
        }
        return true;
    }

private:
    const std::string& s;
    std::size_t i = 0;
};

// descr such as "<f4", ">i2", "|u1": byte order, kind and size.
bool ParseDescr(const std::string& d, ElementType& type, bool& bigEndian)
{
    // The descr needs a byte-order character plus a code of at least two characters; "<f4" is the
    // shortest accepted.
    if (d.size() < 3)
        return false;
    const char order = d[0];
    if (order != '<' && order != '>' && order != '|' && order != '=')
        return false;
    // Only '>' means big-endian; '<', '=' and '|' are all read as little-endian.
    bigEndian = order == '>';
    const std::string code = d.substr(1);
    struct Known {
        const char* code;
        ElementType type;
    };
    static const Known known[] = {
        {"f4", ElementType::Float32}, {"f8", ElementType::Float64}, {"i1", ElementType::Int8},
        {"u1", ElementType::UInt8},   {"i2", ElementType::Int16},   {"u2", ElementType::UInt16},
        {"i4", ElementType::Int32},   {"u4", ElementType::UInt32},  {"i8", ElementType::Int64},
        {"u8", ElementType::UInt64},
    };
    for (const Known& k : known)
        if (code == k.code) {
            type = k.type;
            // '|' (no byte order) is only meaningful for one-byte elements.
            return order != '|' || ElementBytes(type) == 1;
        }
    return false;
}

std::string HeaderError(const std::string& path, const std::string& what)
{
    return Format("Cannot read \"%s\" as a NumPy file: %s.", path.c_str(), what.c_str());
}

// The header dict text for a float32 array of shape (nz, ny, nx), padded so that the data
// starts at a multiple of 64 bytes (10 bytes of preamble in version 1.0).
std::string HeaderText(int nx, int ny, int nz)
{
    std::string dict =
        Format("{'descr': '<f4', 'fortran_order': False, 'shape': (%d, %d, %d), }", nz, ny, nx);
    // The total counts the 10-byte preamble and the final newline. For example, a 70-character
    // dict gives total 81, padded to 128; 47 spaces are appended, the header is 118 bytes, and the
    // data starts at byte 128.
    std::size_t total = 10 + dict.size() + 1;
    std::size_t padded = (total + 63) / 64 * 64;
    dict.append(padded - total, ' ');
    return dict + "\n";
}

// The signature, version and header length; the header's text into text, and the bytes before
// it into preamble.
std::string ReadPreamble(BinaryFile& file, NpyHeader& h, std::string& text, std::int64_t& preamble)
{
    const std::string& path = file.Path();
    unsigned char pre[8];
    // Bytes 6 and 7 of the preamble hold the major and minor version.
    if (file.Read(pre, 8) != 8 || std::memcmp(pre, "\x93NUMPY", 6) != 0)
        return HeaderError(path, "the file does not start with the NumPy signature");
    h.Major = pre[6];
    h.Minor = pre[7];
    if (h.Major < 1 || h.Major > 3)
        return HeaderError(path, Format("format version %d.%d is not known", h.Major, h.Minor));
    std::uint32_t length = 0;
    // Version 1 stores the header length in two little-endian bytes (a 10-byte preamble); versions
    // 2 and 3 store it in four (a 12-byte preamble).
    if (h.Major == 1) {
        unsigned char b[2];
        if (file.Read(b, 2) != 2)
            return HeaderError(path, "the file ends inside the header");
        length = static_cast<std::uint32_t>(b[0] | b[1] << 8);
        preamble = 10;
    } else {
        unsigned char b[4];
        if (file.Read(b, 4) != 4)
            return HeaderError(path, "the file ends inside the header");
        length = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                 static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        preamble = 12;
    }
    const std::int64_t fileLength = file.Length();
    // A negative file length skips the comparison with the file, leaving MaxHeaderBytes as the
    // only bound.
    if (length > MaxHeaderBytes || (fileLength >= 0 && preamble + length > fileLength))
        return HeaderError(path, Format("the header length %u exceeds the file", length));
    text.assign(length, '\0');
    if (file.Read(text.data(), length) != length)
        return HeaderError(path, "the file ends inside the header");
    return {};
}

// The header's dictionary: descr, fortran_order and shape, each once, nothing else.
std::string ParseDictionary(const std::string& path, const std::string& text, NpyHeader& h)
{
    DictReader r(text);
    bool haveDescr = false, haveOrder = false, haveShape = false;
    if (!r.Take('{'))
        return HeaderError(path, "the header is not a dictionary");
    // Keys may come in any order. After each value there must be a comma or the closing brace, so
    // a trailing comma before '}' is accepted.
    while (!r.Take('}')) {
        std::string key;
        if (!r.String(key) || !r.Take(':'))
            return HeaderError(path, "the header dictionary is malformed");
        if (key == "descr") {
            std::string descr;
            if (!r.String(descr))
                return HeaderError(path, "the element type is not a simple type (structured "
                                         "arrays are not read)");
            if (!ParseDescr(descr, h.Type, h.BigEndian))
                return HeaderError(path, Format("the element type '%s' is not read (float32, "
                                                "float64 and integers are)",
                                                descr.c_str()));
            haveDescr = true;
        } else if (key == "fortran_order") {
            if (r.Word("True"))
                h.FortranOrder = true;
            else if (r.Word("False"))
                h.FortranOrder = false;
            else
                return HeaderError(path, "fortran_order is neither True nor False");
            haveOrder = true;
        } else if (key == "shape") {
            if (!r.Tuple(h.Shape))
                return HeaderError(path, "the shape is not a tuple of sizes");
            haveShape = true;
        } else {
            return HeaderError(path, Format("the header has an unknown key '%s'", key.c_str()));
        }
        if (!r.Take(',') && !r.Peek('}'))
            return HeaderError(path, "the header dictionary is malformed");
    }
    if (!haveDescr || !haveOrder || !haveShape)
        return HeaderError(path, "the header lacks descr, fortran_order or shape");
    return {};
}

} // namespace

std::string ReadNpyHeader(BinaryFile& file, NpyHeader& h)
{
    std::string text;
    std::int64_t preamble = 0;
    if (std::string error = ReadPreamble(file, h, text, preamble); !error.empty())
        return error;
    if (std::string error = ParseDictionary(file.Path(), text, h); !error.empty())
        return error;
    // The values start right after the header text; for a header written by HeaderText this is a
    // multiple of 64.
    h.DataOffset = preamble + static_cast<std::int64_t>(text.size());
    return {};
}

ExchangeResult ReadNpy(BinaryFile& file, CData3D& volume, const ExchangeGrid& geometry)
{
    ExchangeResult result;
    const std::string& path = file.Path();
    NpyHeader h;
    result.FailIf(ReadNpyHeader(file, h));
    if (!result.Ok())
        return result;

    // Shape (NZ, NY, NX), or (NY, NX) for one plane.
    ExchangeGrid grid = geometry;
    // NumPy's shape runs slowest first, so (10, 20, 30) gives NX 30, NY 20, NZ 10, and (20, 30)
    // gives NX 30, NY 20, NZ 1.
    if (h.Shape.size() == 3) {
        grid.N[0] = h.Shape[2], grid.N[1] = h.Shape[1], grid.N[2] = h.Shape[0];
    } else if (h.Shape.size() == 2) {
        grid.N[0] = h.Shape[1], grid.N[1] = h.Shape[0], grid.N[2] = 1;
    } else {
        result.FailIf(Format("Cannot read \"%s\": the array has %zu dimensions; Kalder reads "
                             "3 (NZ, NY, NX) or 2 (NY, NX).",
                             path.c_str(), h.Shape.size()));
        return result;
    }
    result.FailIf(CheckGrid(path, grid));
    if (result.Ok())
        result.FailIf(CheckGeometry(path, grid));
    if (!result.Ok())
        return result;
    // The element count fits 63 bits (CheckGrid bounds it by memory), the bytes may not.
    std::int64_t need = 0;
    const std::int64_t fileLength = file.Length();
    // need is cells times element size; for example, 30 × 20 × 10 float64 values need 48000 bytes
    // after DataOffset. Extra bytes after the values are not refused.
    if (__builtin_mul_overflow(grid.Cells(), static_cast<std::int64_t>(ElementBytes(h.Type)),
                               &need) ||
        (fileLength >= 0 && need > fileLength - h.DataOffset)) {
        result.FailIf(
            Format("Cannot read \"%s\": the shape needs %lld bytes of values, the file "
                   "holds %lld.",
                   path.c_str(), static_cast<long long>(need),
                   static_cast<long long>(std::max<std::int64_t>(0, fileLength - h.DataOffset))));
        return result;
    }

    PrepareVolume(volume, grid);
    // fortran_order arrays are stored with the first index fastest, so they take the column
    // reader.
    RowReadResult read = h.FortranOrder ? ReadColumnsInto(file, h.Type, h.BigEndian, volume)
                                        : ReadRowsInto(file, h.Type, h.BigEndian, volume);
    ApplyGrid(volume, grid);
    result.Bytes = read.Bytes;
    // Missing values add a note instead of failing the read.
    if (read.Missing > 0)
        result.Notes.push_back(MissingValuesText(path, read.Missing, grid.Cells()));
    return result;
}

ExchangeResult ReadNpyFile(const std::string& path, CData3D& volume, const NpyReadOptions& options)
{
    ExchangeResult result;
    ExchangeGrid geometry;
    for (int a = 0; a < 3; ++a) {
        geometry.Step[a] = options.Step[a];
        geometry.Start[a] = options.Start[a];
    }
    // The sidecar's steps and starts are read over those of the options; any sidecar error stops
    // the read before the array is opened.
    if (options.UseSidecar) {
        std::string error;
        ReadNpySidecar(path, geometry, error);
        if (!error.empty()) {
            result.FailIf(error);
            return result;
        }
    }
    std::string error;
    auto file = platform::OpenBinaryRead(path, &error);
    if (!file) {
        result.FailIf(Format("Cannot open \"%s\": %s.", path.c_str(), error.c_str()));
        return result;
    }
    return ReadNpy(*file, volume, geometry);
}

ExchangeResult WriteNpy(const CData3D& volume, BinaryFile& file)
{
    ExchangeResult result;
    result.FailIf(CheckWritable(volume, file.Path()));
    if (!result.Ok())
        return result;
    const std::string header = HeaderText(volume.NX, volume.NY, volume.NZ);
    // The version 1.0 preamble: signature, version 1.0, then the header length in two
    // little-endian bytes. HeaderText's dict with three int sizes stays far below 65536 bytes.
    unsigned char pre[10] = {0x93,
                             'N',
                             'U',
                             'M',
                             'P',
                             'Y',
                             1,
                             0,
                             static_cast<unsigned char>(header.size() & 0xFF),
                             static_cast<unsigned char>(header.size() >> 8)};
    bool ok = file.Write(pre, sizeof pre) && file.Write(header.data(), header.size());
    // The values follow the header as rows, and the bytes written are counted into result.Bytes.
    ok = ok && WriteRowsFrom(volume, file, result.Bytes);
    if (!ok)
        result.FailIf(
            Format("Cannot write \"%s\": a write failed (disk full?).", file.Path().c_str()));
    return result;
}

ExchangeResult WriteNpyFile(const CData3D& volume, const std::string& path)
{
    ExchangeResult result;
    // Checked before WriteThroughTemporary, so a volume that cannot be written creates no file.
    result.FailIf(CheckWritable(volume, path));
    if (!result.Ok())
        return result;
    result = WriteThroughTemporary(path, [&](BinaryFile& file) { return WriteNpy(volume, file); });
    // A stream has no place beside it for the sidecar (and standard output no name to derive
    // one from): the array goes alone.
    if (!result.Ok() || platform::ResolveOutput(path).IsStream())
        return result;
    const std::string sidecar = SidecarPath(path);
    const std::string text = NpySidecarText(volume);
    // The sidecar goes through its own temporary file after the array has been committed. Its
    // failure leaves the array in place but fails the result, and both messages are joined.
    ExchangeResult side = WriteThroughTemporary(sidecar, [&](BinaryFile& file) {
        ExchangeResult r;
        if (!file.Write(text.data(), text.size()))
            r.FailIf(Format("Cannot write \"%s\": a write failed (disk full?).", sidecar.c_str()));
        return r;
    });
    if (!side.Ok())
        result.FailIf(side.Message +
                      Format(" \"%s\" was written without its steps and starts.", path.c_str()));
    return result;
}
