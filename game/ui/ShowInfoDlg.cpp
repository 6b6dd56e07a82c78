/*
 * Shows the level's header and the game rules in a read-only window that runs beside the game. The
 * setters only store values; Create closes an earlier window, builds a new one and fills it from
 * them, so values must be set before Create and later changes appear only with the next one.
 * OpenModeless and CloseModeless do the window handling, with a QPointer that turns null when the
 * window is destroyed from elsewhere. The rules go through ShownRuleValue, as in the Options
 * dialog, so both show the same units.
 */
#include "ui/ShowInfoDlg.h"

#include "core/base/ByteIO.h"
#include "ui/GameDialogTables.h"
#include "ui/OptionsDlg.h"
#include "win/AnsiText.h"

#include <QLabel>
#include <cstdio>

namespace {

// Without SS_NOPREFIX a static control takes an ampersand as a shortcut mark, so a level called
// "Rock & Sand" would lose it.
constexpr std::uint32_t kValue = SS_NOPREFIX;
// The check boxes only show the rules: they take no clicks.
constexpr std::uint32_t kShownCheck = WS_DISABLED;

} // namespace

// Laid out for the dialog font: the labels of the rules, the Options dialog's, stand whole beside
// their values, and every row clears its group box's caption and frame.
DialogSpec ShowInfoSpec()
{
    // Other Info gets 26 units of height where the other values get 8, as its text may need
    // several lines. The value fields start out empty and are found by id in OnInitDialog; the
    // fixed labels share IDC_STATIC.
    return DialogSpec{
        "Show Information",
        360,
        266,
        {
            {IDC_STATIC, ControlKind::GroupBox, "Level", 7, 5, 346, 107},
            {IDC_STATIC, ControlKind::Static, "Name of Level:", 14, 17, 100, 8, SS_RIGHT},
            {IDC_SHOW_LEVEL_NAME, ControlKind::Static, "", 118, 17, 228, 8, kValue},
            {IDC_STATIC, ControlKind::Static, "Author:", 14, 28, 100, 8, SS_RIGHT},
            {IDC_SHOW_AUTHOR, ControlKind::Static, "", 118, 28, 228, 8, kValue},
            {IDC_STATIC, ControlKind::Static, "Other Info:", 14, 39, 100, 8, SS_RIGHT},
            {IDC_SHOW_OTHER_INFO, ControlKind::Static, "", 118, 39, 228, 26, kValue},
            {IDC_STATIC, ControlKind::Static, "Maximum number of players:", 14, 67, 100, 8, SS_RIGHT},
            {IDC_SHOW_MAX_PLAYERS, ControlKind::Static, "", 118, 67, 60, 8},
            {IDC_STATIC, ControlKind::Static, "Active players:", 14, 78, 100, 8, SS_RIGHT},
            {IDC_SHOW_ACTIVE_PLAYERS, ControlKind::Static, "", 118, 78, 60, 8},
            {IDC_STATIC, ControlKind::Static, "Size:", 14, 89, 100, 8, SS_RIGHT},
            {IDC_SHOW_SIZE, ControlKind::Static, "", 118, 89, 120, 8},
            {IDC_STATIC, ControlKind::Static, "Level file version:", 14, 100, 100, 8, SS_RIGHT},
            {IDC_SHOW_VERSION, ControlKind::Static, "", 118, 100, 60, 8},

            {IDC_STATIC, ControlKind::GroupBox, "Missiles", 7, 116, 170, 76},
            {IDC_STATIC, ControlKind::Static, "Speed (in pixels/second):", 12, 127, 125, 8},
            {IDC_SHOW_MISSILE_SPEED, ControlKind::Static, "", 140, 127, 32, 8},
            {IDC_STATIC, ControlKind::Static, "Air Time (in milliseconds):", 12, 138, 125, 8},
            {IDC_SHOW_AIR_TIME, ControlKind::Static, "", 140, 138, 32, 8},
            {IDC_STATIC, ControlKind::Static, "Reloading Time (in milliseconds):", 12, 149, 125, 8},
            {IDC_SHOW_RELOAD_TIME, ControlKind::Static, "", 140, 149, 32, 8},
            {IDC_STATIC, ControlKind::Static, "Hits to Kill a Tank:", 12, 160, 125, 8},
            {IDC_SHOW_HITS_TO_KILL, ControlKind::Static, "", 140, 160, 32, 8},
            {IDC_SHOW_BOUNCE, ControlKind::CheckBox, "Bounce", 12, 174, 60, 10, kShownCheck},
            {IDC_SHOW_FRIENDLY_FIRE, ControlKind::CheckBox, "Friendly Fire", 80, 174, 80, 10, kShownCheck},

            {IDC_STATIC, ControlKind::GroupBox, "Respawn", 183, 116, 170, 48},
            {IDC_SHOW_AUTO_RESPAWN, ControlKind::CheckBox, "Auto Respawn", 188, 127, 100, 10, kShownCheck},
            {IDC_STATIC, ControlKind::Static, "Time to Respawn (in milliseconds):", 188, 140, 135, 8},
            {IDC_SHOW_RESPAWN_TIME, ControlKind::Static, "", 325, 140, 24, 8},
            {IDC_STATIC, ControlKind::Static, "Indestructible Time (in milliseconds):", 188, 151, 135, 8},
            {IDC_SHOW_INDESTRUCTIBLE, ControlKind::Static, "", 325, 151, 24, 8},

            {IDC_STATIC, ControlKind::GroupBox, "Tank", 183, 167, 170, 34},
            {IDC_STATIC, ControlKind::Static, "Speed (in pixels/second):", 188, 178, 135, 8},
            {IDC_SHOW_TANK_SPEED, ControlKind::Static, "", 325, 178, 24, 8},
            {IDC_STATIC, ControlKind::Static, "Rotation Speed:", 188, 189, 135, 8},
            {IDC_SHOW_ROTATION_SPEED, ControlKind::Static, "", 325, 189, 24, 8},

            {IDC_STATIC, ControlKind::GroupBox, "Game", 7, 204, 346, 38},
            {IDC_SHOW_TIME_LIMIT_CHECK, ControlKind::CheckBox, "Time Limit (in minutes):", 12, 215, 120, 10,
             kShownCheck},
            {IDC_SHOW_TIME_LIMIT, ControlKind::Static, "", 140, 216, 32, 8},
            {IDC_SHOW_KILLS_CHECK, ControlKind::CheckBox, "Kills for Victory:", 188, 215, 120, 10,
             kShownCheck},
            {IDC_SHOW_KILLS, ControlKind::Static, "", 325, 216, 24, 8},
            {IDC_SHOW_MINUS_FOR_DEATHS, ControlKind::CheckBox, "Minus for Deaths", 12, 228, 120, 10,
             kShownCheck},

            {IDOK, ControlKind::DefaultButton, "OK", 303, 247, 50, 14, WS_TABSTOP},
        },
    };
}

