/*
 * Puts one booked hit into words for the local player: the damage arrives as ready text, and the
 * line is chosen by the local player's part in the hit.
 */
#include "core/play/Hits.h"

#include "core/base/Format.h"

namespace {

const char* Name(const char* name)
{
    return name ? name : "";
}

} // namespace

std::string DamageText(unsigned damage, int hitsToKill)
{
    // Damage beyond the limit is not capped: 5 of 8 gives 62.5 and then "62", while 4 of 3 gives
    // "133".
    const double percent = static_cast<double>(damage) * 100.0 / (hitsToKill < 1 ? 1 : hitsToKill);
    return Format("%lld", static_cast<long long>(percent));
}

std::string HitLine(const HitParties& who, bool kill, const char* shooterName, const char* victimName,
                    const std::string& damage)
{
    const char* d = damage.c_str();
    // Both flags are tested together before either alone, or a hit on oneself would name a second
    // player.
    if (who.localShooter && who.localVictim)
        return kill ? std::string("You've been killed by yourself.")
                    : Format("You've been hit by yourself. (%s%% damage)", d);
    if (who.localShooter)
        return kill ? Format("You've killed player '%.32s'.", Name(victimName))
                    : Format("You've hit player '%.32s' (%s%% damage).", Name(victimName), d);
    if (who.localVictim)
        return kill ? Format("You've been killed by player '%.32s'.", Name(shooterName))
                    : Format("You've been hit by player '%.32s' (%s%% damage).", Name(shooterName), d);
    if (!kill)
        return {};
    if (who.selfHit)
        return Format("Player '%.32s' has killed himself.", Name(shooterName));
    return Format("Player '%.32s' has killed player '%.32s'.", Name(shooterName), Name(victimName));
}
