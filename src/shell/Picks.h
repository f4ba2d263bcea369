#pragma once
// Picking along the horizontal axis: writing the picks, and the commands that switch picking
// and set its lower limit. The picking itself is CKalderView::Pick (ViewPicks.cpp).

#include "platform/Ui.h"
#include "render/DrawSlice.h"
#include "shell/Dialogs.h"
#include "volume/Outcome.h"

#include <optional>
#include <string>
#include <vector>

class CKalderView;
class CData3DEx;

// Writes count points to "PickDataHorizontal_<plane index>.txt" in folder, replacing the file
// only when complete: "x y coordinate y/coordinate/3" per line. Nothing to do without points.
Outcome SavePickedPoints(const CData3DEx& volume, const std::string& folder,
                         const std::vector<PickedPoint>& points, int count);

// Pick mode on (picking the plane on screen) or off.
void TogglePickMode(CKalderView& view);

// "Float data" asking for the lowest vertical coordinate picking considers; empty on Cancel.
std::optional<CDlgGetFloat> AskMinPick(platform::Ui& ui, float current);
// Keeps the limit (and in the profile) and picks again with it.
Outcome RunMinPick(CKalderView& view, float limit);
