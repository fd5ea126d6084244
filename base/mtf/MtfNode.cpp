// Node creation, type and position packing, texts and release of parse-tree nodes.
#include "base/mtf/MtfNode.h"

#include "base/log/ProgramLog.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Forms::Engine {

namespace {

constexpr std::uint32_t kTenBits = 0x3FF;
constexpr std::uint32_t kWideValueMask = 0x1FFFFFF; // 25 bits

int NormalSetNumber(std::uint32_t flags)
{
    return static_cast<int>((flags >> 7) & kTenBits);
}

int NormalFieldNumber(std::uint32_t flags)
{
    return static_cast<int>((flags >> 17) & kTenBits);
}

int NormalComponentNumber(std::uint32_t flags)
{
    return static_cast<int>(flags >> 27);
}

int WideValue(std::uint32_t flags)
{
    return static_cast<int>((flags >> 7) & kWideValueMask);
}

} // namespace

MtfNode* MtfNode::Create(int type, int setNumber, int fieldNumber, int componentNumber)
{
    // Nodes are C records shared with the engine: C allocator, released only by DeleteMtfNode.
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
    auto* node = static_cast<MtfNode*>(std::calloc(1, sizeof(MtfNode)));
    if (!node) {
        throw std::bad_alloc();
    }
    std::uint32_t word = (static_cast<std::uint32_t>(EncodeType(type)) << 1) & kTypeMask;
    word |= kCreatedMark;
    if ((setNumber < 0 || setNumber >= 1024) && ProgramLog::DebugLevel() >= 2) {
        ProgramLog::Log("MtfNode::Create: set number " + std::to_string(setNumber) +
                        " does not fit ten bits; stored as " + std::to_string(setNumber & 0x3FF));
    }
    node->flags = PackPosition(word, setNumber, fieldNumber, componentNumber);
    return node;
}

void MtfNode::DeleteMtfNode(MtfNode* first)
{
    // Iterative: a node's children are spliced in front of its later siblings, so depth never
    // costs stack and nothing needs to be allocated while freeing.
    MtfNode* node = first;
    while (node) {
        if (MtfNode* child = node->firstChild) {
            MtfNode* last = child;
            while (last->next) {
                last = last->next;
            }
            last->next = node->next;
            node->next = child;
            node->firstChild = nullptr;
        }
        MtfNode* following = node->next;
        std::free(node->text); // NOLINT(cppcoreguidelines-owning-memory)
        std::free(node);       // NOLINT(cppcoreguidelines-owning-memory)
        node = following;
    }
}

int MtfNode::EncodeType(int type)
{
    switch (type) {
    case kMtfSegment:
        return 0;
    case kMtfSet:
        return 1;
    case kMtfEngineOnly:
        return 2;
    case kMtfFieldGroup:
        return 3;
    case kMtfComposite:
        return 4;
    case kMtfField:
        return 5;
    case kMtfPlainField:
        return 6;
    case kMtfSubfield:
        return 7;
    default:
        return 8; // does not fit the three bits: stored as 0, a segment
    }
}

void MtfNode::SetType(int type)
{
    flags = (flags & ~kTypeMask) | ((static_cast<std::uint32_t>(EncodeType(type)) << 1) & kTypeMask);
}

std::uint32_t MtfNode::PackPosition(std::uint32_t flags, int setNumber, int fieldNumber, int componentNumber)
{
    const std::uint32_t kept = flags & kLowBitsMask;
    if (fieldNumber < 1024 && componentNumber < 32) {
        // A has no range check: only its low ten bits are kept.
        return kept | ((static_cast<std::uint32_t>(setNumber) & kTenBits) << 7) |
               ((static_cast<std::uint32_t>(fieldNumber) & kTenBits) << 17) |
               (static_cast<std::uint32_t>(componentNumber) << 27);
    }
    const int wide = componentNumber > 0 ? componentNumber : fieldNumber;
    return kept | kWideForm | (static_cast<std::uint32_t>(wide) << 7);
}

int MtfNode::GetSetNumber() const
{
    if (!IsWideForm()) {
        return NormalSetNumber(flags);
    }
    const MtfNode* ancestor = parent;
    while (ancestor && ancestor->IsWideForm()) {
        ancestor = ancestor->parent;
    }
    // A wide node without a normal-form ancestor has no set to report.
    return ancestor ? NormalSetNumber(ancestor->flags) : 0;
}

int MtfNode::GetFieldNumber() const
{
    if (!IsWideForm()) {
        return NormalFieldNumber(flags);
    }
    if (GetType() != kMtfSubfield) {
        return WideValue(flags);
    }
    if (!parent) {
        return 0;
    }
    return parent->IsWideForm() ? WideValue(parent->flags) : NormalFieldNumber(parent->flags);
}

