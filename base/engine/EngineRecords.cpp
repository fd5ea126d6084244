// Release functions of the forms engine's result records.
#include "base/engine/EngineRecords.h"

#include "base/engine/EngineIds.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Forms::Engine {

// The release functions of the engine's C-style records, whose layout holds raw owning pointers.
// NOLINTBEGIN(cppcoreguidelines-owning-memory)

RAW_T* MakeRaw(std::string_view bytes)
{
    auto* raw = new RAW_T;
    raw->data = static_cast<char*>(std::malloc(bytes.size() + 1));
    if (!raw->data) {
        delete raw;
        throw std::bad_alloc();
    }
    if (!bytes.empty()) {
        std::memcpy(raw->data, bytes.data(), bytes.size());
    }
    raw->data[bytes.size()] = '\0';
    raw->length = bytes.size();
    return raw;
}

void F_RAW_T(RAW_T* raw)
{
    if (!raw) {
        return;
    }
    std::free(raw->data);
    delete raw;
}

void F_MESSAGE_DEFINITION_T_P(MESSAGE_DEFINITION_T* def)
{
    delete def;
}

void F_SET_DEFINITION_LIST_T(_SET_DEFINITION_LIST_T* list)
{
    delete list;
}

void F_CLASS_DEFINITION_T_P(CLASS_DEFINITION_T* def)
{
    delete def;
}

void F_CMPFLD_LIST_T(CMPFLD_LIST_T* list)
{
    delete list;
}

void F_MSG_ERRORCODE_LIST_T(_MSG_ERRORCODE_LIST_T* list)
{
    while (list) {
        auto* next = list->next;
        delete list;
        list = next;
    }
}

void F_GHOST_ITEM_T(_GHOST_ITEM_T* list)
{
    while (list) {
        auto* next = list->next;
        F_GHOST_ITEM_T(list->children);
        delete list;
        list = next;
    }
}

MtfTemplateList::~MtfTemplateList()
{
    // Unlink iteratively so a long chain does not recurse once per entry.
    MtfTemplateList* rest = next;
    while (rest) {
        MtfTemplateList* after = rest->next;
        rest->next = nullptr;
        delete rest;
        rest = after;
    }
}

// NOLINTEND(cppcoreguidelines-owning-memory)
} // namespace Forms::Engine
