/*
 * Walks a NetCDF file's groups through the netCDF C API to list its variables, find one by path,
 * read text and numeric attributes, and gather hints about a dimension's coordinate variable.
 * NcGroups lists the groups depth-first from the root, bounded in depth and number. NcCatalogue
 * visits each group's variables, records their dimensions, type, units and long name, and marks as
 * data the numeric variables of two or more dimensions that are neither a coordinate variable nor
 * named by another variable's bounds or coordinates. NcFindCoordinate searches a group and its
 * ancestors for a variable named after a dimension, which NcHints and NcIsTimeLike then read.
 */
#include "exchange/NetcdfCatalogue.h"

#include <netcdf.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <set>

namespace {

// Groups deeper or more numerous than this are a hostile file, not a model.
constexpr int MaxGroupDepth = 32;
// The size check comes before each recursive call, so the list never holds more than MaxGroups
// entries.
constexpr std::size_t MaxGroups = 4096;

void CollectGroups(int group, int depth, std::vector<int>& out)
{
    // A group is listed before its children, so the root comes first.
    out.push_back(group);
    int count = 0;
    // Asking with a null array gives only the count; a group at the depth limit is listed but not
    // descended.
    if (depth >= MaxGroupDepth || nc_inq_grps(group, &count, nullptr) != NC_NOERR || count <= 0)
        return;
    std::vector<int> children(static_cast<std::size_t>(count));
    if (nc_inq_grps(group, &count, children.data()) != NC_NOERR)
        return;
    for (int child : children)
        if (out.size() < MaxGroups)
            CollectGroups(child, depth + 1, out);
}

std::string LocalName(int group, int var)
{
    // NC_MAX_NAME + 1 leaves room for the terminator; a failed query yields "?" rather than an
    // empty name.
    char name[NC_MAX_NAME + 1] = {};
    if (nc_inq_varname(group, var, name) != NC_NOERR)
        return "?";
    return name;
}

std::string DimensionName(int group, int dim)
{
    char name[NC_MAX_NAME + 1] = {};
    if (nc_inq_dimname(group, dim, name) != NC_NOERR)
        return "?";
    return name;
}

// Names other variables of the group give as their bounds or auxiliary coordinates: not data.
std::set<std::string> NamedByOthers(int group, int count)
{
    std::set<std::string> names;
    for (int v = 0; v < count; ++v)
        for (const char* att : {"bounds", "coordinates"}) {
            std::string text;
            if (!NcText(group, v, att, text))
                continue;
            std::string::size_type at = 0;
            while (at < text.size()) {
                // The values are space-separated lists: "lat_bnds lon_bnds" yields lat_bnds and
                // lon_bnds, and repeated spaces give empty pieces, which are skipped.
                const std::string::size_type end = std::min(text.find(' ', at), text.size());
                if (end > at)
                    names.insert(text.substr(at, end - at));
                at = end + 1;
            }
        }
    return names;
}

bool Separator(char c)
{
    return c == ' ' || c == ',' || c == '\t';
}

// The letters C and CDL put after a number to give its type ("1000.f", "3s", "7UL"): up to
// three of f, d, l, u, s, b in either case.
const char* SkipTypeSuffix(const char* p, const char* end)
{
    const char* q = p;
    // The *q != '\0' test is needed because strchr, given a NUL byte, finds the terminator of its
    // own string.
    while (q < end && q - p < 3 && std::strchr("fFdDlLuUsSbB", *q) != nullptr && *q != '\0')
        ++q;
    // A suffix counts only where it ends the number; otherwise p is returned and the caller sees
    // the letter as junk: "1000.f" skips f, while "2fx" fails.
    return q == end || Separator(*q) ? q : p;
}

bool ParseNumbers(const std::string& text, std::vector<double>& out)
{
    out.clear();
    const char* p = text.data();
    const char* end = p + text.size();
    for (;;) {
        while (p < end && Separator(*p))
            ++p;
        // Empty text, or text of separators only, gives false.
        if (p == end)
            return !out.empty();
        if (*p == '+') // from_chars takes no plus sign
            ++p;
        double d = 0;
        const auto r = std::from_chars(p, end, d);
        // Any piece that is not a number, such as "abc" or a lone "-", makes the whole text fail.
        if (r.ec != std::errc() || r.ptr == p)
            return false;
        out.push_back(d);
        p = SkipTypeSuffix(r.ptr, end);
        if (p < end && !Separator(*p))
            return false;
    }
}

} // namespace

std::vector<int> NcGroups(int nc)
{
    std::vector<int> groups;
    CollectGroups(nc, 0, groups);
    return groups;
}

