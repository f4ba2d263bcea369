/*
 * Implements the three Ui variants that never wait for a person. ConsoleUi answers every question
 * with the choice that changes nothing. PresetUi accepts each form as it was filled and remembers
 * the first question it could not answer. ScriptedUi takes its answers from queues filled
 * beforehand and logs every call so that a caller can inspect what was asked. When a ScriptedUi
 * queue is empty, the call behaves as cancelled.
 */
#include "platform/Ui.h"
#include "platform/ScriptedUi.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

Answer ConsoleUi::MessageBox(const std::string& text, Buttons buttons)
{
    // The console has no buttons, so the text is only printed and the answer is chosen from the
    // button set alone.
    std::fprintf(stderr, "Kalder: %s\n", text.c_str());
    // Nobody answers: a question keeps things as they are.
    return buttons == Buttons::YesNo         ? Answer::No
           : buttons == Buttons::YesNoCancel ? Answer::Cancel
                                             : Answer::Ok;
}

std::vector<std::string> ConsoleUi::OpenFiles(const std::string&, bool)
{
    return {};
}

std::optional<std::string> ConsoleUi::SaveFile(const std::string&, const std::string&,
                                               const std::string&)
{
    return std::nullopt;
}

bool ConsoleUi::RunForm(Form&)
{
    return false;
}

void PresetUi::NoPreset(const std::string& question)
{
    std::fprintf(stderr, "Kalder: %s has no preset answer.\n", question.c_str());
    // Only the first question is kept; later ones still reach standard error but leave unanswered
    // as it was.
    if (unanswered.empty())
        unanswered = question;
}

Answer PresetUi::MessageBox(const std::string& text, Buttons buttons)
{
    // An Ok box asks nothing, so it needs no preset and is not recorded as unanswered.
    if (buttons == Buttons::Ok) {
        std::fprintf(stderr, "Kalder: %s\n", text.c_str());
        return Answer::Ok;
    }
    NoPreset("the question \"" + text + "\"");
    // YesNo gets No and YesNoCancel gets Cancel, the answers that leave things as they are.
    return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
}

std::vector<std::string> PresetUi::OpenFiles(const std::string& filterDescription, bool)
{
    NoPreset("the file-open dialog \"" + filterDescription + "\"");
    return {};
}

std::optional<std::string>
PresetUi::SaveFile(const std::string&, const std::string& filterDescription, const std::string&)
{
    NoPreset("the file-save dialog \"" + filterDescription + "\"");
    return std::nullopt;
}

bool PresetUi::RunForm(Form&)
{
    return true; // every field keeps the value the command filled in
}

void PresetUi::ShowProgress(const std::string& text)
{
    std::fprintf(stderr, "Kalder: %s\n", text.c_str());
}

Answer ScriptedUi::MessageBox(const std::string& text, Buttons buttons)
{
    // The bool adds 0 or 1, counting messages shown while a busy scope is open.
    messagesWhileBusy += busyDepth > 0;
    // With an empty queue the answer is the same as ConsoleUi's; a queued answer replaces it,
    // whatever the buttons are.
    Answer a = buttons == Buttons::YesNo         ? Answer::No
               : buttons == Buttons::YesNoCancel ? Answer::Cancel
                                                 : Answer::Ok;
    if (!messageAnswers.empty()) {
        a = messageAnswers.front();
        messageAnswers.pop_front();
    }
    messages.push_back({text, buttons, a});
    return a;
}

std::vector<std::string> ScriptedUi::OpenFiles(const std::string& filterDescription, bool multiple)
{
    // Every call is logged, even one that finds no queued answer.
    openFilters.push_back(filterDescription);
    if (openAnswers.empty())
        return {};
    std::vector<std::string> paths = std::move(openAnswers.front());
    openAnswers.pop_front();
    // A single-file dialog returns only the first queued path, so {a, b} becomes {a}.
    if (!multiple && paths.size() > 1)
        paths.resize(1);
    return paths;
}

std::optional<std::string> ScriptedUi::SaveFile(const std::string& initialName, const std::string&,
                                                const std::string&)
{
    saveNames.push_back(initialName);
    if (saveAnswers.empty())
        return std::nullopt;
    std::optional<std::string> path = std::move(saveAnswers.front());
    saveAnswers.pop_front();
    return path;
}

bool ScriptedUi::RunForm(Form& form)
{
    formCaptions.push_back(form.caption);
    // A refused field keeps the dialog open, as the real dialog does: the next queued answer is
    // then typed into the same dialog.
    while (!formAnswers.empty()) {
        FormAnswer a = std::move(formAnswers.front());
        formAnswers.pop_front();
        // A queued answer with ok false is the user pressing Cancel.
        if (!a.ok)
            return false;
        bool refused = false;
        // Every text is checked before any field is set, so a refused answer leaves the form
        // untouched. The refusal is logged as an Ok message, like the box the real dialog shows.
        for (const auto& [name, text] : a.texts) {
            int index = -1;
            // A name such as "#3" addresses the field at index 3; any other name is looked up with
            // FindField.
            if (!name.empty() && name[0] == '#')
                index = std::atoi(name.c_str() + 1);
            else
                index = form.FindField(name);
            if (index < 0 || index >= static_cast<int>(form.fields.size())) {
                std::fprintf(stderr, "ScriptedUi: form \"%s\" has no field \"%s\"\n",
                             form.caption.c_str(), name.c_str());
                std::abort(); // a broken test script, not a user error
            }
            if (auto refusal = form.CheckFieldText(static_cast<std::size_t>(index), text)) {
                messages.push_back({*refusal, Buttons::Ok, Answer::Ok});
                refused = true;
                break;
            }
        }
        if (refused)
            continue;
        // All texts passed their check, so this second pass writes each one into its field.
        for (const auto& [name, text] : a.texts) {
            int index = name[0] == '#' ? std::atoi(name.c_str() + 1) : form.FindField(name);
            form.SetFieldText(static_cast<std::size_t>(index), text);
        }
        return true;
    }
    // An empty queue, or one emptied by refusals, counts as Cancel.
    return false;
}

std::vector<std::string> ScriptedUi::MessageTexts() const
{
    std::vector<std::string> out;
    for (const auto& m : messages)
        out.push_back(m.text);
    return out;
}

void ScriptedUi::ClearLog()
{
    messages.clear();
    openFilters.clear();
    saveNames.clear();
    formCaptions.clear();
    progress.clear();
    busyScopes = 0;
    messagesWhileBusy = 0;
}

} // namespace platform
