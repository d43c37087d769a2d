// A message service that shows nothing: it appends every box to a file, one
// JSON object a line ({"caption":"Corvista","kind":"error","text":"..."}), and
// answers it with the first of its buttons. The program installs it when
// $CORVISTA_RECORD_MESSAGES names the file, so that tests and scripted runs
// never wait on a box.
#pragma once

#include "platform/ui/messages.h"

#include <QString>

namespace vq {

class RecordedMessages : public ui::MessageService {
public:
    explicit RecordedMessages(QString file) : file_(std::move(file)) {}

    ui::Button Ask(ui::MessageKind kind, const QString& caption, const QString& text, ui::Buttons buttons,
                   QWidget* owner = nullptr) override;

private:
    QString file_;
};

} // namespace vq
