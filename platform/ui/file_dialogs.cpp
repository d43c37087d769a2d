/*
 * Runs one modal Qt dialog for both opening and saving, and keeps the pointer that decides which
 * service Files() hands out. Open and Save differ only in the accept mode they pass to Run.
 */
#include "platform/ui/file_dialogs.h"

#include <QFileDialog>

#include <utility>

namespace ui {

namespace {

std::optional<QString> Run(QFileDialog::AcceptMode mode, const FileDialogOptions& options, QWidget* owner)
{
    QFileDialog dialog(owner, options.caption, options.directory);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    // Opening accepts only a file that exists, while saving also takes a name that is not there
    // yet.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!options.filters.isEmpty())
        dialog.setNameFilters(options.filters);
    dialog.setDefaultSuffix(options.defaultSuffix);
    if (!options.fileName.isEmpty())
        dialog.selectFile(options.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

FileDialogs*& installed()
{
    static FileDialogs* dialogs = nullptr;
    return dialogs;
}

} // namespace

std::optional<QString> QtFileDialogs::Open(const FileDialogOptions& options, QWidget* owner)
{
    return Run(QFileDialog::AcceptOpen, options, owner);
}

std::optional<QString> QtFileDialogs::Save(const FileDialogOptions& options, QWidget* owner)
{
    return Run(QFileDialog::AcceptSave, options, owner); // asks before replacing a file
}

FileDialogs& Files()
{
    static QtFileDialogs qt;
    return installed() ? *installed() : qt;
}

FileDialogs* InstallFileDialogs(FileDialogs* dialogs)
{
    // Only the pointer is swapped and nothing is deleted, so an installed service must stay alive
    // until another one replaces it.
    return std::exchange(installed(), dialogs);
}

} // namespace ui
