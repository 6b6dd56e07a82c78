/*
 * Turns the command line into one action and runs it on the main frame. InitInstance reads the
 * recent files, creates the frame, then lets ParseCommandLine fill a CCommandLineInfo that
 * ProcessShellCommand carries out. A true result shows the window; false ends the program, and
 * both print commands give false even when they succeed. The exit code starts at 1 and becomes 0
 * only after a successful print.
 */
#include "ui/TredlokEditorApp.h"

#include "core/EditorMessages.h"
#include "ui/ExportLevelDlg.h"
#include "ui/MainFrame.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <cstdio>

namespace {

// The switch a token names, in lower case, or an empty string for a parameter.
QString SwitchName(const QString& token)
{
    static const QStringList kSwitches = {
        QStringLiteral("p"),          QStringLiteral("pt"),         QStringLiteral("dde"),
        QStringLiteral("automation"), QStringLiteral("embedding"),  QStringLiteral("register"),
        QStringLiteral("regserver"),  QStringLiteral("unregister"), QStringLiteral("unregserver")};
    // A lone "/" or "-" is too short to be a switch. "/P" gives "p", while "/home/a" gives
    // "home/a", which is not in the list and so counts as a parameter.
    if (token.size() < 2 || (token[0] != QLatin1Char('/') && token[0] != QLatin1Char('-')))
        return {};
    const QString name = token.mid(1).toLower();
    return kSwitches.contains(name) ? name : QString();
}

} // namespace

CCommandLineInfo ParseCommandLine(const QStringList& arguments)
{
    CCommandLineInfo info;
    int printToParameters = 0; // printer, driver and port follow the file after /pt
    for (const QString& token : arguments) {
        const QString name = SwitchName(token);
        if (name == QStringLiteral("p")) {
            info.m_nShellCommand = CCommandLineInfo::Shell::FilePrint;
        } else if (name == QStringLiteral("pt")) {
            info.m_nShellCommand = CCommandLineInfo::Shell::FilePrintTo;
        } else if (!name.isEmpty()) {
            continue; // DDE, automation, embedding, registration: not built
        } else if (info.m_strFileName.isEmpty()) {
            info.m_strFileName = token;
            // Only the default is replaced: a bare file name becomes an open, while "/p FILE"
            // stays a print.
            if (info.m_nShellCommand == CCommandLineInfo::Shell::FileNew)
                info.m_nShellCommand = CCommandLineInfo::Shell::FileOpen;
        } else if (info.m_nShellCommand == CCommandLineInfo::Shell::FilePrintTo && printToParameters++ == 0) {
            // In "/pt F P D R", F is the file, P meets the counter at 0 and becomes the printer,
            // and D and R are dropped.
            info.m_strPrinterName = token;
        }
    }
    return info;
}

CTredlokEditorApp::CTredlokEditorApp() = default;

CTredlokEditorApp::~CTredlokEditorApp()
{
    editor::SetMessageSink(nullptr);
    // Before InitInstance has made the frame the list may not have been read, and writing it could
    // replace the stored one with an empty list.
    if (m_pMainWnd)
        m_recentFiles.WriteList();
}

bool CTredlokEditorApp::InitInstance(const QStringList& arguments)
{
    m_recentFiles.ReadList();
    m_pMainWnd = std::make_unique<CMainFrame>(m_document, m_recentFiles);
    InstallEditorMessageBoxes();
    if (!ProcessShellCommand(ParseCommandLine(arguments)))
        return false;
    m_pMainWnd->show();
    return true;
}

bool CTredlokEditorApp::ProcessShellCommand(const CCommandLineInfo& info)
{
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::Shell::FileNew:
        return m_pMainWnd->OnFileNew();
    case CCommandLineInfo::Shell::FileOpen:
        return m_pMainWnd->OpenDocumentFile(info.m_strFileName);
    case CCommandLineInfo::Shell::FilePrint:
    case CCommandLineInfo::Shell::FilePrintTo: {
        // A print without a file, or with one that does not open, ends here with exit code 1.
        if (info.m_strFileName.isEmpty() || !m_pMainWnd->OpenDocumentFile(info.m_strFileName))
            return false;
        QPrinter& printer = m_pMainWnd->Printer();
        if (!info.m_strPrinterName.isEmpty())
            printer.setPrinterName(info.m_strPrinterName);
        // Without a named printer the system must have at least one; a named printer must exist
        // under that name. PrintView is tried only when this holds.
        const bool known = info.m_strPrinterName.isEmpty()
                               ? !QPrinterInfo::availablePrinterNames().isEmpty()
                               : !QPrinterInfo::printerInfo(info.m_strPrinterName).isNull();
        if (known && m_pMainWnd->PrintView(printer)) {
            m_exitCode = 0;
        } else if (info.m_strPrinterName.isEmpty()) {
            std::fprintf(stderr, "TredlokEditor: there is no printer to print %s on\n",
                         qPrintable(info.m_strFileName));
        } else {
            std::fprintf(stderr, "TredlokEditor: there is no printer \"%s\" to print %s on\n",
                         qPrintable(info.m_strPrinterName), qPrintable(info.m_strFileName));
        }
        return false; // printed or not: the program ends
    }
    }
    return false;
}
