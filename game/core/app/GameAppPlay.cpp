/*
 * Runs the local player's share of a game pass: keys, driving, respawning, missiles, engine sound,
 * clock and victory test. UpdateLocalPlayer leads the way; while the tank is still connecting it
 * only counts down the timeout. The missile step calls back through CMissileEvents, and a hit on a
 * tank leaves as a message instead of changing the victim here. Player records are guarded by the
 * roster lock, which nested calls take again, so its mutex must let one thread lock it twice.
 * PlayDue follows the same timers to tell how soon the next pass is needed.
 */
#include "clock/Timer.h"
#include "core/app/GameApp.h"
#include "core/level/World.h"
#include "core/play/Clock.h"
#include "core/play/Collision.h"
#include "core/shell/Screen.h"
#include "keyboard/Keyboard.h"
#include "peer/DirectPlay8.h"
#include "sound/SoundEffect.h"
#include "sound/SoundTypes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

constexpr float kBlinkInterval = 0.1f;
constexpr int kSmallExplosionFirst = 0, kSmallExplosionLast = 1;
constexpr float kExplosionFrameDelay = 0.075f;

// Brings a coordinate from a peer into 0..size-1, so that no later step runs past the ends of its type.
std::int32_t IntoLevel(std::int32_t v, int size)
{
    // Without a usable size there is nothing to wrap into, and the remainder below would divide by
    // zero.
    if (size <= 0)
        return v;
    // The remainder keeps the sign of v, so a negative one is moved up by one size: with size 640,
    // -5 gives -5 and then 635, while 645 gives 5.
    const std::int64_t r = std::int64_t{v} % size;
    return static_cast<std::int32_t>(r < 0 ? r + size : r);
}

} // namespace

// ---- What the missile step asks of the game ----

class CGameApp::CMissileEvents final : public IMissileEvents
{
  public:
    explicit CMissileEvents(CGameApp& app) : m_app(app) {}

    bool HitsWall(int x, int y) override
    {
        // Without a world nothing counts as a wall. The index is the one UpdateMissiles refreshed
        // just before the step that calls this.
        return m_app.m_world && m_app.m_wallIndex.HitsWall(*m_app.m_world, x, y);
    }
    void Bounced(const Missile&) override { m_app.PlaySound(kSoundBounce, kVolumeOthers); }
    void Exploded(int x, int y) override { m_app.StartSmallExplosion(x, y, kVolumeOthers); }
    bool HitsTanks(const Missile& missile) override { return m_app.MissileHitsTanks(missile); }

  private:
    CGameApp& m_app;
};

LevelSize CGameApp::CurrentLevelSize() const
{
    return m_world ? LevelSize{m_world->GetLevelWidth(), m_world->GetLevelHeight()} : LevelSize{};
}

void CGameApp::PlaySound(int index, std::int32_t volume)
{
    // A sound that is not there is skipped, so callers need no test of their own.
    if (CSoundEffect* sound = GetSound(index))
        sound->PlayWithVolume(volume, 0, 0);
}

void CGameApp::StartSmallExplosion(int x, int y, std::int32_t volume)
{
    m_animations.AddAnimation(x, y, 0, 0, kSmallExplosionFirst, kSmallExplosionLast, 0, kExplosionFrameDelay);
    PlaySound(kSoundSmallExplosion, volume);
}

void CGameApp::StartBigExplosion(int x, int y, std::int32_t volume)
{
    m_animations.AddAnimation(x, y, 0, 0, 2, 6, 0, kExplosionFrameDelay);
    PlaySound(kSoundBigExplosion, volume);
}

void CGameApp::SetRandomSource(std::function<int()> random)
{
    // An empty function selects std::rand, so after this call m_random can be invoked without a
    // test.
    m_random = random ? std::move(random) : std::function<int()>(std::rand);
}