// A map of 100 x 50 tiles of 32 x 32 gives "3200 x 1600 pixels."
std::string ShowInfoSizeText(int mapWidth, int mapHeight, int tileWidth, int tileHeight)
{
    char text[64];
    // One factor is widened before the multiplication: 70000 * 40000 = 2800000000 would not fit an
    // int. Each product takes at most 20 characters with its sign, so the whole text fits in 64.
    std::snprintf(text, sizeof text, "%lld x %lld pixels.", static_cast<long long>(mapWidth) * tileWidth,
                  static_cast<long long>(mapHeight) * tileHeight);
    return text;
}

// The window is returned hidden and without a command handler; the caller adds the handler and
// shows it. The owner becomes its parent and deletes it if it is still there at the end.
Dialog* OpenModeless(const DialogSpec& spec, int dialogId, QWidget* owner)
{
    auto* window = new Dialog(spec, owner);
    window->setProperty("dialogId", dialogId);
    window->setModal(false);
    // Names and level texts come from peers and files: shown as they stand, never read as markup.
    for (QLabel* label : window->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    return window;
}

void CloseModeless(QPointer<Dialog>& window)
{
    if (!window)
        return;
    // The caller's pointer is cleared first, so IsOpen is false at once and a second close
    // arriving while the window hides finds nothing to do.
    Dialog* closing = window;
    window = nullptr;
    closing->hide();
    // The call may come from the window's own button handler, so the window has to outlive it; the
    // event loop deletes it later.
    closing->deleteLater();
}

CShowInfoDlg::CShowInfoDlg(QWidget* mainWindow) : m_mainWindow(mainWindow)
{
    // A window created before SetSettings then shows the default rules rather than zeros.
    m_rules = DefaultGameSettings();
}

CShowInfoDlg::~CShowInfoDlg()
{
    // The window's handler holds a pointer to this object, so the window must not stay open after
    // it. If the main window went first, m_window is already null and nothing happens.
    Close();
}

void CShowInfoDlg::SetLevelName(const char* text)
{
    // Null is stored as an empty text. The field's size goes along so that the copy stays within
    // it.
    CopyTextField(m_levelName, sizeof m_levelName, text ? text : "");
}

void CShowInfoDlg::SetAuthor(const char* text)
{
    CopyTextField(m_author, sizeof m_author, text ? text : "");
}

void CShowInfoDlg::SetOtherInfo(const char* text)
{
    CopyTextField(m_otherInfo, sizeof m_otherInfo, text ? text : "");
}

void CShowInfoDlg::SetMapSize(int width, int height)
{
    m_mapWidth = width;
    m_mapHeight = height;
}

void CShowInfoDlg::SetTileSize(int width, int height)
{
    m_tileWidth = width;
    m_tileHeight = height;
}

void CShowInfoDlg::Create()
{
    // At most one window is open at a time; a second Create replaces the first.
    Close();
    Dialog* window = OpenModeless(ShowInfoSpec(), IDD_SHOW_INFO, m_mainWindow);
    // OK, Escape and the close button all close it; nothing else is handled.
    window->SetCommandHandler([this](int id, int notification) {
        // Close only schedules the deletion, so the handler can still return normally afterwards.
        if (notification == BN_CLICKED && (id == IDOK || id == IDCANCEL))
            Close();
        return true;
    });
    // OnInitDialog works through m_window, so this assignment has to come before it.
    m_window = window;
    OnInitDialog();
    window->show();
}

void CShowInfoDlg::Close()
{
    CloseModeless(m_window);
}

// Fills the controls once, before the window is shown. It needs an open window in m_window.
void CShowInfoDlg::OnInitDialog()
{
    Dialog* d = m_window;
    // The stored bytes are single-byte text and are converted to Unicode here, with the array's
    // size as the limit.
    SetDlgItemText(d, IDC_SHOW_LEVEL_NAME, AnsiToQString(m_levelName, sizeof m_levelName));
    SetDlgItemText(d, IDC_SHOW_AUTHOR, AnsiToQString(m_author, sizeof m_author));
    SetDlgItemText(d, IDC_SHOW_OTHER_INFO, AnsiToQString(m_otherInfo, sizeof m_otherInfo));
    SetDlgItemInt(d, IDC_SHOW_MAX_PLAYERS, m_maxPlayers);
    SetDlgItemInt(d, IDC_SHOW_ACTIVE_PLAYERS, m_activePlayers);
    SetDlgItemText(d, IDC_SHOW_SIZE,
                   ShowInfoSizeText(m_mapWidth, m_mapHeight, m_tileWidth, m_tileHeight).c_str());
    char version[32];
    // The version's second byte is the major number and its lowest byte the minor: 0x0104 shows as
    // "1.4" and 0x010A as "1.10". Higher bits are ignored.
    std::snprintf(version, sizeof version, "%i.%i", static_cast<int>((m_version >> 8) & 0xFF),
                  static_cast<int>(m_version & 0xFF));
    SetDlgItemText(d, IDC_SHOW_VERSION, version);

    const GameSettings& r = m_rules;
    // The rule is kept as a delay but labelled as a speed, so it needs the Speed conversion; the
    // tank's two rules below are treated the same way.
    SetDlgItemInt(d, IDC_SHOW_MISSILE_SPEED, ShownRuleValue(RuleUnit::Speed, r.missileDelay));
    SetDlgItemInt(d, IDC_SHOW_AIR_TIME, ShownRuleValue(RuleUnit::Milliseconds, r.missileAirTime));
    SetDlgItemInt(d, IDC_SHOW_RELOAD_TIME, ShownRuleValue(RuleUnit::Milliseconds, r.missileReloadTime));
    // Counts have no unit to convert and are shown as stored, like the kills below.
    SetDlgItemInt(d, IDC_SHOW_HITS_TO_KILL, r.hitsToKill);
    CheckDlgButton(d, IDC_SHOW_BOUNCE, r.missileBounce != 0);
    CheckDlgButton(d, IDC_SHOW_FRIENDLY_FIRE, r.missileFriendlyFire != 0);
    CheckDlgButton(d, IDC_SHOW_AUTO_RESPAWN, r.autoRespawn != 0);
    SetDlgItemInt(d, IDC_SHOW_RESPAWN_TIME, ShownRuleValue(RuleUnit::Milliseconds, r.deadTime));
    SetDlgItemInt(d, IDC_SHOW_INDESTRUCTIBLE, ShownRuleValue(RuleUnit::Milliseconds, r.indestructibleTime));
    CheckDlgButton(d, IDC_SHOW_TIME_LIMIT_CHECK, r.timeLimitFlag != 0);
    // The number is shown even when its box is unchecked, so the box tells whether the limit
    // applies.
    SetDlgItemInt(d, IDC_SHOW_TIME_LIMIT, ShownRuleValue(RuleUnit::Minutes, r.timeLimit));
    CheckDlgButton(d, IDC_SHOW_KILLS_CHECK, r.killsForVictoryFlag != 0);
    SetDlgItemInt(d, IDC_SHOW_KILLS, r.killsForVictory);
    CheckDlgButton(d, IDC_SHOW_MINUS_FOR_DEATHS, r.minusForDeaths != 0);
    SetDlgItemInt(d, IDC_SHOW_TANK_SPEED, ShownRuleValue(RuleUnit::Speed, r.tankDelay));
    SetDlgItemInt(d, IDC_SHOW_ROTATION_SPEED, ShownRuleValue(RuleUnit::Speed, r.tankRotateDelay));
}