std::string NcFullName(int group, int var)
{
    std::size_t len = 0;
    std::string path = "/";
    // The full group path is fetched in two calls, length and then text; a length of 65536 or more
    // is refused before allocating.
    if (nc_inq_grpname_full(group, &len, nullptr) == NC_NOERR && len > 0 && len < 65536) {
        path.assign(len, '\0');
        if (nc_inq_grpname_full(group, &len, path.data()) != NC_NOERR)
            path = "/";
        // Trimming at the first NUL drops any terminator the library wrote within len.
        path.resize(std::strlen(path.c_str()));
    }
    const std::string name = LocalName(group, var);
    // Root-group variables keep their bare name, so "/" with vs gives "vs", while group "/a/b"
    // gives "/a/b/vs".
    return path == "/" || path.empty() ? name : path + "/" + name;
}

const char* NcTypeName(int type)
{
    switch (type) {
    case NC_BYTE:
        return "byte";
    case NC_UBYTE:
        return "ubyte";
    case NC_CHAR:
        return "char";
    case NC_SHORT:
        return "short";
    case NC_USHORT:
        return "ushort";
    case NC_INT:
        return "int";
    case NC_UINT:
        return "uint";
    case NC_INT64:
        return "int64";
    case NC_UINT64:
        return "uint64";
    case NC_FLOAT:
        return "float";
    case NC_DOUBLE:
        return "double";
    case NC_STRING:
        return "string";
    default:
        return "compound or other";
    }
}

// NC_CHAR and NC_STRING are text and fall to the default with every other type.
bool NcIsNumeric(int t)
{
    switch (t) {
    case NC_BYTE:
    case NC_UBYTE:
    case NC_SHORT:
    case NC_USHORT:
    case NC_INT:
    case NC_UINT:
    case NC_INT64:
    case NC_UINT64:
    case NC_FLOAT:
    case NC_DOUBLE:
        return true;
    default:
        return false;
    }
}

bool NcText(int group, int var, const char* name, std::string& out)
{
    nc_type type = 0;
    std::size_t len = 0;
    // Attributes longer than 65536 are refused before any buffer is made.
    if (nc_inq_att(group, var, name, &type, &len) != NC_NOERR || len > 65536)
        return false;
    if (type == NC_CHAR) {
        out.assign(len, '\0');
        if (len > 0 && nc_get_att_text(group, var, name, out.data()) != NC_NOERR)
            return false;
        // The buffer is exactly len characters, so trimming at its first NUL drops any padding the
        // text carries.
        out.resize(std::strlen(out.c_str()));
        return true;
    }
    // Only a single string value is taken; a list of strings is refused.
    if (type == NC_STRING && len == 1) {
        char* s = nullptr;
        if (nc_get_att_string(group, var, name, &s) != NC_NOERR)
            return false;
        out = s ? s : "";
        // The library's allocation is released once it has been copied into out.
        nc_free_string(1, &s);
        return true;
    }
    return false;
}

std::string NcTextOr(int group, int var, const char* name)
{
    std::string text;
    return NcText(group, var, name, text) ? text : std::string();
}

NcNumbers NcNumberAttribute(int group, int var, const char* name, std::vector<double>& values,
                            std::string& text)
{
    nc_type type = 0;
    std::size_t len = 0;
    values.clear();
    if (nc_inq_att(group, var, name, &type, &len) != NC_NOERR)
        return NcNumbers::Absent;
    if (NcIsNumeric(type)) {
        // A numeric attribute with no values or more than 1024 is treated as absent.
        if (len < 1 || len > 1024)
            return NcNumbers::Absent;
        values.resize(len);
        const int rc = nc_get_att_double(group, var, name, values.data());
        // NC_ERANGE from the conversion is accepted and the values are kept.
        if (rc != NC_NOERR && rc != NC_ERANGE)
            return NcNumbers::Absent;
        return NcNumbers::Read;
    }
    if (!NcText(group, var, name, text)) {
        // For an attribute that is neither numeric nor text, text gets its type in parentheses,
        // such as "(compound or other)".
        text = std::string("(") + NcTypeName(type) + ")";
        return NcNumbers::NotNumbers;
    }
    // A text attribute such as "1000.f, 2" parses to 1000 and 2.
    return ParseNumbers(text, values) ? NcNumbers::Read : NcNumbers::NotNumbers;
}

