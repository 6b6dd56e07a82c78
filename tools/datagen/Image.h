#pragma once

#include <cstdint>
#include <vector>

namespace datagen {

struct Rgb
{
    std::uint8_t r = 0, g = 0, b = 0;
    bool IsBlack() const { return r == 0 && g == 0 && b == 0; }
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A picture of 24-bit pixels, black by default. Black is the game's colour key, so a black pixel is
// an empty one in every sprite and mask.
class Image
{
  public:
    Image() = default;
    Image(int width, int height) : m_width(width), m_height(height), m_pixels(std::size_t(width) * height) {}

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    Rgb& At(int x, int y) { return m_pixels[std::size_t(y) * m_width + x]; }
    const Rgb& At(int x, int y) const { return m_pixels[std::size_t(y) * m_width + x]; }
    // Writes are clipped, so drawing code can run past the edges.
    void Set(int x, int y, Rgb c)
    {
        if (Contains(x, y))
            At(x, y) = c;
    }
    void FillRect(int left, int top, int right, int bottom, Rgb c);
    // Copies src with its top-left at (x, y); with keyed, black source pixels are skipped.
    void Blit(const Image& src, int x, int y, bool keyed);

    friend bool operator==(const Image&, const Image&) = default;

  private:
    int m_width = 0;
    int m_height = 0;
    std::vector<Rgb> m_pixels;
};

// c scaled towards black (k < 1) or towards white (k > 1); never black unless c is.
Rgb Shade(Rgb c, double k);
Rgb Mix(Rgb a, Rgb b, double t);

} // namespace datagen
