/*
 * Holds one message text with its metadata map and, for a VMF message in binary form, the 47001
 * header and envelope it came with. The constructor and DecodeBinaryMessage both go through
 * ParseMetadataBlock, which moves a leading block into metadata_ and keeps the rest as text_.
 * DecodeBinaryMessage turns packet bytes held in text_ into user data plus header_ and envelope_,
 * and refuses a one-message packet that a new encoding would not reproduce. TakeHeaderOf fills the
 * same header state from a packet without touching the text. EncodeBinaryMessage writes text_ back
 * as a one-message packet; HasHeader, from binary_ and headerTaken_, decides whether the stored
 * header is reused or a fresh one is built.
 */
#include "base/message/FormsMetaDataMessage.h"

#include "base/errors/Exception.h"
#include "base/mil47001/Mil47001Packet.h"

#include <cctype>
#include <climits>
#include <memory>
#include <vector>

namespace TealProxy {

namespace {

constexpr int kVmfUserMessageFormat = 2;

// A decimal value as atoi reads it (white space, sign, leading digits; 0 when there are none),
// saturated instead of overflowing.
int LeadingDecimal(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // The value is held at INT_MAX + 1 while digits are read, so a long run of digits never
        // overflows the long long. The sign then decides: "-2147483648" gives -(INT_MAX + 1),
        // which is exactly INT_MIN, and "99999999999" stays above INT_MAX and returns INT_MAX.
        if (value > INT_MAX) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    value = negative ? -value : value;
    if (value > INT_MAX) {
        return INT_MAX;
    }
    return value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

} // namespace

FormsMetaDataMessage::FormsMetaDataMessage(const std::string& text)
{
    ParseMetadataBlock(text);
}

void FormsMetaDataMessage::ParseMetadataBlock(const std::string& text)
{
    if (!HasMetadataBlock(text)) {
        text_ = text;
        return;
    }
    // HasMetadataBlock has already shown that the text starts with the delimiter.
    // TextAfterMetadataBlock searches from the second character, so it finds the same second
    // delimiter that the extraction ended at.
    std::string block = ExtractMetadataBlock(text, false);
    std::string rest = TextAfterMetadataBlock(text);
    // Entries are added to metadata_ without clearing it first. A key that is not in the block
    // keeps the value it had; a key that is in the block is replaced.
    ParseMetadataEntries(block, metadata_);
    text_ = std::move(rest);
}

std::string FormsMetaDataMessage::GetFullText(bool withMetadata) const
{
    return withMetadata ? WriteMetadataBlock(metadata_, text_) : text_;
}

std::string FormsMetaDataMessage::GetMetadata(const std::string& key) const
{
    auto it = metadata_.find(key);
    return it == metadata_.end() ? std::string() : it->second;
}

void FormsMetaDataMessage::SetMetadata(const std::string& key, const std::string& value)
{
    // Both checks run before anything is stored, so a refused entry leaves the map as it was.
    if (!IsWritableMetadataKey(key) || !IsWritableMetadataValue(value)) {
        throw TEAL::Exception(TEAL_CONTEXT("FormsMetaDataMessage", "$Revision: 1.1 $", __LINE__),
                              "Invalid metadata entry '" + key + "': keys and values must be single lines.");
    }
    metadata_[key] = value;
}

namespace {

// Whether a packet of one message with a size is, bit for bit, what a save writes for it: its
// addresses and header size, its message's header and the same user data in a packet of version 4.
// What the records do not keep (another version, spare bits that are set, a NUL inside a text, a
// year past 99, bytes after the message) would otherwise change or vanish at the next save. A
// packet of several messages is not judged here.
bool WrittenBackAsReceived(const Mil47001::Mil47001Packet& packet, const Mil47001::Mil47001Header& header,
                           const std::vector<unsigned char>& data, std::string_view received)
{
    // A packet holding several messages counts as reproducible without being re-encoded.
    if (packet.messageCount != 1) {
        return true;
    }
    // The envelope, header and user data are re-encoded into a fresh packet. A failure at any
    // codec step counts as "not written back as received".
    auto again = std::make_unique<Mil47001::Mil47001Packet>();
    std::vector<unsigned char> bytes;
    if (again->SetEnvelope(packet.Envelope()) != 0 ||
        again->AddMessage(header, data.data(), data.size()) != 0 || again->Encode(bytes) != 0) {
        return false;
    }
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()) == received;
}

} // namespace

int FormsMetaDataMessage::DecodeBinaryMessage(bool isBinary)
{
    if (!isBinary) {
        return 0;
    }
    auto packet = std::make_unique<Mil47001::Mil47001Packet>();
    // Bytes that do not decode are taken as plain text. The header, envelope and both flags go
    // back to their defaults, and the text is parsed for a metadata block just as the constructor
    // does, giving 0.
    if (packet->Decode(reinterpret_cast<const unsigned char*>(text_.data()), text_.size()) != 0) {
        header_.Reset();
        envelope_ = Mil47001::Mil47001Envelope{};
        binary_ = false;
        headerTaken_ = false;
        // text_ is moved into a local string first, so ParseMetadataBlock reads a separate string
        // while it assigns text_.
        std::string text = std::move(text_);
        ParseMetadataBlock(text);
        return 0;
    }
    auto header = std::make_unique<Mil47001::Mil47001Header>();
    std::vector<unsigned char> data;
    // GetMessage's code is returned unchanged before any member has been written. The tests expect
    // 10074 for a missing message and 10000 for a message without user data.
    if (int code = packet->GetMessage(0, *header, data); code != 0) {
        return code;
    }
    // For any other format nothing is assigned: text_ keeps the packet bytes, binary_ stays false
    // and the result is 0.
    if (header->userMessageFormat == kVmfUserMessageFormat) {
        // The check compares against text_ while it still holds the received bytes. A refusal
        // therefore returns before the container changes.
        if (!WrittenBackAsReceived(*packet, *header, data, text_)) {
            return kHeaderCannotBeKept;
        }
        // The user data can carry its own metadata block, which goes into the map. After this step
        // text_ holds only the message text.
        ParseMetadataBlock(std::string(data.begin(), data.end()));
        header_ = *header;
        envelope_ = packet->Envelope();
        binary_ = true;
    }
    return 0;
}

bool FormsMetaDataMessage::TakeHeaderOf(std::string_view packet)
{
    auto decoded = std::make_unique<Mil47001::Mil47001Packet>();
    auto header = std::make_unique<Mil47001::Mil47001Header>();
    std::vector<unsigned char> data;
    if (decoded->Decode(reinterpret_cast<const unsigned char*>(packet.data()), packet.size()) != 0 ||
        decoded->GetMessage(0, *header, data) != 0 || header->userMessageFormat != kVmfUserMessageFormat) {
        return false;
    }
    header_ = *header;
    envelope_ = decoded->Envelope();
    // A packet of the header alone has no size because it has no user data; the message it is
    // the header of has one.
    envelope_.lastSizeAbsent = false;
    headerTaken_ = true;
    return true;
}

std::string FormsMetaDataMessage::EncodeBinaryMessage(const std::string& vmfVersionName,
                                                      const std::string& messageIdentifier, int& code)
{
    int version = Mil47001VersionCode(vmfVersionName);
    // A fresh header is built only when neither a decode nor TakeHeaderOf gave one. A header that
    // is held keeps its designator and number, whatever identifier is passed.
    if (!HasHeader()) {
        header_.Reset();
        envelope_ = Mil47001::Mil47001Envelope{};
        header_.SetUserMessageFormat(kVmfUserMessageFormat);
        if (version >= 6 && version <= 8) {
            header_.SetMessageStandardVersion(version);
        }
        header_.SetMessageIdentificationPresent(true);
        std::string_view id = messageIdentifier;
        std::size_t dot = id.find('.');
        // The designator stands between the first character and the ".".
        std::string_view designator;
        // Worked examples: with "K05.1" the dot is at index 3, so substr(1, 2) is "05", giving
        // designator 5 and number 1. "K5" has no dot, so the designator comes from "5" and the
        // number from "K5", which reads as 0. With "K.7" the length is 0, so the designator is 0
        // and the number 7. An empty identifier gives 0 for both.
        if (id.size() > 1 && dot != 0) {
            designator = id.substr(1, dot == std::string_view::npos ? dot : dot - 1);
        }
        header_.SetFunctionalAreaDesignator(LeadingDecimal(designator));
        header_.SetMessageNumber(LeadingDecimal(dot == std::string_view::npos ? id : id.substr(dot + 1)));
        header_.SetSecurityClassification(0);
        header_.SetOperationIndicator(0);
        header_.SetMessagePrecedenceCode(0);
    }
    binary_ = true;
    // The version from the name is applied to a reused header as well, so a second encoding
    // follows a change of name. An unknown name writes 0.
    if (version != header_.messageStandardVersion) {
        header_.SetMessageStandardVersion(version);
    }
    // Sizes above INT_MAX are stored as INT_MAX.
    header_.SetMessageSize(text_.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX
                                                                            : static_cast<int>(text_.size()));

    auto packet = std::make_unique<Mil47001::Mil47001Packet>();
    // Each step runs only when the one before gave 0, so after a failure Encode is never reached
    // and bytes stays empty. binary_ has already been set true by this point.
    code = packet->SetEnvelope(envelope_);
    if (code == 0) {
        code =
            packet->AddMessage(header_, reinterpret_cast<const unsigned char*>(text_.data()), text_.size());
    }
    std::vector<unsigned char> bytes;
    if (code == 0) {
        code = packet->Encode(bytes);
    }
    return std::string(bytes.begin(), bytes.end());
}

std::string FormsMetaDataMessage::EncodeBinaryMessage(const std::string& vmfVersionName,
                                                      const std::string& messageIdentifier)
{
    int code = 0;
    return EncodeBinaryMessage(vmfVersionName, messageIdentifier, code);
}

int Mil47001VersionCode(std::string_view vmfVersionName)
{
    // Matching is exact and case-sensitive, with no trimming.
    if (vmfVersionName == "VMF_R5") {
        return 6;
    }
    if (vmfVersionName == "VMF-6017B") {
        return 7;
    }
    if (vmfVersionName == "VMF6017C") {
        return 8;
    }
    return 0;
}

} // namespace TealProxy
