#pragma once

#include "core/shell/GameSettings.h"
#include "core/shell/ShownRules.h"
#include "win/Dialog.h"

#include <array>

inline constexpr int IDD_OPTIONS = 10006;

// The edits and their up-down controls (the up-down's id follows its edit's), the check boxes and
// the labels that the check boxes enable.
inline constexpr int IDC_OPT_MISSILE_SPEED = 11018;
inline constexpr int IDC_OPT_MISSILE_SPEED_UD = 11019;
inline constexpr int IDC_OPT_AIR_TIME = 11020;
inline constexpr int IDC_OPT_AIR_TIME_UD = 11021;
inline constexpr int IDC_OPT_RELOAD_TIME = 11022;
inline constexpr int IDC_OPT_RELOAD_TIME_UD = 11023;
inline constexpr int IDC_OPT_HITS_TO_KILL = 11024;
inline constexpr int IDC_OPT_HITS_TO_KILL_UD = 11025;
inline constexpr int IDC_OPT_BOUNCE = 11026;
inline constexpr int IDC_OPT_FRIENDLY_FIRE = 11027;
inline constexpr int IDC_OPT_AUTO_RESPAWN = 11028;
inline constexpr int IDC_OPT_RESPAWN_LABEL = 11029;
inline constexpr int IDC_OPT_RESPAWN_TIME = 11030;
inline constexpr int IDC_OPT_RESPAWN_TIME_UD = 11031;
inline constexpr int IDC_OPT_INDESTRUCTIBLE = 11032;
inline constexpr int IDC_OPT_INDESTRUCTIBLE_UD = 11033;
inline constexpr int IDC_OPT_TIME_LIMIT_CHECK = 11034;
inline constexpr int IDC_OPT_TIME_LIMIT = 11035;
inline constexpr int IDC_OPT_TIME_LIMIT_UD = 11036;
inline constexpr int IDC_OPT_KILLS_CHECK = 11037;
inline constexpr int IDC_OPT_KILLS = 11038;
inline constexpr int IDC_OPT_KILLS_UD = 11039;
inline constexpr int IDC_OPT_MINUS_FOR_DEATHS = 11040;
inline constexpr int IDC_OPT_DEFAULT = 11041;
inline constexpr int IDC_OPT_TANK_SPEED = 11050;
inline constexpr int IDC_OPT_TANK_SPEED_UD = 11051;
inline constexpr int IDC_OPT_ROTATION_SPEED = 11052;
inline constexpr int IDC_OPT_ROTATION_SPEED_UD = 11053;

// Options (10006): edits a copy of the game rules in the players' units. The copy changes the
// caller's rules only when the dialog closes with OK.
class COptionsDlg : public Dialog
{
    Q_OBJECT
  public:
    explicit COptionsDlg(QWidget* parent = nullptr);
    ~COptionsDlg() override;

    void SetSettings(const GameSettings& settings) { m_settings = settings; }
    GameSettings GetSettings() const { return m_settings; }

    // Fills the controls from the copy; DoModal does it before the dialog shows.
    void OnInitDialog();
    // Runs the dialog modally: IDOK after OK, IDCANCEL after Cancel.
    int DoModal();

  private:
    bool OnCommand(int id, int notification);
    void ShowRules(const GameSettings& rules);
    void OnLeaveField(int editId);
    void OnDefault();
    void OnOK();
    void EnableGroups();

    GameSettings m_settings{};
    // What each numeric field was last set from, so that a field left as it was keeps its rule.
    std::array<ShownRuleSource, 10> m_sources{};
};

// What the callers of the Options dialog do: it runs modally over their own dialog, and the rules
// are taken back only after OK (then true).
bool RunOptionsDialog(QWidget* owner, GameSettings& settings);
