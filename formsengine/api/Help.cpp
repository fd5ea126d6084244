// Public help functions.
#include "formsengine/Engine.h"
#include "formsengine/catalogue/Catalogue.h"
#include "formsengine/help/HelpPages.h"

namespace Forms::Engine {

std::string GetHelpPath(const MsgId* msg, const SetId* set, const FieldId* field)
{
    std::string root = CurrentFolders().Help() + "/";
    if (field && !msg && !set) {
        return root + FieldHelpPath(field->identifier,
                                    field->fieldKey.empty() ? field->fieldClass : field->fieldKey);
    }
    if (msg && set) {
        return root + SetHelpPath(*msg, set->setName);
    }
    if (msg) {
        return root + MessageHelpPath(*msg);
    }
    if (set) {
        return root + SetHelpPath(MsgId{set->identifier, set->baseline, set->basicTemplate}, set->setName);
    }
    return {};
}

void GenerateHelp(const char* helpFolder, const MsgId& id, const std::shared_ptr<HelpMap>& help,
                  const std::string& templateText)
{
    // The pages go to the place GetHelpPath names; the folder text of the caller is not used as a
    // path, so a message identifier can never steer where files are written.
    TypeView type = RequireView(id);
    auto pages = BuildHelpPages(type);
    std::string root = type.Ref().package ? CurrentFolders().Help() + "/" : std::string();
    std::string index = MessageHelpPath(type.Id());
    for (const auto& [path, html] : pages) {
        if (path != index) {
            Cat::WriteFileAtomically(root + path, html);
        }
    }
    Cat::WriteFileAtomically(root + index, pages[index]);
    if (help) {
        std::lock_guard lock(help->mutex);
        for (const auto& [path, html] : pages) {
            std::size_t slash = path.find('/');
            help->pages[slash == std::string::npos ? path : path.substr(slash + 1)] = html;
        }
    }
}

} // namespace Forms::Engine
