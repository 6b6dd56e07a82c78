#include "ui/OptionsDlg.h"

#include "ui/GameDialogTables.h"
#include "ui/LevelBrowserDlg.h"
#include "win/UpDown.h"

#include <QPointer>
#include <climits>
#include <cmath>
#include <limits>

namespace {

// A numeric field: its edit and up-down, how it shows its rule, the up-down's range and the range
// that leaving the field enforces, in the rule's own unit.
struct NumericField
{
    int edit;
    int upDown;
    RuleUnit unit;
    int low;
    int high;
    RuleRange range;
    float GameSettings::*real;
    std::int32_t GameSettings::*whole;
};

// In the order the dialog opens them.
constexpr NumericField kFields[] = {
    {IDC_OPT_MISSILE_SPEED, IDC_OPT_MISSILE_SPEED_UD, RuleUnit::Speed, 50, 999, rule_range::kMissileDelay,
     &GameSettings::missileDelay, nullptr},
    {IDC_OPT_RELOAD_TIME, IDC_OPT_RELOAD_TIME_UD, RuleUnit::Milliseconds, 100, 30000,
     rule_range::kMissileReloadTime, &GameSettings::missileReloadTime, nullptr},
    {IDC_OPT_AIR_TIME, IDC_OPT_AIR_TIME_UD, RuleUnit::Milliseconds, 1000, 30000, rule_range::kMissileAirTime,
     &GameSettings::missileAirTime, nullptr},
    {IDC_OPT_HITS_TO_KILL, IDC_OPT_HITS_TO_KILL_UD, RuleUnit::Count, 1, 255, rule_range::kHitsToKill, nullptr,
     &GameSettings::hitsToKill},
    {IDC_OPT_RESPAWN_TIME, IDC_OPT_RESPAWN_TIME_UD, RuleUnit::Milliseconds, 100, 30000, rule_range::kDeadTime,
     &GameSettings::deadTime, nullptr},
    {IDC_OPT_INDESTRUCTIBLE, IDC_OPT_INDESTRUCTIBLE_UD, RuleUnit::Milliseconds, 0, 30000,
     rule_range::kIndestructibleTime, &GameSettings::indestructibleTime, nullptr},
    {IDC_OPT_TIME_LIMIT, IDC_OPT_TIME_LIMIT_UD, RuleUnit::Minutes, 1, 60, rule_range::kTimeLimit,
     &GameSettings::timeLimit, nullptr},
    {IDC_OPT_KILLS, IDC_OPT_KILLS_UD, RuleUnit::Count, 1, 255, rule_range::kKillsForVictory, nullptr,
     &GameSettings::killsForVictory},
    {IDC_OPT_TANK_SPEED, IDC_OPT_TANK_SPEED_UD, RuleUnit::Speed, 9, 100, rule_range::kTankDelay,
     &GameSettings::tankDelay, nullptr},
    {IDC_OPT_ROTATION_SPEED, IDC_OPT_ROTATION_SPEED_UD, RuleUnit::Speed, 4, 19, rule_range::kTankRotateDelay,
     &GameSettings::tankRotateDelay, nullptr},
};
static_assert(std::size(kFields) == 10);

struct CheckField
{
    int id;
    std::int32_t GameSettings::*flag;
};
constexpr CheckField kChecks[] = {
    {IDC_OPT_BOUNCE, &GameSettings::missileBounce},
    {IDC_OPT_FRIENDLY_FIRE, &GameSettings::missileFriendlyFire},
    {IDC_OPT_AUTO_RESPAWN, &GameSettings::autoRespawn},
    {IDC_OPT_TIME_LIMIT_CHECK, &GameSettings::timeLimitFlag},
    {IDC_OPT_KILLS_CHECK, &GameSettings::killsForVictoryFlag},
    {IDC_OPT_MINUS_FOR_DEATHS, &GameSettings::minusForDeaths},
};

// The check boxes that enable a group, and the group's controls.
struct CheckGroup
{
    int check;
    int members[3];
};
constexpr CheckGroup kGroups[] = {
    {IDC_OPT_AUTO_RESPAWN, {IDC_OPT_RESPAWN_LABEL, IDC_OPT_RESPAWN_TIME, IDC_OPT_RESPAWN_TIME_UD}},
    {IDC_OPT_TIME_LIMIT_CHECK, {IDC_OPT_TIME_LIMIT, IDC_OPT_TIME_LIMIT_UD, 0}},
    {IDC_OPT_KILLS_CHECK, {IDC_OPT_KILLS, IDC_OPT_KILLS_UD, IDC_OPT_MINUS_FOR_DEATHS}},
};

constexpr std::uint32_t kUpDownStyle = UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_AUTOBUDDY;
constexpr std::uint32_t kEditStyle = ES_AUTOHSCROLL | WS_TABSTOP;
constexpr std::uint32_t kCheckStyle = WS_TABSTOP;

// A label and its edit with up-down on one row.
void AddNumberRow(std::vector<ControlSpec>& rows, int labelId, const char* label, int edit, int upDown, int y)
{
    if (label)
        rows.push_back({labelId, ControlKind::Static, label, 14, y + 2, 150, 8});
    rows.push_back({edit, ControlKind::Edit, "", 170, y, 60, 12, kEditStyle});
    rows.push_back({upDown, ControlKind::UpDown, "", 0, 0, 10, 12, kUpDownStyle});
}

double RuleOf(const GameSettings& s, const NumericField& f)
{
    return f.real ? double{s.*f.real} : double(s.*f.whole);
}

// The shown number in the rule's unit, exact in double; a speed of 0 is an endless delay.
double RuleOfShown(RuleUnit unit, long long shown)
{
    switch (unit) {
    case RuleUnit::Speed:
        return shown == 0 ? std::numeric_limits<double>::infinity() : 1.0 / static_cast<double>(shown);
    case RuleUnit::Milliseconds:
        return static_cast<double>(shown) / 1000.0;
    case RuleUnit::Minutes:
        return static_cast<double>(shown) * 60.0;
    case RuleUnit::Count:
        break;
    }
    return static_cast<double>(shown);
}

// -1 below the range (or not a number), 1 above it, 0 inside.
int Outside(double value, RuleRange range)
{
    if (std::isnan(value) || value < double{range.low})
        return -1;
    return value > double{range.high} ? 1 : 0;
}

UpDown* UpDownOf(const QWidget* dialog, int id)
{
    return qobject_cast<UpDown*>(GetDlgItem(dialog, id));
}

const NumericField* FieldOfEdit(int edit)
{
    for (const NumericField& f : kFields)
        if (f.edit == edit)
            return &f;
    return nullptr;
}

} // namespace

