/*
 * Splits a path's file name into the text before its first run of digits and that run's value, and
 * keeps series numbers ascending without duplicates; Insert returns the position each number took,
 * so a caller can keep a matching list in the same order.
 */
#include "volume/SeriesNames.h"

#include "platform/OutputTarget.h"

#include <algorithm>
#include <climits>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

SeriesName SplitSeriesName(const std::string& path)
{
    SeriesName name;
    // a file in the root folder keeps "/" as its folder
    name.Folder = platform::FolderOf(path);
    name.FileName = platform::NameOf(path);

    const std::string& f = name.FileName;
    std::size_t first = 0;
    // Example: "snap007.dat" gives Prefix "snap", NumberText "007" and Number 7; a name without
    // digits gives empty NumberText and Number -1.
    while (first < f.size() && !IsDigit(f[first]))
        ++first;
    name.Prefix = f.substr(0, first);
    std::size_t end = first;
    while (end < f.size() && IsDigit(f[end]))
        ++end;
    name.NumberText = f.substr(first, end - first);

    // Zero padding does not change the value; a value beyond int has no usable number.
    long long value = 0;
    bool fits = !name.NumberText.empty();
    for (char c : name.NumberText) {
        value = value * 10 + (c - '0');
        // Testing after each digit keeps value at most INT_MAX before the next multiply, so the
        // long long cannot overflow.
        if (value > INT_MAX) {
            fits = false;
            break;
        }
    }
    name.Number = fits ? static_cast<int>(value) : -1;
    return name;
}

int SeriesNumberList::Insert(int number)
{
    if (number < 0 || IsFull())
        return -1;
    // Example: with {2, 5}, inserting 3 returns 1; inserting 5 finds itself here and returns -1.
    auto at = std::lower_bound(numbers.begin(), numbers.end(), number);
    if (at != numbers.end() && *at == number)
        return -1;
    int index = static_cast<int>(at - numbers.begin());
    numbers.insert(at, number);
    return index;
}

bool SeriesNumberList::Contains(int number) const
{
    // Relies on the ascending order Insert keeps.
    return std::binary_search(numbers.begin(), numbers.end(), number);
}
