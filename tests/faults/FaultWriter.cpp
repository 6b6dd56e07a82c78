// Writes the large level again and again, alternating version 2 and version 1, with the editor's
// own save or export, until it is killed (or after a bound, should nobody kill it). Says "ready"
// once both versions are built and a line after every write it finished.
//   fault_writer save|export FOLDER TARGET
#include "LargeLevel.h"

#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "save") != 0 && std::strcmp(argv[1], "export") != 0)) {
        std::fprintf(stderr, "usage: %s save|export FOLDER TARGET\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    const bool save = std::strcmp(argv[1], "save") == 0;
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QString target = QString::fromLocal8Bit(argv[3]);
    CTredlokEditorDoc versions[2];
    faults::BuildLevel(versions[0], 2, folder);
    faults::BuildLevel(versions[1], 1, folder);
    std::printf("ready\n");
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (unsigned i = 0; i < 10000 && std::chrono::steady_clock::now() < end; ++i) {
        CTredlokEditorDoc& doc = versions[i % 2];
        if (!(save ? faults::SaveDocument(doc, target) : faults::ExportLevel(doc, target)))
            return 1;
        std::printf("wrote %u\n", i);
        std::fflush(stdout);
    }
    return 0;
}
