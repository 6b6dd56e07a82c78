/*
 * Builds dialogs from small control tables and checks them as a program would use them. Each test
 * makes its own Dialog from a DialogSpec, then reaches the controls by their numeric id, either
 * through the GetDlgItem family of functions or through findChild, since the object name is the id
 * in decimal. Input is simulated with QTest, and a command handler set on the dialog collects the
 * id and notification pairs it reports. Whether that handler returns true or false decides if OK
 * and Cancel end the dialog.
 */
#include "win/Dialog.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

// A dialog in the manner of the programs' tables, small enough to read.
DialogSpec BrowserSpec()
{
    return DialogSpec{
        "Level Browser",
        186,
        226,
        {
            {IDC_STATIC, ControlKind::GroupBox, "Select level", 7, 7, 172, 190},
            {11014, ControlKind::ListBox, "", 13, 19, 160, 170,
             LBS_SORT | LBS_NOTIFY | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | WS_BORDER | WS_TABSTOP},
            {IDOK, ControlKind::DefaultButton, "OK", 74, 205, 50, 14},
            {IDCANCEL, ControlKind::Button, "Cancel", 129, 205, 50, 14},
        },
    };
}

// One table with a control of nearly each kind, shared by the text, button and command tests. The
// two radio groups have a static between them, so grouping has to follow WS_GROUP and the order of
// the rows.
DialogSpec ControlsSpec()
{
    return DialogSpec{
        "Controls",
        200,
        120,
        {
            {1001, ControlKind::Static, "&Name of A && B:", 5, 5, 60, 8},
            {1002, ControlKind::Static, "A & B", 5, 15, 60, 8, SS_NOPREFIX | SS_RIGHT},
            {1003, ControlKind::Edit, "", 70, 5, 60, 14, ES_AUTOHSCROLL},
            {1004, ControlKind::Edit, "", 70, 20, 60, 30, ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL},
            {1005, ControlKind::CheckBox, "Bounce", 5, 55, 60, 10},
            {1010, ControlKind::RadioButton, "A1", 5, 70, 40, 10, WS_GROUP},
            {1011, ControlKind::RadioButton, "A2", 5, 80, 40, 10},
            {1012, ControlKind::Static, "between", 50, 70, 40, 8},
            {1020, ControlKind::RadioButton, "B1", 100, 70, 40, 10, WS_GROUP},
            {1021, ControlKind::RadioButton, "B2", 100, 80, 40, 10},
            {1030, ControlKind::CheckBox, "Start Search", 140, 55, 55, 14, BS_PUSHLIKE},
            {1040, ControlKind::Button, "Disabled", 140, 70, 50, 14, WS_DISABLED},
        },
    };
}

// Records the commands a dialog reports, handling none of them.
struct Recorder
{
    std::vector<std::pair<int, int>> commands;
    // The lambda keeps a pointer to this Recorder, so commands land in the object the test
    // inspects. `handled` is the answer given to the dialog: with false, the dialog goes on to its
    // own treatment of OK and Cancel.
    Dialog::CommandHandler Handler(bool handled = false)
    {
        return [this, handled](int id, int notification) {
            commands.emplace_back(id, notification);
            return handled;
        };
    }
};

