// The picture decoder both programs use, and drawing what it decoded.
#include "picture/Picture.h"

#include "FuzzSupport.h"

#include <QImage>
#include <QPainter>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tredlok::fuzz::InitGui();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    picture::Picture picture = picture::Picture::Decode(data, size);
    if (picture.IsEmpty())
        return 0;
    // Draw into a small target whatever the picture claims its size is.
    QImage target(64, 64, QImage::Format_RGB32);
    target.fill(Qt::black);
    QPainter painter(&target);
    picture.Render(painter, QRect(3, 5, 41, 37));
    return 0;
}
