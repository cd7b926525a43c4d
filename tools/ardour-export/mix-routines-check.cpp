// Calls the buffer routines of Debian's Ardour (libardour) on every alignment and length up to a little more than a
// process cycle and reports each routine that changes a sample outside the buffer it was given. Built and run by
// tools/ardour-export/check-mix-routines; it loads Ardour's library, so it needs Debian's `ardour` package.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

// libardour refers to these; the Ardour programs define them, and nothing here calls them.
void vstfx_exit() {}
int vstfx_init (void*) { return 0; }
extern "C" void _Z20vstfx_destroy_editorP9_VSTState() {}

namespace
{
constexpr int guard = 64;
constexpr uint32_t longest = 1100;
constexpr float outside = 1000.0f;
alignas (64) float destination[guard + 16 + longest + guard];
alignas (64) float source[16 + longest + guard];

struct Sweep
{
    long cases = 0;
    long wrong = 0;
    long furthest = 0; // samples written past the end, at most
};

// Offsets of 0 to 15 samples cover every alignment within 64 bytes for both buffers.
template <typename Call> Sweep sweep (Call call)
{
    Sweep result;
    for (int to = 0; to < 16; ++to)
        for (int from = 0; from < 16; ++from)
            for (uint32_t length = 0; length <= longest; ++length)
            {
                for (auto& sample : destination)
                    sample = outside;
                for (auto& sample : source)
                    sample = 1.0f;
                float* buffer = destination + guard + to;
                call (buffer, source + from, length);
                ++result.cases;
                bool wrong = false;
                for (long i = -guard - to; i < static_cast<long> (longest + guard + 16) - to; ++i)
                    if ((i < 0 || i >= static_cast<long> (length)) && buffer[i] != outside)
                    {
                        wrong = true;
                        if (i >= static_cast<long> (length) && i - static_cast<long> (length) + 1 > result.furthest)
                            result.furthest = i - static_cast<long> (length) + 1;
                    }
                result.wrong += wrong;
            }
    return result;
}

using Copy = void (*) (float*, const float*, uint32_t);
using Mix = void (*) (float*, const float*, uint32_t, float);
using Gain = void (*) (float*, uint32_t, float);

enum class Needs
{
    nothing,
    avx,
    fma,
    avx512f
};

struct Routine
{
    const char* symbol;
    const char* name;
    int kind; // 0: (dst, src, n), 1: (dst, src, n, gain), 2: (dst, n, gain)
    Needs needs;
};

const Routine routines[] = {
    {"_Z31x86_avx512f_mix_buffers_no_gainPfPKfj", "x86_avx512f_mix_buffers_no_gain", 0, Needs::avx512f},
    {"_Z33x86_avx512f_mix_buffers_with_gainPfPKfjf", "x86_avx512f_mix_buffers_with_gain", 1, Needs::avx512f},
    {"_Z23x86_avx512f_copy_vectorPfPKfj", "x86_avx512f_copy_vector", 0, Needs::avx512f},
    {"_Z32x86_avx512f_apply_gain_to_bufferPfjf", "x86_avx512f_apply_gain_to_buffer", 2, Needs::avx512f},
    {"x86_sse_avx_mix_buffers_no_gain", "x86_sse_avx_mix_buffers_no_gain", 0, Needs::avx},
    {"x86_sse_avx_mix_buffers_with_gain", "x86_sse_avx_mix_buffers_with_gain", 1, Needs::avx},
    {"_Z29x86_fma_mix_buffers_with_gainPfPKfjf", "x86_fma_mix_buffers_with_gain", 1, Needs::fma},
    {"x86_sse_avx_copy_vector", "x86_sse_avx_copy_vector", 0, Needs::avx},
    {"x86_sse_avx_apply_gain_to_buffer", "x86_sse_avx_apply_gain_to_buffer", 2, Needs::avx},
    {"x86_sse_mix_buffers_no_gain", "x86_sse_mix_buffers_no_gain", 0, Needs::nothing},
    {"_Z27default_mix_buffers_no_gainPfPKfj", "default_mix_buffers_no_gain", 0, Needs::nothing},
};

bool cpuCanRun (Needs needs)
{
    switch (needs)
    {
        case Needs::avx:
            return __builtin_cpu_supports ("avx");
        case Needs::fma:
            return __builtin_cpu_supports ("fma");
        case Needs::avx512f:
            return __builtin_cpu_supports ("avx512f");
        case Needs::nothing:
            break;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    const char* library = argc > 1 ? argv[1] : "/usr/lib/ardour7/libardour.so.3";
    void* handle = dlopen (library, RTLD_LAZY);
    if (handle == nullptr)
    {
        std::printf ("%s\n", dlerror());
        return 2;
    }
    int faulty = 0;
    for (const auto& routine : routines)
    {
        void* address = dlsym (handle, routine.symbol);
        if (address == nullptr || !cpuCanRun (routine.needs))
        {
            std::printf ("%-36s not run (%s)\n", routine.name,
                         address ? "the processor lacks it" : "not in the library");
            continue;
        }
        Sweep result;
        if (routine.kind == 0)
            result =
                sweep ([f = reinterpret_cast<Copy> (address)] (float* d, const float* s, uint32_t n) { f (d, s, n); });
        else if (routine.kind == 1)
            result = sweep ([f = reinterpret_cast<Mix> (address)] (float* d, const float* s, uint32_t n)
                            { f (d, s, n, 0.5f); });
        else
            result =
                sweep ([f = reinterpret_cast<Gain> (address)] (float* d, const float*, uint32_t n) { f (d, n, 0.5f); });
        std::printf ("%-36s %6ld of %ld cases change samples outside the buffer (up to %ld past its end)\n",
                     routine.name, result.wrong, result.cases, result.furthest);
        faulty += result.wrong > 0;
    }
    std::printf ("%d routines write outside their buffer\n", faulty);
    return faulty == 0 ? 0 : 1;
}
