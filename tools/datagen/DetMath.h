#pragma once

#include <cstdint>

// Arithmetic whose results are the same bits on every machine: only IEEE basic operations, so the
// generated files never depend on the C library's transcendental functions.
namespace datagen {

inline constexpr double kPi = 3.14159265358979323846;

double Sin(double x);
double Cos(double x);
double Exp(double x);

// A 32-bit linear congruential generator; the noise of every sound and explosion comes from it.
class Lcg
{
  public:
    explicit Lcg(std::uint32_t seed) : m_state(seed) {}
    std::uint32_t NextBits()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state;
    }
    // Uniform in [-1, 1).
    double Next() { return double(NextBits() >> 8) / double(1u << 23) - 1.0; }
    // Uniform in [0, 1).
    double NextUnit() { return double(NextBits() >> 8) / double(1u << 24); }

  private:
    std::uint32_t m_state;
};

} // namespace datagen
