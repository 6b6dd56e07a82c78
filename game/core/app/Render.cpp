/*
 * Draws a frame into the back buffer and presents it, and builds the logos and texts that go into
 * it. RenderFrame times DrawFrame, which works through the logos, the border, the score panel and
 * the chat, then the level view and the game-over text. The logos and the score panel are drawn
 * only while m_logoRedraw or m_scorePanelRedraw is set, and each flag falls only once its drawing
 * has succeeded, so a failed one is tried again. SetupLogos has to run before LoadLogos, whose
 * Repaint relies on the restore callbacks.
 */
#include "core/app/Render.h"

#include "core/app/GameApp.h"
#include "core/base/Format.h"
#include "core/level/DataFile.h"
#include "core/level/World.h"
#include "core/session/MessageCenter.h"
#include "core/shell/Screen.h"
#include "display/DeviceContext.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <mutex>

using display::RGB;

namespace {

// Indexed by kSplashLogo and kCornerLogo. LoadLogos makes the surfaces in these sizes, 520 x 400
// and 264 x 128, so changing a rectangle also moves the texts painted inside it.
constexpr display::RECT kLogoRects[kLogoCount] = {
    {140, 100, 660, 500}, // splash
    {528, 8, 792, 136},   // corner
};

constexpr display::COLORREF kBlack = RGB(0, 0, 0);
constexpr display::COLORREF kDarkRed = RGB(150, 0, 0);
constexpr display::COLORREF kRed = RGB(225, 0, 0);

display::Font CourierNew(int height, int weight)
{
    return display::Font{height, weight, display::FIXED_PITCH, "Courier New"};
}

// Draws the picture over the whole surface, then the texts the caller adds.
template <class DrawTexts>
HRESULT PaintLogoSurface(display::Surface& surface, const CMemPicture& picture, DrawTexts drawTexts)
{
    display::ScopedDC dc(surface);
    if (FAILED(dc.Result()))
        return dc.Result();
    picture.Render(dc.Get(), 0, 0, surface.Width(), surface.Height());
    // Transparent, so that the texts leave the picture visible between their letters.
    dc->SetBkMode(display::TRANSPARENT);
    drawTexts(*dc);
    return S_OK;
}

// Cuts dst to the client area and src by the same amounts; false when nothing is left.
bool ClipToClientArea(display::RECT& dst, display::RECT& src)
{
    // Each value is how far dst sticks out on that side. With dst {-10, 5, 30, 45} and src {0, 0,
    // 40, 40}, left is 10: dst becomes {0, 5, 30, 45} and src {10, 0, 40, 40}, both still 30 wide,
    // so nothing is scaled.
    const int left = std::max(0, -dst.left), top = std::max(0, -dst.top);
    const int right = std::max(0, dst.right - kClientWidth), bottom = std::max(0, dst.bottom - kClientHeight);
    dst = {dst.left + left, dst.top + top, dst.right - right, dst.bottom - bottom};
    src = {src.left + left, src.top + top, src.right - right, src.bottom - bottom};
    // A rectangle wholly outside ends up inverted: {-50, 0, -10, 40} becomes {0, 0, -10, 40} and
    // is refused.
    return dst.left < dst.right && dst.top < dst.bottom;
}

} // namespace

const display::RECT& LogoRect(int logo)
{
    // Any number other than kCornerLogo gives the splash rectangle, so the array is never read out
    // of range.
    return kLogoRects[logo == kCornerLogo ? kCornerLogo : kSplashLogo];
}

bool IsInSplashSpot(int x, int y)
{
    using namespace screen_layout;
    return x > kSplashSpotLeft && x < kSplashSpotRight && y > kSplashSpotTop && y < kSplashSpotBottom;
}

std::vector<SplashLine> SplashLines(const std::string& fileVersion)
{
    // The y values count from the top of the logo's surface, not of the screen: 150 lands at 250
    // on the back buffer, as the splash rectangle starts at 100.
    return {
        {150, kDarkRed, "Version: " + fileVersion},
        {180, kRed, "Tredlok, a tank game for up to eight players"},
        {195, kDarkRed, "made by the Tredlok developers at Quillmoor"},
        {225, kDarkRed, "Tredlok comes without any warranty or support, but if you have problems,"},
        {240, kDarkRed, "questions or any comments about it, feel free to send an email to:"},
        {255, kRed, "tredlok@quillmoor.example"},
        {285, kDarkRed, "Visit the 'Quillmoor' homepage to learn about new releases."},
        {300, kRed, "https://www.quillmoor.example/tredlok"},
    };
}

