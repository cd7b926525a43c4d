// Bytes from the web-view helper's socket: cut into frames, each read field by field as its type says.
#include "webview/protocol/HelperFrames.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

using namespace tembrel::web::frames;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    Splitter splitter;
    // Arrive in two pieces, as a socket may deliver them.
    const auto half = size / 2;
    splitter.append (reinterpret_cast<const char*> (data), half);
    std::string body;
    for (int pass = 0; pass < 2; ++pass)
    {
        while (splitter.next (body))
        {
            Reader reader (body);
            switch (reader.type())
            {
                case Type::navigate:
                case Type::newWindow:
                case Type::pageMessage:
                case Type::loadFinished:
                case Type::fatal: (void) reader.text(); break;
                case Type::evaluate:
                case Type::resourceRequest:
                case Type::navigationRequest: (void) reader.u64(); (void) reader.text(); break;
                case Type::resourceReply: (void) reader.u64(); (void) reader.u32(); (void) reader.text(); (void) reader.text(); break;
                case Type::navigationDecision: (void) reader.u64(); (void) reader.u8(); break;
                case Type::visibility: (void) reader.u8(); break;
                case Type::ready: (void) reader.u64(); break;
                case Type::evaluationResult: (void) reader.u64(); (void) reader.u8(); (void) reader.text(); break;
                case Type::download: (void) reader.text(); (void) reader.text(); break;
                default: break;
            }
            (void) reader.failed();
        }
        if (pass == 0)
            splitter.append (reinterpret_cast<const char*> (data) + half, size - half);
    }
    return 0;
}
