/*
 * Builds the shared WebKeys once, on the first call, and returns it.
 */
#include "WebDocumentKeys.h"

namespace tembrel
{
const WebKeys& webKeys()
{
    static const WebKeys keys;
    return keys;
}
} // namespace tembrel