DialogSpec OptionsSpec()
{
    std::vector<ControlSpec> rows;
    rows.push_back({IDC_STATIC, ControlKind::GroupBox, "Missiles", 7, 5, 236, 90});
    AddNumberRow(rows, IDC_STATIC, "Speed (in pixels/second):", IDC_OPT_MISSILE_SPEED,
                 IDC_OPT_MISSILE_SPEED_UD, 17);
    AddNumberRow(rows, IDC_STATIC, "Air Time (in milliseconds):", IDC_OPT_AIR_TIME, IDC_OPT_AIR_TIME_UD, 31);
    AddNumberRow(rows, IDC_STATIC, "Reloading Time (in milliseconds):", IDC_OPT_RELOAD_TIME,
                 IDC_OPT_RELOAD_TIME_UD, 45);
    AddNumberRow(rows, IDC_STATIC, "Hits to Kill a Tank:", IDC_OPT_HITS_TO_KILL, IDC_OPT_HITS_TO_KILL_UD, 59);
    rows.push_back({IDC_OPT_BOUNCE, ControlKind::CheckBox, "Bounce", 14, 77, 70, 10, kCheckStyle});
    rows.push_back(
        {IDC_OPT_FRIENDLY_FIRE, ControlKind::CheckBox, "Friendly Fire", 100, 77, 80, 10, kCheckStyle});

    rows.push_back({IDC_STATIC, ControlKind::GroupBox, "Respawn", 7, 99, 236, 60});
    rows.push_back(
        {IDC_OPT_AUTO_RESPAWN, ControlKind::CheckBox, "Auto Respawn", 14, 111, 100, 10, kCheckStyle});
    AddNumberRow(rows, IDC_OPT_RESPAWN_LABEL, "Time to Respawn (in milliseconds):", IDC_OPT_RESPAWN_TIME,
                 IDC_OPT_RESPAWN_TIME_UD, 125);
    AddNumberRow(rows, IDC_STATIC, "Indestructible Time (in milliseconds):", IDC_OPT_INDESTRUCTIBLE,
                 IDC_OPT_INDESTRUCTIBLE_UD, 140);

    rows.push_back({IDC_STATIC, ControlKind::GroupBox, "Tank", 7, 163, 236, 46});
    AddNumberRow(rows, IDC_STATIC, "Speed (in pixels/second):", IDC_OPT_TANK_SPEED, IDC_OPT_TANK_SPEED_UD,
                 175);
    AddNumberRow(rows, IDC_STATIC, "Rotation Speed:", IDC_OPT_ROTATION_SPEED, IDC_OPT_ROTATION_SPEED_UD, 190);

    rows.push_back({IDC_STATIC, ControlKind::GroupBox, "Game", 7, 213, 236, 62});
    rows.push_back({IDC_OPT_TIME_LIMIT_CHECK, ControlKind::CheckBox, "Time Limit (in minutes):", 14, 226, 140,
                    10, kCheckStyle});
    AddNumberRow(rows, IDC_STATIC, nullptr, IDC_OPT_TIME_LIMIT, IDC_OPT_TIME_LIMIT_UD, 225);
    rows.push_back(
        {IDC_OPT_KILLS_CHECK, ControlKind::CheckBox, "Kills for Victory:", 14, 242, 140, 10, kCheckStyle});
    AddNumberRow(rows, IDC_STATIC, nullptr, IDC_OPT_KILLS, IDC_OPT_KILLS_UD, 241);
    rows.push_back(
        {IDC_OPT_MINUS_FOR_DEATHS, ControlKind::CheckBox, "Minus for Deaths", 14, 258, 140, 10, kCheckStyle});

    rows.push_back({IDC_OPT_DEFAULT, ControlKind::Button, "Default", 7, 281, 50, 14, WS_TABSTOP});
    rows.push_back({IDCANCEL, ControlKind::Button, "Cancel", 139, 281, 50, 14, WS_TABSTOP});
    rows.push_back({IDOK, ControlKind::DefaultButton, "OK", 193, 281, 50, 14, WS_TABSTOP});
    return DialogSpec{"Options", 250, 302, std::move(rows)};
}

