/*
 * Builds three kinds of background model, each filling one model row at a time. Constant writes
 * fixed values. Layered interpolates a depth table linearly at the row's depth, so every cell of a
 * row is equal. Volumes resamples up to five 3D volumes trilinearly with per-axis weights computed
 * once at construction, scales velocities and density to SI, and derives missing components from
 * the Brocher polynomials. ReadDepthTable parses and checks the table text before
 * LayeredBackground wraps it, and VolumeBackground checks the volumes' cells before handing the
 * model out. Where no source gives Q, it is DefaultQuality.
 */
#include "random_media/Background.h"

#include "numeric/NodeBracket.h"
#include "platform/Services.h"
#include "platform/TextFile.h"
#include "volume/Data3D.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

class Constant : public BackgroundModel {
public:
    Constant(float vp, float vs, float density) : vp(vp), vs(vs), density(density) {}
    // Y and Z are ignored: every cell gets the constants, with both Q values at DefaultQuality.
    void Row(const ModelPlacement& g, int, int, const BackgroundRow& out) const override
    {
        std::fill_n(out.vp, g.nx, vp);
        std::fill_n(out.vs, g.nx, vs);
        std::fill_n(out.density, g.nx, density);
        std::fill_n(out.qp, g.nx, DefaultQuality);
        std::fill_n(out.qs, g.nx, DefaultQuality);
    }
    std::string Describe() const override
    {
        return platform::Format("constant Vp %g m/s, Vs %g m/s, density %g kg/m3", vp, vs, density);
    }

private:
    float vp, vs, density;
};

class Layered : public BackgroundModel {
public:
    Layered(DepthTable t, std::string name) : t(std::move(t)), name(std::move(name)) {}
    void Row(const ModelPlacement& g, int, int z, const BackgroundRow& out) const override
    {
        // This is the depth of plane z; for example, startZ 100, stepZ 50 and z = 3 give 250.
        const double depth = g.startZ + z * static_cast<double>(g.stepZ);
        // A repeated depth starts the layer below it, as the resampled tomography files take it
        // and as a plane on a zone boundary belongs to the zone below; a grid depth within a
        // ten-thousandth of a step of a row is on it.
        const NodeBracket b = BracketNodes(t.depth, depth, 1e-4 * std::fabs(g.stepZ));
        // Lower and Upper index the two table rows around the depth, and Weight is the share of
        // the upper one. The same pair and weight serve all five columns.
        const auto i = static_cast<std::size_t>(b.Lower), j = static_cast<std::size_t>(b.Upper);
        const double f = b.Weight;
        // Interpolates in double and rounds once to float; for example, Weight 0.25 between Vp
        // 2000 and 3000 gives 2250.
        auto mix = [&](const std::vector<float>& v) {
            return static_cast<float>(v[i] + f * (static_cast<double>(v[j]) - v[i]));
        };
        std::fill_n(out.vp, g.nx, mix(t.vp));
        std::fill_n(out.vs, g.nx, mix(t.vs));
        std::fill_n(out.density, g.nx, mix(t.density));
        std::fill_n(out.qp, g.nx, mix(t.qp));
        std::fill_n(out.qs, g.nx, mix(t.qs));
    }
    std::string Describe() const override
    {
        return platform::Format("1D table \"%s\" (%zu rows, depth %g to %g)", name.c_str(),
                                t.depth.size(), t.depth.front(), t.depth.back());
    }

private:
    DepthTable t;
    std::string name;
};

