/*
 * Exercises the up-down control together with its buddy edit, mostly inside a small dialog built
 * from a DialogSpec. Values travel both ways: SetPos and Step write the position into the edit,
 * and GetPos and Step read the edit's text back. The tests therefore look at both ends, and set
 * the range before the position because positions are clamped to it. Number parsing is tested by
 * itself at the end.
 */
#include "win/UpDown.h"

#include "win/Dialog.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Leaves out UDS_AUTOBUDDY, so that a test can also name the buddy itself through SetBuddy.
constexpr std::uint32_t kBuddyStyle = UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS;

// An edit and its up-down, as the property dialogs lay them out.
DialogSpec SpinSpec(std::uint32_t upDownStyle = UDS_AUTOBUDDY | kBuddyStyle)
{
    // The edit must come before the up-down: UDS_AUTOBUDDY takes the control that precedes it. The
    // ids also serve as the object names by which the fixture finds the controls.
    return DialogSpec{"Spin",
                      120,
                      40,
                      {{1041, ControlKind::Edit, "", 20, 10, 32, 14, ES_AUTOHSCROLL},
                       {1043, ControlKind::UpDown, "", 44, 10, 11, 14, upDownStyle},
                       {1, ControlKind::DefaultButton, "OK", 60, 10, 50, 14}}};
}

struct SpinFixture
{
    // Declared first because members are built in this order, and the two pointers below are
    // looked up in the finished dialog.
    Dialog dialog;
    QLineEdit* edit;
    UpDown* spin;
    explicit SpinFixture(std::uint32_t style = UDS_AUTOBUDDY | kBuddyStyle)
        : dialog(SpinSpec(style)), edit(dialog.findChild<QLineEdit*>("1041")),
          spin(dialog.findChild<UpDown*>("1043"))
    {
    }
};

TEST(UpDown, StepsStopOrWrapAtTheEndsOfTheRange)
{
    struct Case
    {
        int lower, upper, start, delta;
        bool wrap;
        int expected;
    };
    const Case cases[] = {
        {0, 31, 5, +1, false, 6},    {0, 31, 31, +1, false, 31}, {0, 31, 0, -1, false, 0},
        {0, 31, 31, +1, true, 0},    {0, 31, 0, -1, true, 31},   {9, 100, 50, -1, false, 49},
        {100, 0, 50, +1, false, 49}, // a range given high to low runs backwards
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.lower << ".." << c.upper << " from " << c.start << " by " << c.delta);
        // The style is given at construction, so each case builds a new dialog.
        SpinFixture f(UDS_AUTOBUDDY | kBuddyStyle | (c.wrap ? UDS_WRAP : 0));
        f.spin->SetRange32(c.lower, c.upper);
        f.spin->SetPos(c.start);
        f.spin->Step(c.delta);
        EXPECT_EQ(f.spin->GetPos(), c.expected);
        EXPECT_EQ(f.edit->text().toInt(), c.expected);
    }
}

TEST(UpDown, PositionIsClampedAndShownInTheBuddy)
{
    SpinFixture f;
    f.spin->SetRange32(1000, 30000);
    EXPECT_EQ(f.spin->SetPos(5000), 0);
    EXPECT_EQ(f.edit->text(), QStringLiteral("5,000"));
    // Out-of-range positions go to the nearer end: 99999 becomes 30000, and -4 becomes 1000.
    f.spin->SetPos(99999);
    EXPECT_EQ(f.spin->GetPos(), 30000);
    EXPECT_EQ(f.edit->text(), QStringLiteral("30,000"));
    f.spin->SetPos(-4);
    EXPECT_EQ(f.edit->text(), QStringLiteral("1,000"));

    SpinFixture plain(UDS_AUTOBUDDY | kBuddyStyle | UDS_NOTHOUSANDS);
    plain.spin->SetRange32(-5000, 5000);
    plain.spin->SetPos(-1234);
    EXPECT_EQ(plain.edit->text(), QStringLiteral("-1234"));
}

