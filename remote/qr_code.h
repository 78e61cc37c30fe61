#pragma once

#include <QImage>
#include <QString>

namespace remote {

// `text` as a QR code, one pixel a module with the usual four-module quiet
// zone, black on white; a null image if it cannot be encoded.
QImage qr_code(const QString &text);

} // namespace remote