// Trilinear weights of the model's cells along one axis of a volume.
struct AxisWeights {
    // For each model cell, i0 is the lower volume index of its interpolation pair and f is the
    // fraction toward the next index.
    std::vector<int> i0;
    std::vector<float> f;
    int lo = 0, hi = 0; // the volume's cells the model reaches
    // t is the model cell's position in volume indices, clamped so that cells beyond the volume's
    // edges take the edge value. Capping i at n - 2 keeps i + 1 inside the volume, so the last
    // node is reached as i = n - 2 with fraction 1: for n = 4 and t = 3, i = 2 and f = 1. With n =
    // 1, both are 0.
    AxisWeights(int cells, double start, double step, int n, float vStart, float vStep)
        : i0(static_cast<std::size_t>(cells)), f(i0.size())
    {
        // lo starts at the top and hi at the bottom so that the first cell sets both. Afterwards
        // they bound every volume index a model cell reads, including each pair's upper index.
        lo = n - 1;
        hi = 0;
        for (int k = 0; k < cells; ++k) {
            // For example, start 500, step 100 and k = 3 on a volume with vStart 0 and vStep 200
            // give t = 4.
            double t = (start + k * step - vStart) / vStep;
            t = std::clamp(t, 0.0, static_cast<double>(n - 1));
            int i = std::min(static_cast<int>(t), std::max(n - 2, 0));
            const double frac = n > 1 ? t - i : 0.0;
            i0[static_cast<std::size_t>(k)] = i;
            f[static_cast<std::size_t>(k)] = static_cast<float>(frac);
            lo = std::min(lo, i);
            hi = std::max(hi, std::min(i + 1, n - 1));
        }
    }
    // This is the upper index of a pair, clamped for a one-cell axis where i + 1 would leave the
    // volume.
    int Next(int i, int n) const { return std::min(i + 1, n - 1); }
};

bool KilometreUnit(const std::string& unit)
{
    // Volumes with these unit strings hold kilometre or gram values, which Check multiplies by
    // 1000.
    return unit == "km/s" || unit == "km s-1" || unit == "km.s-1" || unit == "g/cm3" ||
           unit == "g/cm^3" || unit == "g cm-3";
}

class Volumes : public BackgroundModel {
public:
    // The weights are formed once here from the placement and the reference grid; ref refers to
    // the caller's grid, not a copy.
    Volumes(const VolumeComponents& v, VolumeQuantity single, std::string name,
            const ModelPlacement& g, const CData3D& grid)
        : v(v), single(single), name(std::move(name)), ref(grid),
          wx(g.nx, g.startX, g.stepX, grid.NX, grid.StartX, grid.StepX),
          wy(g.ny, g.startY, g.stepY, grid.NY, grid.StartY, grid.StepY),
          wz(g.nz, g.startZ, g.stepZ, grid.NZ, grid.StartZ, grid.StepZ)
    {
    }

    // The scale to SI of each volume, and the first cell that cannot serve.
    std::string Check()
    {
        // Index c follows the order vp, vs, density, qp, qs, the same order Row and scale use.
        const CData3D* all[5] = {v.vp, v.vs, v.density, v.qp, v.qs};
        for (int c = 0; c < 5; ++c) {
            if (!all[c])
                continue;
            const CData3D& d = *all[c];
            // Every component is sampled with the reference grid's weights, so each must have its
            // size.
            if (d.NX != ref.NX || d.NY != ref.NY || d.NZ != ref.NZ)
                return "the background's components differ in size";
            float mn = 0, mx = 0;
            d.GetMinMax(mn, mx);
            // Q (c >= 3) is never scaled. A velocity or density volume is multiplied by 1000 when
            // its unit names km or g/cm3, or when its largest value is below 20; for example, a
            // maximum of 8.1 becomes 8100 m/s.
            scale[c] = c >= 3 ? 1.0f : (KilometreUnit(d.ValueUnit) || mx < 20.0f ? 1000.0f : 1.0f);
            // Only the box of cells the weights reach is scanned; values outside it never enter
            // the model.
            for (int z = wz.lo; z <= wz.hi; ++z)
                for (int y = wy.lo; y <= wy.hi; ++y)
                    for (int x = wx.lo; x <= wx.hi; ++x) {
                        const float value = d.Values[z][y][x];
                        // The negated comparison also catches NaN. The message tells NaN apart
                        // from 0 or below and names the first such cell in z, then y, then x
                        // order.
                        if (!(value > 0.0f) || !std::isfinite(value))
                            return platform::Format(
                                "the background has %s at cell (%d, %d, %d), inside the model: "
                                "every cell the model uses needs a positive value",
                                std::isnan(value) ? "no data (NaN)" : "a value of 0 or below", x,
                                y, z);
                    }
        }
        return {};
    }

