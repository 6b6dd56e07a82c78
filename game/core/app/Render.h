#pragma once

#include "core/shell/Sprite.h"
#include "display/Surface.h"
#include "win/HResult.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CPlayer;

inline constexpr int kLogoCount = 2;
inline constexpr int kSplashLogo = 0;
inline constexpr int kCornerLogo = 1;
// Where each logo is drawn on the back buffer, and its surface's size.
const display::RECT& LogoRect(int logo);

// The logos are sprites whose restore callback paints the picture with its texts: after LoadLogos
// made the surface and whenever a lost surface came back.
HRESULT PaintSplashLogo(display::Surface& surface, const CMemPicture& picture);
HRESULT PaintCornerLogo(display::Surface& surface, const CMemPicture& picture);

bool IsInSplashSpot(int x, int y);

// CPU time the calling thread has used, in seconds: what the frame's own share is measured in.
double ThreadCpuSeconds();

// The score panel's texts for one player (single-byte text). Hits to Kill below 1 counts as 1.
std::string ScorePanelName(const CPlayer& player);
std::string ScorePanelKills(const CPlayer& player);
std::string ScorePanelDeaths(const CPlayer& player);
std::string ScorePanelStatus(const CPlayer& player, int hitsToKill);

// The splash logo's text lines, for the window and the tests.
struct SplashLine
{
    int y;
    std::uint32_t colour; // COLORREF
    std::string text;
};
std::vector<SplashLine> SplashLines(const std::string& fileVersion);
