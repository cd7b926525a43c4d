// Messages the page posts through the web view ({eventId, payload}) and script results it answers with.
#include "FuzzSupport.h"

#include "webview/component/WebViewText.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = tembrel::fuzz::textOf (data, size);
    if (auto event = tembrel::web::parsePageEvent (text))
        (void) tembrel::web::pageJson (event->payload);
    (void) tembrel::web::parseScriptValue (text);
    (void) tembrel::web::resourcePathFromAddress (text);
    return 0;
}
