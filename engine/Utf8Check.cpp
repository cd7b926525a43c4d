/*
 * Walks the bytes one sequence at a time: a byte below 0x80 stands alone, and a lead byte fixes
 * how many continuation bytes follow and which range the first of them may take. Any other lead, a
 * sequence cut short or a continuation byte out of range returns false.
 */
#include "Utf8Check.h"

namespace tembrel
{
bool isValidUtf8 (const char* data, size_t size) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (data);
    size_t i = 0;
    while (i < size)
    {
        const unsigned lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // Allowed range of the second byte for each lead (RFC 3629, table 3-7 of Unicode).
        size_t extra;
        unsigned low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            if (lead == 0xe0)
                low = 0xa0; // overlong
            else if (lead == 0xed)
                high = 0x9f; // surrogates
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            if (lead == 0xf0)
                low = 0x90; // overlong
            else if (lead == 0xf4)
                high = 0x8f; // above U+10FFFF
        }
        else
            return false;

        // Since i < size this cannot wrap; it asks whether all extra bytes fit, e.g. lead 0xe2 at
        // size - 2 has one byte left for two and fails.
        if (size - i <= extra)
            return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (size_t k = 2; k <= extra; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

} // namespace tembrel
