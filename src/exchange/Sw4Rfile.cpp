// SW4's rfile: header, one topography block and one material block (see SimulationFormats.h).

#include "exchange/SimulationFormats.h"

#include "platform/BinaryFile.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using platform::Format;

namespace {

// Little pieces of the header, appended in the file's order.
struct Bytes {
    std::vector<char> data;
    template <typename T> void Put(T v)
    {
        const char* p = reinterpret_cast<const char*>(&v);
        data.insert(data.end(), p, p + sizeof v);
    }
    void Put(const std::string& s) { data.insert(data.end(), s.begin(), s.end()); }
};

void PutBlockHeader(Bytes& b, double hh, double hv, double z0, int nc, int ni, int nj, int nk)
{
    b.Put(hh), b.Put(hv), b.Put(z0);
    b.Put(std::int32_t{nc}), b.Put(std::int32_t{ni}), b.Put(std::int32_t{nj});
    b.Put(std::int32_t{nk});
}

// The header and both block headers: the topography block, flat, and the material block of nc
// components, z the depth below sea level.
Bytes RfileHeader(const SimulationGrid& g, const Sw4RfileOptions& o, bool att, int nc,
                  const std::string& projection)
{
    Bytes header;
    header.Put(std::int32_t{1}); // magic: tells the reader the byte order
    header.Put(std::int32_t{4}); // prec: float32 values
    header.Put(std::int32_t{att ? 1 : 0});
    header.Put(o.azimuth), header.Put(o.lon0), header.Put(o.lat0);
    header.Put(static_cast<std::int32_t>(projection.size()));
    header.Put(projection);
    header.Put(std::int32_t{2});
    // block 1, the topography: the model's top plane, flat; z0 and hv are not used by readers
    PutBlockHeader(header, g.stepX, g.stepZ, 0.0, 1, g.nx, g.ny, 1);
    // block 2, the material: z is the depth below sea level
    const double z0 = g.startZ - o.place.elevation;
    PutBlockHeader(header, g.stepX, g.stepZ, z0, nc, g.nx, g.ny, g.nz);
    return header;
}

// The material block's values. The file runs i (X) slowest and the component fastest; the model
// gives rows along X. A slab of X is gathered from every row, then written whole.
std::string WriteMaterial(SimulationModel& model, platform::AtomicFile& file, bool att, int nc,
                          std::int64_t memoryBytes, const std::string& path)
{
    const SimulationGrid& g = model.Grid();
    std::string error;
    const std::int64_t perX = std::int64_t{g.ny} * g.nz * nc * 4;
    const int slab = static_cast<int>(std::clamp<std::int64_t>(memoryBytes / perX, 1, g.nx));
    std::vector<float> values(static_cast<std::size_t>(slab) * g.ny * g.nz * nc);
    std::vector<float> row(static_cast<std::size_t>(slab) * 5);
    float* c[5];
    for (int k = 0; k < 5; ++k)
        c[k] = row.data() + static_cast<std::size_t>(k) * slab;
    // SW4's order within a point: rho, Vp, Vs, Qp, Qs
    const SimulationRows rows{c[1], c[2], c[0], att ? c[3] : nullptr, att ? c[4] : nullptr};
    for (int x0 = 0; x0 < g.nx; x0 += slab) {
        const int width = std::min(slab, g.nx - x0);
        for (int z = 0; z < g.nz; ++z)
            for (int y = 0; y < g.ny; ++y) {
                if (!model.ReadRow(y, z, x0, width, rows, &error))
                    return error;
                for (int i = 0; i < width; ++i) {
                    float* point =
                        values.data() + ((static_cast<std::size_t>(i) * g.ny + y) * g.nz + z) * nc;
                    for (int k = 0; k < nc; ++k)
                        point[k] = c[k][i];
                }
            }
        if (!file.Write(values.data(), static_cast<std::size_t>(width) * perX))
            return Format("cannot write \"%s\"", path.c_str());
    }
    return {};
}

} // namespace

std::string DefaultSw4Projection(double lon0, double lat0)
{
    return Format("+proj=tmerc +datum=WGS84 +units=m +lon_0=%.8g +lat_0=%.8g", lon0, lat0);
}

std::string WriteSw4Rfile(SimulationModel& model, const Sw4RfileOptions& o, const std::string& path,
                          std::int64_t memoryBytes)
{
    const SimulationGrid& g = model.Grid();
    // one horizontal spacing: X and Y steps equal to float precision
    if (std::fabs(g.stepX - g.stepY) > 1e-6 * std::max(g.stepX, g.stepY))
        return Format("an rfile has one horizontal spacing hh, but StepX = %g m and StepY = %g m "
                      "differ: resample the model to equal X and Y steps first",
                      g.stepX, g.stepY);
    for (double v : {o.azimuth, o.lon0, o.lat0, o.place.elevation})
        if (!std::isfinite(v))
            return "the azimuth, origin and elevation must be finite numbers";
    const bool att = o.quality && model.HasQuality();
    const int nc = att ? 5 : 3;
    const std::string projection =
        o.projection.empty() ? DefaultSw4Projection(o.lon0, o.lat0) : o.projection;

    const Bytes header = RfileHeader(g, o, att, nc, projection);

    std::string error;
    auto file = platform::AtomicFile::Create(path, &error);
    if (!file)
        return Format("cannot write \"%s\": %s", path.c_str(), error.c_str());
    file->WriteBehind();
    if (!file->Write(header.data.data(), header.data.size()))
        return Format("cannot write \"%s\"", path.c_str());
    {
        const float top = static_cast<float>(o.place.elevation - g.startZ);
        std::vector<float> plane(static_cast<std::size_t>(g.nx) * g.ny, top);
        if (!file->Write(plane.data(), plane.size() * 4))
            return Format("cannot write \"%s\"", path.c_str());
    }

    if (std::string why = WriteMaterial(model, *file, att, nc, memoryBytes, path); !why.empty())
        return why;
    if (!file->Commit(&error))
        return Format("cannot write \"%s\": %s", path.c_str(), error.c_str());
    return {};
}
