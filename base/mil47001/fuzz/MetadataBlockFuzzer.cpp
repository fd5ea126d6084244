// Feeds arbitrary text to the message text container: the metadata block parser, the writer
// (which must give back a text that parses to the same entries) and the binary decoding.
#include "base/message/FormsMetaDataMessage.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    TealProxy::FormsMetaDataMessage message(text);
    // Without entries only the text is written, and a text that itself starts with a block is
    // read as one next time (the format allows no other reading), so only filled maps must match.
    if (message.HasAnyMetadata()) {
        TealProxy::FormsMetaDataMessage reread(message.GetFullText(true));
        if (reread.Metadata() != message.Metadata() || reread.GetText() != message.GetText()) {
            std::abort();
        }
    }
    TealProxy::FormsMetaDataMessage binary;
    binary.SetText(text);
    binary.DecodeBinaryMessage(true);
    return 0;
}