bool CGameApp::TankCollides(int x, int y, std::uint32_t direction, std::uint32_t trackFrame)
{
    if (!m_world || !m_screen)
        return false;
    // Respawn and the drive step come here with the lock already held; taking it again covers
    // callers that do not hold it.
    std::lock_guard players(m_roster.Lock());
    return ::TankCollides(*m_world, *m_screen, m_roster, x, y, direction, trackFrame);
}

// ---- The keyboard ----

void CGameApp::PollKeyboard()
{
    CLocalTank& c = m_localTank;
    // The read goes into a local buffer first, so a failed read cannot disturb the key table kept
    // in the local tank.
    std::uint8_t state[256] = {};
    if (!m_keyboard || FAILED(m_keyboard->GetState(state))) {
        // The last flags stay; the keyboard is taken again for the next read.
        if (m_keyboard)
            m_keyboard->Acquire();
        return;
    }
    std::copy(std::begin(state), std::end(state), std::begin(c.keyState));
    c.keys = ReadKeyFlags(c.keyState);
}

// ---- The local tank ----

void CGameApp::UpdateView()
{
    if (!m_world || !m_world->IsLevelLoaded())
        return;
    std::lock_guard players(m_roster.Lock());
    if (m_localPlayer)
        m_world->FollowTank(m_localPlayer->tank.x, m_localPlayer->tank.y);
}

bool CGameApp::Respawn()
{
    // The position is carried out of the locked block so that the view is centred after the lock
    // is released.
    int x = 0, y = 0;
    {
        std::lock_guard players(m_roster.Lock());
        CPlayer* local = m_localPlayer;
        const int zones = m_world ? m_world->GetMaxPlayers() : 0;
        if (!local || zones <= 0)
            return false;
        TankData& tank = local->tank;
        // The search below writes trial positions into the live record, so a copy is kept to put
        // back when no zone is free.
        const TankData before = tank;
        // OnNewGame hands out a spawn point for the first respawn of a game. One outside
        // 0..zones-1, such as the -1 left after use, leads to a random zone instead.
        int zone = local->spawnPoint >= 0 && local->spawnPoint < zones ? local->spawnPoint
                                                                       : RandomDropZone(*m_world, m_random);
        bool free = false;
        // At most as many tries as there are zones: with 4 zones, the fourth taken one ends the
        // search instead of looping for ever.
        for (int tried = 0; tried < zones && !free; ++tried) {
            const WorldDropZone dz = GetDropZone(*m_world, zone);
            tank.x = dz.x;
            tank.y = dz.y;
            tank.direction = dz.direction % kDirectionCount;
            tank.trackFrame = 0;
            tank.stepPhase = 0;
            free = !TankCollides(tank.x, tank.y, tank.direction, tank.trackFrame);
            if (!free)
                zone = NextDropZone(*m_world, zone);
        }
        if (!free) {
            // Every zone is taken: the tank stays dead where it was and tries again next tick.
            tank = before;
            return false;
        }
        // The assigned zone serves once; later respawns of the same game start from a random one.
        local->spawnPoint = -1;
        m_localTank.Unblock();
        x = tank.x;
        y = tank.y;
    }
    // Reached only after a zone was found, which required a world, so the pointer needs no second
    // test.
    m_world->CenterViewOn(x, y);
    return true;
}

void CGameApp::SetPause(bool on)
{
    {
        std::lock_guard players(m_roster.Lock());
        if (!m_localPlayer)
            return;
        if (on)
            m_localTank.Pause(*m_localPlayer);
        else
            m_localTank.Resume(*m_localPlayer);
        m_scorePanelRedraw = true;
    }
    SendState(1);
}

// Counts down the wait for the other players' answers and returns true once it has run out. A
// stopped timer is not reduced.
bool CGameApp::ConnectTimeout(CPlayer& local, float dt)
{
    COLORREF colour = 0;
    {
        std::lock_guard players(m_roster.Lock());
        if (local.stateTimer != kTimerStopped)
            local.stateTimer -= dt;
        if (local.stateTimer > 0.0f)
            return false;
        // With active cleared, UpdateLocalPlayer returns early on its next pass, so the notice and
        // the disconnect command are not repeated.
        local.active = 0;
        colour = local.tank.colour;
    }
    PostNotice("Timeout! You haven't received answers from all active players.", colour, false);
    if (m_window)
        m_window->PostCommand(ID_GAME_DISCONNECT);
    return true;
}

