// The forms engine's public functions (namespace Forms::Engine): identification, parsing,
// formatting, definitions, validation, ghosts, templates and book, help, schema packages.
#pragma once

#include "base/engine/EngineException.h"
#include "base/engine/EngineIds.h"
#include "base/engine/EngineRecords.h"
#include "base/engine/MtfTemplateFile.h"
#include "base/engine/SharedResource.h"
#include "base/mtf/MtfNode.h"
#include "base/mtf/MtfTemplate.h"
#include "formsengine/book/BookChange.h"
#include "formsengine/core/Codes.h"

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace Forms::Engine {

using SharedMtfNode = SharedResource<MtfNode*, MtfNode::DeleteMtfNode>;
using SharedErrorCodeList = SharedResource<_MSG_ERRORCODE_LIST_T*, F_MSG_ERRORCODE_LIST_T>;
using MsgDefHolder = SharedResource<MESSAGE_DEFINITION_T*, F_MESSAGE_DEFINITION_T_P>;
using SetDefListHolder = SharedResource<_SET_DEFINITION_LIST_T*, F_SET_DEFINITION_LIST_T>;
using ClassDefHolder = SharedResource<CLASS_DEFINITION_T*, F_CLASS_DEFINITION_T_P>;
using GhostHolder = SharedResource<_GHOST_ITEM_T*, F_GHOST_ITEM_T>;
using RawHolder = SharedResource<RAW_T*, F_RAW_T>;
using CmpListHolder = SharedResource<CMPFLD_LIST_T*, F_CMPFLD_LIST_T>;
using StringListHolder = SharedResource<StringList*, FreeByDelete<StringList>>;
using TemplateListHolder = SharedResource<MtfTemplateList*, FreeByDelete<MtfTemplateList>>;
using TemplateHolder = SharedResource<MtfTemplate*, FreeByDelete<MtfTemplate>>;
using TemplateFileHolder = SharedResource<MtfTemplateFile*, FreeTemplateFileChain>;
using MsgIdHolder = SharedResource<MsgId*, FreeByDelete<MsgId>>;
using MessageIdListHolder = SharedResource<MessageIdList*, FreeByDelete<MessageIdList>>;
using LemcLists = std::vector<std::shared_ptr<MtfMfmLmcList>>;
using LemcListsHolder = SharedResource<LemcLists*, FreeByDelete<LemcLists>>;

// Identification and extraction.
MessageIdListHolder IdentifyMsg(const RAW_T& text, SchemaReference& ref);
std::tuple<MsgIdHolder, SharedErrorCodeList, SharedMtfNode>
IdentifyAndValidateMsg(const RAW_T& text, int mask, SchemaReference& ref, int& code, bool isBinary);
void ExtractBuffer(const char* text, const MsgId* id, std::string& before, std::string& body,
                   std::string& after, std::size_t length, bool binary);
bool ExtractChange4SchemaInfo(const std::string& text, SchemaReference& ref);

// Parse, format, reformat.
std::tuple<SharedErrorCodeList, SharedMtfNode, char, int> ParseMsg(const MsgId& id, int parentSet, int pn,
                                                                   int epn, const RAW_T& text,
                                                                   bool correctDescriptors, bool isBinary);
// Gives the bytes, whether no-data markers were inserted and whether the form cannot hold the
// message unchanged; refused, when given, receives the values concerned ("<set> field <position>:
// <value>", with what a reader would make of it where the text form writes it as it is and the
// reader places it elsewhere: TextReadBack.h).
std::tuple<RawHolder, bool, bool> FormatMsg(const MsgId& id, const MtfNode* first, int mode, bool max69Lines,
                                            char format, const MtfNode* second = nullptr,
                                            std::vector<std::string>* refused = nullptr);
RawHolder BuildLongVers(const MsgId& id, const RAW_T& formatted);
// How large the message (the sibling list from first, and all below it) is: the bytes of its text
// form without options and one for each node that text does not show. Every save form opened again
// measures no more, so a message within a bound stays within it through any save and reopen.
std::uint64_t MeasureMsg(const MsgId& id, const MtfNode* first);
// The same of each set or segment given (and all below it) on its own, its following siblings left
// out, summed.
std::uint64_t MeasureMsgParts(const MsgId& id, const std::vector<const MtfNode*>& parts);
// Throws Exception(kNotFormattable) with the values concerned (Second) when the form asked for
// cannot hold the message unchanged.
std::tuple<RawHolder, bool> ReformatMsg(const MsgId& id, const RAW_T& text, char format);

// Templates and book.
TemplateListHolder GetMtfTemplateList(char kind, const MessageIdList* ids, int flags);
TemplateHolder GetMtfTemplate(const TemplateId& id);
std::string GetTemplatePath(const TemplateId& id);
RawHolder FormatTemplate(const MtfTemplateFile* first);
TemplateFileHolder ParseTemplate(const std::string& text);
void SaveMtfTemplate(const TemplateId& id, const MtfTemplate& tmpl, const std::string& name);
void DeleteMtfTemplate(const TemplateId& id);
int CreateBookEntry(const MsgId& id, const std::string& name, const std::string& description);
// Nothing in the program calls it yet.
void SaveBookEntry(const TemplateId& id, const std::string& name, const std::string& description);
void UpdateMtfTemplateUsage(const TemplateId& id);
// The changes in order as one batch under the book's lock (Book::Apply): the changes that can be
// made are made, the others (an added template of a message type that is not installed, a rename
// of a template that is gone) are answered with their reasons, beside the stale cache numbers.
BookChangesResult ApplyTemplateBookChanges(const std::vector<BookChange>& changes);

// Definitions.
MsgDefHolder GetMsgDef(const MsgId& id);
std::tuple<MsgDefHolder, SetDefListHolder> GetDeepMsgDef(const MsgId& id);
ClassDefHolder GetClsDef(const ClassId& cls, const LemcId& lemc);
CmpListHolder GetCmpFldDef(const FieldId& field);
StringListHolder SplitField(const FieldId& field, const char* text);
// Why a field or field group cannot stand where it stands among the children of its set or field
// group (container) as the text form writes and reads them (its own set, an entry of it, in a group
// occurrence when its entry is in a group, its position once and in order); "" when it can.
std::string FieldPlaceFault(const MsgId& id, const MtfNode* container, const MtfNode* child);
std::tuple<StringListHolder, StringListHolder, StringListHolder> GetLegalFieldValues(const FieldId& field);
std::tuple<StringListHolder, StringListHolder, StringListHolder> GetRangeSpec(const FieldId& field);
char* LegalChars(const CLASS_DEFINITION_T* cls, const FieldId& field, int option, int flag); // malloc'd
void GetLegalChars(const CLASS_DEFINITION_T* cls, const FieldId& field, int option, bool freeText,
                   std::string& out);

// Validation, error texts, ghosts.
SharedErrorCodeList ValidateField(const MsgId& id, MtfNode* node, bool emptyMandatory);
// The value a field (or sub-field) of the message holds once typed: a VMF number as every save form
// writes it and reads it back ("5" into a field of three digits is "005", "007" is "7"), any other
// value as given.
std::string ValueAsWritten(const MsgId& id, const MtfNode* field, const std::string& value);
SharedErrorCodeList ValidateElmField(const MsgId& id, const FieldId& component, int setNumber, int compNo,
                                     const char* value, char occurrence);
SharedErrorCodeList ValidateMsg(const MsgId& id, int mask, int parentSet, int pn, int epn, MtfNode* node,
                                bool setNames, bool captions);
SharedErrorCodeList ValidateBuffer(const MsgId& id, int mask, int pn, int epn, const RAW_T& text,
                                   bool setNames, bool captions);
char* GenerateErrorDesc(const MsgId& id, _MSG_ERRORCODE_LIST_T* record, const MESSAGE_DEFINITION_T* def,
                        bool setNames, bool captions, bool longDesc, bool formatDesc,
                        char*** formatProperties); // malloc'd
GhostHolder MsgGhost(const MsgId& id, const MtfNode* root);

// Help.
std::string GetHelpPath(const MsgId* msg, const SetId* set, const FieldId* field);
void GenerateHelp(const char* helpFolder, const MsgId& id, const std::shared_ptr<HelpMap>& help,
                  const std::string& templateText);

// Schema packages, automatic import, error texts.
void UpdateSchemasIfNeeded(MtfProgress* progress);
bool IsAutoImportInProgress();
int AutoImportConfigurationPackages(MtfProgress* progress = nullptr);
void SetErrorString(unsigned code, const char* text);
LemcListsHolder GetAllLemcList();
// Nothing in the program calls it yet.
void SaveAllLemcList(const LemcLists& lists);
// The installed package's record read afresh under the engine's write lock, altered by change and
// stored; false when no package of that identifier is installed.
bool ChangeLemcState(const std::string& identifier, const std::function<void(MtfMfmLmcList&)>& change);
void DeleteLemc(const std::string& identifier);
std::pair<LemcLists, bool> ImportMissionFile(MtfProgress* progress, const std::string& path, bool overwrite);
std::vector<std::string> ExportConfigurationPackage(const std::string& file, const std::string& folder,
                                                    const std::vector<std::string>& selection,
                                                    MtfProgress* progress, bool& written);

} // namespace Forms::Engine