int ShownRuleValue(RuleUnit unit, double rule)
{
    double value = rule;
    switch (unit) {
    case RuleUnit::Speed:
        if (rule == 0.0)
            return INT_MAX;
        value = 1.0 / rule;
        break;
    case RuleUnit::Milliseconds:
        value = rule * 1000.0;
        break;
    case RuleUnit::Minutes:
        value = rule / 60.0;
        break;
    case RuleUnit::Count:
        break;
    }
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(std::trunc(value));
}

float RuleForShownValue(RuleUnit unit, long long shown, RuleRange range)
{
    const double exact = RuleOfShown(unit, shown);
    const int side = Outside(exact, range);
    float rule = side < 0 ? range.low : (side > 0 ? range.high : static_cast<float>(exact));
    // The nearest float may show one less once truncated (1/39 s shows 38): step to a neighbour
    // that shows the number, never leaving the range. A larger delay shows a smaller speed.
    for (int step = 0; step < 4; ++step) {
        const int now = ShownRuleValue(unit, rule);
        if (now == shown)
            break;
        const bool larger = (now < shown) != (unit == RuleUnit::Speed);
        const float next = std::nextafter(rule, larger ? range.high + 1.0f : range.low - 1.0f);
        if (Outside(next, range) != 0)
            break;
        rule = next;
    }
    return rule;
}

int LeaveFieldValue(RuleUnit unit, const QString& typed, RuleRange range)
{
    long long number = 0;
    for (QChar c : typed.left(9))
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            number = number * 10 + (c.unicode() - '0');
    const int side = Outside(RuleOfShown(unit, number), range);
    if (side == 0)
        return static_cast<int>(number); // at most nine digits, and inside the range besides
    return ShownRuleValue(unit, side < 0 ? range.low : range.high);
}

COptionsDlg::COptionsDlg(QWidget* parent) : Dialog(OptionsSpec(), parent)
{
    setProperty("dialogId", IDD_OPTIONS);
    m_settings = DefaultGameSettings();
    SetCommandHandler([this](int id, int notification) { return OnCommand(id, notification); });
    for (const NumericField& f : kFields)
        if (UpDown* upDown = UpDownOf(this, f.upDown))
            upDown->SetRange32(f.low, f.high);
}

