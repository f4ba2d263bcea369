#include "distributed/BackgroundVolume.h"

#include "exchange/NetcdfFile.h"
#include "exchange/NpyFile.h"
#include "exchange/VtiFile.h"
#include "platform/BinaryFile.h"
#include "volume/FDLayout.h"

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
    FDModelHeader h;
    // a model with its own layer thicknesses is no uniform grid
    if (!ReadFDModelLayout(*file, h).empty() || !h.Thickness.empty())
        return "not fd";
    const int nx = h.NX, ny = h.NY, nz = h.NZ;
    const float steps[3] = {h.StepX, h.StepY, h.StepZ};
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
        return "--background: " + r.Message;
    volumes.push_back(std::move(one));
    return {};
}
