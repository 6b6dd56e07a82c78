#pragma once

#include "core/EditorMessages.h"
#include "core/TredlokEditorDoc.h"

#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace editor::test {

using Bytes = std::vector<std::uint8_t>;

// Writes a w x h BMP (a frame on a coloured ground) to path; returns its bytes.
Bytes WriteBmp(const QString& path, int width, int height, unsigned rgb = 0x336699);
void WriteFile(const QString& path, const Bytes& bytes);
Bytes ReadFile(const QString& path);

// Little-endian pieces for expected bytes, written independently of the code under test.
void AppendU16(Bytes& out, std::uint16_t value);
void AppendU32(Bytes& out, std::uint32_t value);
void AppendText(Bytes& out, const std::string& text);
std::int32_t I32At(const Bytes& bytes, std::size_t offset);
void PutI32(Bytes& bytes, std::size_t offset, std::int32_t value);

// A temporary folder and a record of every message box the code under test raised.
class EditorTest : public testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // Adds a background or object picture record that loads the given file.
    void AddBackground(CLevelData& doc, const QString& path);
    void AddObject(CLevelData& doc, const QString& path, std::uint8_t type = kObjectStopsAll,
                   int transparent = 0);

    // A level that passes the check: 11 x 11 tiles of 47 pixels filled side by side with one
    // 47 x 47 tile, every drop zone set, its own name and author.
    void MakeCleanLevel(CTredlokEditorDoc& doc);

    QTemporaryDir m_dir;
    std::vector<EditorMessage> m_messages;

  private:
    MessageSink m_previous;
};

} // namespace editor::test
