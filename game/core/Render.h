#pragma once

#include "core/Sprite.h"
#include "display/Surface.h"
#include "win/HResult.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CPlayer;

// The 800 x 600 screen: the playfield view with its frame and the chat under it, the corner logo and
// the score panel on the right while connected; the splash logo alone while not.
namespace screen_layout {
constexpr display::RECT kView{8, 8, 520, 520};
constexpr display::RECT kChat{8, 527, 520, 592};
constexpr display::RECT kScorePanel{528, 144, 792, 592};
constexpr int kScorePanelWidth = 264;
constexpr int kScorePanelHeight = 448;
constexpr int kScoreRowHeight = 56;
// A double click inside this spot of the splash logo (exclusive bounds) starts its animation.
constexpr int kSplashSpotLeft = 193, kSplashSpotTop = 468, kSplashSpotRight = 225, kSplashSpotBottom = 497;
} // namespace screen_layout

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