    void Row(const ModelPlacement& g, int y, int z, const BackgroundRow& out) const override
    {
        float* rows[5] = {out.vp, out.vs, out.density, out.qp, out.qs};
        const CData3D* all[5] = {v.vp, v.vs, v.density, v.qp, v.qs};
        // Measured components are written first because the derivations below read out.vp and
        // out.vs.
        for (int c = 0; c < 5; ++c)
            if (all[c])
                Sample(*all[c], scale[c], y, z, g.nx, rows[c]);
        // the components the volumes lack, from the ones they have (km/s for the regressions)
        for (int x = 0; x < g.nx; ++x) {
            // Velocities go to km/s for the polynomials and back to m/s afterwards. Because
            // VolumeBackground requires Vp or Vs, both vpKm and vsKm hold a value after the two
            // derivations.
            double vpKm = all[0] ? out.vp[x] / 1000.0 : 0, vsKm = all[1] ? out.vs[x] / 1000.0 : 0;
            if (!all[0] && all[1])
                vpKm = BrocherVpFromVs(vsKm);
            if (!all[1] && all[0])
                vsKm = BrocherVsFromVp(vpKm);
            if (!all[0])
                out.vp[x] = static_cast<float>(vpKm * 1000.0);
            if (!all[1])
                out.vs[x] = static_cast<float>(vsKm * 1000.0);
            // Density comes from Vp, measured or derived, and is converted from g/cm3 to kg/m3.
            if (!all[2])
                out.density[x] = static_cast<float>(BrocherDensityFromVp(vpKm) * 1000.0);
            if (!all[3])
                out.qp[x] = DefaultQuality;
            if (!all[4])
                out.qs[x] = DefaultQuality;
        }
    }

    std::string Describe() const override
    {
        return platform::Format("volume \"%s\" (%d x %d x %d cells%s)", name.c_str(), ref.NX,
                                ref.NY, ref.NZ,
                                v.vp && v.vs && v.density ? ", five components"
                                : single == VolumeQuantity::Vs
                                    ? ", Vs; Vp and density from Brocher (2005)"
                                    : ", Vp; Vs and density from Brocher (2005)");
    }

private:
    void Sample(const CData3D& d, float s, int y, int z, int nx, float* out) const
    {
        // The Y and Z pairs and fractions are the same for the whole row; only the X pair changes
        // from cell to cell.
        const int j0 = wy.i0[static_cast<std::size_t>(y)], k0 = wz.i0[static_cast<std::size_t>(z)];
        const int j1 = wy.Next(j0, d.NY), k1 = wz.Next(k0, d.NZ);
        const float fy = wy.f[static_cast<std::size_t>(y)], fz = wz.f[static_cast<std::size_t>(z)];
        for (int x = 0; x < nx; ++x) {
            const int i0 = wx.i0[static_cast<std::size_t>(x)], i1 = wx.Next(i0, d.NX);
            const float fx = wx.f[static_cast<std::size_t>(x)];
            auto lerp = [](float a, float b, float f) { return a + f * (b - a); };
            auto plane = [&](int k) {
                return lerp(lerp(d.Values[k][j0][i0], d.Values[k][j0][i1], fx),
                            lerp(d.Values[k][j1][i0], d.Values[k][j1][i1], fx), fy);
            };
            // Bilinear in X and Y within planes k0 and k1, then linear in Z between them, and
            // finally multiplied by the component's scale.
            out[x] = lerp(plane(k0), plane(k1), fz) * s;
        }
    }

    VolumeComponents v;
    VolumeQuantity single;
    std::string name;
    const CData3D& ref;
    AxisWeights wx, wy, wz;
    // Set by Check for each present component; VolumeBackground runs Check before returning the
    // model.
    float scale[5] = {1, 1, 1, 1, 1};
};

} // namespace

double BrocherVpFromVs(double vs)
{
    // Horner form of a quartic in Vs, in km/s.
    return 0.9409 + vs * (2.0947 + vs * (-0.8206 + vs * (0.2683 + vs * -0.0251)));
}

double BrocherVsFromVp(double vp)
{
    // For example, Vp 6 km/s gives Vs of about 3.55 km/s.
    return 0.7858 + vp * (-1.2344 + vp * (0.7949 + vp * (-0.1238 + vp * 0.0064)));
}

double BrocherDensityFromVp(double vp)
{
    // There is no constant term; Vp 6 km/s gives about 2.72 g/cm3.
    return vp * (1.6612 + vp * (-0.4721 + vp * (0.0671 + vp * (-0.0043 + vp * 0.000106))));
}

std::unique_ptr<BackgroundModel> ConstantBackground(float vp, float vs, float density)
{
    return std::make_unique<Constant>(vp, vs, density);
}

