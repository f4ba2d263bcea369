#pragma once
// The one way a dialog record is shown: every record is a plain struct whose Describe(Form&)
// names its caption and lists its fields; RunDialog shows it on the installed Ui.
//
// A record whose values can be wrong together or out of range also has
//   std::string Refusal() const
// returning "" when the values can be used, or one message naming the field and the range it
// accepts. A refused OK shows that message and the dialog again, still holding what the user
// typed, so it can be corrected or cancelled; the caller sees only OK with usable values or
// Cancel, so a refusal changes nothing and stores nothing.

#include "platform/Form.h"
#include "platform/Services.h"
#include "platform/Ui.h"

#include <string>

namespace platform {

// Shows the record as a modal form on ui; true on OK, the record then holding what was entered.
template <typename Record> bool RunDialog(Ui& ui, Record& record)
{
    Form form("");
    record.Describe(form);
    while (ui.RunForm(form)) {
        if constexpr (requires(const Record& r) {
                          {
                              r.Refusal()
                              } -> std::convertible_to<std::string>;
                      }) {
            const std::string refusal = record.Refusal();
            if (!refusal.empty()) {
                if (ui.RefuseForm(refusal))
                    continue;
                return false;
            }
        }
        return true;
    }
    return false;
}

// The same on the installed Ui, for callers that have no Ui of their own yet.
template <typename Record> bool RunDialog(Record& record)
{
    return RunDialog(GetUi(), record);
}

} // namespace platform
