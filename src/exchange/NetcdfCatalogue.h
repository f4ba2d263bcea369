#pragma once
// What an open NetCDF file holds, through the NetCDF C library: its groups, its variables with
// their group paths, their attributes as text or numbers, and each dimension's coordinate
// variable with the CF hints of CfAxes.h. Private to the NetCDF reader.

#include "exchange/CfAxes.h"
#include "exchange/NetcdfFile.h"

#include <string>
#include <vector>

// A variable: the id of its group, its id there, and its name with the group path ("vs" in the
// root group, "/model/vs" in a group).
struct NcVariable {
    int Group = -1;
    int Var = -1;
    std::string Name;
};

// Every group of the file, the root first, each followed by its subgroups.
std::vector<int> NcGroups(int nc);
// The name of a variable as NcVariable holds it.
std::string NcFullName(int group, int var);
// The name of a type in messages and listings ("float", "short"...).
const char* NcTypeName(int type);
bool NcIsNumeric(int type);

// A text attribute (NC_CHAR, or one NC_STRING); false when absent or of another type.
bool NcText(int group, int var, const char* name, std::string& out);
// The text attribute, or empty.
std::string NcTextOr(int group, int var, const char* name);

// A numeric attribute's values. Stored as text, the text is read when it holds numbers only
// (separated by blanks or commas, each perhaps with a C type suffix, "-1000.f"): files made by
// hand often carry scale_factor "0.01".
enum class NcNumbers { Absent, Read, NotNumbers };
NcNumbers NcNumberAttribute(int group, int var, const char* name, std::vector<double>& values,
                            std::string& text);

// The variables of the file in group order, with what `info` lists of them.
std::vector<NetcdfVariableInfo> NcCatalogue(int nc, std::vector<NcVariable>* refs = nullptr);

// The variable of that name (a group path before the last '/', a leading '/' optional for the
// root group); false when there is none.
bool NcFindVariable(int nc, const std::string& name, NcVariable& out);

// The coordinate variable of dimension dim as seen from group: a one-dimensional numeric variable
// named like the dimension, in the group or the nearest enclosing one. False when there is none.
bool NcFindCoordinate(int group, int dim, const std::string& dimName, int& coordGroup,
                      int& coordVar);

// The CF hints of a dimension (its coordinate variable's attributes, else its name alone).
CoordinateHints NcHints(int nc, int group, int dim, const std::string& dimName);
// Whether a dimension looks like time: axis "T", standard_name time, units "... since ...", or
// the name time.
bool NcIsTimeLike(int group, int dim, const std::string& dimName);