TEST(DialogUnits, ConvertEachCoordinateWithTheBaseUnits)
{
    struct Case
    {
        QRect units;
        QSize base;
        QRect pixels;
    };
    // Horizontal values are multiplied by the base width and divided by 4, vertical ones by the
    // base height and divided by 8. In the second row, 74 * 6 / 4 = 111, 205 * 13 / 8 = 333.125
    // gives 333, and 14 * 13 / 8 = 22.75 gives 23. The fourth row is exactly one base unit each
    // way.
    const Case cases[] = {
        {{7, 7, 172, 190}, {6, 13}, {11, 11, 258, 309}}, // 10.5 and 11.375 round to 11
        {{74, 205, 50, 14}, {6, 13}, {111, 333, 75, 23}},
        {{0, 0, 186, 226}, {6, 13}, {0, 0, 279, 367}},
        {{4, 8, 4, 8}, {7, 15}, {7, 15, 7, 15}},
        {{-2, -3, 0, 1}, {6, 13}, {-3, -5, 0, 2}}, // halves round away from zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapDialogRect(c.units, c.base), c.pixels) << c.units.x() << "," << c.units.y();
}

TEST(DialogUnits, TheTemplateFontHasTheUsualBaseUnits)
{
    // 8 points at 96 dots per inch are 8 * 96 / 72 = 10.67 pixels, rounded to 11. The base units
    // are checked as ranges because they depend on the face that the machine supplies for this
    // name.
    QFont font = DialogFont("MS Sans Serif", 8);
    EXPECT_EQ(font.pixelSize(), 11);
    QSize base = DialogBaseUnits(font);
    EXPECT_GE(base.width(), 5);
    EXPECT_LE(base.width(), 7);
    EXPECT_GE(base.height(), 12);
    EXPECT_LE(base.height(), 14);
}

TEST(DialogLayout, ControlsSitAtTheirRectanglesAndCarryTheirIds)
{
    Dialog dialog(BrowserSpec());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Level Browser"));
    QSize base = dialog.BaseUnits();
    EXPECT_EQ(dialog.size(), MapDialogRect(QRect(0, 0, 186, 226), base).size());

    // The names are the decimal ids: "1" is IDOK, "2" is IDCANCEL and "-1" below is IDC_STATIC.
    auto* list = dialog.findChild<QListWidget*>("11014");
    auto* ok = dialog.findChild<QPushButton*>("1");
    auto* cancel = dialog.findChild<QPushButton*>("2");
    ASSERT_TRUE(list && ok && cancel);
    EXPECT_TRUE(ok->isDefault());
    EXPECT_FALSE(cancel->isDefault());
    EXPECT_EQ(GetDlgItem(&dialog, 11014), list);
    EXPECT_EQ(GetDlgCtrlID(list), 11014);
    EXPECT_EQ(GetDlgItem(&dialog, 4242), nullptr);
    EXPECT_EQ(dialog.findChild<QGroupBox*>("-1")->title(), QStringLiteral("Select level"));

    // The pixel values below hold for base units of 6x13 only, so with another font the test is
    // skipped here, after the checks that hold for any font have run.
    if (base != QSize(6, 13))
        GTEST_SKIP() << "the dialog font here has base units " << base.width() << "x" << base.height();
    EXPECT_EQ(dialog.size(), QSize(279, 367));
    EXPECT_EQ(ok->geometry(), QRect(111, 333, 75, 23));
    // From the row 13, 19, 160, 170: 19.5 rounds to 20, 30.875 to 31, 240 is exact and 276.25
    // rounds to 276.
    EXPECT_EQ(list->geometry(), QRect(20, 31, 240, 276));
}

// A group box draws as the tables expect: its frame's top line runs through the middle of its
// caption, and nothing of it is drawn in the room it gives its controls.
TEST(DialogLayout, GroupBoxesDrawNothingInTheRoomTheyGive)
{
    Dialog dialog(BrowserSpec());
    auto* box = dialog.findChild<QGroupBox*>("-1");
    ASSERT_NE(box, nullptr);
    // The controls in the box are its siblings, not its children, so the grab holds the box's own
    // drawing alone. The fixed format lets pixels be compared as plain values.
    const QImage image = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // GroupBoxInside answers in the dialog's coordinates; the shift brings the room into those of
    // the image.
    const QRect room = GroupBoxInside(*box).translated(-box->pos());
    ASSERT_TRUE(QRect(QPoint(0, 0), image.size()).contains(room));
    // The centre of the room serves as the background colour, and any pixel that differs from it
    // counts as painted.
    const QRgb ground = image.pixel(room.center());
    int paintedInside = 0, paintedOutside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool painted = image.pixel(x, y) != ground;
            (room.contains(x, y) ? paintedInside : paintedOutside) += painted;
        }
    EXPECT_EQ(paintedInside, 0);
    // Guards against an empty pass: a box that drew nothing would also leave its room clear. The
    // bound is about the number of pixels in a one-pixel line around the box.
    EXPECT_GT(paintedOutside, 2 * (image.width() + image.height()));
    // The top line: painted at the right end of the caption band's middle row, clear below it.
    const int middle = room.top() / 2;
    // Ten pixels in from the right is clear of the frame's corner and beyond the end of the short
    // caption, so only the top line can be painted there.
    EXPECT_NE(image.pixel(image.width() - 10, middle), ground);
    EXPECT_EQ(image.pixel(image.width() - 10, room.top()), ground);
    // The list box below the caption lies in the room.
    EXPECT_TRUE(GroupBoxInside(*box).contains(dialog.findChild<QListWidget*>("11014")->geometry()));
}

