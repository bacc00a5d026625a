// Build-time tool: decodes the window's pictures (the JPEG logo, the PNG
// icon) once, on the build machine, and writes their pixels into C++ source
// as toolkit pictures. At run time the console then hands those pixels to
// the window without decoding anything, so start-up loads no image-format
// plugin and no libjpeg, and the Windows build needs no decoder at all. The decoder here is the same Qt one the window used
// to run itself, so the pixels are the same ones.
//
//   pcpos_embed_image <out.h> <out.cpp> <Name> <picture> [<Name> <picture>]...
//   pcpos_embed_image --icon <out.ico> <picture>
//
// For each picture, the header declares `toolkit::Picture pcpos::images::<Name>()`.
// The second form writes the picture as a Windows icon file for the
// executable's resources: 16 to 48 pixels as 32-bit bitmaps with alpha (what
// every Windows version reads), the larger sizes as PNG.
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Picture {
    std::string name;
    std::string source;
    QImage image;
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "pcpos_embed_image: %s\n", message.c_str());
    std::exit(1);
}

// Writes `text` only when it differs from what is there, so an unchanged
// picture does not make the console recompile.
void WriteIfChanged(const char* path, const std::string& text) {
    QFile existing(QString::fromLocal8Bit(path));
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == QByteArray::fromStdString(text)) return;
    existing.close();
    QFile out(QString::fromLocal8Bit(path));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
        Fail(std::string("cannot write ") + path);
}

void PutLe(std::string& out, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// One icon image in the classic form: a bitmap header of twice the height,
// the colour rows bottom to top with straight alpha, then the 1-bit mask.
std::string BitmapIconImage(const QImage& image) {
    const int size = image.width();
    const int maskStride = ((size + 31) / 32) * 4;
    std::string out;
    PutLe(out, 40, 4);
    PutLe(out, static_cast<unsigned>(size), 4);
    PutLe(out, static_cast<unsigned>(size * 2), 4);
    PutLe(out, 1, 2);
    PutLe(out, 32, 2);
    PutLe(out, 0, 4);
    PutLe(out, static_cast<unsigned>(size * size * 4 + maskStride * size), 4);
    PutLe(out, 0, 16);
    for (int y = size - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < size; ++x) PutLe(out, static_cast<unsigned>(row[x]), 4);
    }
    for (int y = size - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::string mask(static_cast<std::size_t>(maskStride), '\0');
        for (int x = 0; x < size; ++x)
            if (qAlpha(row[x]) == 0) mask[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
        out += mask;
    }
    return out;
}

std::string PngIconImage(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) Fail("cannot encode an icon image as PNG");
    return bytes.toStdString();
}

int WriteIcon(const char* out, const char* source) {
    QImageReader reader(QString::fromLocal8Bit(source));
    QImage image = reader.read();
    if (image.isNull()) Fail(std::string("cannot decode ") + source + ": " + reader.errorString().toStdString());
    image = image.convertToFormat(QImage::Format_ARGB32);
    const int largest = std::min(256, std::max(image.width(), image.height()));
    std::vector<std::string> images;
    std::vector<int> sizes;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        if (size > largest) break;
        const QImage scaled = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_ARGB32);
        images.push_back(size <= 48 ? BitmapIconImage(scaled) : PngIconImage(scaled));
        sizes.push_back(size);
    }
    std::string file;
    PutLe(file, 0, 2);  // reserved
    PutLe(file, 1, 2);  // an icon
    PutLe(file, static_cast<unsigned>(images.size()), 2);
    std::size_t offset = 6 + 16 * images.size();
    for (std::size_t i = 0; i < images.size(); ++i) {
        const unsigned side = sizes[i] >= 256 ? 0 : static_cast<unsigned>(sizes[i]);  // 0 stands for 256
        PutLe(file, side, 1);
        PutLe(file, side, 1);
        PutLe(file, 0, 2);  // no palette, reserved
        PutLe(file, 1, 2);  // planes
        PutLe(file, 32, 2);
        PutLe(file, static_cast<unsigned>(images[i].size()), 4);
        PutLe(file, static_cast<unsigned>(offset), 4);
        offset += images[i].size();
    }
    for (const std::string& part : images) file += part;
    WriteIfChanged(out, file);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--icon") return WriteIcon(argv[2], argv[3]);
    if (argc < 5 || (argc - 3) % 2 != 0)
        Fail("usage: pcpos_embed_image <out.h> <out.cpp> <Name> <picture> [<Name> <picture>]...");
    std::vector<Picture> pictures;
    for (int i = 3; i + 1 < argc; i += 2) {
        Picture p{argv[i], argv[i + 1], {}};
        QImageReader reader(QString::fromLocal8Bit(argv[i + 1]));
        p.image = reader.read();
        if (p.image.isNull()) Fail("cannot decode " + p.source + ": " + reader.errorString().toStdString());
        // Stored in the formats a raster pixmap keeps (8 bits a channel,
        // alpha premultiplied), so QPixmap::fromImage shares the constant
        // bytes instead of converting them into a copy at start-up.
        p.image = p.image.convertToFormat(p.image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                    : QImage::Format_RGB32);
        pictures.push_back(std::move(p));
    }

    std::string header =
        "// Generated by pcpos_embed_image from the pictures in resources/; edit those, not this.\n"
        "#pragma once\n#include \"toolkit/Controls.h\"\n\nnamespace pcpos::images {\n";
    std::string source =
        "// Generated by pcpos_embed_image from the pictures in resources/; edit those, not this.\n"
        "#include \"" +
        QFileInfo(QString::fromLocal8Bit(argv[1])).fileName().toStdString() +
        "\"\n\nnamespace pcpos::images {\nnamespace {\n";
    for (const Picture& p : pictures) {
        const QImage& img = p.image;
        const auto count = static_cast<std::size_t>(img.width()) * static_cast<std::size_t>(img.height());
        source += "// " + QFileInfo(QString::fromStdString(p.source)).fileName().toStdString() + ", " +
                  std::to_string(img.width()) + "x" + std::to_string(img.height()) + "\n";
        source += "alignas(16) const std::uint32_t k" + p.name + "[" + std::to_string(count) + "] = {";
        std::size_t n = 0;
        for (int y = 0; y < img.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x, ++n) {
                if (n % 12 == 0) source += "\n";
                char word[16];
                std::snprintf(word, sizeof word, "0x%08x,", static_cast<unsigned>(row[x]));
                source += word;
            }
        }
        source += "\n};\n";
    }
    source += "}  // namespace\n\n";
    for (const Picture& p : pictures) {
        const QImage& img = p.image;
        header += "// " + QFileInfo(QString::fromStdString(p.source)).fileName().toStdString() +
                  ", decoded at build time into constant pixels.\n";
        header += "toolkit::Picture " + p.name + "();\n";
        source += "toolkit::Picture " + p.name + "() {\n    return {" + std::to_string(img.width()) + ", " +
                  std::to_string(img.height()) + ", k" + p.name + ", " + (img.hasAlphaChannel() ? "true" : "false") +
                  "};\n}\n";
    }
    header += "}  // namespace pcpos::images\n";
    source += "}  // namespace pcpos::images\n";
    WriteIfChanged(argv[1], header);
    WriteIfChanged(argv[2], source);
    return 0;
}
