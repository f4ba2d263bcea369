#pragma once
// The command-line flags of a command's Options: each field of an Options record is named once,
// with its help text, by the record's Flags(OptionFlags&). kalder-cli declares exactly these
// flags for a subcommand (so a flag always sets a field of the Options it is given to), and the
// Python package takes the same names as keyword arguments. A record that is also a dialog
// (Describe(Form&)) names every field of its form here too; a test checks both lists agree.

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

enum class FlagKind { Int, Float, Double, Text, Check, Bool, Choice, Ints, Floats, Texts, Doubles };

struct OptionFlag {
    std::string name; // "--seed", "-o,--output", "FILE" (positional)
    std::string help; // one line, with unit and default
    FlagKind kind = FlagKind::Int;
    void* target = nullptr; // int*, float*, double*, std::string*, int* (Check, Choice), bool*,
                            // std::vector<int|float|double|std::string>*
    std::vector<std::string> words; // Choice: one word per index
    std::size_t count = 0;          // lists: the exact number of values, 0 for any
    bool required = false;
};

class OptionFlags {
public:
    OptionFlags& Int(const std::string& name, int& value, const std::string& help);
    OptionFlags& Float(const std::string& name, float& value, const std::string& help);
    OptionFlags& Double(const std::string& name, double& value, const std::string& help);
    OptionFlags& Text(const std::string& name, std::string& value, const std::string& help);
    // A flag without a value: present sets 1 (Check, a dialog's check box) or true (Bool).
    OptionFlags& Check(const std::string& name, int& value, const std::string& help);
    OptionFlags& Bool(const std::string& name, bool& value, const std::string& help);
    // One of words; the int holds the index (a dialog's radio group).
    OptionFlags& Choice(const std::string& name, int& value, std::vector<std::string> words,
                        const std::string& help);
    OptionFlags& Ints(const std::string& name, std::vector<int>& values, std::size_t count,
                      const std::string& help);
    OptionFlags& Floats(const std::string& name, std::vector<float>& values, std::size_t count,
                        const std::string& help);
    OptionFlags& Texts(const std::string& name, std::vector<std::string>& values,
                       const std::string& help);
    OptionFlags& Doubles(const std::string& name, std::vector<double>& values, std::size_t count,
                         const std::string& help);
    // Marks the flag added last as required.
    OptionFlags& Required();

    // The flag whose target is target, or nullptr.
    const OptionFlag* FindTarget(const void* target) const;

    std::vector<OptionFlag> flags;

private:
    OptionFlags& Add(FlagKind kind, const std::string& name, void* target, const std::string& help);
};

} // namespace platform
