// Builds the sample levels at build time: tredlok-levelgen BIN_DIR writes BIN_DIR/Samples (the
// editor documents and their pictures) and BIN_DIR/Levels (the exported levels).
#include "SampleLevels.h"

#include <QDir>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tredlok-levelgen BIN_DIR\n");
        return 2;
    }
    const QDir bin(QString::fromLocal8Bit(argv[1]));
    QString error;
    const QStringList made = levelgen::GenerateSamples(bin.filePath("Samples"), bin.filePath("Levels"),
                                                       levelgen::kSampleStamp, &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "tredlok-levelgen: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("tredlok-levelgen: %s\n", qPrintable(made.join(", ")));
    return 0;
}