TEST(UpDown, TheBuddysTextIsThePositionWhenItIsValid)
{
    SpinFixture f;
    f.spin->SetRange32(9, 100);
    f.spin->SetPos(39);
    struct Case
    {
        const char* typed;
        int position;
        bool error;
    };
    // The order of rows matters. "50" sets the position that the four invalid texts after it fall
    // back to: 5 is below 9, 1000 is above 100, and "12a" and the empty text are no numbers.
    // Commas need not group by three, so "1,00" is 100.
    const Case cases[] = {{"50", 50, false}, {"5", 50, true},     {"1000", 50, true},  {"12a", 50, true},
                          {"", 50, true},    {" 77 ", 77, false}, {"1,00", 100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        f.edit->setText(c.typed);
        // Starts as the opposite of what is expected, so a flag left unwritten fails.
        bool error = !c.error;
        EXPECT_EQ(f.spin->GetPos(&error), c.position);
        EXPECT_EQ(error, c.error);
    }
    // A step starts from what the buddy shows.
    f.edit->setText("60");
    // The last row left the position at 100, the top of the range. Reaching 61 shows that the step
    // began from the typed 60.
    f.spin->Step(+1);
    EXPECT_EQ(f.edit->text(), QStringLiteral("61"));
}

TEST(UpDown, ArrowsAndArrowKeysStep)
{
    SpinFixture f;
    f.spin->SetRange32(0, 31);
    f.spin->SetPos(10);
    std::vector<int> reported;
    // Connected after SetPos(10), so that change is not in the list. From 10 the up arrow gives
    // 11, two down arrows 10 and 9, and the Up key in the edit 10.
    QObject::connect(f.spin, &UpDown::positionChanged, [&](int p) { reported.push_back(p); });

    QTest::mouseClick(f.spin->findChild<QToolButton*>("up"), Qt::LeftButton);
    QTest::mouseClick(f.spin->findChild<QToolButton*>("down"), Qt::LeftButton);
    QTest::mouseClick(f.spin->findChild<QToolButton*>("down"), Qt::LeftButton);
    QTest::keyClick(f.edit, Qt::Key_Up);
    EXPECT_EQ(reported, (std::vector<int>{11, 10, 9, 10}));

    // Without UDS_ARROWKEYS the Up key in the edit must leave the position at 3.
    SpinFixture noKeys(UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT);
    noKeys.spin->SetPos(3);
    QTest::keyClick(noKeys.edit, Qt::Key_Up);
    EXPECT_EQ(noKeys.spin->GetPos(), 3);
}

TEST(UpDown, AStepCanBeSeenAndRefusedBeforeItHappens)
{
    SpinFixture f;
    f.spin->SetRange32(0, 31);
    f.spin->SetPos(31);
    std::vector<std::pair<int, int>> asked;
    // The handler gets the position before the step, and returning true refuses it. It is asked
    // even when the range would stop the step, as with +1 at 31.
    f.spin->SetDeltaPosHandler([&](int position, int delta) {
        asked.emplace_back(position, delta);
        return position == 30; // refuse steps from 30
    });
    f.spin->Step(+1); // at the top: asked, stays
    f.spin->Step(-1);
    f.spin->Step(-1); // refused
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{31, 1}, {31, -1}, {30, -1}}));
    EXPECT_EQ(f.spin->GetPos(), 30);
}

TEST(UpDown, SitsAtTheRightEdgeOfItsBuddy)
{
    SpinFixture f;
    QRect edit = f.dialog.MapDialogRect(QRect(20, 10, 32, 14));
    int width = f.dialog.MapDialogRect(QRect(44, 10, 11, 14)).width();
    EXPECT_EQ(f.edit->geometry(), QRect(edit.x(), edit.y(), edit.width() - width, edit.height()));
    // QRect::right() is x + width - 1, hence the + 1. An edit 32 pixels wide at 20 ends at 51; an
    // 11-pixel up-down then starts at 41, and the edit keeps 20 to 40.
    EXPECT_EQ(f.spin->geometry(), QRect(edit.right() - width + 1, edit.y(), width, edit.height()));
    EXPECT_EQ(f.spin->Buddy(), f.edit);

    // Made by code next to an edit, as the game's Options dialog does.
    auto* made = new UpDown(&f.dialog, 2000, kBuddyStyle);
    made->SetRange32(50, 999);
    made->SetBuddy(f.edit);
    made->SetPos(124);
    EXPECT_EQ(f.edit->text(), QStringLiteral("124"));
    // The edit has been narrowed by now, so the new control ends its own width beyond the edit's
    // right side.
    EXPECT_EQ(made->geometry().right(), f.edit->geometry().right() + made->width());
    EXPECT_EQ(GetDlgItem(&f.dialog, 2000), made);
}

TEST(UpDown, NumbersAsTheControlShowsThem)
{
    struct Case
    {
        const char* text;
        bool ok;
        int value;
    };
    // Blanks around a number are allowed, blanks inside are not, and a comma needs a digit on both
    // sides. The two ends of the 32-bit range parse; one above the top is refused and does not
    // wrap.
    const Case cases[] = {{"0", true, 0},
                          {"30,000", true, 30000},
                          {"-12", true, -12},
                          {"  7  ", true, 7},
                          {"2147483647", true, INT32_MAX},
                          {"-2147483648", true, INT32_MIN},
                          {"2147483648", false, 0},
                          {"", false, 0},
                          {"-", false, 0},
                          {",5", false, 0},
                          {"5,", false, 0},
                          {"1 2", false, 0},
                          {"+3", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int value = 0;
        EXPECT_EQ(ParseUpDownNumber(QString::fromUtf8(c.text), &value), c.ok);
        // What a failed parse leaves in value is not checked; the zeros in those rows are fillers.
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

} // namespace