TEST(DialogText, StaticsShowMnemonicsAsTheOldPlatformDid)
{
    Dialog dialog(ControlsSpec());
    auto* label = dialog.findChild<QLabel*>("1001");
    auto* literal = dialog.findChild<QLabel*>("1002");
    EXPECT_EQ(label->text(), QStringLiteral("Name of A & B:"));
    // The label shows the processed text, while GetDlgItemText gives back the text as it was set,
    // markers included.
    EXPECT_EQ(GetDlgItemText(&dialog, 1001), QStringLiteral("&Name of A && B:"));
    EXPECT_EQ(literal->text(), QStringLiteral("A & B"));
    EXPECT_TRUE(literal->alignment() & Qt::AlignRight);

    SetDlgItemText(&dialog, 1002, "Tom & Jerry");
    EXPECT_EQ(literal->text(), QStringLiteral("Tom & Jerry"));
    // A doubled '&' shows as one, a single '&' before a character is dropped, and so is one at the
    // very end.
    SetDlgItemText(&dialog, 1001, "R&&D &x&");
    EXPECT_EQ(label->text(), QStringLiteral("R&D x"));
}

TEST(DialogText, OneLineStaticsTooNarrowForTheirTextShowAllOfIt)
{
    // The free texts' rectangles are far too narrow for them in any face, as "Player Name:" in 43
    // units is a few pixels too narrow in ours. The boxed ones have a neighbour or a frame close by
    // and may not cover it.
    const char* wide = "Select Game To Join:";
    DialogSpec spec{"Labels",
                    200,
                    160,
                    {
                        {2001, ControlKind::Static, wide, 100, 5, 20, 8},
                        {2002, ControlKind::Static, wide, 100, 15, 20, 8, SS_RIGHT},
                        {2003, ControlKind::Static, wide, 100, 25, 20, 8, SS_CENTER},
                        {2004, ControlKind::Static, "Fits", 100, 35, 60, 8},
                        {2005, ControlKind::Static, wide, 100, 45, 20, 30},
                        {2006, ControlKind::Static, "Reloading Time (in milliseconds):", 5, 80, 100, 8},
                        {2007, ControlKind::Edit, "", 107, 78, 30, 12},
                        {IDC_STATIC, ControlKind::GroupBox, "Tank", 5, 95, 80, 30},
                        {2008, ControlKind::Static, "Rotation Speed (in turns):", 10, 108, 60, 8},
                        {2009, ControlKind::CheckBox, "Use Black as Transparent Colour", 5, 130, 60, 10},
                        {2010, ControlKind::RadioButton, "Stops None (Cosmetical)", 5, 145, 30, 10},
                        {2011, ControlKind::Edit, "", 40, 144, 30, 12},
                    }};
    Dialog dialog(spec);
    const int fontPixels = dialog.font().pixelSize();
    // Names the part of the table's rectangle that must stay in place when the control grows to
    // fit its text. Unchanged means it must not grow at all; Boxed means growth is limited by a
    // neighbour or frame, so a smaller font is allowed.
    enum Edge { Left, Right, Centre, Unchanged, Boxed };
    struct Case
    {
        int id;
        Edge kept;
    };
    const Case cases[] = {{2001, Left},  {2002, Right}, {2003, Centre}, {2004, Unchanged}, {2005, Unchanged},
                          {2006, Boxed}, {2008, Boxed}, {2009, Left},   {2010, Boxed}};
    for (const Case& c : cases) {
        auto* label = dialog.findChild<QWidget*>(QString::number(c.id));
        ASSERT_TRUE(label) << c.id;
        // Each id in `cases` has a row in the table, so the search finds one and its result can be
        // dereferenced.
        const ControlSpec& row = *std::find_if(spec.controls.begin(), spec.controls.end(),
                                               [&](const ControlSpec& r) { return r.id == c.id; });
        const QRect units = dialog.MapDialogRect(QRect(row.x, row.y, row.cx, row.cy));
        const QRect shown = label->geometry();
        // Only the horizontal extent may change; growing in height would push a label into the row
        // below.
        EXPECT_EQ(shown.top(), units.top()) << c.id;
        EXPECT_EQ(shown.height(), units.height()) << c.id;
        if (c.kept == Unchanged) {
            EXPECT_EQ(shown, units) << c.id;
            EXPECT_EQ(label->font().pixelSize(), fontPixels) << c.id;
            continue;
        }
        // Check boxes and radio buttons are not QLabels, so the cast gives null for them and the
        // wrapping check is passed over.
        if (auto* text = qobject_cast<QLabel*>(label)) {
            EXPECT_FALSE(text->wordWrap()) << c.id;
        }
        EXPECT_LE(shown.right(), dialog.width()) << c.id;
        if (c.kept == Boxed) { // all of the text, or as much as the smallest font allows
            // The smallest font is three quarters of the dialog's in whole pixels: 11 * 3 / 4 = 8.
            // At that size the text may still be wider than its control.
            EXPECT_TRUE(shown.width() >= label->sizeHint().width() ||
                        label->font().pixelSize() == fontPixels * 3 / 4)
                << c.id;
            continue;
        }
        EXPECT_GE(shown.width(), label->sizeHint().width()) << c.id;
        EXPECT_EQ(label->font().pixelSize(), fontPixels) << c.id; // room enough: no smaller font
        if (c.kept == Left) {
            EXPECT_EQ(shown.left(), units.left()) << c.id;
        } else if (c.kept == Right) {
            EXPECT_EQ(shown.right(), units.right()) << c.id;
        } else {
            // One pixel of tolerance, because the centre of a QRect is a whole number and an odd
            // amount of extra width cannot be split evenly.
            EXPECT_LE(std::abs(shown.center().x() - units.center().x()), 1) << c.id;
        }
    }
    EXPECT_TRUE(dialog.findChild<QLabel*>("2005")->wordWrap()); // room for more lines: wraps as before

    // The boxed labels keep clear of the edit beside them and inside their group box's frame.
    const QRect reload = dialog.findChild<QLabel*>("2006")->geometry();
    // The label's row ends at 105 units and the edit starts at 107, so at a base width of 6 there
    // are only 3 pixels to grow into.
    EXPECT_FALSE(reload.intersects(dialog.findChild<QLineEdit*>("2007")->geometry()));
    const QRect rotation = dialog.findChild<QLabel*>("2008")->geometry();
    const QRect frame = dialog.findChild<QGroupBox*>("-1")->geometry();
    EXPECT_TRUE(frame.contains(rotation));
    // contains() also accepts a label that reaches the frame's last column, so the right edge is
    // compared strictly as well.
    EXPECT_LT(rotation.right(), frame.right());
    EXPECT_FALSE(dialog.findChild<QRadioButton*>("2010")->geometry().intersects(
        dialog.findChild<QLineEdit*>("2011")->geometry()));
}

