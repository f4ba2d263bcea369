/*
 * Checks random model settings in a fixed order and returns the refusal of the first value out of
 * range, named as the caller's RandomModelNames gives it, or an empty string when every value
 * passes.
 */
#include "random_media/RandomModelLimits.h"

#include "platform/Form.h"

#include <cmath>

using platform::LimitText;
using platform::ValueRefusal;

std::string RandomModelRefusal(const RandomModelSettings& s, const RandomModelNames& names)
{
    const std::string positive = "be a finite number greater than 0";
    const struct {
        const std::string& name;
        float value;
    } distances[] = {{names.ax, s.ax}, {names.ay, s.ay}, {names.az, s.az}};
    // Written as !(v > 0) so that NaN fails too, since every comparison with NaN is false.
    for (const auto& d : distances)
        if (!(d.value > 0) || !std::isfinite(d.value))
            return ValueRefusal(d.name, positive + " (metres)", d.value);
    // e in percent, as both the dialog and the options give it
    const double ePercent = static_cast<double>(s.e) * 100.0;
    // e is tested as a fraction but reported in percent. Example: e = 1.2 is refused as 120.
    if (!(s.e > 0 && s.e < 1))
        return ValueRefusal(names.e, "lie in 0 < e < 100 (percent)", ePercent);
    if (!(s.h > 0 && s.h <= 1))
        return ValueRefusal(names.h, "lie in 0 < h <= 1", s.h);
    if (!std::isfinite(s.angle))
        return ValueRefusal(names.angle, "be a finite number (degrees)", s.angle);
    if (!(s.vs > 0) || !std::isfinite(s.vs))
        return ValueRefusal(names.vs, positive + " (m/s)", s.vs);
    // vs is checked before vp because vp's limit is stated through vs. Example: with vs = 440, vp
    // = 400 is refused as not greater than 440.
    if (!(s.vp > s.vs) || !std::isfinite(s.vp))
        return ValueRefusal(names.vp,
                            "be a finite number greater than " + names.vs + " = " +
                                LimitText(s.vs) + " (m/s)",
                            s.vp);
    if (!(s.density > 0) || !std::isfinite(s.density))
        return ValueRefusal(names.density, positive + " (kg/m3)", s.density);
    return {};
}
