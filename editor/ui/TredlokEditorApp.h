#pragma once

#include "core/TredlokEditorDoc.h"
#include "ui/RecentFileList.h"

#include <QString>
#include <QStringList>
#include <memory>

class CMainFrame;

// What the command line asks for. A path is taken as a switch only when it is one of the names
// below, so absolute paths (which begin with '/') stay file names.
struct CCommandLineInfo
{
    enum class Shell { FileNew, FileOpen, FilePrint, FilePrintTo };

    Shell m_nShellCommand = Shell::FileNew;
    QString m_strFileName;
    QString m_strPrinterName;
};

// Reads the arguments after the program's name. "/p FILE" prints the document and ends, "/pt FILE
// PRINTER [DRIVER PORT]" prints it on that printer. The platform's switches for DDE, automation,
// embedding and registration mean nothing here and are passed over.
CCommandLineInfo ParseCommandLine(const QStringList& arguments);

// The editor's application: the one document, the recent-file list and the main frame.
class CTredlokEditorApp
{
  public:
    CTredlokEditorApp();
    ~CTredlokEditorApp();

    // Start-up: settings, the frame, the command line. False ends the program without showing a
    // window: a document that cannot be opened, or a print from the command line that is done or
    // could not be (there is no printer: said on standard error). ExitCode is then the program's
    // status, 0 only for a print that was done.
    bool InitInstance(const QStringList& arguments);
    int ExitCode() const { return m_exitCode; }

    CMainFrame* GetMainWnd() { return m_pMainWnd.get(); }
    CTredlokEditorDoc& GetDocument() { return m_document; }
    CRecentFileList& GetRecentFileList() { return m_recentFiles; }

  private:
    bool ProcessShellCommand(const CCommandLineInfo& info);

    CTredlokEditorDoc m_document;
    CRecentFileList m_recentFiles{4};
    std::unique_ptr<CMainFrame> m_pMainWnd;
    int m_exitCode = 1;
};