TEST(DialogText, TextsCrossTheBoundaryAsAnsiAndFitTheirBuffers)
{
    Dialog dialog(ControlsSpec());
    // Byte 0xE9 is 'é' and 0x80 is the euro sign in code page 1252; the edit must hold them as
    // Unicode characters.
    SetDlgItemText(&dialog, 1003, "Caf\xe9 \x80");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("1003")->text(), QString::fromUtf8("Caf\xc3\xa9 \xe2\x82\xac"));
    char buffer[8] = "#######";
    // Six characters come back as six bytes, one for each. The returned length leaves out the
    // terminator, while the size passed in includes it, so a size of 4 below gives three
    // characters.
    EXPECT_EQ(GetDlgItemText(&dialog, 1003, buffer, sizeof buffer), 6u);
    EXPECT_STREQ(buffer, "Caf\xe9 \x80");
    EXPECT_EQ(GetDlgItemText(&dialog, 1003, buffer, 4), 3u);
    EXPECT_STREQ(buffer, "Caf");
    // A missing control gives length 0 and also empties the buffer, so the caller does not read
    // the "Caf" left from the call before.
    EXPECT_EQ(GetDlgItemText(&dialog, 4242, buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "");

    SetDlgItemText(&dialog, 1004, QStringLiteral("two\nlines"));
    EXPECT_EQ(dialog.findChild<QPlainTextEdit*>("1004")->toPlainText(), QStringLiteral("two\nlines"));
    SetDlgItemText(&dialog, 4242, "ignored"); // no such control: nothing happens
}

