/*
 * Tests the hyperlink label and the About dialog that uses it. The fixture routes web and mail
 * links to a recorder, so a click is checked by the addresses that arrive there and no browser or
 * mail program starts. Most tests put a plain static into a parent widget, let a link label take
 * its place, then drive it with clicks or synthetic mouse events and look at geometry, colours and
 * captured message boxes. The last test goes through the real dialog.
 */
#include "ui/dialogs/AboutDlg.h"

#include "DialogTestSupport.h"
#include "ui/dialogs/LinkLabel.h"
#include "win/Paths.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>
#include <QUrl>

namespace {

using editor::test::DialogTest;

// Stands in for the desktop's handlers of the three schemes a link may open.
class UrlRecorder : public QObject
{
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    // QDesktopServices calls this by name through the meta-object system, so it has to remain a
    // slot of a Q_OBJECT class with exactly this name.
    void Open(const QUrl& url) { opened.append(url); }
};

class LinkLabel : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Handlers are global to the process and registered per scheme; a scheme missing from this
        // list would reach the real desktop.
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "Open");
    }
    // The handlers hold a pointer to the recorder, so they are removed before the fixture and its
    // recorder are destroyed.
    void TearDown() override
    {
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        DialogTest::TearDown();
    }
    // A static of the given style at (10, 20, 200, 30) in a parent, as a dialog's table makes it.
    QLabel* MakeStatic(std::uint32_t style, const QString& text)
    {
        // The parent owns the static. Its object name serves as the control id that
        // SubclassDlgItem(7, ...) looks for, and the property carries the style the label aligns
        // by.
        auto* old = new QLabel(text, &parent);
        old->setObjectName(QStringLiteral("7"));
        old->setProperty("winStyle", style);
        old->setGeometry(10, 20, 200, 30);
        return old;
    }
    static void Enter(QWidget* widget)
    {
        // The event is sent straight to the widget, so the result doesn't depend on where the real
        // pointer is.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(widget, &enter);
    }
    static void Leave(QWidget* widget)
    {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }

    UrlRecorder recorder;
    QWidget parent;
};

// Each round makes a new static under the same id. The label is a local declared inside the loop,
// so it is gone before the next round begins.
TEST_F(LinkLabel, ShrinksToItsTextKeepingTheEdgeItsStyleNames)
{
    struct Case
    {
        std::uint32_t style;
        const char* name;
    };
    for (const Case& c : {Case{SS_LEFT, "left"}, Case{SS_RIGHT, "right"}, Case{SS_CENTER, "centre"},
                          Case{SS_CENTERIMAGE, "middle"}}) {
        MakeStatic(c.style, "abc");
        CLinkLabel label;
        ASSERT_TRUE(label.SubclassDlgItem(7, &parent));
        QFont font = parent.font();
        // The expected size is measured with the underlined font because that is the font the
        // label ends up with.
        font.setUnderline(true);
        const QFontMetrics metrics(font);
        const int tw = metrics.horizontalAdvance("abc");
        const int th = metrics.height();
        // The expectations hold only for text narrower than the static, so a very wide test font
        // stops the test here.
        ASSERT_LT(tw, 200);
        const QRect g = label.geometry();
        // Centring takes the same whole number of pixels off both sides, so an odd remainder
        // leaves the label one pixel wider than its text: for a text width of 21 the margin is 179
        // / 2 = 89 and the width 200 - 178 = 22.
        EXPECT_EQ(g.width(), c.style == SS_CENTER ? 200 - 2 * ((200 - tw) / 2) : tw) << c.name;
        switch (c.style) {
        case SS_RIGHT:
            // The static spans 10 to 210, and right alignment keeps that right edge while the left
            // one moves in.
            EXPECT_EQ(g.x() + g.width(), 210) << c.name;
            break;
        case SS_CENTER:
            EXPECT_EQ(g.x(), 10 + (200 - tw) / 2) << c.name;
            break;
        default:
            EXPECT_EQ(g.x(), 10) << c.name;
        }
        if (c.style == SS_CENTERIMAGE) {
            // The vertical counterpart: a text height of 17 gives a margin of 13 / 2 = 6, so the
            // top is 26 and the height 30 - 12 = 18.
            EXPECT_EQ(g.y(), 20 + (30 - th) / 2) << c.name;
            EXPECT_EQ(g.height(), 30 - 2 * ((30 - th) / 2)) << c.name;
        } else {
            EXPECT_EQ(g.y(), 20) << c.name;
            EXPECT_EQ(g.height(), th) << c.name;
        }
        EXPECT_TRUE(label.font().underline());
        EXPECT_EQ(label.objectName(), "7");
        EXPECT_EQ(parent.findChildren<QLabel*>("7").size(), 1); // the old static is gone
    }
}

