// platform/ui: window layer over Qt 6 Widgets. Uses Qt only, and no program code.
//
// Open and save dialogs through one replaceable service, so that tests hand
// in paths from a script (ScriptedFileDialogs in platform/ui/testing).
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace ui {

struct FileDialogOptions {
    QString caption;
    // Name filters, each "Description (*.ext *.ext2)"; the first is chosen.
    QStringList filters;
    // Added to a typed name without suffix ("txt", no dot).
    QString defaultSuffix;
    QString directory;
    QString fileName;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen file; nullopt when the user cancelled.
    virtual std::optional<QString> Open(const FileDialogOptions& options, QWidget* owner = nullptr) = 0;
    // The file to write; an existing file is chosen only after the user agreed to replace it.
    virtual std::optional<QString> Save(const FileDialogOptions& options, QWidget* owner = nullptr) = 0;
};

// Qt's own (non-native) file dialog, the same on every desktop.
class QtFileDialogs : public FileDialogs {
public:
    std::optional<QString> Open(const FileDialogOptions& options, QWidget* owner = nullptr) override;
    std::optional<QString> Save(const FileDialogOptions& options, QWidget* owner = nullptr) override;
};

// The service in use: QtFileDialogs unless another was installed.
FileDialogs& Files();
// Installs `dialogs` (nullptr: Qt's again); returns the one it replaces.
FileDialogs* InstallFileDialogs(FileDialogs* dialogs);

} // namespace ui
