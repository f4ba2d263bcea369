/*
 * Turns a unit random field value into each cell's velocities, density and quality, counts cells
 * whose unclipped values are not positive, and words the refusal or clip note about them.
 * ModelCells works out its scales, cap and floors once from the settings, and its per-value
 * methods reuse them.
 */
#include "random_media/ModelCells.h"

#include "platform/TextFile.h"

// Example: vp 3000 and e 0.05 give vpScale 150, vpCap 3900 and vpFloor 30; clip is set only for
// NonPositiveCells::Clip.
ModelCells::ModelCells(const RandomModelSettings& s)
    : vp(s.vp), vs(s.vs), density(s.density),
      vpCap(static_cast<float>(static_cast<double>(s.vp) * 1.3)), vpScale(s.e * s.vp),
      vsScale(s.e * s.vs), densityScale(s.e * s.density),
      clip(s.nonPositive == NonPositiveCells::Clip), vpFloor(NonPositiveFloor * s.vp),
      vsFloor(NonPositiveFloor * s.vs), densityFloor(NonPositiveFloor * s.density)
{
}

// Blocks 0, 1 and 2 are vp, vs and density, and any other block number gets the constant quality.
float ModelCells::Block(int block, float u) const
{
    switch (block) {
    case 0:
        return Vp(u);
    case 1:
        return Vs(u);
    case 2:
        return Density(u);
    default:
        return Quality;
    }
}

// Counts with the unclipped formulas, so the count is the same whether clipping is on or off.
long long CountNonPositive(const ModelCells& cells, const float* u, int nx, std::size_t rows,
                           std::size_t rowStride)
{
    long long count = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        const float* row = u + r * rowStride;
        for (int x = 0; x < nx; ++x)
            count += cells.NonPositive(row[x]) ? 1 : 0;
    }
    return count;
}

std::string NonPositiveRefusal(long long cells, long long total, float ePercent)
{
    return platform::Format(
        "%lld of the %lld cells of the model would have a velocity or density of 0 or below: "
        "the standard deviation e = %g %% is too large for this random field. Nothing was "
        "written. Choose a smaller e, or have such cells clipped to %g %% of the background "
        "value (kalder-cli random and kalder-random-mpi: --nonpositive clip).",
        cells, total, static_cast<double>(ePercent), NonPositiveFloor * 100.0);
}

std::string NonPositiveClipNote(long long cells, long long total)
{
    return platform::Format("%lld of the %lld cells of the model had a velocity or density of "
                            "0 or below and were set to %g %% of the background value.",
                            cells, total, NonPositiveFloor * 100.0);
}
