/*
 * Turns a Form's fields into text and back. Each field keeps an untyped pointer to the caller's
 * variable, and its kind decides how FieldText formats it, how CheckFieldText judges typed text
 * and how SetFieldText stores it. SetFieldText runs the same check first, so refused text or a
 * read-only field leaves the variable untouched. The builder methods append fields in order, and a
 * grid is remembered by the index of its first field, so BeginGrid must be called just before that
 * grid's fields are added.
 */
#include "platform/Form.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// Only trailing spaces and tabs may follow the number, so "12 " is accepted and "12a" is refused.
bool OnlyBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    return *p == '\0';
}

std::string FormatG(double v, int digits)
{
    char buf[64];
    // "%.*g" keeps digits significant digits and drops trailing zeros, so 0.5 with 6 digits prints
    // "0.5". The 64-byte buffer holds any such output.
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    return buf;
}

} // namespace

std::string LimitText(double limit)
{
    return FormatG(limit, 6);
}

std::string ValueRefusal(const std::string& name, const std::string& rule, double value)
{
    return name + " must " + rule + " (got " + FormatG(value, 6) + ").";
}

bool ParseIntField(const std::string& text, int& value)
{
    const char* s = text.c_str();
    char* end = nullptr;
    // strtol reports overflow only through errno, so errno is cleared first. Where long is wider
    // than int, the INT_MAX and INT_MIN bounds also refuse text like "3000000000".
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (end == s || !OnlyBlanks(end) || errno == ERANGE || v > INT_MAX || v < INT_MIN)
        return false;
    value = static_cast<int>(v);
    return true;
}

bool ParseDoubleField(const std::string& text, double& value)
{
    const char* s = text.c_str();
    char* end = nullptr;
    // errno is not checked here, so "1e999" yields inf and is accepted; "nan" and "inf" parse as
    // well.
    double v = std::strtod(s, &end);
    if (end == s || !OnlyBlanks(end))
        return false;
    value = v;
    return true;
}

Form& Form::Add(FieldKind kind, const std::string& label, void* target)
{
    FormField f;
    f.kind = kind;
    f.label = label;
    f.target = target;
    fields.push_back(std::move(f));
    return *this;
}

Form& Form::Int(const std::string& label, int& value)
{
    return Add(FieldKind::Int, label, &value);
}
Form& Form::Float(const std::string& label, float& value)
{
    return Add(FieldKind::Float, label, &value);
}
Form& Form::Double(const std::string& label, double& value)
{
    return Add(FieldKind::Double, label, &value);
}
Form& Form::Text(const std::string& label, std::string& value)
{
    return Add(FieldKind::Text, label, &value);
}
Form& Form::Check(const std::string& label, int& value)
{
    return Add(FieldKind::Check, label, &value);
}
Form& Form::Radio(const std::string& label, int& value, std::vector<std::string> choices)
{
    Add(FieldKind::Radio, label, &value);
    // Add has just appended this field, so back() is the new Radio.
    fields.back().choices = std::move(choices);
    return *this;
}
Form& Form::Prompt(const std::string& text)
{
    Add(FieldKind::Prompt, text, nullptr);
    fields.back().readOnly = true;
    return *this;
}
Form& Form::ReadOnly()
{
    // Called before any field was added, this does nothing.
    if (!fields.empty())
        fields.back().readOnly = true;
    return *this;
}

Form& Form::BeginGrid(std::vector<std::string> rowHeadings, std::vector<std::string> columnHeadings)
{
    // fields.size() is the index the next added field will get; GridAt matches grids on that
    // index.
    grids.push_back({fields.size(), std::move(rowHeadings), std::move(columnHeadings)});
    return *this;
}

const FormGrid* Form::GridAt(std::size_t index) const
{
    for (const FormGrid& g : grids)
        if (g.firstField == index && g.Rows() > 0 && g.Columns() > 0 &&
            index + g.Rows() * g.Columns() <= fields.size())
            return &g;
    return nullptr;
}

std::string Form::FieldText(std::size_t index) const
{
    const FormField& f = fields.at(index);
    switch (f.kind) {
    case FieldKind::Int:
    case FieldKind::Check:
    case FieldKind::Radio:
        return std::to_string(*static_cast<const int*>(f.target));
    case FieldKind::Float:
        return FormatG(*static_cast<const float*>(f.target), FLT_DIG);
    case FieldKind::Double:
        return FormatG(*static_cast<const double*>(f.target), DBL_DIG);
    case FieldKind::Text:
        return *static_cast<const std::string*>(f.target);
    case FieldKind::Prompt:
        return f.label;
    }
    return {};
}

std::optional<std::string> Form::CheckFieldText(std::size_t index, const std::string& text) const
{
    const FormField& f = fields.at(index);
    int i = 0;
    double d = 0;
    switch (f.kind) {
    case FieldKind::Int:
        if (!ParseIntField(text, i))
            return std::string("Enter an integer.");
        return std::nullopt;
    case FieldKind::Float:
        // A finite value beyond float range, such as "1e39", would become inf when stored as a
        // float, so it is refused. "inf" and "nan" pass because they are not finite.
        if (!ParseDoubleField(text, d) || (std::isfinite(d) && std::fabs(d) > FLT_MAX))
            return std::string("Enter a number.");
        return std::nullopt;
    case FieldKind::Double:
        if (!ParseDoubleField(text, d))
            return std::string("Enter a number.");
        return std::nullopt;
    case FieldKind::Check:
        // A Check field accepts only 0 or 1, even though the message asks for any integer.
        if (!ParseIntField(text, i) || (i != 0 && i != 1))
            return std::string("Enter an integer.");
        return std::nullopt;
    case FieldKind::Radio:
        // -1: no button selected, as the dialog framework reports it
        if (!ParseIntField(text, i) || i < -1 || i >= static_cast<int>(f.choices.size()))
            return std::string("Enter an integer.");
        return std::nullopt;
    case FieldKind::Text:
    case FieldKind::Prompt:
        return std::nullopt;
    }
    return std::nullopt;
}

void Form::SetFieldText(std::size_t index, const std::string& text)
{
    const FormField& f = fields.at(index);
    // A non-empty optional means the text was refused. Refused text, and every read-only field
    // including each Prompt, leave the target as it was.
    if (f.readOnly || CheckFieldText(index, text))
        return;
    int i = 0;
    double d = 0;
    switch (f.kind) {
    case FieldKind::Int:
    case FieldKind::Check:
    case FieldKind::Radio:
        // The check above already passed, so these parses succeed and their results need no test.
        ParseIntField(text, i);
        *static_cast<int*>(f.target) = i;
        break;
    case FieldKind::Float:
        ParseDoubleField(text, d);
        *static_cast<float*>(f.target) = static_cast<float>(d);
        break;
    case FieldKind::Double:
        ParseDoubleField(text, d);
        *static_cast<double*>(f.target) = d;
        break;
    case FieldKind::Text:
        *static_cast<std::string*>(f.target) = text;
        break;
    case FieldKind::Prompt:
        break;
    }
}

int Form::FindField(const std::string& label) const
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].label == label)
            return static_cast<int>(i);
    return -1;
}

} // namespace platform
