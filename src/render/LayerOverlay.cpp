/*
 * Turns the layer tops of a regional model into polylines over a vertical section. LayerTopLines
 * walks the section at equal steps, queries the model at each step into one shared probe, and
 * converts each layer's top, taken against the first layer's top, into a logical-unit point.
 * DrawLayerOverlay hands each resulting line to the surface.
 */
#include "render/LayerOverlay.h"

#include "render/PlotSettings.h"

#include <algorithm>
#include <vector>

std::vector<std::vector<platform::Point>> LayerTopLines(CRegionalModelHolder& holder,
                                                        int orientation, float c, float hs,
                                                        float vs, int originX, int originY,
                                                        int count, float spacing)
{
    // Nothing is drawn for an unknown orientation, or when the holder lacks a model or a probe to
    // query into.
    if ((orientation != 1 && orientation != 2) || !holder.model || !holder.probe)
        return {};
    // The probe holds six layers whatever a model reports.
    const int layers = std::clamp(holder.model->GetLayerCount(), 0, CIntermediateData::MaxLayers);
    if (count < 1 || layers < 1)
        return {};
    // One line per layer, each with a point per sample, so lines[k][n] is layer k at sample n.
    std::vector<std::vector<platform::Point>> lines(
        static_cast<std::size_t>(layers),
        std::vector<platform::Point>(static_cast<std::size_t>(count)));
    CIntermediateData& probe = *holder.probe;
    for (int n = 0; n < count; ++n) {
        const float a = static_cast<float>(n) * spacing; // metres from coordinate 0
        const float x = orientation == 1 ? a : c;
        const float y = orientation == 1 ? c : a;
        // The model is queried in its own frame: the holder's offsets are subtracted from the
        // section coordinates.
        holder.model->Query(x - holder.XOffset, y - holder.YOffset, probe);
        const int px = TruncToInt(a * hs + static_cast<float>(originX));
        for (int k = 0; k < layers; ++k) {
            // For example, top[0] = 100, top[k] = 80 and vs = 10 give depth 200, so the point lies
            // at originY - 200.
            const float depth = (probe.top[0] - probe.top[k]) * vs; // single precision
            lines[k][n] = {px, TruncToInt(double(originY) - double(depth))};
        }
    }
    return lines;
}

void DrawLayerOverlay(CRegionalModelHolder& holder, platform::Surface& surface, int orientation,
                      float c, float hs, float vs, int originX, int originY, int count,
                      float spacing)
{
    for (const auto& line :
         LayerTopLines(holder, orientation, c, hs, vs, originX, originY, count, spacing))
        surface.Polyline(line);
}
