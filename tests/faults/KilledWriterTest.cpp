// The editor killed while it saves a document or exports a level: a child process runs the editor's
// own save or export of a large level over and over, and is killed (SIGKILL) at a moment drawn at
// random within a write, again and again. After every kill the file under the real name is the old
// version or the new one, byte for byte, and nothing else in the folder goes by a document's or a
// level's name, so neither the editor nor the game's level list ever sees a partial file.

#include "LargeLevel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Bytes = QByteArray;

Bytes ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : Bytes();
}

// The writer as a child process with its output on a pipe; killed when it goes out of scope.
class CWriter
{
  public:
    CWriter(const char* mode, const QString& folder, const QString& target)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string folderText = folder.toStdString(), targetText = target.toStdString();
        char* argv[] = {const_cast<char*>(FAULT_WRITER), const_cast<char*>(mode),
                        const_cast<char*>(folderText.c_str()), const_cast<char*>(targetText.c_str()),
                        nullptr};
        if (posix_spawn(&m_pid, FAULT_WRITER, &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_out = fds[0];
    }
    ~CWriter()
    {
        Kill();
        if (m_out >= 0)
            close(m_out);
    }

    // The next line the writer printed, or nothing when none came within `limit`.
    std::optional<std::string> Line(std::chrono::milliseconds limit = 20s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (auto newline = m_buffer.find('\n'); newline != std::string::npos) {
                std::string line = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{m_out, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char chunk[256];
            const ssize_t n = read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return std::nullopt;
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // SIGKILL and reaps the child; its status.
    int Kill()
    {
        int status = 0;
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        return status;
    }
    bool Started() const { return m_pid > 0; }

  private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_buffer;
};

struct Mode
{
    const char* name;
    const char* target;
    bool (*write)(CTredlokEditorDoc&, const QString&);
};

bool Save(CTredlokEditorDoc& doc, const QString& path)
{
    return faults::SaveDocument(doc, path);
}
bool Export(CTredlokEditorDoc& doc, const QString& path)
{
    return faults::ExportLevel(doc, path);
}

// Names the mode in the test list, where its function pointer would show as bytes.
void PrintTo(const Mode& mode, std::ostream* out)
{
    *out << mode.name;
}

class KilledWriter : public testing::TestWithParam<Mode>
{
};

TEST_P(KilledWriter, LeavesTheOldFileOrTheNewOneWholeAndNoPartialFileByItsName)
{
    const Mode& mode = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    ASSERT_TRUE(faults::WritePictures(folder));
    const QString target = QDir(folder).filePath(QString::fromLatin1(mode.target));

    // The two versions as a whole write of each leaves them, made by the same code in this process.
    Bytes whole[2];
    for (int version = 1; version <= 2; ++version) {
        CTredlokEditorDoc doc;
        faults::BuildLevel(doc, version, folder);
        ASSERT_TRUE(mode.write(doc, target)) << "version " << version;
        whole[version - 1] = ReadAll(target);
        ASSERT_FALSE(whole[version - 1].isEmpty());
    }
    ASSERT_NE(whole[0], whole[1]);
    // The old file is version 2, the last one written; the writer writes it once more, timed, and
    // then version 1 (new) and 2 (old) again.
    const QString suffix = QString::fromLatin1(mode.target).section('.', -1);

    std::mt19937 random(20261219); // the moments differ from kill to kill, not from run to run
    constexpr int kKills = 24;
    int sawOld = 0, sawNew = 0, leftOver = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        CWriter writer(mode.name, folder, target);
        ASSERT_TRUE(writer.Started());
        ASSERT_EQ(writer.Line(), "ready");
        // One write, timed, so that the kill can be put anywhere within the next one or two.
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(writer.Line().has_value());
        const auto oneWrite = std::chrono::steady_clock::now() - start;
        std::uniform_int_distribution<long long> moment(
            0, std::chrono::duration_cast<std::chrono::microseconds>(oneWrite).count() * 2);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        writer.Kill();

        const Bytes onDisk = ReadAll(target);
        const bool old = onDisk == whole[1], fresh = onDisk == whole[0];
        EXPECT_TRUE(old || fresh) << "a file of " << onDisk.size()
                                  << " bytes under the real name, neither version";
        sawOld += old;
        sawNew += fresh;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            if (name == QString::fromLatin1(mode.target))
                continue;
            EXPECT_FALSE(name.endsWith("." + suffix, Qt::CaseInsensitive)) << name.toStdString();
            ++leftOver;
            QFile::remove(QDir(folder).filePath(name));
        }
    }
    std::printf("%s killed %d times: %d old files, %d new ones, %d temporary files left\n", mode.name, kKills,
                sawOld, sawNew, leftOver);
}

INSTANTIATE_TEST_SUITE_P(Editor, KilledWriter,
                         testing::Values(Mode{"save", "Large.tredlok", Save},
                                         Mode{"export", "Large.tredloklevel", Export}),
                         [](const testing::TestParamInfo<Mode>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