std::string ReadDepthTable(const std::string& path, double depthScale, DepthTable& table)
{
    std::ifstream in(path);
    if (!in)
        return platform::Format("cannot open the 1D table \"%s\"", path.c_str());
    // The table is cleared first so that rows from an earlier read do not remain.
    table = {};
    std::string line;
    // number counts every line, skipped ones included, so messages name the line as it stands in
    // the file.
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Commas become blanks so that comma-separated and blank-separated rows parse alike.
        std::replace(line.begin(), line.end(), ',', ' ');
        const auto first = line.find_first_not_of(" \t\r");
        // Leading blanks are skipped before the '#' test, so an indented comment line is skipped
        // as well.
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::istringstream fields(line);
        double v[6];
        int got = 0;
        while (got < 6 && fields >> v[got])
            ++got;
        std::string rest;
        // Fewer than six numbers, a non-number among them, or anything after the sixth refuses the
        // line.
        if (got < 6 || (fields >> rest))
            return platform::Format("the 1D table \"%s\", line %d: expected six numbers (depth, "
                                    "Vp, Vs, density, Qp, Qs)",
                                    path.c_str(), number);
        // The depth may be any finite value; the other five numbers must be above 0.
        for (int k = 0; k < 6; ++k)
            if (!std::isfinite(v[k]) || (k > 0 && !(v[k] > 0)))
                return platform::Format("the 1D table \"%s\", line %d: %s", path.c_str(), number,
                                        k == 0 ? "the depth is not a number"
                                               : "velocities, density and Q must be above 0");
        // Equal depths are allowed and form a discontinuity; a smaller depth is refused. The
        // comparison uses the scaled depth.
        if (!table.depth.empty() && v[0] * depthScale < table.depth.back())
            return platform::Format(
                "the 1D table \"%s\", line %d: depths must not decrease downward", path.c_str(),
                number);
        table.depth.push_back(v[0] * depthScale);
        table.vp.push_back(static_cast<float>(v[1]));
        table.vs.push_back(static_cast<float>(v[2]));
        table.density.push_back(static_cast<float>(v[3]));
        table.qp.push_back(static_cast<float>(v[4]));
        table.qs.push_back(static_cast<float>(v[5]));
    }
    if (table.depth.empty())
        return platform::Format("the 1D table \"%s\" has no rows", path.c_str());
    // Each column is judged on its own: a Vp column whose largest value is 8.0 is taken as km/s
    // and becomes 8000. The Q columns are never scaled.
    auto toSi = [](std::vector<float>& column) {
        if (*std::max_element(column.begin(), column.end()) < 20.0f)
            for (float& value : column)
                value *= 1000.0f;
    };
    toSi(table.vp);
    toSi(table.vs);
    toSi(table.density);
    // This test runs after scaling so that Vs and Vp are compared in the same unit.
    for (std::size_t i = 0; i < table.vp.size(); ++i)
        if (!(table.vs[i] < table.vp[i]))
            return platform::Format("the 1D table \"%s\": Vs is not below Vp at depth %g",
                                    path.c_str(), table.depth[i]);
    return {};
}

std::unique_ptr<BackgroundModel> LayeredBackground(DepthTable table, std::string name)
{
    return std::make_unique<Layered>(std::move(table), std::move(name));
}

std::unique_ptr<BackgroundModel> VolumeBackground(const VolumeComponents& volumes,
                                                  VolumeQuantity single, std::string name,
                                                  const ModelPlacement& grid, std::string* error)
{
    VolumeComponents v = volumes;
    // a single volume is the quantity it holds
    const CData3D* any = v.vp ? v.vp : v.vs ? v.vs : v.density;
    if (!any || !any->HasReadableData()) {
        *error = "the background volume has no cells";
        return nullptr;
    }
    // Density alone yields no velocity, since both polynomials start from Vp or Vs.
    if (!v.vp && !v.vs) {
        *error = "the background needs Vp or Vs";
        return nullptr;
    }
    // Only the X and Y units are tested for degrees.
    for (const std::string* unit : {&any->UnitX, &any->UnitY})
        if (unit->find("degree") != std::string::npos) {
            *error = "the background's axes are in degrees: the model needs axes in metres "
                     "(resample it onto a metric grid first)";
            return nullptr;
        }
    auto b = std::make_unique<Volumes>(v, single, std::move(name), grid, *any);
    // Any bad cell or size mismatch found by Check refuses the whole model.
    if (std::string why = b->Check(); !why.empty()) {
        *error = why;
        return nullptr;
    }
    return b;
}
