/*
 * Implements the platform dialogs with Qt. These are message boxes, open and save dialogs that
 * start in the document's folder, a modal busy dialog with an optional Cancel, and the wait
 * cursor. FormDialog builds editors from a platform::Form's fields and writes them back only after
 * every field passes the form's checks. Values travel as text: numbers and text as typed, checks
 * as "1" or "0", and radio groups as the index of the chosen choice.
 */
#include "QtUi.h"

#include <QPushButton>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using platform::FieldKind;

// Yes/No and Yes/No/Cancel map the pressed button to an Answer; any other Buttons value shows a
// single OK.
platform::Answer QtUi::MessageBox(const std::string& text, platform::Buttons buttons)
{
    QMessageBox box(parent);
    box.setWindowTitle("Kalder");
    box.setText(QString::fromStdString(text));
    if (buttons == platform::Buttons::YesNo) {
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? platform::Answer::Yes : platform::Answer::No;
    }
    if (buttons == platform::Buttons::YesNoCancel) {
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        int r = box.exec();
        // Anything other than Yes or No, including Escape, counts as Cancel.
        return r == QMessageBox::Yes  ? platform::Answer::Yes
               : r == QMessageBox::No ? platform::Answer::No
                                      : platform::Answer::Cancel;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return platform::Answer::Ok;
}

QString QtUi::FilterFor(const std::string& description)
{
    // The pattern matches every file, so the description only labels the filter, for example "Data
    // files (*)".
    return QString::fromStdString(description) + " (*)";
}

QString QtUi::DialogStart(const std::string& documentPath, const std::string& initialName)
{
    const QString name = QString::fromStdString(initialName);
    // An absolute name, or no document path, is used as it stands. Otherwise the name goes into
    // the document's folder: "/data/a.kld" with "kalder.png" gives "/data/kalder.png", and an
    // empty name gives the folder itself.
    if (documentPath.empty() || QFileInfo(name).isAbsolute())
        return name;
    const QDir folder = QFileInfo(QString::fromStdString(documentPath)).absoluteDir();
    // A folder that no longer exists falls back to the bare name.
    if (!folder.exists())
        return name;
    return name.isEmpty() ? folder.absolutePath() : folder.filePath(name);
}

QString QtUi::Start(const std::string& initialName) const
{
    // An unset documentPath callable counts as no document.
    return DialogStart(documentPath ? documentPath() : std::string(), initialName);
}

std::vector<std::string> QtUi::OpenFiles(const std::string& filterDescription, bool multiple)
{
    std::vector<std::string> out;
    QString filter = FilterFor(filterDescription);
    // A cancelled dialog gives an empty list in both branches.
    if (multiple) {
        for (const QString& p : QFileDialog::getOpenFileNames(parent, "Open", Start(""), filter))
            out.push_back(p.toStdString());
    } else {
        QString p = QFileDialog::getOpenFileName(parent, "Open", Start(""), filter);
        if (!p.isEmpty())
            out.push_back(p.toStdString());
    }
    return out;
}

std::optional<std::string> QtUi::SaveFile(const std::string& initialName,
                                          const std::string& filterDescription, const std::string&)
{
    QString p = QFileDialog::getSaveFileName(parent, "Save As", Start(initialName),
                                             FilterFor(filterDescription));
    if (p.isEmpty())
        return std::nullopt;
    return p.toStdString();
}

bool QtUi::RunForm(platform::Form& form)
{
    FormDialog dlg(form, parent);
    return dlg.exec() == QDialog::Accepted;
}

bool QtUi::RefuseForm(const std::string& message)
{
    MessageBox(message, platform::Buttons::Ok);
    return true;
}

void QtUi::ShowProgress(const std::string& text)
{
    // One dialog is made per command and reused for each later stage until EndProgress deletes it;
    // it starts without a Cancel button.
    if (!progress) {
        progress = new QProgressDialog(parent);
        progress->setWindowTitle("Kalder");
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setCancelButton(nullptr);
        progress->setRange(0, 0); // busy: the commands report stages, not fractions
        progress->setMinimumDuration(0);
        progress->show();
    }
    progress->setLabelText(QString::fromStdString(text));
    // Keep the window painting while the command blocks the event loop between stages.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool QtUi::CancelRequested()
{
    if (progress) {
        // A Cancel button is added at the first poll only, so a command that never polls shows
        // none; finding a QPushButton tells whether it was already added.
        if (!progress->findChild<QPushButton*>()) {
            auto* button = new QPushButton("Cancel");
            progress->setCancelButton(button);
            // The flag stays set until EndProgress, so later polls in the same command keep
            // returning true.
            QObject::connect(progress.data(), &QProgressDialog::canceled, progress.data(),
                             [this]() { cancelled = true; });
        }
        // The dialog is application-modal: only its own button takes the user's input here.
        QApplication::processEvents(QEventLoop::AllEvents);
    }
    return cancelled;
}

void QtUi::BeginBusy()
{
    // Override cursors stack, so each BeginBusy needs a matching EndBusy.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void QtUi::EndBusy()
{
    QGuiApplication::restoreOverrideCursor();
}

void QtUi::EndProgress()
{
    if (progress) {
        // Closing a progress dialog emits canceled(): cut it off first, or the next long command
        // would see a Cancel nobody pressed at its first poll. Deleted now, not later, so no
        // hidden dialog outlives its command.
        QObject::disconnect(progress.data(), nullptr, nullptr, nullptr);
        progress->hide();
        delete progress.data();
    }
    // The flag is cleared even when no dialog existed, so every command starts without a cancel
    // request.
    cancelled = false;
}

// Numbers and text share one line edit holding the form's text. In a grid the label moves to the
// tooltip, because the row and column headings stand in for it.
QWidget* FormDialog::MakeEditor(std::size_t i, bool inGrid)
{
    const platform::FormField& field = form.fields[i];
    QString label = QString::fromStdString(field.label);
    switch (field.kind) {
    case FieldKind::Int:
    case FieldKind::Float:
    case FieldKind::Double:
    case FieldKind::Text: {
        auto* edit = new QLineEdit(QString::fromStdString(form.FieldText(i)));
        edit->setReadOnly(field.readOnly);
        if (inGrid)
            edit->setToolTip(label);
        return edit;
    }
    case FieldKind::Check: {
        auto* box = new QCheckBox(inGrid ? QString() : label);
        // A check is on only when its text is exactly "1".
        box->setChecked(form.FieldText(i) == "1");
        return box;
    }
    case FieldKind::Radio: {
        auto* group = new QGroupBox(label);
        // The button group is a child of the group box, which is how TextOf finds it again; each
        // button's id is its choice index, so checkedId gives the chosen index.
        auto* buttons = new QButtonGroup(group);
        auto* v = new QVBoxLayout(group);
        // std::stoi throws on text that is not a number, so a radio field's text must hold an
        // integer; an index outside the choices leaves no button checked.
        int current = std::stoi(form.FieldText(i));
        for (std::size_t c = 0; c < field.choices.size(); ++c) {
            auto* rb = new QRadioButton(QString::fromStdString(field.choices[c]));
            rb->setChecked(static_cast<int>(c) == current);
            buttons->addButton(rb, static_cast<int>(c));
            v->addWidget(rb);
        }
        return group;
    }
    case FieldKind::Prompt:
        return new QLabel(label);
    }
    return new QLabel;
}

FormDialog::FormDialog(platform::Form& f, QWidget* parent) : QDialog(parent), form(f)
{
    setWindowTitle(QString::fromStdString(form.caption));
    auto* outer = new QVBoxLayout(this);
    auto* layout = new QFormLayout;
    outer->addLayout(layout);
    editors.assign(form.fields.size(), nullptr);
    // The index advances inside the loop, because a grid takes Rows times Columns fields at once.
    for (std::size_t i = 0; i < form.fields.size();) {
        if (const platform::FormGrid* grid = form.GridAt(i)) {
            // a table: column headings on top, row headings on the left
            auto* table = new QGridLayout;
            // Row 0 and column 0 hold the headings, so every cell sits one row and one column
            // further in.
            for (std::size_t c = 0; c < grid->Columns(); ++c)
                table->addWidget(new QLabel(QString::fromStdString(grid->columnHeadings[c])), 0,
                                 static_cast<int>(c) + 1, Qt::AlignHCenter);
            for (std::size_t r = 0; r < grid->Rows(); ++r) {
                table->addWidget(new QLabel(QString::fromStdString(grid->rowHeadings[r])),
                                 static_cast<int>(r) + 1, 0);
                for (std::size_t c = 0; c < grid->Columns(); ++c) {
                    // A grid's fields follow its first field row by row; with 3 columns, row 1
                    // column 2 is field i + 5.
                    std::size_t k = i + r * grid->Columns() + c;
                    editors[k] = MakeEditor(k, true);
                    table->addWidget(editors[k], static_cast<int>(r) + 1, static_cast<int>(c) + 1);
                }
            }
            layout->addRow(table);
            i += grid->Rows() * grid->Columns();
            continue;
        }
        const platform::FormField& field = form.fields[i];
        editors[i] = MakeEditor(i, false);
        // Only the line-edit kinds get a side label; checks, radio group boxes and prompts carry
        // their label themselves.
        bool labelled = field.kind == FieldKind::Int || field.kind == FieldKind::Float ||
                        field.kind == FieldKind::Double || field.kind == FieldKind::Text;
        if (labelled)
            layout->addRow(QString::fromStdString(field.label), editors[i]);
        else
            layout->addRow(editors[i]);
        ++i;
    }
    auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(bb, &QDialogButtonBox::accepted, this, &FormDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &FormDialog::reject);
    outer->addWidget(bb);
}

// Reads an editor back in the form's text convention and relies on editors[i] being the widget
// MakeEditor made for that kind.
QString FormDialog::TextOf(std::size_t i) const
{
    const platform::FormField& field = form.fields[i];
    QWidget* w = editors[i];
    switch (field.kind) {
    case FieldKind::Check:
        return static_cast<QCheckBox*>(w)->isChecked() ? "1" : "0";
    case FieldKind::Radio: {
        auto* group = w->findChild<QButtonGroup*>();
        return QString::number(group ? group->checkedId() : -1); // -1: nothing selected
    }
    case FieldKind::Prompt:
        return {};
    default:
        return static_cast<QLineEdit*>(w)->text();
    }
}

void FormDialog::accept()
{
    // Every field is checked before any is written, so a refusal leaves the form unchanged;
    // read-only fields and prompts are neither checked nor written.
    for (std::size_t i = 0; i < form.fields.size(); ++i) {
        if (form.fields[i].readOnly || form.fields[i].kind == FieldKind::Prompt)
            continue;
        if (auto refusal = form.CheckFieldText(i, TextOf(i).toStdString())) {
            lastRefusal = QString::fromStdString(*refusal);
            // With quietRefusals set, the message is only kept in lastRefusal.
            if (!quietRefusals)
                QMessageBox::warning(this, "Kalder", lastRefusal);
            editors[i]->setFocus();
            // Selecting the text lets the user type over the refused value at once.
            if (auto* edit = qobject_cast<QLineEdit*>(editors[i]))
                edit->selectAll();
            return; // the dialog stays open
        }
    }
    for (std::size_t i = 0; i < form.fields.size(); ++i)
        if (!form.fields[i].readOnly && form.fields[i].kind != FieldKind::Prompt)
            form.SetFieldText(i, TextOf(i).toStdString());
    QDialog::accept();
}
