// OpenSWPC's layered 1D model, the fn_lhm file of vmodel_type 'lhm' and 'lgm' (see
// SimulationFormats.h).

#include "exchange/SimulationFormats.h"

#include "platform/TextFile.h"

#include <cmath>

using platform::Format;

namespace {

bool SameValues(const LayerTable& t, std::size_t a, std::size_t b)
{
    return t.vp[a] == t.vp[b] && t.vs[a] == t.vs[b] && t.density[a] == t.density[b] &&
           t.qp[a] == t.qp[b] && t.qs[a] == t.qs[b];
}

// Why the table cannot be written, or empty.
std::string CheckTable(const LayerTable& t)
{
    const std::size_t n = t.depth.size();
    if (n == 0)
        return "the 1D table has no rows";
    if (t.vp.size() != n || t.vs.size() != n || t.density.size() != n || t.qp.size() != n ||
        t.qs.size() != n)
        return "the 1D table's columns differ in length";
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(t.depth[i]) || (i > 0 && t.depth[i] < t.depth[i - 1]))
            return Format("row %zu of the 1D table: depths must be numbers that do not decrease "
                          "downward",
                          i + 1);
        for (float v : {t.vp[i], t.density[i], t.qp[i], t.qs[i]})
            if (!std::isfinite(v) || !(v > 0))
                return Format("row %zu of the 1D table: Vp, density, Qp and Qs must be above 0",
                              i + 1);
        if (!std::isfinite(t.vs[i]) || t.vs[i] < 0)
            return Format("row %zu of the 1D table: Vs must be 0 or above", i + 1);
    }
    return {};
}

// The rows to write, by index: for 'lhm' the first row of each constant layer (a table that
// changes between two depths is refused), for 'lgm' every row.
std::string ChooseRows(const LayerTable& t, bool lhm, std::vector<std::size_t>& rows)
{
    const std::size_t n = t.depth.size();
    if (!lhm) {
        for (std::size_t i = 0; i < n; ++i)
            rows.push_back(i);
        return {};
    }
    // constant layers only: between two depths the values must not change
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (t.depth[i + 1] > t.depth[i] && !SameValues(t, i, i + 1))
            return Format("the table changes between the depths %g m and %g m (Vp %g to %g "
                          "m/s): OpenSWPC's 'lhm' model holds constant layers. Write it for "
                          "'lgm' (--layering lgm), which is linear between rows, or give "
                          "each layer's top and bottom rows the same values",
                          t.depth[i], t.depth[i + 1], t.vp[i], t.vp[i + 1]);
    // a layer starts where the values change
    for (std::size_t i = 0; i < n; ++i)
        if (i == 0 || !SameValues(t, i, i - 1))
            rows.push_back(i);
    return {};
}

// The comment lines and the rows; a raised first row is written at depth 0 (for 'lhm' instead
// of its own depth, for 'lgm' before it).
void PutLayers(platform::AtomicTextFile& out, const LayerTable& t,
               const std::vector<std::size_t>& rows, bool lhm, bool raised)
{
    out.Printf("# OpenSWPC layered 1D model for vmodel_type = '%s' (fn_lhm), written by Kalder\n",
               lhm ? "lhm" : "lgm");
    out.Printf("# %s\n", lhm ? "each line: the top of a layer of constant values"
                             : "values linear in depth between lines; a depth given twice is a "
                               "discontinuity");
    out.Printf("#  depth(km)  rho(g/cm^3)    vp(km/s)    vs(km/s)          Qp          Qs\n");
    auto line = [&](double depth, std::size_t i) {
        out.Printf("%12.6f %12.6f %11.6f %11.6f %11.9g %11.9g\n", depth / 1000.0,
                   t.density[i] / 1000.0, t.vp[i] / 1000.0, t.vs[i] / 1000.0, double(t.qp[i]),
                   double(t.qs[i]));
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::size_t i = rows[r];
        if (r == 0 && raised) {
            line(0.0, i);
            if (lhm)
                continue; // the first layer now starts at 0
        }
        line(t.depth[i], i);
    }
}

} // namespace

std::string WriteOpenSwpcLayers(const LayerTable& t, OpenSwpcLayering layering,
                                const std::string& path, std::vector<std::string>* notes)
{
    if (std::string why = CheckTable(t); !why.empty())
        return why;
    const bool lhm = layering == OpenSwpcLayering::Homogeneous;
    std::vector<std::size_t> rows;
    if (std::string why = ChooseRows(t, lhm, rows); !why.empty())
        return why;
    // Above its first row the table holds the first row's values; OpenSWPC's model starts at
    // the first line's depth, so a first depth below 0 starts at 0.
    const bool raised = t.depth[0] > 0;
    if (raised && notes)
        notes->push_back(Format("the table starts at depth %g m and holds its first row above "
                                "it: the file starts at depth 0 with those values",
                                t.depth[0]));
    platform::AtomicTextFile out;
    std::string error;
    if (!out.Create(path, &error))
        return Format("cannot write \"%s\": %s", path.c_str(), error.c_str());
    PutLayers(out, t, rows, lhm, raised);
    if (!out.Commit(&error))
        return Format("cannot write \"%s\": %s", path.c_str(), error.c_str());
    return {};
}
