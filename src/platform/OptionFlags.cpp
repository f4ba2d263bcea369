/*
 * Builds the list of command-line flags in the same way Form builds fields. Each call appends an
 * OptionFlag holding the name, help text, kind and an untyped pointer to the caller's variable,
 * then returns the builder so calls can chain. Kinds that carry extra data (Choice's words, the
 * count of Ints, Floats and Doubles) set it on the flag just appended. Required marks the latest
 * flag, and FindTarget maps a variable back to its flag by address.
 */
#include "platform/OptionFlags.h"

namespace platform {

OptionFlags& OptionFlags::Add(FlagKind kind, const std::string& name, void* target,
                              const std::string& help)
{
    OptionFlag f;
    f.name = name;
    f.help = help;
    f.kind = kind;
    f.target = target;
    flags.push_back(std::move(f));
    return *this;
}

OptionFlags& OptionFlags::Int(const std::string& name, int& value, const std::string& help)
{
    return Add(FlagKind::Int, name, &value, help);
}

OptionFlags& OptionFlags::Float(const std::string& name, float& value, const std::string& help)
{
    return Add(FlagKind::Float, name, &value, help);
}

OptionFlags& OptionFlags::Double(const std::string& name, double& value, const std::string& help)
{
    return Add(FlagKind::Double, name, &value, help);
}

OptionFlags& OptionFlags::Text(const std::string& name, std::string& value, const std::string& help)
{
    return Add(FlagKind::Text, name, &value, help);
}

OptionFlags& OptionFlags::Check(const std::string& name, int& value, const std::string& help)
{
    return Add(FlagKind::Check, name, &value, help);
}

OptionFlags& OptionFlags::Bool(const std::string& name, bool& value, const std::string& help)
{
    return Add(FlagKind::Bool, name, &value, help);
}

OptionFlags& OptionFlags::Choice(const std::string& name, int& value,
                                 std::vector<std::string> words, const std::string& help)
{
    // Add puts the new flag last, so back() is the flag made by this call.
    Add(FlagKind::Choice, name, &value, help);
    flags.back().words = std::move(words);
    return *this;
}

OptionFlags& OptionFlags::Ints(const std::string& name, std::vector<int>& values, std::size_t count,
                               const std::string& help)
{
    Add(FlagKind::Ints, name, &values, help);
    // The expected number of values is kept with the flag; Texts, unlike Ints, Floats and Doubles,
    // takes no count.
    flags.back().count = count;
    return *this;
}

OptionFlags& OptionFlags::Floats(const std::string& name, std::vector<float>& values,
                                 std::size_t count, const std::string& help)
{
    Add(FlagKind::Floats, name, &values, help);
    flags.back().count = count;
    return *this;
}

OptionFlags& OptionFlags::Texts(const std::string& name, std::vector<std::string>& values,
                                const std::string& help)
{
    return Add(FlagKind::Texts, name, &values, help);
}

OptionFlags& OptionFlags::Doubles(const std::string& name, std::vector<double>& values,
                                  std::size_t count, const std::string& help)
{
    Add(FlagKind::Doubles, name, &values, help);
    flags.back().count = count;
    return *this;
}

OptionFlags& OptionFlags::Required()
{
    // Called before any flag was added, this does nothing.
    if (!flags.empty())
        flags.back().required = true;
    return *this;
}

const OptionFlag* OptionFlags::FindTarget(const void* target) const
{
    // The match is by address, so the caller must pass the same variable it registered. If two
    // flags share one variable, the first registered is returned.
    for (const OptionFlag& f : flags)
        if (f.target == target)
            return &f;
    return nullptr;
}

} // namespace platform
