#include "distributed/BackgroundVolume.h"

#include "exchange/NetcdfFile.h"
#include "exchange/NpyFile.h"
#include "exchange/VtiFile.h"
#include "platform/BinaryFile.h"

#include <cstdint>
#include <cstring>

namespace {

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// An FD 3D model: NX, NY, NZ, three steps, the thickness flag, five blocks of NZ * NY * NX
// floats; only flag 0 (no thickness block) is taken. Returns "" when read, "not fd" when the file
// is no such model, or why it failed.
std::string ReadFDComponents(const std::string& path,
                             std::vector<std::unique_ptr<CData3D>>& volumes)
{
    auto file = platform::OpenBinaryRead(path);
    if (!file)
        return "cannot be opened";
    std::int32_t words[7] = {};
    if (file->Read(words, sizeof words) != sizeof words)
        return "not fd";
    const std::int32_t nx = words[0], ny = words[1], nz = words[2], flag = words[6];
    if (nx < 1 || ny < 1 || nz < 1 || flag != 0)
        return "not fd";
    std::int64_t cells = 0, bytes = 0;
    if (__builtin_mul_overflow(static_cast<std::int64_t>(nx) * ny, nz, &cells) ||
        __builtin_mul_overflow(cells, std::int64_t{20}, &bytes) || file->Length() != 28 + bytes)
        return "not fd";
    float steps[3];
    std::memcpy(steps, words + 3, sizeof steps);
    for (int c = 0; c < 5; ++c) {
        auto v = std::make_unique<CData3D>();
        v->NX = nx, v->NY = ny, v->NZ = nz;
        v->Allocate(nx, ny, nz);
        v->StepX = steps[0], v->StepY = steps[1], v->StepZ = steps[2];
        for (int z = 0; z < nz; ++z)
            for (int y = 0; y < ny; ++y)
                if (file->Read(v->Values[z][y], static_cast<std::size_t>(nx) * 4) !=
                    static_cast<std::int64_t>(nx) * 4)
                    return "ends early";
        volumes.push_back(std::move(v));
    }
    return {};
}

} // namespace

double BackgroundAxisMetres(const std::string& unit)
{
    if (unit == "m" || unit == "metres" || unit == "meters" || unit.empty())
        return 1;
    if (unit == "km" || unit == "kilometres" || unit == "kilometers")
        return 1000;
    return 0;
}

std::string ReadBackgroundVolumes(const std::string& path,
                                  std::vector<std::unique_ptr<CData3D>>& volumes)
{
    volumes.clear();
    auto one = std::make_unique<CData3D>();
    ExchangeResult r;
    if (EndsWith(path, ".nc"))
        r = ReadNetcdfFile(path, *one);
    else if (EndsWith(path, ".vti"))
        r = ReadVtiFile(path, *one);
    else if (EndsWith(path, ".npy"))
        r = ReadNpyFile(path, *one);
    else {
        const std::string fd = ReadFDComponents(path, volumes);
        if (fd.empty())
            return {};
        volumes.clear();
        return "--background \"" + path + "\": " +
               (fd == "not fd" ? std::string("neither NetCDF (.nc), VTK (.vti), NumPy (.npy) nor "
                                             "an FD 3D model without layer thicknesses")
                               : fd);
    }
    if (!r.Ok())
        return "--background: " + r.Error;
    volumes.push_back(std::move(one));
    return {};
}
