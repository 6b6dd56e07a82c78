#pragma once

#include "ui/RecentFileList.h"
#include "ui/ViewHost.h"

#include <QFont>
#include <QMainWindow>
#include <QStringList>
#include <QToolBar>
#include <functional>
#include <map>
#include <memory>

class CColorMenu;
class CTredlokEditorDoc;
class CTredlokEditorView;
struct MenuRow;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPrinter;
class QStatusBar;
class QUrl;

// The main tool bar: the buttons, the item combo (101) in slot 32773 and, in slot 32775, the
// coordinates (102) under a 7-pixel spacer (103).
class CMainToolBar : public QToolBar
{
    Q_OBJECT

  public:
    explicit CMainToolBar(QWidget* parent = nullptr);

    bool m_bControlsCreated = false;
    QLabel* m_wndSpacer = nullptr;
    QLabel* m_wndCoordinates = nullptr;
    QComboBox* m_wndItemCombo = nullptr;
};

// The editor's main window around the one view: menus, accelerators, the tool bar, the status bar
// and the two colour submenus; it runs the File commands and the commands that open dialogs, and
// hands the editing options to the document.
class CMainFrame : public QMainWindow, public CViewHost
{
    Q_OBJECT

  public:
    CMainFrame(CTredlokEditorDoc& document, CRecentFileList& recentFiles, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CMainToolBar* GetMainToolBar() { return m_wndToolBar; }
    CTredlokEditorView* GetView() { return m_pView; }
    CTredlokEditorDoc& GetDocument() { return m_document; }
    QAction* Action(int id) const;

    // The item combo's selection changes and the view's three messages.
    void OnSelChangeItemCombo();
    int OnSelectNextItem();
    int OnSelectPreviousItem();
    int OnSelectItemNumber(int number);

    // CViewHost.
    int SendMessage(unsigned message, int wParam, int lParam) override;
    void SetCoordinatesText(const QString& text) override;
    bool IsAccelerator(const QKeyEvent& event) const override;

    // The framework's document handling.
    bool OnFileNew();
    bool OpenDocumentFile(const QString& path);
    bool OnFileSave();
    bool OnFileSaveAs();
    // Asks "Save changes to ...?" for a modified document; false when the user cancels or the save
    // fails, so the caller must not go on.
    bool SaveModified();
    // Files dropped on the window: the first document among them is opened as File/Open would.
    void OnDropFiles(const QList<QUrl>& urls);

    // Prints the view's first page: the level from its top-left corner, one level pixel to one
    // pixel of 96 per inch.
    bool PrintView(QPrinter& printer); // false when the printer cannot be drawn on
    // The printer File/Print and the preview use; made on first use.
    QPrinter& Printer();
    void OnFilePrint();

    // Enables and checks every command as the update handlers say.
    void UpdateCommandUI();
    // The document's title as the frame shows it: "Untitled" or the file's name.
    QString DocumentTitle() const;

    // The file dialogs; tests answer them instead. An empty answer cancels.
    std::function<QString()> m_getOpenFileName;
    std::function<QString(const QString& suggestion)> m_getSaveFileName;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void OnCreate();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateColorMenus();
    // A null prompt takes the framework's own.
    QAction* AddCommand(QMenu* menu, int id, const QString& text, const QString& prompt);
    // Adds a row of the menu tables; gives the command's action, nothing for a row of several.
    QAction* AddMenuRow(QMenu* menu, const MenuRow& row);
    void OnCommand(int id);
    // Selects `index` in the item combo and reports it as the user's choice; -1 when it is empty.
    int SelectItem(int index);
    void AfterDocumentChanged(bool addToRecent);
    void UpdateRecentFileMenu();
    void OnOpenRecentFile(int index);
    void OnFilePrintPreview();
    void OnFilePrintSetup();
    void Confirm(const QString& text, void (CTredlokEditorDoc::*command)());
    bool DoSave(const QString& path);

    CTredlokEditorDoc& m_document;
    CRecentFileList& m_recentFiles;
    CMainToolBar* m_wndToolBar = nullptr;
    QStatusBar* m_wndStatusBar = nullptr;
    CColorMenu* m_menuObjectsRasterColor = nullptr;
    CColorMenu* m_menuBackgroundRasterColor = nullptr;
    QFont m_font;
    CTredlokEditorView* m_pView = nullptr;
    std::map<int, QAction*> m_actions;
    QList<QAction*> m_accelerators;
    std::unique_ptr<QPrinter> m_printer;
};

// The title of the program, its windows and its message boxes.
inline const QString kEditorTitle = QStringLiteral("Tredlok Level Editor");
