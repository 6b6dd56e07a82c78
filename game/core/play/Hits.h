#pragma once

#include <string>

// Who the local player is in a booked hit.
struct HitParties
{
    bool localShooter = false;
    bool localVictim = false;
    bool selfHit = false; // the shooter hit its own tank
};

// The damage text of a hit: damage x 100 / Hits to Kill, in floating point, truncated ("33", then
// "66" with Hits to Kill 3). Hits to Kill below 1 counts as 1.
std::string DamageText(unsigned damage, int hitsToKill);

// The chat line the local player is shown for a hit or a kill; empty when the hit is none of its
// business. Names are cut to 32 characters.
std::string HitLine(const HitParties& who, bool kill, const char* shooterName, const char* victimName,
                    const std::string& damage);