HRESULT PaintSplashLogo(display::Surface& surface, const CMemPicture& picture)
{
    return PaintLogoSurface(surface, picture, [&](display::DeviceContext& dc) {
        dc.SelectFont(display::Font{-14, display::FW_NORMAL, display::DEFAULT_PITCH, "Times New Roman"});
        dc.SetTextAlign(display::TA_CENTER | display::TA_TOP);
        for (const SplashLine& line : SplashLines(FileVersion())) {
            dc.SetTextColor(line.colour);
            dc.TextOut(surface.Width() / 2, line.y, std::string_view(line.text));
        }
    });
}

HRESULT PaintCornerLogo(display::Surface& surface, const CMemPicture& picture)
{
    return PaintLogoSurface(surface, picture, [&](display::DeviceContext& dc) {
        dc.SelectFont(display::Font{-9, display::FW_NORMAL, display::FIXED_PITCH, "Small Fonts"});
        dc.SetTextAlign(display::TA_RIGHT | display::TA_BOTTOM);
        dc.SetTextColor(kDarkRed);
        // Right and bottom aligned, so the point is the text's lower right corner, just inside the
        // 264 x 128 surface; a longer version grows to the left.
        dc.TextOut(262, 127, std::string_view("Version: " + FileVersion()));
    });
}

std::string ScorePanelName(const CPlayer& player)
{
    // The length is bounded by the field, so a name that fills it without a terminator is still
    // read correctly.
    std::string name(player.name, strnlen(player.name, sizeof player.name));
    return player.host ? name + " (Host)" : name;
}

std::string ScorePanelKills(const CPlayer& player)
{
    return Format("Kills: %u", player.kills.Get(kSlotTotal));
}

std::string ScorePanelDeaths(const CPlayer& player)
{
    return Format("Deaths: %u", player.deaths.Get(kSlotTotal));
}

std::string ScorePanelStatus(const CPlayer& player, int hitsToKill)
{
    // The first match wins: a tank that is both paused and dead shows as paused, and damage is
    // only looked at when none of the three flags is set.
    const std::uint32_t flags = player.tank.stateFlags;
    if (flags & kTankConnecting)
        return "(Connecting)";
    if (flags & kTankPaused)
        return "(Paused)";
    if (flags & kTankDead)
        return "(Dead)";
    if (player.damage == 0)
        return "(No Damage)";
    // The rules come from the host: a Hits to Kill of 0 must not divide by zero, and a damage far
    // beyond it must not overflow the percentage.
    const double percent = std::trunc(double(player.damage) * 100.0 / double(std::max(hitsToKill, 1)));
    // A damage of 1 with 3 hits to kill gives 33, and a damage of 2 with 0 hits to kill gives 200.
    // The cap comes before the cast because converting a double outside the range of int is
    // undefined.
    const double shown = std::min(percent, double(std::numeric_limits<int>::max()));
    return Format("(%i%% Damage)", static_cast<int>(shown));
}

// ---- CGameApp: the frame ----