// Acts only when moving differs from enginePlaying, so the looping sound is started or stopped
// once per change and the peers get one message for it. The flag changes even when the local sound
// is missing, which keeps the messages paired.
void CGameApp::UpdateEngineSound(const CPlayer& local, bool moving)
{
    const std::int32_t slot = local.tank.slot;
    CSoundEffect* engine = GetSound(kSoundEngine);
    if (moving && !m_localTank.enginePlaying) {
        if (engine)
            engine->PlayOnBuffer(slot, kVolumeOwn, DSBPLAY_LOOPING, 0);
        SendPlaySound(kSoundEngine, kVolumeOthers, slot, DSBPLAY_LOOPING);
        m_localTank.enginePlaying = true;
    } else if (!moving && m_localTank.enginePlaying) {
        if (engine)
            engine->StopBuffer(slot);
        SendStopSound(kSoundEngine, slot);
        m_localTank.enginePlaying = false;
    }
}

// One pass for the local tank. The order matters: moving is settled by the drive step and used for
// the engine sound at the end, and reloading is counted down before the fire test, so a tank whose
// reload ends in this pass can fire in it.
HRESULT CGameApp::UpdateLocalPlayer()
{
    const float dt = m_dt;
    const GameSettings& rules = m_currentSettings;
    CPlayer* local = nullptr;
    bool connecting = false;
    {
        std::lock_guard players(m_roster.Lock());
        local = m_localPlayer;
        if (!local || !local->active)
            return S_OK;
        // Copied out so that ConnectTimeout runs without this lock held and can post its notice
        // outside any roster lock of this method.
        connecting = (local->tank.stateFlags & kTankConnecting) != 0;
    }
    if (connecting) {
        ConnectTimeout(*local, dt);
        return S_OK;
    }

    // Stays false for a paused or dead tank, which makes UpdateEngineSound stop a running engine.
    bool moving = false;
    PollKeyboard();
    std::lock_guard players(m_roster.Lock());
    TankData& tank = local->tank;
    const bool paused = (tank.stateFlags & kTankPaused) != 0;
    if (!paused) {
        if (tank.stateFlags & kTankDead) {
            if (local->stateTimer != kTimerStopped)
                local->stateTimer -= dt;
            // When Respawn finds no free zone it returns false and the tank remains dead, so the
            // attempt is repeated on a later pass.
            if (local->stateTimer <= 0.0f && Respawn()) {
                SendPosition();
                tank.visible = 1;
                // From here stateTimer measures the protection instead of the death. The block
                // near the end already runs in this same pass, so with 3 s of protection and a dt
                // of 0.02 the timer leaves this method at 2.98.
                tank.stateFlags = (tank.stateFlags & ~kTankDead) | kTankIndestructible;
                // A respawned tank starts out reloading and cannot fire until missileReloadTime
                // has passed.
                tank.reloading = 1;
                local->reloadTimer = rules.missileReloadTime;
                local->stateTimer = rules.indestructibleTime;
                local->blinkTimer = kBlinkInterval;
                m_scorePanelRedraw = true;
                SendState(1);
            }
        } else {
            const LevelSize level = CurrentLevelSize();
            // Drive is given the collision test as a callback, so it can ask about a position
            // without knowing the world or the roster.
            const bool freeMove = m_localTank.Drive(
                tank, dt, rules.tankDelay, rules.tankRotateDelay, level,
                [this](const TankData& at) { return TankCollides(at.x, at.y, at.direction, at.trackFrame); });
            if (freeMove)
                UpdateView();
            moving = m_localTank.movementActive || m_localTank.rotationActive;
        }
        // Sits inside the pause test: a paused tank does not go on reloading.
        if (tank.reloading) {
            local->reloadTimer -= dt;
            if (local->reloadTimer < 0.0f) {
                tank.reloading = 0;
                SendState(0);
            }
        }
    }

    // Called even when the tank is paused or dead, because it also moves the missiles already in
    // flight. The result tells whether fire was pressed.
    if (UpdateMissiles()) {
        if (tank.stateFlags & kTankDead) {
            // Fire asks for the respawn when it is not automatic. The dead branch above has
            // already run, so Respawn is tried on the next pass.
            if (!rules.autoRespawn)
                local->stateTimer = 0.0f;
        } else if (!tank.reloading) {
            FireMissile(tank);
            PlaySound(kSoundFire, kVolumeOwn);
            SendPlaySound(kSoundFire, kVolumeOthers, -1, 0);
            tank.reloading = 1;
            local->reloadTimer = rules.missileReloadTime;
            SendState(0);
        }
    }

    // Lies outside the pause test, so blinking and protection also run for a tank that has both
    // flags.
    if (tank.stateFlags & kTankIndestructible) {
        bool changed = false;
        if (local->stateTimer != kTimerStopped)
            local->stateTimer -= dt;
        local->blinkTimer -= dt;
        if (local->blinkTimer <= 0.0f) {
            // Visibility flips about every 0.1 s, and each flip is sent so that the peers see the
            // same blinking.
            tank.visible = tank.visible ? 0 : 1;
            local->blinkTimer = kBlinkInterval;
            changed = true;
        }
        if (local->stateTimer <= 0.0f) {
            // Set again because the last flip may have left the tank hidden when the protection
            // ends.
            tank.visible = 1;
            tank.stateFlags &= ~kTankIndestructible;
            local->stateTimer = 0.0f;
            changed = true;
        }
        if (changed)
            SendState(0);
    }

    UpdateEngineSound(*local, moving);
    return S_OK;
}

