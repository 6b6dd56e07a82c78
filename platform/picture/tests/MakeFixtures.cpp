// Writes the committed picture fixtures: picture_fixtures <folder>.

#include "FixtureWriter.h"

#include <QCoreApplication>
#include <cstdio>
#include <string>

using namespace picture::fixtures;

namespace {

bool Save(const std::string& folder, const char* name, const Bytes& bytes)
{
    std::string path = folder + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f)
        ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "picture_fixtures: cannot write %s\n", path.c_str());
    return ok;
}

std::vector<Box> Scaled(int factor)
{
    std::vector<Box> boxes = SceneBoxes();
    for (Box& b : boxes) {
        b.left *= factor;
        b.top *= factor;
        b.right *= factor;
        b.bottom *= factor;
    }
    return boxes;
}

// The second GIF frame swaps red and blue, so a reader that shows it is caught.
QImage SwappedScene()
{
    QImage image = SceneImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QRgb c = image.pixel(x, y);
            image.setPixel(x, y, qRgb(qBlue(c), qGreen(c), qRed(c)));
        }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: picture_fixtures <folder>\n");
        return 2;
    }
    std::string folder = argv[1];
    QImage scene = SceneImage();
    bool ok = Save(folder, "scene.bmp", WriteBmp(scene));
    ok = Save(folder, "scene.ico", WriteIco(scene)) && ok;
    ok = Save(folder, "scene.gif", WriteGif({scene, SwappedScene()})) && ok;
    ok = Save(folder, "scene.jpg", WriteWithQt(scene, "jpeg")) && ok;
    ok = Save(folder, "scene.png", WriteWithQt(scene, "png")) && ok;
    // Twips: 15 to a pixel at 96 per inch.
    ok = Save(folder, "scene.wmf", WriteWmf(kWidth * 15, kHeight * 15, 1440, Scaled(15))) && ok;
    // A reference device of 4 pixels per millimetre, the scene three times as large.
    ok =
        Save(folder, "scene.emf", WriteEmf(kWidth * 3, kHeight * 3, {1280, 1024, 320, 256}, Scaled(3))) && ok;
    return ok ? 0 : 1;
}
