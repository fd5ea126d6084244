// The text of one message with its side information: the metadata block kept in front of it in
// the system's files and, for a VMF message in binary form, its MIL-STD-2045-47001 header (the
// message's own header and the packet's addresses), written back unchanged on every encoding.
#pragma once

#include "base/message/MetadataBlock.h"
#include "base/mil47001/Mil47001Header.h"
#include "base/mil47001/Mil47001Packet.h"

#include <string>
#include <string_view>

namespace TealProxy {

// DecodeBinaryMessage's code for a packet whose header a save could not write back as it came (a
// code of the container's own, outside the 47001 result table).
inline constexpr int kHeaderCannotBeKept = 10999;

class FormsMetaDataMessage
{
public:
    // Empty text, reset header, no metadata, not binary.
    FormsMetaDataMessage() = default;
    // The same, then a leading metadata block of the text goes into the map and the rest becomes
    // the message text.
    explicit FormsMetaDataMessage(const std::string& text);

    std::string GetText() const { return text_; }
    // The text's length, without a copy of it.
    std::size_t TextSize() const { return text_.size(); }
    void SetText(const std::string& text) { text_ = text; }
    // With metadata: the metadata block (when the map is not empty) followed by the text.
    std::string GetFullText(bool withMetadata) const;

    // The value, or "" when the key is missing.
    std::string GetMetadata(const std::string& key) const;
    bool HasMetadata(const std::string& key) const { return metadata_.count(key) != 0; }
    bool HasAnyMetadata() const { return !metadata_.empty(); }
    // Inserts or replaces an entry. A key holding "=", CR or LF, or a value holding CR or LF (or
    // ending in the delimiter's text) would add or change entries on the next read: it is refused
    // with a TEAL::Exception and nothing is stored.
    void SetMetadata(const std::string& key, const std::string& value);
    void RemoveMetadata(const std::string& key) { metadata_.erase(key); }
    const MetadataMap& Metadata() const { return metadata_; }

    // When asked, decodes the text as a MIL-STD-2045-47001 packet. A text that is no packet stays
    // plain text (metadata parsed, not binary) and gives 0. Otherwise message 0 must exist (10074)
    // and carry user data (10000); when it is a VMF message (format 2) its user data becomes the
    // text, its header and the packet's addresses and header size the container's, and the
    // container is binary. A packet of one message whose header the next encoding would not write
    // back bit for bit (another packet version, spare bits set, what the header records cannot
    // hold) gives kHeaderCannotBeKept and changes nothing.
    int DecodeBinaryMessage(bool isBinary);

    // Takes the header of a packet's first message and the packet's addresses for this message,
    // whose text stays as it is (the same VMF message in another form, its XML say): the next
    // encoding writes them. False, and nothing changed, when the bytes are no packet or their first
    // message is no VMF message.
    bool TakeHeaderOf(std::string_view packet);

    // Encodes the text (without metadata) as a one-message packet with the header and addresses the
    // message came with. A container that is neither binary nor given a header yet gets a fresh VMF
    // header built from the identifier ("K05.1": designator 5, number 1), no addresses; it becomes
    // binary. Gives the
    // packet bytes and the codec's code in `code`; on failure the bytes are empty and the code is
    // not 0, so a caller must never store them as a message.
    std::string EncodeBinaryMessage(const std::string& vmfVersionName, const std::string& messageIdentifier,
                                    int& code);
    // The same without the code: an empty result means the encoding failed.
    std::string EncodeBinaryMessage(const std::string& vmfVersionName, const std::string& messageIdentifier);

    const Mil47001::Mil47001Header& GetHeader() const { return header_; }
    // The packet's addresses the message came with (the originator among them).
    const Mil47001::Mil47001Envelope& GetEnvelope() const { return envelope_; }
    bool IsBinary() const { return binary_; }
    // The header is the message's own: decoded with it or taken from a packet.
    bool HasHeader() const { return binary_ || headerTaken_; }

private:
    void ParseMetadataBlock(const std::string& text);

    std::string text_;
    Mil47001::Mil47001Header header_;
    Mil47001::Mil47001Envelope envelope_;
    MetadataMap metadata_;
    bool binary_ = false;
    bool headerTaken_ = false; // TakeHeaderOf gave the header of a text that is not binary
};

// "VMF_R5" 6, "VMF-6017B" 7, "VMF6017C" 8, any other name 0 (exact, case-sensitive).
int Mil47001VersionCode(std::string_view vmfVersionName);

} // namespace TealProxy