// ---- Missiles ----

CGameApp::CMissileGone::CMissileGone(CGameApp& app)
{
    // The handler holds app by reference, so it must not be called after the app is gone. The
    // owner's slot and the id together name the missile, as RemoveMissileById expects.
    app.m_missiles.SetGoneHandler([&app](const Missile& m) {
        app.SendGameMessage(DPNID_ALL_PLAYERS_GROUP,
                            BuildGameMessage<GM_MISSILE_GONE>(GmMissileGone{m.ownerSlot, m.id}),
                            GameMessageSendFlags(GM_MISSILE_GONE));
    });
}

void CGameApp::AddMissile(std::int32_t x, std::int32_t y, std::uint32_t direction, std::uint32_t stepPhase,
                          std::int32_t ownerSlot, bool own, std::uint32_t id)
{
    const LevelSize level = CurrentLevelSize();
    // A peer's missile comes between two idle passes; the next pass's tick began at the last one,
    // so the time before it came is given back: it flies from when it came, however long the
    // main thread slept.
    const float late = own ? 0.0f : std::max(PeekElapsedTime(), 0.0f);
    // The lateness is added to both times because the next pass subtracts a dt that includes it:
    // an air time of 2 s for a missile 0.03 s late is stored as 2.03 and is back at 2 once those
    // 0.03 s are taken off. Own missiles are made inside a pass and get nothing added.
    m_missiles.AddMissile(IntoLevel(x, level.width), IntoLevel(y, level.height), direction, stepPhase,
                          ownerSlot, own, id, m_currentSettings.missileAirTime + late,
                          m_currentSettings.missileDelay + late);
}

void CGameApp::RemoveMissileById(std::int32_t ownerSlot, std::uint32_t id)
{
    m_missiles.RemoveMissileById(ownerSlot, id);
}

void CGameApp::RemoveAllMissiles()
{
    m_missiles.RemoveAllMissiles();
}

