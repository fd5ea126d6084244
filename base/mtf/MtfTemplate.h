// A user template in memory: identifier texts, flags, the message tree of default content and the
// per-set customisations, with lookups that give a default where nothing is customised.
#pragma once

#include "base/engine/EngineIds.h"
#include "base/mtf/MtfNode.h"
#include "base/mtf/MtfTemplateSettings.h"

#include <map>
#include <memory>
#include <string>

namespace Forms::Engine {

class MtfTemplate
{
public:
    static constexpr int kIsDefault = 1;
    static constexpr int kHideToc = 2;

    MtfTemplate() = default;
    // Copies are deep (tree and settings); moves take everything over.
    MtfTemplate(const MtfTemplate& other);
    MtfTemplate& operator=(const MtfTemplate& other);
    MtfTemplate(MtfTemplate&&) noexcept = default;
    MtfTemplate& operator=(MtfTemplate&&) noexcept = default;
    ~MtfTemplate() = default;

    // Identifier, baseline and basic template.
    const MsgId& GetIdentifier() const { return identifier_; }
    void SetIdentifier(MsgId identifier) { identifier_ = std::move(identifier); }

    bool IsDefault() const { return (flags_ & kIsDefault) != 0; }
    void SetIsDefault(bool isDefault);
    bool GetShowToc() const { return (flags_ & kHideToc) == 0; }
    void SetShowToc(bool show);
    int GetFlags() const { return flags_; }
    void SetFlags(int flags) { flags_ = flags; }

    const std::string& GetCustomFileEntry() const { return customFile_; }
    void SetCustomFileEntry(const std::string& file) { customFile_ = file; }

    // Hidden sets of the template apply only while this is set.
    bool GetApplyHiddenSettings() const { return applyHiddenSettings_ != 0; }
    void SetApplyHiddenSettings(bool apply) { applyHiddenSettings_ = apply ? 1 : 0; }

    // Text kept for the engine's template files; the system leaves it empty.
    const std::string& GetExtraText() const { return extraText_; }
    void SetExtraText(const std::string& text) { extraText_ = text; }

    // The tree: read in place, copied out (null when there is none) or replaced by a copy.
    const MtfNode* GetTree() const { return tree_.get(); }
    MtfNodeList CopyTree() const;
    void SetTree(const MtfNode* list);

    MtfSetSettings& GetOrAddSetSettings(int setNumber);
    const MtfSetSettings* FindSetSettings(int setNumber) const;
    const std::map<int, MtfSetSettings>& GetSetSettings() const { return settings_; }

    // By set.
    bool IsSetHidden(int setNumber) const;
    const char* GetCustomSectionName(int setNumber) const; // null when none

    // By set and field position.
    bool IsFieldHidden(int setNumber, int position) const;
    const char* GetCustomFieldName(int setNumber, int position) const; // "" when none
    const char* GetCustomHelpText(int setNumber, int position) const;  // "" when none
    int GetDefaultAlternative(int setNumber, int position) const;
    const MtfIndexedTextList* GetCustomAlternativeNames(int setNumber, int position) const; // null: none
    std::unique_ptr<int[]> GetHiddenAlternatives(int setNumber, int position) const;        // zero-terminated
    // Whether position + index lies in one of the field's hidden-alternative runs.
    bool IsAlternativeHidden(int setNumber, int position, int index) const;

    // By set, alternative and component.
    const char* GetCustomSubfieldName(int setNumber, int alternative, int component) const; // null: none
    const char* GetDefaultValue(int setNumber, int alternative, int component) const;       // null: none
    bool GetDefaultIsVariable(int setNumber, int alternative, int component) const;
    bool GetDefaultValueLocked(int setNumber, int alternative, int component) const;
    bool GetReuseLastValue(int setNumber, int alternative, int component) const;
    bool HasReuseLastValue(int setNumber, int alternative, int component) const;
    std::unique_ptr<int[]> GetFavoriteValues(int setNumber, int alternative, int component) const;
    std::unique_ptr<int[]> GetHiddenValues(int setNumber, int alternative, int component) const;
    const MtfIndexedTextList* GetLegalValueDescriptions(int setNumber, int alternative, int component) const;

private:
    const MtfFieldSettings* FindField(int setNumber, int position) const;
    const MtfSubfieldSettings* FindSubfield(int setNumber, int alternative, int component) const;

    MsgId identifier_;
    int flags_ = 0;
    MtfNodeList tree_;
    std::map<int, MtfSetSettings> settings_;
    std::string customFile_;
    std::uint8_t applyHiddenSettings_ = 0;
    std::string extraText_;
};

} // namespace Forms::Engine
