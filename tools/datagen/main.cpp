// tredlok-datagen: draws and synthesises the game's Data files.
//   tredlok-datagen OUTDIR                          writes every Data file into OUTDIR
//   tredlok-datagen --contact-sheet FILE.bmp [OUTDIR]  also (or only) writes all pictures on one sheet
#include "DataSet.h"

#include <cstdio>
#include <exception>
#include <string_view>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: tredlok-datagen [--contact-sheet FILE.bmp] [OUTDIR]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const char* sheet = nullptr;
    const char* outDir = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--contact-sheet" && i + 1 < argc && !sheet)
            sheet = argv[++i];
        else if (!arg.empty() && arg[0] != '-' && !outDir)
            outDir = argv[i];
        else
            return Usage();
    }
    if (!sheet && !outDir)
        return Usage();
    try {
        if (outDir)
            datagen::WriteDataFiles(datagen::GenerateDataFiles(), outDir);
        if (sheet)
            datagen::WriteFileAtomically(sheet, datagen::EncodeBmp(datagen::ContactSheet()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tredlok-datagen: %s\n", e.what());
        return 1;
    }
    return 0;
}
