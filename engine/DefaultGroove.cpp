#include "Project.h"

#include <cstddef>
#include <initializer_list>

namespace tembrel
{
namespace
{
    void hit (Lane& lane, int step, int velocity, int art = 0) noexcept
    {
        auto& s = lane.steps[step];
        s.on = true;
        s.velocity = velocity;
        s.art = art;
    }

    void hits (Lane& lane, std::initializer_list<int> steps, int velocity, int art = 0) noexcept
    {
        for (auto step : steps)
            hit (lane, step, velocity, art);
    }

    // Every even step; the ones on a quarter note are accented.
    void evenSteps (Lane& lane, int accent, int other, int accentArt, int otherArt) noexcept
    {
        for (int s = 0; s < numSteps; s += 2)
            hit (lane, s, s % 4 == 0 ? accent : other, s % 4 == 0 ? accentArt : otherArt);
    }
} // namespace

void loadDefaultGroove (Project& project) noexcept
{
    for (auto& lane : project.lanes)
        lane = Lane {};

    project.bpm = 108.0;

    for (int k = 0; k < numInstruments; ++k)
    {
        auto& lane = project.lanes[k];
        lane.instrument = k;
        lane.uid = k + 1;
        lane.enabled = true;
    }

    auto* l = project.lanes;
    hits (l[0], { 4, 12, 20, 28 }, 99);
    hits (l[1], { 14, 30 }, 38);
    hits (l[2], { 4, 20 }, 25, 1);
    hits (l[2], { 12, 28 }, 40);
    hits (l[3], { 0, 6, 8, 14, 16, 22, 24, 30 }, 105);
    hits (l[4], { 12, 28 }, 70);
    hits (l[4], { 14, 30 }, 61);
    evenSteps (l[5], 71, 57, 3, 0);
    hits (l[6], { 0, 16 }, 66);
    hits (l[6], { 6, 10, 14, 22, 26, 30 }, 57);
    hits (l[7], { 2, 6, 10, 14, 18, 22, 26, 30 }, 65);
    hits (l[8], { 2, 6, 10, 14, 18, 22, 26, 30 }, 57);
    hits (l[9], { 4, 12, 20, 28 }, 82);
    hits (l[10], { 4, 12, 20, 28 }, 70, 2);
    hits (l[11], { 14, 30 }, 69);
    evenSteps (l[12], 62, 53, 0, 0);
    evenSteps (l[13], 62, 53, 0, 0);
    hits (l[14], { 0, 8, 16, 24 }, 70);
    hits (l[15], { 2, 6, 10, 14, 18, 22, 26, 30 }, 39, 3);
    hits (l[16], { 0, 4, 8, 12, 16, 20, 24, 28 }, 70);
    hits (l[16], { 7, 14, 23, 30 }, 61);
    evenSteps (l[17], 55, 46, 3, 3);
    hits (l[18], { 0, 16 }, 69);
    hits (l[19], { 0, 4, 8, 12, 16, 20, 24, 28 }, 70);
    hits (l[19], { 3, 11, 19, 27 }, 61);
}

} // namespace tembrel