// Places the missile at the muzzle, tells all players, then adds it locally with the same values,
// so both sides start from the same position and id.
void CGameApp::FireMissile(const TankData& tank)
{
    const MuzzleOffset& muzzle = GetMuzzleOffset(tank.direction);
    const LevelSize level = CurrentLevelSize();
    // The 64-bit sum is reduced before it is narrowed, so the cast cannot change it. At x 635 with
    // a muzzle offset of 10 and a width of 640, the missile starts at 5.
    const auto at = [](std::int64_t v, int size) {
        return IntoLevel(static_cast<std::int32_t>(
                             size > 0 ? v % size : std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)),
                         size);
    };
    const std::int32_t x = at(std::int64_t{tank.x} + muzzle.x, level.width);
    const std::int32_t y = at(std::int64_t{tank.y} + muzzle.y, level.height);
    const std::uint32_t id = m_nextMissileId++;
    const GmMissile message{x, y, tank.direction, tank.stepPhase, tank.slot, id};
    SendGameMessage(DPNID_ALL_PLAYERS_GROUP, BuildGameMessage<GM_MISSILE>(message),
                    GameMessageSendFlags(GM_MISSILE));
    AddMissile(x, y, tank.direction, tank.stepPhase, tank.slot, true, id);
}

// Reports whether the missile struck a tank and sends one GM_HIT for a victim. No damage is
// counted here; OnHit does that. The loop does not stop at the first tank, so overlapping tanks
// are all struck.
bool CGameApp::MissileHitsTanks(const Missile& missile)
{
    if (!m_world || !m_screen)
        return false;
    bool hit = false;
    std::lock_guard players(m_roster.Lock());
    for (CPlayer* p = m_roster.First(); p; p = m_roster.Next(p)) {
        // One set flag is enough to be passed over: dead, paused, connecting and indestructible
        // tanks let missiles through.
        if (!p->active || p->tank.stateFlags != 0)
            continue;
        if (!MissileHitsTank(*m_world, *m_screen, missile.x, missile.y, *p))
            continue;
        hit = true;
        // With friendly fire off, a touch on the local tank still counts as a hit in the result
        // but sends no GM_HIT, so it costs no damage.
        if (p == m_localPlayer && !m_currentSettings.missileFriendlyFire)
            continue;
        SendGameMessage(DPNID_ALL_PLAYERS_GROUP,
                        BuildGameMessage<GM_HIT>(GmHit{p->dpnid, missile.x, missile.y}),
                        GameMessageSendFlags(GM_HIT));
    }
    return hit;
}

bool CGameApp::UpdateMissiles()
{
    // Must come before the step, since HitsWall answers from this index.
    if (m_world)
        m_wallIndex.Refresh(*m_world);
    CMissileEvents events(*this);
    m_missiles.UpdateMissiles(
        m_dt, MissileRules{m_currentSettings.missileDelay, m_currentSettings.missileBounce != 0},
        CurrentLevelSize(), events);
    bool paused = false;
    {
        std::lock_guard players(m_roster.Lock());
        paused = m_localPlayer && (m_localPlayer->tank.stateFlags & kTankPaused);
    }
    // The pause state is passed in rather than used to skip the call, so FireEdge sees the key on
    // paused passes too.
    return m_localTank.FireEdge(paused);
}

// ---- Victory, the clock and the countdown ----

