// The editor's document reader, on one document object reused for every input as the editor
// reuses its one document.
#include "FuzzSupport.h"
#include "core/ByteArchive.h"
#include "core/TredlokEditorDoc.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tredlok::fuzz::InitGui();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CTredlokEditorDoc doc;
    try {
        doc.LoadFromBytes(data, size, QString::fromStdString(tredlok::fuzz::ScratchDirectory()));
        // A document that loaded must save again.
        (void)doc.SaveToBytes(QString::fromStdString(tredlok::fuzz::ScratchDirectory()));
    } catch (const editor::BadFormat&) {
    }
    return 0;
}
