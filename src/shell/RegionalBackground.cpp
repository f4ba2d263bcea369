/*
 * Serves a CIntermediateModel as a BackgroundModel. The constructor queries the model once for
 * each grid column, and Row then fills one row of cells at one depth from that cache without
 * calling the model again. Depth is measured from each column's first top. Missing values are
 * derived from the ones present, and every output is scaled by 1000.
 */
#include "shell/RegionalBackground.h"

#include "platform/TextFile.h"
#include "regional/IntermediateModel.h"

#include <algorithm>
#include <vector>

namespace {

class Regional : public BackgroundModel {
public:
    Regional(const CIntermediateModel& model, float xOffset, float yOffset,
             const ModelPlacement& g, std::string name)
        : nx(g.nx), name(std::move(name)), gridNX(model.NX), gridNY(model.NY)
    {
        // Columns are stored row by row with x fastest, matching Row's index y*nx+x. Row's grid
        // must have the same nx and ny as this one.
        columns.reserve(static_cast<std::size_t>(g.nx) * g.ny);
        for (int y = 0; y < g.ny; ++y)
            for (int x = 0; x < g.nx; ++x) {
                CIntermediateData c;
                model.QueryLogged(static_cast<float>(g.startX + x * g.stepX) - xOffset,
                                  static_cast<float>(g.startY + y * g.stepY) - yOffset, c,
                                  nullptr);
                // Each column gets the model's layer count, which Row clamps to 1..MaxLayers.
                c.LayerCount = model.GetLayerCount();
                columns.push_back(c);
            }
    }

    void Row(const ModelPlacement& g, int y, int z, const BackgroundRow& out) const override
    {
        const double depth = g.startZ + z * g.stepZ;
        for (int x = 0; x < g.nx; ++x) {
            const CIntermediateData& c = columns[static_cast<std::size_t>(y) * nx + x];
            const int layers = std::clamp(c.LayerCount, 1, CIntermediateData::MaxLayers);
            // k is the last layer whose top lies at most depth below the first top. For example,
            // with tops {500, 400, 200} and depth 150: 500-400=100 ≤ 150 gives k=1, and 300 > 150
            // leaves it at 1.
            int k = 0;
            for (int l = 1; l < layers; ++l)
                if (c.top[0] - c.top[l] <= depth)
                    k = l;
            // A value of zero or less counts as missing. The order matters: Vp may be derived from
            // this Vs, and density from the chosen Vp.
            const double vs = c.Vs[k] > 0 ? c.Vs[k] : BrocherVsFromVp(c.Vp[k]);
            const double vp = c.Vp[k] > 0 ? c.Vp[k] : BrocherVpFromVs(vs);
            const double rho = c.density[k] > 0 ? c.density[k] : BrocherDensityFromVp(vp);
            // For example, 2.5 becomes 2500.
            out.vp[x] = static_cast<float>(vp * 1000);
            out.vs[x] = static_cast<float>(vs * 1000);
            out.density[x] = static_cast<float>(rho * 1000);
            out.qp[x] = out.qs[x] = DefaultQuality;
        }
    }

    std::string Describe() const override
    {
        return platform::Format("regional layered model \"%s\" (%d x %d columns; missing Vp and "
                                "density from Brocher (2005))",
                                name.c_str(), gridNX, gridNY);
    }

private:
    int nx;
    std::string name;
    int gridNX, gridNY;
    std::vector<CIntermediateData> columns;
};

} // namespace

std::unique_ptr<BackgroundModel> RegionalBackground(const CIntermediateModel& model,
                                                    float xOffset, float yOffset,
                                                    const ModelPlacement& grid, std::string name)
{
    return std::make_unique<Regional>(model, xOffset, yOffset, grid, std::move(name));
}