TEST(DialogText, IntegersMustBeWholeNumbers)
{
    Dialog dialog(ControlsSpec());
    struct Case
    {
        const char* text;
        bool isSigned;
        bool translated;
        int value;
    };
    // Leading blanks are accepted and trailing ones are not. A minus sign is refused when the read
    // is unsigned. The limits of int are read in full, one step past the upper limit fails, and
    // each failure gives the value 0.
    const Case cases[] = {
        {"123", true, true, 123},
        {"  -3", true, true, -3},
        {"-3", false, false, 0},
        {"12a3", true, false, 0},
        {"", true, false, 0},
        {"-", true, false, 0},
        {"2147483647", true, true, INT32_MAX},
        {"2147483648", true, false, 0},
        {"-2147483648", true, true, INT32_MIN},
        {"99999999999999999999", true, false, 0},
        {"3 ", true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetDlgItemText(&dialog, 1003, c.text);
        // Starts as the opposite of the expected answer, so a call that never writes the flag
        // fails the test.
        bool translated = !c.translated;
        EXPECT_EQ(GetDlgItemInt(&dialog, 1003, &translated, c.isSigned), c.value);
        EXPECT_EQ(translated, c.translated);
    }
    SetDlgItemInt(&dialog, 1003, -42);
    EXPECT_EQ(GetDlgItemText(&dialog, 1003), QStringLiteral("-42"));
}

TEST(DialogButtons, CheckBoxesAndRadioGroups)
{
    Dialog dialog(ControlsSpec());
    CheckDlgButton(&dialog, 1005, true);
    EXPECT_TRUE(IsDlgButtonChecked(&dialog, 1005));
    CheckDlgButton(&dialog, 1005, false);
    EXPECT_FALSE(IsDlgButtonChecked(&dialog, 1005));

    // Each WS_GROUP starts a group of its own; a radio button is exclusive within its group only.
    CheckDlgButton(&dialog, 1010, true);
    CheckDlgButton(&dialog, 1020, true);
    EXPECT_TRUE(IsDlgButtonChecked(&dialog, 1010));
    // The click moves the check within the first group: 1010 loses it to 1011, while 1020 in the
    // second group keeps its own.
    QTest::mouseClick(dialog.findChild<QRadioButton*>("1011"), Qt::LeftButton);
    EXPECT_FALSE(IsDlgButtonChecked(&dialog, 1010));
    EXPECT_TRUE(IsDlgButtonChecked(&dialog, 1011));
    EXPECT_TRUE(IsDlgButtonChecked(&dialog, 1020));
    // The arguments are the first id, the last id and the one to check, so 1020 is cleared as 1021
    // is set.
    CheckRadioButton(&dialog, 1020, 1021, 1021);
    EXPECT_FALSE(IsDlgButtonChecked(&dialog, 1020));
    EXPECT_TRUE(IsDlgButtonChecked(&dialog, 1021));
    // Code may clear the checked radio button, which a user cannot.
    CheckDlgButton(&dialog, 1021, false);
    EXPECT_FALSE(IsDlgButtonChecked(&dialog, 1021));

    // The row is a CheckBox with BS_PUSHLIKE, which is built as a QPushButton that stays down once
    // clicked; a search for a QCheckBox would not find it.
    auto* toggle = dialog.findChild<QPushButton*>("1030");
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(IsDlgButtonChecked(&dialog, 1030));
    EXPECT_FALSE(IsDlgButtonChecked(&dialog, 1040)); // a plain button is never checked

    EXPECT_FALSE(GetDlgItem(&dialog, 1040)->isEnabled());
    EnableDlgItem(&dialog, 1040, true);
    EXPECT_TRUE(GetDlgItem(&dialog, 1040)->isEnabled());
    ShowDlgItem(&dialog, 1012, false);
    // The dialog is never shown here, so isVisible() would be false for every control; isHidden()
    // tells whether this one was hidden explicitly.
    EXPECT_TRUE(GetDlgItem(&dialog, 1012)->isHidden());
}

TEST(DialogCommands, ControlsReportTheirNotifications)
{
    Dialog dialog(ControlsSpec());
    Recorder recorder;
    dialog.SetCommandHandler(recorder.Handler(true));

    QTest::mouseClick(dialog.findChild<QCheckBox*>("1005"), Qt::LeftButton);
    auto* edit = dialog.findChild<QLineEdit*>("1003");
    // Text set from code is reported as a change, unlike a list box selection set from code.
    edit->setText("x");
    // The dialog is not shown and the edit has no real focus to lose, so the event is sent to it
    // directly.
    QFocusEvent focusOut(QEvent::FocusOut);
    QCoreApplication::sendEvent(edit, &focusOut);

    // Comparing the whole list checks the order too, and that nothing else was reported.
    const std::vector<std::pair<int, int>> expected = {
        {1005, BN_CLICKED}, {1003, EN_CHANGE}, {1003, EN_KILLFOCUS}};
    EXPECT_EQ(recorder.commands, expected);
}

TEST(DialogCommands, UnhandledOkAndCancelEndTheDialogWithTheirIds)
{
    struct Case
    {
        const char* what;
        std::function<void(Dialog&)> act;
        int result;
    };
    // Five ways to end a dialog. Escape and closing the window must count as Cancel, and Enter as
    // a press of the default button, which is OK in this table.
    const Case cases[] = {
        {"OK clicked", [](Dialog& d) { QTest::mouseClick(d.findChild<QPushButton*>("1"), Qt::LeftButton); },
         IDOK},
        {"Cancel clicked",
         [](Dialog& d) { QTest::mouseClick(d.findChild<QPushButton*>("2"), Qt::LeftButton); }, IDCANCEL},
        {"Escape", [](Dialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, IDCANCEL},
        {"Enter presses the default button", [](Dialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, IDOK},
        {"closed", [](Dialog& d) { d.close(); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dialog dialog(BrowserSpec());
        Recorder recorder;
        dialog.SetCommandHandler(recorder.Handler());
        // exec() blocks until the dialog ends, so the action is queued first and runs once exec()
        // has started its event loop.
        QTimer::singleShot(0, &dialog, [&] { c.act(dialog); });
        EXPECT_EQ(dialog.exec(), c.result);
        ASSERT_FALSE(recorder.commands.empty());
        // Even without a button being clicked, the command reaches the handler as BN_CLICKED with
        // the id that exec() then returns.
        EXPECT_EQ(recorder.commands.back(), std::make_pair(c.result, BN_CLICKED));
    }
}

TEST(DialogCommands, HandledCommandsKeepTheDialogOpenUntilItEnds)
{
    Dialog dialog(BrowserSpec());
    int cancels = 0;
    dialog.SetCommandHandler([&](int id, int) {
        // The first Escape only raises the count to 1, and returning true keeps the dialog open.
        // The second makes it 2 and ends the dialog with 77, a result that is no button's id.
        // Other commands leave the count alone.
        if (id == IDCANCEL && ++cancels == 2)
            dialog.EndDialog(77);
        return true;
    });
    dialog.show(); // modeless
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 77);
}

TEST(DialogCommands, EnterWithoutADefaultButtonSendsOk)
{
    // The table has no OK control, and both its buttons are plain. In a QDialog, push buttons are
    // auto-default unless told otherwise, and Enter could then press Cancel or Save.
    DialogSpec spec{"Export Level",
                    100,
                    50,
                    {{1047, ControlKind::Edit, "", 5, 25, 40, 14},
                     {IDCANCEL, ControlKind::Button, "Cancel", 5, 5, 40, 14},
                     {1054, ControlKind::Button, "Save", 50, 5, 40, 14}}};
    Dialog dialog(spec);
    Recorder recorder;
    dialog.SetCommandHandler(recorder.Handler(true));
    dialog.show();
    GetDlgItem(&dialog, 1047)->setFocus();
    // The edit does not take Enter; it reaches the dialog, which has no default button.
    QTest::keyClick(GetDlgItem(&dialog, 1047), Qt::Key_Return);
    ASSERT_FALSE(recorder.commands.empty());
    // IDOK is reported although no control carries that id, so a handler can act on Enter in any
    // dialog.
    EXPECT_EQ(recorder.commands.back(), std::make_pair(IDOK, BN_CLICKED));
}

TEST(DialogListBox, SortedInsertsAndQuietSelection)
{
    Dialog dialog(BrowserSpec());
    Recorder recorder;
    dialog.SetCommandHandler(recorder.Handler(true));

    // Added out of order, so the indices below hold only if the LBS_SORT style places each string
    // on insertion.
    for (const char* name : {"delta", "Alpha", "charlie", "Bravo"})
        ListBoxAddString(&dialog, 11014, QString::fromUtf8(name));
    ASSERT_EQ(ListBoxGetCount(&dialog, 11014), 4);
    EXPECT_EQ(ListBoxGetText(&dialog, 11014, 0), QStringLiteral("Alpha"));
    EXPECT_EQ(ListBoxGetText(&dialog, 11014, 1), QStringLiteral("Bravo"));
    EXPECT_EQ(ListBoxGetText(&dialog, 11014, 3), QStringLiteral("delta"));
    // An explicit index is kept even in a sorted list.
    EXPECT_EQ(ListBoxInsertString(&dialog, 11014, 0, QStringLiteral("zulu")), 0);
    // An index of -1 appends. With "zulu" the list holds five entries, so the new one gets index
    // 5.
    EXPECT_EQ(ListBoxInsertString(&dialog, 11014, -1, QStringLiteral("end")), 5);

    EXPECT_EQ(ListBoxGetCurSel(&dialog, 11014), -1);
    EXPECT_TRUE(ListBoxSetCurSel(&dialog, 11014, 2));
    EXPECT_EQ(ListBoxGetCurSel(&dialog, 11014), 2);
    EXPECT_TRUE(recorder.commands.empty()) << "code's selection is not reported";

    auto* list = dialog.findChild<QListWidget*>("11014");
    // An item view takes mouse events on its viewport, and visualItemRect() answers in the
    // viewport's coordinates. Row 3 differs from the selected row 2, so the click is a real
    // change.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(3)).center());
    EXPECT_EQ(ListBoxGetCurSel(&dialog, 11014), 3);
    ASSERT_EQ(recorder.commands.size(), 1u);
    EXPECT_EQ(recorder.commands[0], std::make_pair(11014, LBN_SELCHANGE));

    // Here -1 is a valid request that clears the selection, and it succeeds.
    EXPECT_TRUE(ListBoxSetCurSel(&dialog, 11014, -1));
    EXPECT_EQ(ListBoxGetCurSel(&dialog, 11014), -1);
}

TEST(DialogListBox, OnlyANotifyingListReportsItsSelection)
{
    // The style lacks LBS_NOTIFY, which is what makes a list report its selection.
    DialogSpec spec{"Quiet", 100, 100, {{1045, ControlKind::ListBox, "", 5, 5, 90, 90, WS_BORDER}}};
    Dialog dialog(spec);
    Recorder recorder;
    dialog.SetCommandHandler(recorder.Handler(true));
    ListBoxAddString(&dialog, 1045, QStringLiteral("1: Not Active !"));
    auto* list = dialog.findChild<QListWidget*>("1045");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    // Shows that the click did reach the list, so the empty record below means silence and not a
    // missed click.
    EXPECT_EQ(ListBoxGetCurSel(&dialog, 1045), 0);
    EXPECT_TRUE(recorder.commands.empty());
}

TEST(DialogListBox, IndicesOutsideTheListAreRefused)
{
    Dialog dialog(BrowserSpec());
    ListBoxAddString(&dialog, 11014, QStringLiteral("only"));
    // With one entry, index 0 is the only row. -1 would clear the selection, but -2 has no meaning
    // and is refused.
    EXPECT_FALSE(ListBoxSetCurSel(&dialog, 11014, 1));
    EXPECT_FALSE(ListBoxSetCurSel(&dialog, 11014, -2));
    EXPECT_FALSE(ListBoxDeleteString(&dialog, 11014, 1));
    // An insert past the end adds nothing and returns -1, the same answer as for a missing control
    // below.
    EXPECT_EQ(ListBoxInsertString(&dialog, 11014, 5, QStringLiteral("x")), -1);
    EXPECT_EQ(ListBoxGetText(&dialog, 11014, -1), QString());
    EXPECT_EQ(ListBoxAddString(&dialog, 4242, QStringLiteral("x")), -1);
    EXPECT_TRUE(ListBoxDeleteString(&dialog, 11014, 0));
    EXPECT_EQ(ListBoxGetCount(&dialog, 11014), 0);
    ListBoxAddString(&dialog, 11014, QStringLiteral("again"));
    ListBoxResetContent(&dialog, 11014);
    EXPECT_EQ(ListBoxGetCount(&dialog, 11014), 0);
}

} // namespace
