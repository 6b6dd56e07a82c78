#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

// A static that looks and behaves like a hyperlink: its own colours for new, visited and hovered
// links, an underlined font, a hand cursor and a tooltip with its target. A click opens the target
// with the desktop's handler; only http, https and mailto addresses are opened.
class CLinkLabel : public QLabel
{
    Q_OBJECT
  public:
    // Results of OpenLink, in the shell's numbering: above 32 is success.
    static constexpr int kOpened = 42;
    static constexpr int kAccessDenied = 5;   // an address of a kind that is not opened
    static constexpr int kNoAssociation = 31; // the desktop has no handler for it

    explicit CLinkLabel(QWidget* parent = nullptr);

    // Takes the place of the static `id` of `dialog`, taking over its text and style.
    bool SubclassDlgItem(int id, QWidget* dialog);

    void SetURL(const QString& url);
    QString GetURL() const { return m_strUrl; }
    void SetVisited(bool visited);
    void SetUnderline(bool underline);

    // The colour the text is drawn in now.
    QColor TextColor() const;
    bool IsVisited() const { return m_bVisited; }

    void OnClicked();
    void FitWindowToText();

    static int OpenLink(const QString& url);
    // "Unable to open hyperlink:\n\n" and the text for the code.
    static QString OpenErrorText(int code);

    QColor m_clrLink{0, 0, 238};
    QColor m_clrVisited{85, 26, 139};
    QColor m_clrHover;

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void PreSubclassWindow();
    void SetHover(bool hover);
    void ApplyColor();
    void ShowOpenError(int code);

    bool m_bHover = false;
    bool m_bVisited = false;
    bool m_bUnderline = true;
    bool m_bAutoSize = true;
    QString m_strUrl;
};
