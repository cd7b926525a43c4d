#pragma once

#include <cstdint>
#include <cstring>

// The engine's heaviest loops get a second copy for processors with 256-bit vectors, chosen once at load time.
#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__))
#define TEMBREL_WIDE_VECTOR_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
#define TEMBREL_WIDE_VECTOR_CLONES
#endif

// These vectors never cross a library boundary, so the ABI note about passing them without AVX does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace tembrel::simd
{
/** Eight floats handled together (GCC and Clang vector extensions): one instruction where the processor has
    256-bit registers, two otherwise. */
constexpr int vectorWidth = 8;
typedef float Floats __attribute__ ((vector_size (vectorWidth * sizeof (float))));
typedef int32_t Ints __attribute__ ((vector_size (vectorWidth * sizeof (int32_t))));

inline Floats splat (float v) noexcept { return Floats{} + v; }

inline Ints bitsOf (const Floats& v) noexcept
{
    Ints bits;
    std::memcpy (&bits, &v, sizeof bits);
    return bits;
}

inline Floats fromBits (const Ints& bits) noexcept
{
    Floats v;
    std::memcpy (&v, &bits, sizeof v);
    return v;
}

inline Floats select (const Ints& mask, const Floats& whenTrue, const Floats& whenFalse) noexcept
{
    return fromBits ((bitsOf (whenTrue) & mask) | (bitsOf (whenFalse) & ~mask));
}

inline Floats abs (const Floats& v) noexcept { return fromBits (bitsOf (v) & 0x7fffffff); }

inline bool anyTrue (const Ints& mask) noexcept
{
    uint64_t words[sizeof (Ints) / sizeof (uint64_t)];
    std::memcpy (words, &mask, sizeof words);
    uint64_t any = 0;
    for (auto w : words)
        any |= w;
    return any != 0;
}

inline Floats max (const Floats& a, const Floats& b) noexcept { return select (a > b, a, b); }
inline Floats min (const Floats& a, const Floats& b) noexcept { return select (a < b, a, b); }

/** Natural logarithm of positive, normal values; within a few units in the last place (Cephes' logf). */
inline Floats log (const Floats& x) noexcept
{
    const Ints bits = bitsOf (x);
    Ints exponent = ((bits >> 23) & 0xff) - 126;
    Floats m = fromBits ((bits & 0x007fffff) | 0x3f000000); // mantissa in [0.5, 1)

    const Ints small = m < splat (0.707106781186547524f);
    exponent += small; // true is -1
    m = select (small, m + m - 1.0f, m - 1.0f);
    const Floats e = __builtin_convertvector(exponent, Floats);

    const Floats z = m * m;
    Floats y = splat (7.0376836292e-2f);
    y = y * m - 1.1514610310e-1f;
    y = y * m + 1.1676998740e-1f;
    y = y * m - 1.2420140846e-1f;
    y = y * m + 1.4249322787e-1f;
    y = y * m - 1.6668057665e-1f;
    y = y * m + 2.0000714765e-1f;
    y = y * m - 2.4999993993e-1f;
    y = y * m + 3.3333331174e-1f;
    y = y * m * z;
    y += e * -2.12194440e-4f;
    y += z * -0.5f;
    return m + y + e * 0.693359375f;
}

/** e to the power x, for x in about -87 .. 88; within a few units in the last place (Cephes' expf). */
inline Floats exp (const Floats& power) noexcept
{
    Floats x = min (max (power, splat (-87.0f)), splat (88.0f));
    const Floats scaled = x * 1.44269504088896341f + 0.5f;
    Ints n = __builtin_convertvector(scaled, Ints);
    n += (__builtin_convertvector(n, Floats) > scaled); // truncation to floor: true is -1
    const Floats nf = __builtin_convertvector(n, Floats);
    x = x - nf * 0.693359375f - nf * -2.12194440e-4f;

    const Floats z = x * x;
    Floats y = splat (1.9875691500e-4f);
    y = y * x + 1.3981999507e-3f;
    y = y * x + 8.3334519073e-3f;
    y = y * x + 4.1665795894e-2f;
    y = y * x + 1.6666665459e-1f;
    y = y * x + 5.0000001201e-1f;
    y = y * z + x + 1.0f;
    return y * fromBits ((n + 127) << 23);
}

} // namespace tembrel::simd