int MtfNode::GetComponentNumber() const
{
    if (!IsWideForm()) {
        return NormalComponentNumber(flags);
    }
    return GetType() == kMtfSubfield ? WideValue(flags) : 0;
}

void MtfNode::SetFieldNumber(int fieldNumber)
{
    flags = PackPosition(flags, GetSetNumber(), fieldNumber, GetComponentNumber());
}

void MtfNode::SetComponentNumber(int componentNumber)
{
    flags = PackPosition(flags, GetSetNumber(), GetFieldNumber(), componentNumber);
}

void MtfNode::SetText(const char* newText)
{
    if (!HasText() && firstChild) {
        return; // a container with children never takes a text
    }
    char* copy = nullptr;
    if (newText) {
        copy = strdup(newText);
        if (!copy) {
            throw std::bad_alloc();
        }
    }
    std::free(text); // NOLINT(cppcoreguidelines-owning-memory)
    text = copy;
}

std::string MtfNode::GetValueText() const
{
    switch (GetType()) {
    case kMtfFieldGroup: {
        const MtfNode* child = GetFirstChild();
        const char* value = child ? child->GetText() : nullptr;
        return value ? std::string(value) : std::string();
    }
    case kMtfComposite: {
        std::string joined;
        for (const MtfNode* child = GetFirstChild(); child; child = child->next) {
            if (const char* value = child->GetText()) {
                joined += value;
            }
        }
        return joined;
    }
    case kMtfField:
    case kMtfPlainField:
        return text ? std::string(text) : std::string();
    default:
        return std::string();
    }
}

namespace {

// The eight upper-case hexadecimal digits of value, most significant first, made in a few word
// operations instead of a loop over the digits: each nibble is spread into a byte of its own, the
// bytes are put in reading order, and each gets '0' or 'A' - 10 added.
std::array<char, 8> HexDigits(std::uint32_t value)
{
    std::uint64_t nibbles = value;
    nibbles = (nibbles | (nibbles << 16)) & 0x0000FFFF0000FFFFU;
    nibbles = (nibbles | (nibbles << 8)) & 0x00FF00FF00FF00FFU;
    nibbles = ((nibbles << 4) | nibbles) & 0x0F0F0F0F0F0F0F0FU;
    // Now byte i of the word holds nibble i counted from the least significant. In memory the
    // first digit to read must come first, so on a little-endian machine the order is turned.
    if constexpr (std::endian::native == std::endian::little) {
        nibbles = __builtin_bswap64(nibbles);
    }
    // 1 in each byte whose nibble is 10 or more, which takes 'A' - '0' - 10 more.
    const std::uint64_t letters = ((nibbles + 0x0606060606060606U) >> 4) & 0x0101010101010101U;
    const std::uint64_t text = nibbles + 0x3030303030303030U + letters * ('A' - '0' - 10);
    std::array<char, 8> digits{};
    std::memcpy(digits.data(), &text, sizeof text);
    return digits;
}

} // namespace

std::string NodeIdText(const MtfNode* node)
{
    char buffer[kNodeIdBound];
    return std::string(buffer, WriteNodeId(node, buffer));
}

char* WriteNodeId(const MtfNode* node, char* out)
{
    static std::atomic<std::uint64_t> lastSerial{0};
    const char* prefix = "UN-";
    std::uint64_t serial = 0;
    if (node) {
        if (node->serial == 0) {
            node->serial = ++lastSerial;
        }
        serial = node->serial;
        switch (node->GetType()) {
        case kMtfSegment:
            prefix = "SEG";
            break;
        case kMtfSet:
            prefix = "SET";
            break;
        case kMtfFieldGroup:
            prefix = "FGR";
            break;
        case kMtfComposite:
        case kMtfField:
        case kMtfPlainField:
        case kMtfSubfield:
            prefix = "FLD";
            break;
        default:
            break;
        }
    }
    // The serial in upper-case hexadecimal, at least eight digits. A whole message's tree asks
    // for one id per node, so this stays clear of the formatted-output machinery.
    int digits = 8;
    while (digits < 16 && (serial >> (4 * digits)) != 0) {
        ++digits;
    }
    out = std::copy_n(prefix, 3, out);
    char* const end = out + digits;
    std::memcpy(end - 8, HexDigits(static_cast<std::uint32_t>(serial)).data(), 8);
    if (digits > 8) {
        const auto high = HexDigits(static_cast<std::uint32_t>(serial >> 32));
        std::memcpy(out, high.data() + (16 - digits), static_cast<std::size_t>(digits - 8));
    }
    return end;
}

} // namespace Forms::Engine
