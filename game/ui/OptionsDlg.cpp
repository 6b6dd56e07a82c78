/*
 * Lets the player edit a copy of the game rules in a modal dialog and gives the copy back only
 * after OK. Constant tables tie the number fields and check boxes to their rules, and the
 * constructor, ShowRules and OnOK walk them. RunOptionsDialog passes the caller's rules in with
 * SetSettings, then DoModal fills the controls and runs the dialog, so the settings must be in
 * place before DoModal. ShowRules turns each rule into its shown number and records both in
 * m_sources; OnOK hands the final position and that record to TakeShownRule.
 */
#include "ui/OptionsDlg.h"

#include "ui/GameDialogTables.h"
#include "ui/LevelBrowserDlg.h"
#include "win/UpDown.h"

#include <QPointer>

namespace {

// A numeric field: its edit and up-down, and the rule it shows.
struct NumericField
{
    // The edit's id finds the field when focus leaves it; the up-down's id is used to read and set
    // the number.
    int edit;
    int upDown;
    const ShownRule* rule;
};

// In the order the dialog opens them.
constexpr NumericField kFields[] = {
    {IDC_OPT_MISSILE_SPEED, IDC_OPT_MISSILE_SPEED_UD, &shown_rule::kMissileSpeed},
    {IDC_OPT_RELOAD_TIME, IDC_OPT_RELOAD_TIME_UD, &shown_rule::kReloadTime},
    {IDC_OPT_AIR_TIME, IDC_OPT_AIR_TIME_UD, &shown_rule::kAirTime},
    {IDC_OPT_HITS_TO_KILL, IDC_OPT_HITS_TO_KILL_UD, &shown_rule::kHitsToKill},
    {IDC_OPT_RESPAWN_TIME, IDC_OPT_RESPAWN_TIME_UD, &shown_rule::kRespawnTime},
    {IDC_OPT_INDESTRUCTIBLE, IDC_OPT_INDESTRUCTIBLE_UD, &shown_rule::kIndestructibleTime},
    {IDC_OPT_TIME_LIMIT, IDC_OPT_TIME_LIMIT_UD, &shown_rule::kTimeLimit},
    {IDC_OPT_KILLS, IDC_OPT_KILLS_UD, &shown_rule::kKillsForVictory},
    {IDC_OPT_TANK_SPEED, IDC_OPT_TANK_SPEED_UD, &shown_rule::kTankSpeed},
    {IDC_OPT_ROTATION_SPEED, IDC_OPT_ROTATION_SPEED_UD, &shown_rule::kRotationSpeed},
};
// m_sources in the header has ten entries and shares its index with this table, so adding or
// removing a row means changing the array's size too.
static_assert(std::size(kFields) == 10);

// Pairs a check box with its flag through a pointer to member, so one loop can load them and one
// can store them. A nonzero flag shows as checked; OnOK stores exactly 1 or 0.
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
    // An unused place holds 0, which EnableGroups skips.
    int members[3];
};
// The indestructible time is in no group, so it stays editable while Auto Respawn is off. Minus
// for Deaths is a check box itself, yet follows the kills box.
constexpr CheckGroup kGroups[] = {
    {IDC_OPT_AUTO_RESPAWN, {IDC_OPT_RESPAWN_LABEL, IDC_OPT_RESPAWN_TIME, IDC_OPT_RESPAWN_TIME_UD}},
    {IDC_OPT_TIME_LIMIT_CHECK, {IDC_OPT_TIME_LIMIT, IDC_OPT_TIME_LIMIT_UD, 0}},
    {IDC_OPT_KILLS_CHECK, {IDC_OPT_KILLS, IDC_OPT_KILLS_UD, IDC_OPT_MINUS_FOR_DEATHS}},
};

// UDS_SETBUDDYINT makes the up-down write its position into the edit, and UDS_AUTOBUDDY picks as
// its partner the control created just before it.
constexpr std::uint32_t kUpDownStyle = UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_AUTOBUDDY;
constexpr std::uint32_t kEditStyle = ES_AUTOHSCROLL | WS_TABSTOP;
constexpr std::uint32_t kCheckStyle = WS_TABSTOP;

// A label and its edit with up-down on one row.
void AddNumberRow(std::vector<ControlSpec>& rows, int labelId, const char* label, int edit, int upDown, int y)
{
    // The text is 8 units high and the edit 12, so (12 - 8) / 2 = 2 centres the label on the edit.
    // With a null label the caller puts a check box there instead.
    if (label)
        rows.push_back({labelId, ControlKind::Static, label, 14, y + 2, 150, 8});
    rows.push_back({edit, ControlKind::Edit, "", 170, y, 60, 12, kEditStyle});
    // This must directly follow the edit, or UDS_AUTOBUDDY would pair it with another control. Its
    // position can be 0, 0 because UDS_ALIGNRIGHT places it at the edit's right edge.
    rows.push_back({upDown, ControlKind::UpDown, "", 0, 0, 10, 12, kUpDownStyle});
}