double ThreadCpuSeconds()
{
    // Starts at zero, so a clock that cannot be read yields 0 seconds rather than garbage.
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

HRESULT CGameApp::RenderFrame()
{
    const double start = ThreadCpuSeconds();
    const HRESULT hr = DrawFrame();
    // Adds only the time this thread was running, so waiting inside DrawFrame does not count. A
    // failed frame is counted too.
    m_frameSeconds += ThreadCpuSeconds() - start;
    return hr;
}

HRESULT CGameApp::DrawFrame()
{
    // A back buffer that came back black after a loss is drawn whole again.
    if (m_screen && m_screen->TakeBackBufferRestored()) {
        m_logoRedraw = true;
        m_scorePanelRedraw = true;
    }
    // A logo redraw clears the whole back buffer, the chat and the view drawn there included.
    const bool cleared = m_logoRedraw;
    if (cleared && MessageCenter())
        MessageCenter()->MarkChatDirty();
    // DrawLogos resets m_logoRedraw, which is why `cleared` was taken before this call: the border
    // and the view below still have to know that the buffer was wiped.
    HRESULT hr = DrawLogos();
    if (FAILED(hr))
        return hr;
    if (!m_connected) {
        // -1 equals neither border state, so the first connected frame draws the border whether or
        // not a level is loaded.
        m_playfieldFrameShown = -1;
        m_overlayShown = false;
    } else {
        // The frame around the view changes colour with the level's loading, and is drawn only then.
        const int frame = m_world && m_world->IsLevelLoaded() ? 1 : 0;
        if ((cleared || frame != m_playfieldFrameShown) && FAILED(hr = DrawPlayfieldFrame()))
            return hr;
        m_playfieldFrameShown = frame;
        if (FAILED(hr = DrawScorePanel()))
            return hr;
        if (MessageCenter() && m_screen && FAILED(hr = MessageCenter()->DrawChat(*m_screen)))
            return hr;
        // The level, tanks, missiles and explosions go into the view, and the view onto the back
        // buffer: all of it when the back buffer lost it or the game-over text lies or lay over it.
        const bool overlay = m_gameOverState != 0;
        // Later drawings cover earlier ones, so the level comes first and the view is presented
        // last. The chain stops at the first failure, with its code in hr.
        if (FAILED(hr = m_world->DrawLevel()) || FAILED(hr = DrawTankList()) ||
            FAILED(hr = DrawMissileList()) || FAILED(hr = DrawAnimationList()) ||
            FAILED(hr = m_world->PresentView(cleared || overlay || m_overlayShown)))
            return hr;
        // Remembered for the next frame: when the text goes away, `overlay` is false but this is
        // still true, so the whole view is copied once more and wipes the text.
        m_overlayShown = overlay;
        if (overlay && FAILED(hr = DrawGameOverOverlay()))
            return hr;
    }
    return m_screen ? m_screen->Present() : E_FAIL;
}

HRESULT CGameApp::DrawLogos()
{
    if (!m_logoRedraw)
        return S_OK;
    if (!m_screen)
        return E_FAIL;
    // Also removes the other logo, left from before the connection state changed.
    m_screen->ClearBackBuffer(kBlack);
    const int logo = m_connected ? kCornerLogo : kSplashLogo;
    if (m_logos[logo].surface) {
        const Sprite& sprite = m_logos[logo];
        HRESULT hr = m_screen->BltSpriteToBack(&LogoRect(logo), sprite, nullptr, 0);
        if (FAILED(hr))
            return hr;
        // The splash animations are drawn only as part of a logo redraw, so they move on the
        // screen only when m_logoRedraw is set again.
        if (!m_connected && FAILED(hr = DrawSplashAnimations()))
            return hr;
    }
    m_logoRedraw = false;
    return S_OK;
}

HRESULT CGameApp::DrawSplashAnimations()
{
    if (m_connected)
        return S_OK;
    return m_animations.ForEach([this](const Animation& a) {
        // A missing world or sprite skips this animation without failing the frame.
        const Sprite* sprite = m_world ? m_world->GetAnimationSprite(a.frame) : nullptr;
        if (!sprite || !sprite->surface)
            return S_OK;
        // Frames come from a data file: one larger than the screen, or an animation that has
        // wandered off it, is cut to what the back buffer holds instead of failing the frame.
        display::RECT src{0, 0, sprite->surface->Width(), sprite->surface->Height()};
        display::RECT dst{a.x, a.y, a.x + src.right, a.y + src.bottom};
        if (!ClipToClientArea(dst, src))
            return S_OK;
        return m_screen->BltSpriteToBack(&dst, *sprite, &src, display::DDBLT_KEYSRC);
    });
}

HRESULT CGameApp::DrawPlayfieldFrame()
{
    if (!m_screen || !m_screen->BackBuffer())
        return E_FAIL;
    display::ScopedDC dc(*m_screen->BackBuffer());
    if (FAILED(dc.Result()))
        return dc.Result();
    const bool loaded = m_world && m_world->IsLevelLoaded();
    // The null brush leaves the inside of the rectangles alone; a filled one would cover the view.
    dc->SelectBrush(display::Brush{display::BS_NULL, kBlack});
    // Without a level both outlines are black, which paints over the border of an earlier one.
    dc->SelectPen(display::Pen{display::PS_SOLID, 1, loaded ? RGB(212, 208, 200) : kBlack});
    dc->Rectangle(7, 7, 521, 521);
    dc->SelectPen(display::Pen{display::PS_SOLID, 1, loaded ? RGB(128, 128, 128) : kBlack});
    dc->Rectangle(6, 6, 522, 522);
    return S_OK;
}

HRESULT CGameApp::DrawScorePanel()
{
    if (!m_scorePanelRedraw)
        return S_OK;
    if (!m_screen || !m_scorePanel)
        return E_FAIL;
    m_screen->ColorFill(kBlack, *m_scorePanel);
    {
        // The inner block ends the device context and the players lock before the blit below; in
        // DirectDraw a surface cannot be blitted while its device context is held.
        display::ScopedDC dc(*m_scorePanel);
        if (FAILED(dc.Result()))
            return dc.Result();
        dc->SelectFont(CourierNew(-13, display::FW_NORMAL));
        dc->SetBkColor(kBlack);
        dc->SetBkMode(display::OPAQUE);
        // Held for the whole walk, since players come and go on the peer's thread.
        std::lock_guard players(m_roster.Lock());
        int row = 0;
        for (CPlayer* p = m_roster.First(); p; p = m_roster.Next(p)) {
            if (!p->active)
                continue;
            // Only active players advance `row`, so inactive records leave no gap in the panel.
            const int top = row * screen_layout::kScoreRowHeight;
            dc->SetTextColor(p->tank.colour);
            dc->SetTextAlign(display::TA_LEFT | display::TA_TOP);
            dc->TextOut(0, top, std::string_view(ScorePanelName(*p)));
            dc->TextOut(0, top + 14, std::string_view(ScorePanelKills(*p)));
            dc->TextOut(0, top + 28, std::string_view(ScorePanelDeaths(*p)));
            dc->SetTextAlign(display::TA_RIGHT | display::TA_TOP);
            dc->TextOut(screen_layout::kScorePanelWidth, top + 28,
                        std::string_view(ScorePanelStatus(*p, m_currentSettings.hitsToKill)));
            ++row;
        }
    }
    const display::RECT target = screen_layout::kScorePanel;
    HRESULT hr = m_screen->BltSurfaceToBack(&target, *m_scorePanel, nullptr, 0);
    if (FAILED(hr))
        return hr;
    m_scorePanelRedraw = false;
    return S_OK;
}

HRESULT CGameApp::DrawTankList()
{
    // No level is not an error: S_OK lets the frame go on. The missile and animation lists do the
    // same.
    if (!m_world || !m_world->IsLevelLoaded())
        return S_OK;
    std::lock_guard players(m_roster.Lock());
    for (CPlayer* p = m_roster.First(); p; p = m_roster.Next(p)) {
        if (!p->active || !p->tank.visible)
            continue;
        HRESULT hr = m_world->DrawTank(p->tank);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CGameApp::DrawMissileList()
{
    if (!m_world || !m_world->IsLevelLoaded())
        return S_OK;
    return m_missiles.ForEach(
        [this](const Missile& m) { return m_world->DrawMissile(m.ownerSlot, m.x, m.y); });
}

HRESULT CGameApp::DrawAnimationList()
{
    if (!m_world || !m_world->IsLevelLoaded())
        return S_OK;
    // The same list feeds the splash screen while unconnected; there DrawSplashAnimations puts it
    // straight onto the back buffer.
    return m_animations.ForEach(
        [this](const Animation& a) { return m_world->DrawAnimation(a.x, a.y, a.frame); });
}

HRESULT CGameApp::DrawGameOverOverlay()
{
    if (!m_screen || !m_screen->BackBuffer())
        return E_FAIL;
    // Drawn on the back buffer itself, not into the view, so it has to follow PresentView or the
    // view would cover it.
    display::ScopedDC dc(*m_screen->BackBuffer());
    if (FAILED(dc.Result()))
        return dc.Result();
    dc->SetBkMode(display::TRANSPARENT);
    dc->SetTextColor(RGB(255, 255, 255));
    dc->SetTextAlign(display::TA_CENTER | display::TA_TOP);
    dc->SelectFont(CourierNew(-48, display::FW_BOLD));
    // 264 is the middle of the border, halfway between 7 and 521. The second line starts 50 lower,
    // clear of the 48 high title.
    dc->TextOut(264, 264, "Game Over");
    dc->SelectFont(CourierNew(-18, display::FW_BOLD));
    dc->TextOut(264, 314, "Waiting for the Host to Continue...");
    return S_OK;
}

// ---- CGameApp: the logos ----

void CGameApp::SetupLogos()
{
    m_logos[kSplashLogo].restore = PaintSplashLogo;
    m_logos[kCornerLogo].restore = PaintCornerLogo;
    m_logoRedraw = true;
}

HRESULT CGameApp::LoadLogos()
{
    if (!m_screen)
        return E_FAIL;
    // The blocks are spans into `bytes`, so both have to live until the last picture is loaded.
    std::vector<std::uint8_t> bytes;
    std::vector<std::span<const std::uint8_t>> blocks;
    HRESULT hr = ReadDataFile("Logos.dat", kLogoCount, bytes, blocks);
    if (FAILED(hr))
        return hr;
    for (int i = 0; i < kLogoCount; ++i) {
        Sprite& logo = m_logos[static_cast<std::size_t>(i)];
        logo.surface.reset();
        const auto block = blocks[static_cast<std::size_t>(i)];
        logo.picture.LoadFromMemory(block.data(), block.size());
        const display::RECT& rect = LogoRect(i);
        if (FAILED(hr = m_screen->CreateSurface(logo.surface, rect.Width(), rect.Height())))
            return hr;
        // Comes last because the restore callback paints the picture onto the surface, so both
        // must exist by now.
        if (FAILED(hr = logo.Repaint()))
            return hr;
    }
    return S_OK;
}
