// A chain of named templates as a template file holds them (import, export, "template" format).
#pragma once

#include "base/mtf/MtfTemplate.h"

#include <string>

namespace Forms::Engine {

struct MtfTemplateFile
{
    MtfTemplateFile() = default;
    MtfTemplateFile(const MtfTemplateFile&) = delete;
    MtfTemplateFile& operator=(const MtfTemplateFile&) = delete;
    // Frees the rest of the chain without recursing once per record.
    ~MtfTemplateFile()
    {
        MtfTemplateFile* rest = next;
        while (rest) {
            MtfTemplateFile* after = rest->next;
            rest->next = nullptr;
            delete rest;
            rest = after;
        }
    }

    std::string name;
    std::string description;
    MtfTemplate tmpl;
    MtfTemplateFile* next = nullptr;
};

inline void FreeTemplateFileChain(MtfTemplateFile* first)
{
    delete first;
}

} // namespace Forms::Engine