// Gives null when the id is missing or belongs to another kind of control; the callers then skip
// that field.
UpDown* UpDownOf(const QWidget* dialog, int id)
{
    return qobject_cast<UpDown*>(GetDlgItem(dialog, id));
}

// The result points into the constant table, so it stays valid; null means the id is not a number
// field's edit.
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
    // The frames are 236 wide at x = 7 in a dialog 250 wide, which leaves 7 on both sides. They
    // are stacked 4 units apart: Missiles ends at 5 + 90 = 95 and Respawn starts at 99. A taller
    // group therefore moves everything below it, the buttons and the dialog's height included.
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
    // The check box is the label here. Its top is at 226 and it is 10 high, so an edit 12 high at
    // 225 shares its centre line, 231.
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

COptionsDlg::COptionsDlg(QWidget* parent) : Dialog(OptionsSpec(), parent)
{
    setProperty("dialogId", IDD_OPTIONS);
    // Without a call to SetSettings the dialog works on the default rules instead of zeroed ones.
    m_settings = DefaultGameSettings();
    SetCommandHandler([this](int id, int notification) { return OnCommand(id, notification); });
    // The ranges are set before OnInitDialog sets the first positions, because an up-down holds
    // its position within its range.
    for (const NumericField& f : kFields)
        if (UpDown* upDown = UpDownOf(this, f.upDown))
            upDown->SetRange32(f.rule->low, f.rule->high);
}

COptionsDlg::~COptionsDlg() = default;

void COptionsDlg::OnInitDialog()
{
    ShowRules(m_settings);
}

int COptionsDlg::DoModal()
{
    OnInitDialog();
    // Any result but IDOK counts as Cancel. No member is used once ExecGameModal returns, as the
    // dialog may have been deleted with its owner by then.
    return ExecGameModal(*this) == IDOK ? IDOK : IDCANCEL;
}

void COptionsDlg::ShowRules(const GameSettings& rules)
{
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        const NumericField& f = kFields[i];
        UpDown* upDown = UpDownOf(this, f.upDown);
        if (!upDown)
            continue;
        const double rule = RuleOf(rules, *f.rule);
        upDown->SetPos(ShownRuleValue(f.rule->unit, rule));
        // The position is read back rather than taken from the value passed in, so the record
        // matches what OnOK will read from an untouched field even if the control adjusted the
        // number. The unrounded rule is kept beside it.
        m_sources[i] = ShownRuleSource{upDown->GetPos(), rule};
    }
    for (const CheckField& c : kChecks)
        CheckDlgButton(this, c.id, rules.*c.flag != 0);
    // The groups follow the boxes just set, so this comes after the loop above.
    EnableGroups();
}

void COptionsDlg::EnableGroups()
{
    for (const CheckGroup& g : kGroups) {
        // The state comes from the control, not from m_settings, because after Default the two can
        // differ.
        const bool on = IsDlgButtonChecked(this, g.check);
        for (int id : g.members)
            if (id != 0)
                EnableDlgItem(this, id, on);
    }
}

bool COptionsDlg::OnCommand(int id, int notification)
{
    // Focus can leave any edit; OnLeaveField ignores those that are not number fields.
    if (notification == EN_KILLFOCUS) {
        OnLeaveField(id);
        return true;
    }
    if (notification != BN_CLICKED)
        return true;
    switch (id) {
    case IDC_OPT_AUTO_RESPAWN:
        // These three boxes are handled at once because they enable other controls. The remaining
        // boxes need no case: OnOK reads them all.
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
        // Changes made to m_settings so far do no harm, since RunOptionsDialog drops the copy
        // unless the result is IDOK.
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
    // The typed text is turned into a number under the rule's own range, and setting the position
    // writes that number back into the edit, so the player sees what will be used.
    if (UpDown* upDown = UpDownOf(this, f->upDown))
        upDown->SetPos(LeaveFieldValue(f->rule->unit, GetDlgItemText(this, editId), f->rule->range));
}

// ShowRules replaces m_sources as well, so a following OK compares the fields with the defaults
// and not with the rules the dialog opened with.
void COptionsDlg::OnDefault()
{
    // The controls show the defaults; the copy changes only with OK.
    ShowRules(DefaultGameSettings());
}

void COptionsDlg::OnOK()
{
    // The index must run over kFields just as in ShowRules, as m_sources[i] belongs to the field
    // at i.
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        const NumericField& f = kFields[i];
        UpDown* upDown = UpDownOf(this, f.upDown);
        if (!upDown)
            continue;
        // A text the control cannot take leaves its last valid position.
        TakeShownRule(m_settings, *f.rule, upDown->GetPos(), m_sources[i]);
    }
    // Disabled boxes are stored too: Minus for Deaths keeps its state while the kills limit is
    // off.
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
    // The QPointer turns null if the owner was destroyed during the modal loop. The dialog is then
    // gone, and the caller's rules are left alone.
    if (!dialog)
        return false;
    // The rules are copied out before the delete, and the caller's are overwritten only after the
    // result is checked.
    const GameSettings chosen = dialog->GetSettings();
    delete dialog.data();
    if (result != IDOK)
        return false;
    settings = chosen;
    return true;
}