TEST_F(LinkLabel, TakesItsTextAsTargetUntilOneIsSet)
{
    MakeStatic(SS_LEFT, "https://one.example/");
    CLinkLabel label;
    ASSERT_TRUE(label.SubclassDlgItem(7, &parent));
    EXPECT_EQ(label.GetURL(), "https://one.example/");
    EXPECT_EQ(label.toolTip(), "https://one.example/");
    // Setting a target changes the tool tip but not the visible text.
    label.SetURL("https://two.example/");
    EXPECT_EQ(label.toolTip(), "https://two.example/");
    EXPECT_EQ(label.text(), "https://one.example/");
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
}

// The steps follow one link from new through hovered to visited. Hovering takes precedence, so the
// visited colour shows only after the mouse has left.
TEST_F(LinkLabel, ColoursForNewHoveredAndVisited)
{
    MakeStatic(SS_LEFT, "site");
    CLinkLabel label;
    ASSERT_TRUE(label.SubclassDlgItem(7, &parent));
    label.SetURL("https://www.quillmoor.example/");
    // Reads the palette anew at each call, so one helper serves every state.
    auto shown = [&] { return label.palette().color(QPalette::WindowText); };
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    EXPECT_EQ(shown(), QColor(0, 0, 238));
    Enter(&label);
    EXPECT_EQ(shown(), highlight);
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened[0], QUrl("https://www.quillmoor.example/"));
    EXPECT_TRUE(label.IsVisited());
    EXPECT_EQ(shown(), highlight); // still under the mouse
    Leave(&label);
    EXPECT_EQ(shown(), QColor(85, 26, 139));
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(LinkLabel, ARefusedLinkSaysSoAndIsNewAgain)
{
    MakeStatic(SS_LEFT, "site");
    CLinkLabel label;
    ASSERT_TRUE(label.SubclassDlgItem(7, &parent));
    label.SetURL("https://ok.example/");
    // The link is visited first, so that the later check proves the refusal cleared the mark and
    // not that it was never set.
    label.OnClicked();
    ASSERT_TRUE(label.IsVisited());
    label.SetURL("file:///etc/passwd");
    label.OnClicked();
    EXPECT_FALSE(label.IsVisited());
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0, 0, 238));
    // Still the one address from the first click: the refused one was not handed on.
    EXPECT_EQ(recorder.opened.size(), 1);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text,
              "Unable to open hyperlink:\n\nThe operating system denied\naccess to the specified file.");
    EXPECT_EQ(m_boxes[0].caption, "Tredlok Level Editor");
    EXPECT_EQ(m_boxes[0].icon, MessageBoxIcon::Exclamation);
    EXPECT_EQ(m_boxes[0].buttons, MessageBoxButtons::Ok);
}

