#pragma once
// Where the report of a random FD model goes and how it is written: the window's Perturb,
// kalder-cli random and kalder-random-mpi all write "MODEL.report.txt" through these two.

#include <string>

// The report of a model is named after it, "MODEL.report.txt", so models in one folder keep
// their own.
std::string ModelReportPath(const std::string& model);
// Writes text as the report at path through a temporary file beside it, so a failed write leaves
// no half report; an empty string, or why not (never silent).
std::string WriteReportFile(const std::string& path, const std::string& text);
