#pragma once

#include "theme.h"

#include <QFrame>
#include <QImage>
#include <QString>

class QLabel;

namespace ui {

// Beside the faders while the phone remote is on: a QR code of the page's
// address, the address itself and the access code, for a phone to scan or
// a person to type. Hidden, it takes no room at all.
class RemotePanel : public QFrame
{
    Q_OBJECT
public:
    // Pixels per module of the code: large enough for a phone at arm's length.
    static constexpr int MODULE_SIZE = 4;

    explicit RemotePanel(const ThemeColors &colors, QWidget *parent = nullptr);

    void show_access(const QImage &qr_code, const QString &url, const QString &code);

    QLabel *image() const { return _image; }
    QLabel *address() const { return _address; }
    QLabel *code() const { return _code; }

private:
    QLabel *_image = nullptr;
    QLabel *_address = nullptr;
    QLabel *_code = nullptr;
};

} // namespace ui
