// Stands in for the desktop's browser: QDesktopServices hands it the addresses
// of a scheme (setUrlHandler), so a test sees what would have been opened.
#pragma once

#include <QObject>
#include <QUrl>

#include <vector>

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened.push_back(url); }
};
