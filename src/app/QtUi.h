#pragma once
#include <functional>
// The Ui on Qt widgets: message boxes captioned "Kalder", file dialogs, the generic form dialog,
// and a modal progress dialog for long commands.

#include "platform/Form.h"
#include "platform/Ui.h"

#include <QDialog>
#include <QPointer>
#include <QProgressDialog>

#include <vector>

class QWidget;

class QtUi : public platform::Ui {
public:
    explicit QtUi(QWidget* parent = nullptr) : parent(parent) {}
    void SetParent(QWidget* p) { parent = p; }
    // The file whose folder the file dialogs open in (the current document's); called at each
    // dialog, so it follows the document.
    void SetDocumentPath(std::function<std::string()> path) { documentPath = std::move(path); }
    // Where a file dialog starts: the folder of documentPath when it exists (with initialName
    // in it, unless that is a path of its own), else initialName as given (Qt's default).
    static QString DialogStart(const std::string& documentPath, const std::string& initialName);

    platform::Answer MessageBox(const std::string& text, platform::Buttons buttons) override;
    std::vector<std::string> OpenFiles(const std::string& filterDescription,
                                       bool multiple) override;
    std::optional<std::string> SaveFile(const std::string& initialName,
                                        const std::string& filterDescription,
                                        const std::string& pattern) override;
    bool RunForm(platform::Form& form) override;
    // The message, then the dialog again with the refused values, to correct or cancel.
    bool RefuseForm(const std::string& message) override;
    void ShowProgress(const std::string& text) override;
    void EndProgress() override;
    // Shows the progress window's Cancel button (commands that poll can stop) and delivers the
    // user's clicks; true once Cancel was pressed, until EndProgress.
    bool CancelRequested() override;
    // The wait cursor over every window of the program; Qt's override cursors stack, so the
    // calls nest.
    void BeginBusy() override;
    void EndBusy() override;

    // The Qt filter for a description such as "3d binary data(*.*)": the description stays as
    // the user reads it, but the pattern is "*", since "*.*" would hide files without a dot.
    static QString FilterFor(const std::string& description);

private:
    QString Start(const std::string& initialName) const;
    QWidget* parent;
    std::function<std::string()> documentPath;
    QPointer<QProgressDialog> progress;
    bool cancelled = false;
};

// The dialog that draws any form record. OK converts every field; a field that does not parse
// is refused with "Enter a number." or "Enter an integer." and the dialog stays open.
class FormDialog : public QDialog {
public:
    FormDialog(platform::Form& form, QWidget* parent = nullptr);
    void accept() override;

    // The editor widget of field i (QLineEdit, QCheckBox or the QButtonGroup's box), for tests.
    QWidget* Editor(std::size_t i) const { return editors.at(i); }
    // Text of the last refusal shown, for tests.
    QString lastRefusal;
    // Tests set this to record refusals without a modal message box.
    bool quietRefusals = false;

private:
    QString TextOf(std::size_t i) const;
    QWidget* MakeEditor(std::size_t i, bool inGrid);
    platform::Form& form;
    std::vector<QWidget*> editors;
};
