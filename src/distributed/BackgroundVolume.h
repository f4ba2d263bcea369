#pragma once
// The background volume of kalder-random-mpi (--background FILE), read without a dialog: NetCDF
// (.nc), VTK image data (.vti), NumPy (.npy, with its sidecar), or a five-component FD 3D model
// (recognised by its length). Every rank reads the whole file.

#include "volume/Data3D.h"

#include <memory>
#include <string>
#include <vector>

// Reads path into volumes: five (Vp, Vs, density, Qp, Qs) for an FD 3D model, else one. Returns
// an empty string or why the file cannot serve (naming it).
std::string ReadBackgroundVolumes(const std::string& path,
                                  std::vector<std::unique_ptr<CData3D>>& volumes);
