#pragma once

#include <cstdint>
#include <cstring>

namespace tembrel::simd
{
/** Four floats handled by one instruction (GCC and Clang vector extensions). */
typedef float Float4 __attribute__ ((vector_size (16)));
typedef int32_t Int4 __attribute__ ((vector_size (16)));

inline Float4 splat (float v) noexcept { return Float4{v, v, v, v}; }

inline Int4 bitsOf (Float4 v) noexcept
{
    Int4 bits;
    std::memcpy (&bits, &v, sizeof bits);
    return bits;
}

inline Float4 fromBits (Int4 bits) noexcept
{
    Float4 v;
    std::memcpy (&v, &bits, sizeof v);
    return v;
}

inline Float4 select (Int4 mask, Float4 whenTrue, Float4 whenFalse) noexcept
{
    return fromBits ((bitsOf (whenTrue) & mask) | (bitsOf (whenFalse) & ~mask));
}

inline Float4 abs (Float4 v) noexcept
{
    return fromBits (bitsOf (v) & Int4{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff});
}

inline Float4 max (Float4 a, Float4 b) noexcept { return select (a > b, a, b); }
inline Float4 min (Float4 a, Float4 b) noexcept { return select (a < b, a, b); }

/** Natural logarithm of positive, normal values; within a few units in the last place (Cephes' logf). */
inline Float4 log (Float4 x) noexcept
{
    const Int4 bits = bitsOf (x);
    Int4 exponent = ((bits >> 23) & 0xff) - 126;
    Float4 m = fromBits ((bits & 0x007fffff) | 0x3f000000); // mantissa in [0.5, 1)

    const Int4 small = m < splat (0.707106781186547524f);
    exponent += small; // true is -1
    m = select (small, m + m - 1.0f, m - 1.0f);
    const Float4 e = __builtin_convertvector(exponent, Float4);

    const Float4 z = m * m;
    Float4 y = splat (7.0376836292e-2f);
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
inline Float4 exp (Float4 x) noexcept
{
    x = min (max (x, splat (-87.0f)), splat (88.0f));
    const Float4 scaled = x * 1.44269504088896341f + 0.5f;
    Int4 n = __builtin_convertvector(scaled, Int4);
    n += (__builtin_convertvector(n, Float4) > scaled); // truncation to floor: true is -1
    const Float4 nf = __builtin_convertvector(n, Float4);
    x = x - nf * 0.693359375f - nf * -2.12194440e-4f;

    const Float4 z = x * x;
    Float4 y = splat (1.9875691500e-4f);
    y = y * x + 1.3981999507e-3f;
    y = y * x + 8.3334519073e-3f;
    y = y * x + 4.1665795894e-2f;
    y = y * x + 1.6666665459e-1f;
    y = y * x + 5.0000001201e-1f;
    y = y * z + x + 1.0f;
    return y * fromBits ((n + 127) << 23);
}

} // namespace tembrel::simd
