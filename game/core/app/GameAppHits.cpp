/*
 * Applies one reported hit: adds damage to the victim, turns it into a kill at the limit, and
 * starts the matching explosion. Lookup and changes share one roster lock, so the record cannot
 * leave the roster between them. Notice text and colour are copied out, and the notice is posted
 * once the lock is released.
 */
#include "core/app/GameApp.h"
#include "core/play/Hits.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>

namespace {

constexpr std::int64_t kExplosionOffset = 6;

// The hit's place comes from a peer: moved without wrapping past the ends of its type.
std::int32_t Offset(std::int32_t v)
{
    // Subtracting in 64 bits keeps a value near INT32_MIN from overflowing: INT32_MIN + 2 ends at
    // INT32_MIN.
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{v} - kExplosionOffset, INT32_MIN, INT32_MAX));
}

} // namespace

void CGameApp::OnHit(CPlayer& shooter, const GmHit& hit)
{
    std::string line;
    COLORREF colour = 0;
    {
        std::lock_guard players(m_roster.Lock());
        CPlayer* victim = m_roster.Find(hit.target);
        if (!victim)
            return;
        const GameSettings& rules = m_currentSettings;
        m_scorePanelRedraw = true;
        victim->damage += 1;
        const std::string damage = DamageText(victim->damage, rules.hitsToKill);
        // A limit below 1 counts as 1, so a negative setting never becomes a huge unsigned
        // threshold.
        const bool kill =
            victim->damage >= static_cast<std::uint32_t>(rules.hitsToKill < 1 ? 1 : rules.hitsToKill);
        if (kill) {
            victim->damage = 0;
            CountKill(shooter, *victim);
            m_scoresChanged = true;
        }
        const HitParties who{&shooter == m_localPlayer, victim == m_localPlayer, &shooter == victim};
        if (kill && who.localVictim) {
            victim->tank.visible = 0;
            victim->tank.stateFlags |= kTankDead;
            // Without autoRespawn the tank stays dead until UpdateLocalPlayer sees a fire press
            // and zeroes this timer.
            victim->stateTimer = rules.autoRespawn ? rules.deadTime : kTimerStopped;
            m_localTank.Unblock();
            SendState(1);
        }
        line = HitLine(who, kill, shooter.name, victim->name, damage);
        colour = shooter.tank.colour;

        const std::int32_t volume = who.localShooter || who.localVictim ? kVolumeOwn : kVolumeOthers;
        if (kill) {
            StartBigExplosion(victim->tank.x, victim->tank.y, volume);
        } else {
            std::int32_t x = Offset(hit.x), y = Offset(hit.y);
            WrapPosition(x, y, CurrentLevelSize());
            StartSmallExplosion(x, y, volume);
        }
    }
    if (!line.empty())
        PostNotice(line.c_str(), colour, false);
}
