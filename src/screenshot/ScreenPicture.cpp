/*
 * Holds the picture as a grid of on/off cells framed by a border of set cells, unpacks the
 * device's screen bytes into it inside that frame, paints it as a two-colour RGB image and saves
 * that image as a BMP file. The matrix is filled by decode after ClearPicture, read by
 * paintPicture, and the result is handed to saveBitmap.
 */
#include "screenshot/ScreenPicture.h"

#include "platform/AtomicFile.h"
#include "screenshot/Colors.h"

#include <QBuffer>
#include <QImageWriter>

namespace screenshot {

PixelMatrix::PixelMatrix() {
    ClearPicture();
}

// Every cell is reset, then all four edges are set, so an empty picture still shows its frame in
// the ink colour.
void PixelMatrix::ClearPicture() {
    m_cells.fill(0);
    for (int x = 0; x < kMatrixWidth; ++x) {
        setCell(x, 0, true);
        setCell(x, kMatrixHeight - 1, true);
    }
    for (int y = 0; y < kMatrixHeight; ++y) {
        setCell(0, y, true);
        setCell(kMatrixWidth - 1, y, true);
    }
}

// Each byte is one column of eight vertical pixels, bit 0 on top; byte k sits at x = k mod
// kScreenWidth in band k / kScreenWidth, so byte kScreenWidth + 3 fills rows 8 to 15 of column 3,
// both shifted by kPictureOffset.
void PixelMatrix::decode(const uint8_t* screen) {
    for (int k = 0; k < kScreenBytes; ++k) {
        const int x = k % device::kScreenWidth;
        const int band = k / device::kScreenWidth;
        for (int b = 0; b < 8; ++b)
            setCell(x + kPictureOffset, 8 * band + b + kPictureOffset, (screen[k] >> b) & 1);
    }
}

QImage paintPicture(const PixelMatrix& matrix, uint32_t inkColor, uint32_t backgroundColor) {
    QImage image(kMatrixWidth, kMatrixHeight, QImage::Format_RGB32);
    const QRgb ink = toQColor(inkColor).rgb();
    const QRgb background = toQColor(backgroundColor).rgb();
    for (int x = 0; x < kMatrixWidth; ++x)
        for (int y = 0; y < kMatrixHeight; ++y)
            image.setPixel(x, y, matrix.cell(x, y) ? ink : background);
    return image;
}

void saveBitmap(const QImage& image, const QString& fileName) {
    // Encoded first, then written whole or not at all: a failed write leaves the old file whole.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "BMP");
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888)))
        platform::throwNotWritten(fileName, writer.errorString());
    platform::writeWholeFileOrThrow(fileName, bytes);
}

} // namespace screenshot
