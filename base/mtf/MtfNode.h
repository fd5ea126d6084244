// The parse-tree node of a message: a plain record shared with the forms engine, allocated and
// freed with the C allocator, with its type code and position packed into one 32-bit flags word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Forms::Engine {

// Node types as the engine numbers them.
enum MtfNodeType : int
{
    kMtfEngineOnly = 0, // read back from engine-built trees only
    kMtfSegment = 2,
    kMtfSet = 3,
    kMtfFieldGroup = 4,
    kMtfComposite = 5,
    kMtfField = 6,
    kMtfPlainField = 7,
    kMtfSubfield = 8,
};

// Plain record: created with calloc (Create or the engine), released only by DeleteMtfNode. It must
// stay an aggregate without constructors so that zeroed C memory is a valid node.
//
// A container (types 0, 2-5) reads firstChild, a value kind (6-8) reads text; the two never share
// storage, so a text left on a container can never be walked as a child list.
struct MtfNode
{
    // Flags word layout.
    static constexpr std::uint32_t kFlag0 = 0x01;       // creation flag chosen by the caller
    static constexpr std::uint32_t kTypeMask = 0x0E;    // bits 1-3: type code
    static constexpr std::uint32_t kCreatedMark = 0x10; // bit 4: made by Create
    static constexpr std::uint32_t kFlag5 = 0x20;       // bit 5: engine's own, kept as is
    static constexpr std::uint32_t kWideForm = 0x40;    // bit 6: position held as one wide value
    static constexpr std::uint32_t kLowBitsMask = 0x3F; // bits kept by PackPosition
    static constexpr int kFirstValueCode = 5;           // codes below are containers

    MtfNode* parent;              // one level up; null at the top
    MtfNode* next;                // next sibling; null at the end of a list
    std::uint32_t flags;          // type code, flags and packed position
    std::uint8_t extraFlag;       // beside flags, in what would be padding: a message holds a node
                                  // for nearly every few bytes, so each byte of the node counts
    MtfNode* firstChild;          // container kinds: the child list
    char* text;                   // value kinds: the value text (malloc'd, owned)
    const char* name;             // engine-owned name text, never freed; copies share it
    mutable std::uint64_t serial; // element id number; 0 until first asked for, never reused

    // Allocates a zeroed node of the given type and position. Throws std::bad_alloc.
    static MtfNode* Create(int type, int setNumber, int fieldNumber, int componentNumber);

    // Frees a whole sibling list with every subtree; null does nothing. Never frees name.
    static void DeleteMtfNode(MtfNode* first);
    // Frees this node, its children and every later sibling.
    void Delete() { DeleteMtfNode(this); }

    // Type <-> 3-bit code: 2->0, 3->1, 0->2, 4->3, 5->4, 6->5, 7->6, 8->7; other numbers store 0.
    // Every walk of a tree asks each node for its type, so the reading side is inline.
    static int EncodeType(int type);
    static int DecodeType(int code)
    {
        constexpr int kTypes[8] = {kMtfSegment,   kMtfSet,   kMtfEngineOnly, kMtfFieldGroup,
                                   kMtfComposite, kMtfField, kMtfPlainField, kMtfSubfield};
        return kTypes[code & 7];
    }
    int GetType() const { return DecodeType(GetTypeCode()); }
    void SetType(int type);
    int GetTypeCode() const { return static_cast<int>((flags & kTypeMask) >> 1); }
    bool IsContainer() const { return GetTypeCode() < kFirstValueCode; }

    // Position: A = set number, B = field number, C = component number.
    static std::uint32_t PackPosition(std::uint32_t flags, int setNumber, int fieldNumber,
                                      int componentNumber);
    bool IsWideForm() const { return (flags & kWideForm) != 0; }
    int GetSetNumber() const;
    int GetFieldNumber() const;
    int GetComponentNumber() const;
    void SetFieldNumber(int fieldNumber);
    void SetComponentNumber(int componentNumber);

    MtfNode* GetFirstChild() const { return IsContainer() ? firstChild : nullptr; }
    const char* GetText() const { return HasText() ? text : nullptr; }
    bool HasText() const
    {
        const int type = GetType();
        return type == kMtfField || type == kMtfPlainField || type == kMtfSubfield;
    }
    // Replaces the value text with a copy (null clears). Ignored on a container that has children.
    void SetText(const char* newText);
    std::string GetName() const { return name ? std::string(name) : std::string(); }
    // Field group: its first child's text; composite: the non-empty child texts joined; fields 6
    // and 7: own text; everything else "".
    std::string GetValueText() const;

    void SetFlag0(bool on) { SetBit(kFlag0, on); }
    void SetFlag4(bool on) { SetBit(kCreatedMark, on); }
    void SetExtraFlag(bool on) { extraFlag = on ? 1 : 0; }

private:
    void SetBit(std::uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
};
// Seven words: with the allocator's header a node takes a 64-byte block instead of an 80-byte one.
static_assert(sizeof(MtfNode) <= 56, "a parse-tree node outgrew its 56 bytes");

// Owner of a whole node list (RAII form of DeleteMtfNode).
struct MtfNodeListDeleter
{
    void operator()(MtfNode* first) const { MtfNode::DeleteMtfNode(first); }
};
using MtfNodeList = std::unique_ptr<MtfNode, MtfNodeListDeleter>;

// Walks one sibling list.
class MtfNodeIterator
{
public:
    explicit MtfNodeIterator(MtfNode* first) : first_(first), current_(first) {}

    bool AtEnd() const { return current_ == nullptr; }
    MtfNode* Current() const { return current_; }
    MtfNode* operator->() const { return current_; }
    // Moves to the next sibling and returns it (null at the end).
    MtfNode* Next()
    {
        if (current_)
            current_ = current_->next;
        return current_;
    }
    MtfNode* First() const { return first_; }

private:
    MtfNode* first_;
    MtfNode* current_;
};

// Element id of a node for the browser: "SEG", "SET", "FGR", "FLD" (types 5-8) or "UN-" followed
// by the node's serial in hex. The serial is given on first use and never reused, so an id of a
// freed node can never name a later one. A null node gives the serial 0.
std::string NodeIdText(const MtfNode* node);
// The longest element id: three letters and sixteen hexadecimal digits.
inline constexpr std::size_t kNodeIdBound = 3 + 16;
// The same id written at out, which has room for kNodeIdBound bytes, without a string of its own:
// a whole tree writes one per node. Returns the end of what it wrote. Only capital letters, digits
// and '-' are written, so the id goes into JSON as it is.
char* WriteNodeId(const MtfNode* node, char* out);

} // namespace Forms::Engine