void CGameApp::CheckVictory()
{
    // Scores are summed up only after something has changed them, not on every pass.
    if (!m_scoresChanged)
        return;
    const GameSettings& rules = m_currentSettings;
    // With the rule off the news is dropped; otherwise PlayDue would keep asking for an immediate
    // pass.
    if (!rules.killsForVictoryFlag) {
        m_scoresChanged = false;
        return;
    }
    bool victory = false, host = false;
    {
        std::lock_guard players(m_roster.Lock());
        for (const CPlayer* p = m_roster.First(); p; p = m_roster.Next(p)) {
            // Signed 64-bit arithmetic lets a score fall below zero: 2 kills and 5 deaths give -3
            // when deaths count.
            std::int64_t score = p->kills.Get(kSlotTotal);
            if (rules.minusForDeaths)
                score -= p->deaths.Get(kSlotTotal);
            victory = victory || score >= rules.killsForVictory;
        }
        host = m_localPlayer && m_localPlayer->host;
    }
    // A peer that is not the host keeps the news: should it become the host before the game
    // ends, it ends the game itself.
    if (victory && !host)
        return;
    // Cleared before the command is posted, so one change of score ends the game at most once.
    m_scoresChanged = false;
    if (victory && m_window)
        m_window->PostCommand(ID_GAME_ENDCURRENTGAME);
}

void CGameApp::UpdateClock()
{
    bool host = false;
    {
        std::lock_guard players(m_roster.Lock());
        if (!m_connected || !m_localPlayer || !m_localPlayer->active)
            return;
        host = m_localPlayer->host != 0;
    }
    m_clockTimer -= m_dt;
    if (m_clockTimer > 0.0f)
        return;
    const float now = QueryTimer(TimerCommand::AbsoluteTime);
    const GameSettings& rules = m_currentSettings;
    long long seconds = 0;
    if (rules.timeLimitFlag) {
        // With a limit of 300 s and a start at 1000, a time of 1012.5 leaves 287.5 s. The double
        // arithmetic keeps the subtraction from adding float rounding of its own.
        seconds = ClockSeconds(double{rules.timeLimit} - (double{now} - m_gameStartTime));
        // Only the host ends the game; for the other peers the clock is mere display.
        if (host && now >= m_gameEndTime && m_window)
            m_window->PostCommand(ID_GAME_ENDCURRENTGAME);
    } else {
        seconds = ClockSeconds(double{now} - m_gameStartTime);
    }
    SetTitle(ClockTitle(seconds).c_str());
    // Adding instead of setting keeps the overshoot: -0.02 becomes 0.98, so the ticks do not
    // drift. After a long stall the timer stays negative and catches up by one second per pass.
    m_clockTimer += 1.0f;
}

// ---- When the play next has something to do ----

float CGameApp::PlayDue(float due)
{
    // A victory that a peer other than the host keeps is tested again on every pass.
    if (m_scoresChanged)
        return 0.0f;
    const GameSettings& rules = m_currentSettings;
    std::lock_guard players(m_roster.Lock());
    const CPlayer* local = m_localPlayer;
    if (!local)
        return due;
    // The position goes out whenever there is a local record.
    due = std::min(due, std::max(m_positionTimer, 0.0f));
    if (!local->active)
        return due;
    // A stopped timer sets no deadline, and an overdue one counts as 0, never as a negative wait.
    const auto timer = [&due](float left) {
        if (left != kTimerStopped)
            due = std::min(due, std::max(left, 0.0f));
    };
    if (m_connected)
        due = std::min(due, std::max(m_clockTimer, 0.0f));
    const TankData& tank = local->tank;
    if (tank.stateFlags & kTankConnecting) {
        timer(local->stateTimer);
        return due;
    }
    // These conditions repeat the ones in UpdateLocalPlayer. A timer added there needs its
    // counterpart here, or the pass that should handle it may come late.
    if (!(tank.stateFlags & kTankPaused)) {
        // A dead tank whose zones are all taken tries again on every pass.
        if (tank.stateFlags & kTankDead)
            timer(local->stateTimer);
        else
            due = m_localTank.NextDriveDue(rules.tankDelay, rules.tankRotateDelay, due);
        if (tank.reloading)
            due = std::min(due, std::max(local->reloadTimer, 0.0f));
    }
    if (tank.stateFlags & kTankIndestructible) {
        timer(local->stateTimer);
        due = std::min(due, std::max(local->blinkTimer, 0.0f));
    }
    return m_missiles.NextStepDue(due);
}
