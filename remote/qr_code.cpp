/*
 * Encodes the text's UTF-8 bytes as 8-bit QR data at medium error correction and paints it into a
 * one-bit image, one pixel per module, inside a four-pixel white border on every side.
 */
#include "qr_code.h"

#include <qrencode.h>

#include <memory>

namespace remote {

QImage qr_code(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M), QRcode_free);
    if (!code)
        return {};
    constexpr int QUIET = 4;
    // A 21-module code gives a 29-pixel square: 21 + 2 × 4.
    const int size = code->width + 2 * QUIET;
    QImage image(size, size, QImage::Format_Mono);
    // Colour index 1 is white in the table below, so every pixel starts white and only dark
    // modules are set to 0.
    image.fill(1);
    image.setColor(0, qRgb(0, 0, 0));
    image.setColor(1, qRgb(255, 255, 255));
    image.setColorCount(2);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // The low bit of each module says dark.
            if (code->data[y * code->width + x] & 1)
                image.setPixel(x + QUIET, y + QUIET, 0);
        }
    }
    return image;
}

} // namespace remote