TEST_F(LinkLabel, OnlyWebAndMailAddressesAreOpened)
{
    struct Case
    {
        const char* url;
        int result;
    };
    // The rows cover an upper-case scheme, schemes outside the permitted three, a plain path,
    // addresses with nothing after the scheme, an empty text and a web address followed by further
    // text.
    const Case cases[] = {
        {"https://www.quillmoor.example/tredlok/", CLinkLabel::kOpened},
        {"HTTP://Quillmoor.example", CLinkLabel::kOpened},
        {"mailto:tredlok@quillmoor.example", CLinkLabel::kOpened},
        {"file:///bin/sh", CLinkLabel::kAccessDenied},
        {"/usr/bin/xterm", CLinkLabel::kAccessDenied},
        {"javascript:alert(1)", CLinkLabel::kAccessDenied},
        {"ftp://quillmoor.example/", CLinkLabel::kAccessDenied},
        {"http://", CLinkLabel::kAccessDenied},
        {"mailto:", CLinkLabel::kAccessDenied},
        {"", CLinkLabel::kAccessDenied},
        {"https://a.example/ ; rm -rf ~", CLinkLabel::kAccessDenied},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLinkLabel::OpenLink(QString::fromUtf8(c.url)), c.result) << c.url;
    // Equals the number of rows expected to open, so no refused web or mail row reached the
    // recorder either.
    EXPECT_EQ(recorder.opened.size(), 3);
}

TEST_F(LinkLabel, ErrorTextsByCode)
{
    struct Case
    {
        int code;
        const char* text;
    };
    // The last two codes have no text of their own and show that the number itself, negative or
    // not, is put into the message.
    const Case cases[] = {
        {0, "The operating system is out\nof memory or resources."},
        {26, "A sharing violation occurred. "},
        {31, "There is no application associated\nwith the given filename extension."},
        {32, "The specified dynamic-link library was not found."},
        {33, "Unknown Error (33) occurred."},
        {-7, "Unknown Error (-7) occurred."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLinkLabel::OpenErrorText(c.code), QStringLiteral("Unable to open hyperlink:\n\n") + c.text)
            << c.code;
}

using AboutBox = LinkLabel;

// AboutBox is an alias of the link fixture, so this test has the same recorder but is reported
// under its own suite name.
TEST_F(AboutBox, ShowsTheVersionAndItsTwoLinks)
{
    CAboutDlg about;
    // Before initialisation the control still holds the placeholder from the dialog's layout;
    // OnInitDialog replaces it with the program's version.
    EXPECT_EQ(GetDlgItemText(&about, CAboutDlg::IDC_VERSION),
              "Version 0000.0000.0000 Build 00000 (02 May 2003)");
    about.OnInitDialog();
    about.show();
    EXPECT_EQ(about.windowTitle(), "About Tredlok Level Editor");
    EXPECT_EQ(GetDlgItemText(&about, CAboutDlg::IDC_VERSION), QString::fromStdString(FileVersionText()));
    auto* mail = qobject_cast<CLinkLabel*>(GetDlgItem(&about, CAboutDlg::IDC_MAIL_LINK));
    auto* web = qobject_cast<CLinkLabel*>(GetDlgItem(&about, CAboutDlg::IDC_WEB_LINK));
    // A null here would mean the control is absent or was not turned into a link label; the test
    // stops before using it.
    ASSERT_NE(mail, nullptr);
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(mail->GetURL(), CAboutDlg::kMailTarget);
    EXPECT_EQ(mail->toolTip(), CAboutDlg::kMailTarget);
    EXPECT_EQ(web->GetURL(), CAboutDlg::kWebTarget);
    EXPECT_TRUE(web->font().underline());
    EXPECT_EQ(web->palette().color(QPalette::WindowText), QColor(0, 0, 238));
    web->OnClicked();
    mail->OnClicked();
    ASSERT_EQ(recorder.opened.size(), 2);
    EXPECT_EQ(recorder.opened[0].scheme(), "https");
    EXPECT_EQ(recorder.opened[1].scheme(), "mailto");
    // The icon and the logo are drawn.
    int pictures = 0;
    // Several labels can share the name "-1", so those holding a pixmap are counted; a label with
    // text alone adds 0.
    for (QLabel* label : about.findChildren<QLabel*>("-1"))
        pictures += !label->pixmap().isNull();
    EXPECT_EQ(pictures, 2);
    // Return must close the dialog through its default action, giving IDOK.
    QTest::keyClick(&about, Qt::Key_Return);
    EXPECT_EQ(about.result(), IDOK);
}

} // namespace

#include "AboutDlgTest.moc"
