// The logo and the icon are decoded when the console is built, not when it
// starts; what the window shows must still be the pictures in resources/,
// pixel for pixel.
#include <QIcon>
#include <QLabel>
#include <QImage>
#include <QPixmap>
#include <cstring>

#include "ConsoleFixture.h"
#include "toolkit/qt/QtAccess.h"

namespace toolkit = pcpos::toolkit;

namespace console_test {
namespace {

QImage Source(const char* name) { return QImage(QStringLiteral(PCPOS_RESOURCES_DIR "/") + QString::fromLatin1(name)); }

// The pixels only: QImage's == also compares the colour space that a file
// may declare, which painting on the window never applies.
bool SamePixels(const QImage& shown, const QImage& source, QImage::Format format) {
    const QImage a = shown.convertToFormat(format), b = source.convertToFormat(format);
    if (a.size() != b.size()) return false;
    const auto rowBytes = static_cast<std::size_t>(a.width()) * static_cast<std::size_t>(a.depth() / 8);
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) != 0) return false;
    return true;
}

TEST_F(ConsoleTest, LogoIsTheSourceJpegPixelForPixel) {
    TForm1& f = Form();
    const QImage source = Source("logo.jpg");
    ASSERT_FALSE(source.isNull()) << "Qt's JPEG reader is needed to check the logo";
    const QImage shown = toolkit::qt::Widget<QLabel>(*f.Image1)->pixmap().toImage();
    ASSERT_EQ(shown.size(), source.size()) << "the label scales the full picture; a smaller one looks blurred";
    EXPECT_TRUE(SamePixels(shown, source, QImage::Format_RGB32));
}

TEST_F(ConsoleTest, WindowIconIsTheSourcePngPixelForPixel) {
    TForm1& f = Form();
    f.Show();
    const QWidget* window = toolkit::qt::Window(f);
    const QImage source = Source("icon.png");
    ASSERT_FALSE(source.isNull());
    ASSERT_FALSE(window->windowIcon().isNull());
    const QImage shown = window->windowIcon().pixmap(source.size()).toImage();
    ASSERT_EQ(shown.size(), source.size());
    EXPECT_TRUE(SamePixels(shown, source, QImage::Format_ARGB32_Premultiplied));
}

}  // namespace
}  // namespace console_test
