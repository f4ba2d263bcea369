#pragma once
// A regional layered model (a grid of layer columns) as the background of a random medium: each
// cell takes the layer its depth below the column's surface falls in. Velocities or densities
// the model does not give (0) follow from Brocher's (2005) regressions; Q is DefaultQuality.

#include "random_media/Background.h"

#include <memory>
#include <string>

class CIntermediateModel;

// The columns of the model grid's (x, y) are looked up once, at model coordinates start +
// index * step minus the offsets. The model must outlive the background.
std::unique_ptr<BackgroundModel> RegionalBackground(const CIntermediateModel& model,
                                                    float xOffset, float yOffset,
                                                    const ModelPlacement& grid, std::string name);
