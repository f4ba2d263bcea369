#pragma once
// How a volume's axes and values are presented rather than what they hold: titles, units, label
// shifts, data type and the drawing flags that go with it. A file or model sets its own; nothing
// of it may carry over from the volume shown before.

#include "volume/Data3D.h"

#include <string>

struct AxisPresentation {
    // The presentation of a new volume.
    AxisPresentation() = default;
    explicit AxisPresentation(const CData3D& v)
        : DataType(v.DataType), FixedScale(v.FixedScale), ZAxisDown(v.ZAxisDown),
          DrawColourScale(v.DrawColourScale), ShiftX(v.ShiftX), ShiftY(v.ShiftY), ShiftZ(v.ShiftZ),
          TitleX(v.TitleX), UnitX(v.UnitX), TitleY(v.TitleY), UnitY(v.UnitY), TitleZ(v.TitleZ),
          UnitZ(v.UnitZ), ValueName(v.ValueName), ValueUnit(v.ValueUnit),
          ValueLongName(v.ValueLongName)
    {
    }
    void ApplyTo(CData3D& v) const
    {
        v.DataType = DataType, v.FixedScale = FixedScale, v.ZAxisDown = ZAxisDown;
        v.DrawColourScale = DrawColourScale;
        v.ShiftX = ShiftX, v.ShiftY = ShiftY, v.ShiftZ = ShiftZ;
        v.TitleX = TitleX, v.UnitX = UnitX, v.TitleY = TitleY, v.UnitY = UnitY;
        v.TitleZ = TitleZ, v.UnitZ = UnitZ;
        v.ValueName = ValueName, v.ValueUnit = ValueUnit, v.ValueLongName = ValueLongName;
    }

    int DataType = 0, FixedScale = 1, ZAxisDown = 1, DrawColourScale = 1;
    float ShiftX = 0, ShiftY = 0, ShiftZ = 0; // axis units
    std::string TitleX = "X", UnitX = "m";
    std::string TitleY = "Y", UnitY = "m";
    std::string TitleZ = "Z", UnitZ = "m";
    std::string ValueName, ValueUnit, ValueLongName; // unknown for a new volume
};