std::vector<NetcdfVariableInfo> NcCatalogue(int nc, std::vector<NcVariable>* refs)
{
    std::vector<NetcdfVariableInfo> list;
    for (int group : NcGroups(nc)) {
        int count = 0;
        if (nc_inq_nvars(group, &count) != NC_NOERR || count <= 0)
            continue;
        // The names used by bounds or coordinates are gathered once per group, before its
        // variables are judged.
        const std::set<std::string> others = NamedByOthers(group, count);
        for (int v = 0; v < count; ++v) {
            NetcdfVariableInfo info;
            info.Name = NcFullName(group, v);
            int dims = 0;
            nc_type type = 0;
            if (nc_inq_varndims(group, v, &dims) != NC_NOERR ||
                nc_inq_vartype(group, v, &type) != NC_NOERR || dims < 0 || dims > NC_MAX_VAR_DIMS)
                continue;
            std::vector<int> ids(static_cast<std::size_t>(dims));
            if (dims > 0 && nc_inq_vardimid(group, v, ids.data()) != NC_NOERR)
                continue;
            for (int id : ids) {
                std::size_t len = 0;
                // A failed length query leaves len at 0.
                nc_inq_dimlen(group, id, &len);
                info.Dimensions.push_back(DimensionName(group, id));
                info.Lengths.push_back(static_cast<std::int64_t>(len));
            }
            info.Type = NcTypeName(type);
            info.Units = NcTextOr(group, v, "units");
            info.LongName = NcTextOr(group, v, "long_name");
            const std::string local = LocalName(group, v);
            // A coordinate variable is one-dimensional and named after its own dimension, like
            // lat(lat).
            const bool coordinate = dims == 1 && info.Dimensions[0] == local;
            info.Data = NcIsNumeric(type) && dims >= 2 && !coordinate && !others.count(local);
            list.push_back(std::move(info));
            if (refs)
                refs->push_back({group, v, list.back().Name});
        }
    }
    return list;
}

bool NcFindVariable(int nc, const std::string& given, NcVariable& out)
{
    std::string name = given;
    if (name.size() > 1 && name[0] == '/' && name.find('/', 1) == std::string::npos)
        name = name.substr(1); // "/vs": the root group's vs
    int group = nc;
    const std::string::size_type slash = name.find_last_of('/');
    if (slash != std::string::npos) {
        // "/g/vs" looks up group "/g" and then variable vs in it.
        const std::string path = slash == 0 ? "/" : name.substr(0, slash);
        if (nc_inq_grp_full_ncid(nc, path.c_str(), &group) != NC_NOERR)
            return false;
        name = name.substr(slash + 1);
    }
    int var = -1;
    if (name.empty() || nc_inq_varid(group, name.c_str(), &var) != NC_NOERR)
        return false;
    out = {group, var, NcFullName(group, var)};
    return true;
}

bool NcFindCoordinate(int group, int dim, const std::string& dimName, int& coordGroup,
                      int& coordVar)
{
    int g = group;
    // Climbs from the group toward the root one parent per step, trying at most MaxGroupDepth + 1
    // groups; the root's parent query fails and ends the search.
    for (int depth = 0; depth <= MaxGroupDepth; ++depth) {
        int var = -1, dims = 0, id = -1;
        nc_type type = 0;
        // The candidate must be one-dimensional over this very dimension id and numeric; a
        // variable of the same name over another dimension is passed over.
        if (nc_inq_varid(g, dimName.c_str(), &var) == NC_NOERR &&
            nc_inq_varndims(g, var, &dims) == NC_NOERR && dims == 1 &&
            nc_inq_vardimid(g, var, &id) == NC_NOERR && id == dim &&
            nc_inq_vartype(g, var, &type) == NC_NOERR && NcIsNumeric(type)) {
            coordGroup = g, coordVar = var;
            return true;
        }
        int parent = -1;
        if (nc_inq_grp_parent(g, &parent) != NC_NOERR)
            return false;
        g = parent;
    }
    return false;
}

CoordinateHints NcHints(int nc, int group, int dim, const std::string& dimName)
{
    CoordinateHints h;
    h.Name = dimName;
    int cg = -1, cv = -1;
    if (NcFindCoordinate(group, dim, dimName, cg, cv)) {
        h.StandardName = NcTextOr(cg, cv, "standard_name");
        h.LongName = NcTextOr(cg, cv, "long_name");
        h.Units = NcTextOr(cg, cv, "units");
        h.Axis = NcTextOr(cg, cv, "axis");
        h.Positive = NcTextOr(cg, cv, "positive");
    }
    // True only for a dimension named x or y in a file whose global source attribute equals the
    // fixed string given.
    h.WrittenByOldKalder =
        (dimName == "x" || dimName == "y") && NcTextOr(nc, NC_GLOBAL, "source") == "Kalder";
    return h;
}

bool NcIsTimeLike(int group, int dim, const std::string& dimName)
{
    std::string lower = dimName;
    // Case is ignored, so Time and TIME match as well.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "time")
        return true;
    int cg = -1, cv = -1;
    if (!NcFindCoordinate(group, dim, dimName, cg, cv))
        return false;
    const std::string axis = NcTextOr(cg, cv, "axis");
    const std::string standard = NcTextOr(cg, cv, "standard_name");
    const std::string units = NcTextOr(cg, cv, "units");
    // CF time units take the form "<unit> since <origin>", so the substring " since " marks a time
    // axis.
    return axis == "T" || axis == "t" || standard == "time" ||
           units.find(" since ") != std::string::npos;
}