COptionsDlg::~COptionsDlg() = default;

void COptionsDlg::OnInitDialog()
{
    ShowRules(m_settings);
}

int COptionsDlg::DoModal()
{
    OnInitDialog();
    return ExecGameModal(*this) == IDOK ? IDOK : IDCANCEL;
}

void COptionsDlg::ShowRules(const GameSettings& rules)
{
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        const NumericField& f = kFields[i];
        UpDown* upDown = UpDownOf(this, f.upDown);
        if (!upDown)
            continue;
        const double rule = RuleOf(rules, f);
        upDown->SetPos(ShownRuleValue(f.unit, rule));
        m_sources[i] = FieldSource{upDown->GetPos(), rule};
    }
    for (const CheckField& c : kChecks)
        CheckDlgButton(this, c.id, rules.*c.flag != 0);
    EnableGroups();
}

void COptionsDlg::EnableGroups()
{
    for (const CheckGroup& g : kGroups) {
        const bool on = IsDlgButtonChecked(this, g.check);
        for (int id : g.members)
            if (id != 0)
                EnableDlgItem(this, id, on);
    }
}

bool COptionsDlg::OnCommand(int id, int notification)
{
    if (notification == EN_KILLFOCUS) {
        OnLeaveField(id);
        return true;
    }
    if (notification != BN_CLICKED)
        return true;
    switch (id) {
    case IDC_OPT_AUTO_RESPAWN:
        m_settings.autoRespawn = IsDlgButtonChecked(this, id) ? 1 : 0;
        EnableGroups();
        return true;
    case IDC_OPT_TIME_LIMIT_CHECK:
        m_settings.timeLimitFlag = IsDlgButtonChecked(this, id) ? 1 : 0;
        EnableGroups();
        return true;
    case IDC_OPT_KILLS_CHECK:
        m_settings.killsForVictoryFlag = IsDlgButtonChecked(this, id) ? 1 : 0;
        EnableGroups();
        return true;
    case IDC_OPT_DEFAULT:
        OnDefault();
        return true;
    case IDOK:
        OnOK();
        return true;
    case IDCANCEL:
        done(IDCANCEL);
        return true;
    default:
        return true;
    }
}

void COptionsDlg::OnLeaveField(int editId)
{
    const NumericField* f = FieldOfEdit(editId);
    if (!f)
        return;
    if (UpDown* upDown = UpDownOf(this, f->upDown))
        upDown->SetPos(LeaveFieldValue(f->unit, GetDlgItemText(this, editId), f->range));
}

void COptionsDlg::OnDefault()
{
    // The controls show the defaults; the copy changes only with OK.
    ShowRules(DefaultGameSettings());
}

void COptionsDlg::OnOK()
{
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        const NumericField& f = kFields[i];
        UpDown* upDown = UpDownOf(this, f.upDown);
        if (!upDown)
            continue;
        // A text the control cannot take leaves its last valid position.
        const int shown = upDown->GetPos();
        // A field that still shows what it was set from keeps that rule: the shown number is
        // truncated, and taking it back would move the rule a little at every OK.
        const FieldSource& source = m_sources[i];
        if (f.real)
            m_settings.*f.real = shown == source.shown ? static_cast<float>(source.rule)
                                                       : RuleForShownValue(f.unit, shown, f.range);
        else
            m_settings.*f.whole = shown == source.shown ? static_cast<std::int32_t>(source.rule) : shown;
    }
    for (const CheckField& c : kChecks)
        m_settings.*c.flag = IsDlgButtonChecked(this, c.id) ? 1 : 0;
    done(IDOK);
}

bool RunOptionsDialog(QWidget* owner, GameSettings& settings)
{
    // The owner takes no input while the modal dialog runs; disabling it would disable the dialog
    // too. The owner may go meanwhile (the session ends), taking the dialog with it.
    QPointer<COptionsDlg> dialog = new COptionsDlg(owner);
    dialog->SetSettings(settings);
    const int result = dialog->DoModal();
    if (!dialog)
        return false;
    const GameSettings chosen = dialog->GetSettings();
    delete dialog.data();
    if (result != IDOK)
        return false;
    settings = chosen;
    return true;
}
