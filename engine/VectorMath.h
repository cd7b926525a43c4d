#pragma once

#include <cstdint>
#include <cstring>

// The engine's heaviest loops get a second copy for processors with 256-bit vectors, chosen once at load time.
#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__))
#define TEMBREL_WIDE_VECTOR_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
#define TEMBREL_WIDE_VECTOR_CLONES
#endif

// 256-bit vectors never cross a function boundary by value: a function that took or returned one would pass it in
// registers in the wide clone and in memory in the default one, so a call that is not inlined (as at -O0) would
// mix the two conventions. The helpers below take and give their vectors by reference (the same in every clone)
// and are always inlined, so each clone computes with its own instructions.
#if defined(__GNUC__) || defined(__clang__)
#define TEMBREL_VECTOR_INLINE __attribute__ ((always_inline)) inline
#else
#define TEMBREL_VECTOR_INLINE inline
#endif

namespace tembrel::simd
{
/** Eight floats handled together (GCC and Clang vector extensions): one instruction where the processor has
    256-bit registers, two otherwise. Comparisons give Ints masks (all bits set where true); `mask ? a : b`
    selects per element, and a cast between Floats and Ints reinterprets the bits. */
constexpr int vectorWidth = 8;
typedef float Floats __attribute__ ((vector_size (vectorWidth * sizeof (float))));
typedef int32_t Ints __attribute__ ((vector_size (vectorWidth * sizeof (int32_t))));

/** The bits of a float other than its sign. */
constexpr int32_t magnitudeBits = 0x7fffffff;

TEMBREL_VECTOR_INLINE bool anyTrue (const Ints& mask) noexcept
{
    uint64_t words[sizeof (Ints) / sizeof (uint64_t)];
    std::memcpy (words, &mask, sizeof words);
    uint64_t any = 0;
    for (auto w : words)
        any |= w;
    return any != 0;
}

/** Eight rows of eight turned into eight columns: afterwards rows[i][k] holds what rows[k][i] held. */
TEMBREL_VECTOR_INLINE void transpose (Floats (&rows)[vectorWidth]) noexcept
{
    static_assert (vectorWidth == 8);
    Floats a[8], b[8];
    for (int k = 0; k < 8; k += 2)
    {
        a[k] = __builtin_shufflevector (rows[k], rows[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        a[k + 1] = __builtin_shufflevector (rows[k], rows[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int k = 0; k < 8; k += 4)
        for (int h = 0; h < 2; ++h)
        {
            b[k + 2 * h] = __builtin_shufflevector (a[k + h], a[k + h + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            b[k + 2 * h + 1] = __builtin_shufflevector (a[k + h], a[k + h + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
    for (int k = 0; k < 4; ++k)
    {
        rows[k] = __builtin_shufflevector (b[k], b[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        rows[k + 4] = __builtin_shufflevector (b[k], b[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

/** The sum of each of eight vectors, element i the sum of v[i], added in pairs: ((0 + 1) + (2 + 3)) +
    ((4 + 5) + (6 + 7)), the same order and so the same result as adding each vector's elements that way. */
TEMBREL_VECTOR_INLINE void sumsOfEight (const Floats (&v)[vectorWidth], Floats& sums) noexcept
{
    static_assert (vectorWidth == 8);
    Floats pairs[4], quads[2];
    for (int k = 0; k < 4; ++k)
        pairs[k] = __builtin_shufflevector (v[2 * k], v[2 * k + 1], 0, 8, 2, 10, 4, 12, 6, 14)
                   + __builtin_shufflevector (v[2 * k], v[2 * k + 1], 1, 9, 3, 11, 5, 13, 7, 15);
    for (int k = 0; k < 2; ++k)
        quads[k] = __builtin_shufflevector (pairs[2 * k], pairs[2 * k + 1], 0, 1, 8, 9, 4, 5, 12, 13)
                   + __builtin_shufflevector (pairs[2 * k], pairs[2 * k + 1], 2, 3, 10, 11, 6, 7, 14, 15);
    sums = __builtin_shufflevector (quads[0], quads[1], 0, 1, 2, 3, 8, 9, 10, 11)
           + __builtin_shufflevector (quads[0], quads[1], 4, 5, 6, 7, 12, 13, 14, 15);
}

/** Natural logarithm of positive, normal values; within a few units in the last place (Cephes' logf). */
TEMBREL_VECTOR_INLINE void log (const Floats& x, Floats& result) noexcept
{
    const Ints bits = (Ints) x;
    Ints exponent = ((bits >> 23) & 0xff) - 126;
    Floats m = (Floats) ((bits & 0x007fffff) | 0x3f000000); // mantissa in [0.5, 1)

    const Ints small = m < 0.707106781186547524f;
    exponent += small; // true is -1
    m = small ? m + m - 1.0f : m - 1.0f;
    const Floats e = __builtin_convertvector(exponent, Floats);

    const Floats z = m * m;
    Floats y = Floats{} + 7.0376836292e-2f;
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
    result = m + y + e * 0.693359375f;
}

/** e to the power x, for x in about -87 .. 88; within a few units in the last place (Cephes' expf). */
TEMBREL_VECTOR_INLINE void exp (const Floats& power, Floats& result) noexcept
{
    Floats x = power > -87.0f ? power : Floats{} - 87.0f;
    x = x < 88.0f ? x : Floats{} + 88.0f;
    const Floats scaled = x * 1.44269504088896341f + 0.5f;
    Ints n = __builtin_convertvector(scaled, Ints);
    n += (__builtin_convertvector(n, Floats) > scaled); // truncation to floor: true is -1
    const Floats nf = __builtin_convertvector(n, Floats);
    x = x - nf * 0.693359375f - nf * -2.12194440e-4f;

    const Floats z = x * x;
    Floats y = Floats{} + 1.9875691500e-4f;
    y = y * x + 1.3981999507e-3f;
    y = y * x + 8.3334519073e-3f;
    y = y * x + 4.1665795894e-2f;
    y = y * x + 1.6666665459e-1f;
    y = y * x + 5.0000001201e-1f;
    y = y * z + x + 1.0f;
    result = y * (Floats) ((n + 127) << 23);
}

/** Hyperbolic tangent; within a few units in the last place (Cephes' tanhf): a series near zero,
    1 - 2 / (e^2|x| + 1) elsewhere. Saturates to +-1 and keeps NaN. */
TEMBREL_VECTOR_INLINE void tanh (const Floats& x, Floats& result) noexcept
{
    const Floats magnitude = (Floats) ((Ints) x & magnitudeBits);
    const Floats z = x * x;
    Floats p = Floats{} - 5.70498872745e-3f;
    p = p * z + 2.06390887954e-2f;
    p = p * z - 5.37397155531e-2f;
    p = p * z + 1.33314422036e-1f;
    p = p * z - 3.33332819422e-1f;
    const Floats nearZero = p * z * x + x;

    Floats e;
    exp (magnitude + magnitude, e);
    const Floats far = 1.0f - 2.0f / (e + 1.0f);
    const Floats signedFar = (Floats) ((Ints) far | ((Ints) x & ~magnitudeBits));
    result = magnitude >= 0.625f ? signedFar : nearZero;
}

} // namespace tembrel::simd
