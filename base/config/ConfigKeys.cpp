/*
 * Defines the configuration keys declared in ConfigKeys.h as constant ConfigKey objects with
 * static storage. Six roots are built from the Shared scope and one from the Personal scope, each
 * from a scope, a name and a third argument false. Every other key is built from a parent key and
 * its own name, so the keys form trees below those roots. Readers name a setting through these
 * objects and pass the defaults declared beside them in the header.
 */
#include "base/config/ConfigKeys.h"

using TealConfig::ConfigKey;

// Order matters: each child is built from a parent defined above it in this file. Building them
// can only fail for want of memory at start-up, which ends the program anyway.
namespace ConfigKeys {
// NOLINTBEGIN(cert-err58-cpp)

const ConfigKey SharedRoot(ConfigKey::Shared, "Shared", false);
// Each key in this group takes SharedRoot as its parent, so all sit directly below the Shared
// scope's "Shared" root.
const ConfigKey LogFile(SharedRoot, "LogFile");
const ConfigKey DocPath(SharedRoot, "DocPath");
const ConfigKey TEALHome(SharedRoot, "TEALHome");
const ConfigKey TEALData(SharedRoot, "TEALData");
const ConfigKey MetaData(SharedRoot, "MetaData");
const ConfigKey LogFileMaxSize(SharedRoot, "LogFileMaxSize");
const ConfigKey LogFileMaxNumber(SharedRoot, "LogFileMaxNumber");

// A second root in the Shared scope; DefaultValues is its only child defined here.
const ConfigKey DefaultVariablesRoot(ConfigKey::Shared, "DefaultVariables", false);
const ConfigKey DefaultValues(DefaultVariablesRoot, "DefaultValues");

// The Shared scope's "Editor" root, not PersonalEditorRoot further down: both roots are named
// "Editor" and only their scope tells them apart.
const ConfigKey EditorRoot(ConfigKey::Shared, "Editor", false);
const ConfigKey TEALDir(EditorRoot, "TEALDir");
const ConfigKey AutoRecoverInterval(EditorRoot, "AutoRecoverInterval");
const ConfigKey AutoRecoverPath(EditorRoot, "AutoRecoverPath");
const ConfigKey CentralSchemaRepository(EditorRoot, "CentralSchemaRepository");
const ConfigKey MDEHome(EditorRoot, "MDEHome");
// MDE is a key and also the parent of the next key, so MDESystems names MDE/Systems below the
// Editor root.
const ConfigKey MDE(EditorRoot, "MDE");
const ConfigKey MDESystems(MDE, "Systems");
const ConfigKey MDETimeLimit(EditorRoot, "MDETimeLimit");
const ConfigKey MDEOutputLimit(EditorRoot, "MDEOutputLimit");
const ConfigKey PdfConverter(EditorRoot, "PdfConverter");
const ConfigKey PdfTimeLimit(EditorRoot, "PdfTimeLimit");
const ConfigKey XslTimeLimit(EditorRoot, "XslTimeLimit");
const ConfigKey Tree(EditorRoot, "Tree");
const ConfigKey DataPickers(EditorRoot, "DataPickers");
// These keys nest four deep, DataPickers/DataPicker/Fields/Field. Each is built from the key just
// above it, so each must stay below its parent in this file.
const ConfigKey DataPicker(DataPickers, "DataPicker");
const ConfigKey DataPickerPicker(DataPicker, "Picker");
const ConfigKey DataPickerFormat(DataPicker, "Format");
const ConfigKey DataPickerFields(DataPicker, "Fields");
const ConfigKey DataPickerField(DataPickerFields, "Field");
// This is Editor/Options of the Shared scope. EditorOptions further down is also named "Options"
// but hangs below the Personal root, so the two name different keys.
const ConfigKey SharedEditorOptions(EditorRoot, "Options");
const ConfigKey UseCentralFileStore(SharedEditorOptions, "UseCentralFileStore");

// Engine root. Its three children are plain names directly below it.
const ConfigKey EngineRoot(ConfigKey::Shared, "Engine", false);
const ConfigKey DatabasePath(EngineRoot, "DatabasePath");
const ConfigKey SchemaPath(EngineRoot, "SchemaPath");
const ConfigKey HelpGenerate(EngineRoot, "HelpGenerate");

// RecentFileList is the parent of listSize. Its child's name is spelled in lower case, unlike the
// others, and must be kept as written.
const ConfigKey WebGuiRoot(ConfigKey::Shared, "WebGui", false);
const ConfigKey RecentFileList(WebGuiRoot, "RecentFileList");
const ConfigKey RecentFileListListSize(RecentFileList, "listSize");

// Server root. Every limit from here to MaxQueuedAnswerMemory is a direct child of ServerRoot,
// with no deeper nesting.
const ConfigKey ServerRoot(ConfigKey::Shared, "Server", false);
const ConfigKey EngineTimeout(ServerRoot, "EngineTimeout");
const ConfigKey RequestTimeout(ServerRoot, "RequestTimeout");
const ConfigKey IdleTimeout(ServerRoot, "IdleTimeout");
const ConfigKey MaxUploads(ServerRoot, "MaxUploads");
const ConfigKey MaxUploadTime(ServerRoot, "MaxUploadTime");
const ConfigKey MaxBodyMemory(ServerRoot, "MaxBodyMemory");
const ConfigKey AllowedHosts(ServerRoot, "AllowedHosts");
const ConfigKey TrustedProxies(ServerRoot, "TrustedProxies");
const ConfigKey EngineMemoryLimit(ServerRoot, "EngineMemoryLimit");
const ConfigKey MaxDocumentSize(ServerRoot, "MaxDocumentSize");
const ConfigKey BrowsersAdminister(ServerRoot, "BrowsersAdminister");
const ConfigKey MaxSessions(ServerRoot, "MaxSessions");
const ConfigKey MaxSessionsPerClient(ServerRoot, "MaxSessionsPerClient");
const ConfigKey MaxQueuedCalls(ServerRoot, "MaxQueuedCalls");
const ConfigKey MaxWaitingPerClient(ServerRoot, "MaxWaitingPerClient");
const ConfigKey MaxWaiting(ServerRoot, "MaxWaiting");
const ConfigKey MaxAnswers(ServerRoot, "MaxAnswers");
const ConfigKey MaxKeepAlivePeriod(ServerRoot, "MaxKeepAlivePeriod");
const ConfigKey MinKeepAlivePeriod(ServerRoot, "MinKeepAlivePeriod");
const ConfigKey SequencerWait(ServerRoot, "SequencerWait");
const ConfigKey MaxQueuedAnswers(ServerRoot, "MaxQueuedAnswers");
const ConfigKey MaxQueuedAnswerMemory(ServerRoot, "MaxQueuedAnswerMemory");

// The only root built in the Personal scope. Every key after EditorOptions takes EditorOptions as
// its parent, so all sit at Editor/Options of that scope.
const ConfigKey PersonalEditorRoot(ConfigKey::Personal, "Editor", false);
const ConfigKey EditorOptions(PersonalEditorRoot, "Options");
const ConfigKey ShowStartupDialog(EditorOptions, "ShowStartupDialog");
const ConfigKey BestTemplate(EditorOptions, "BestTemplate");
const ConfigKey HelpFollow(EditorOptions, "HelpFollow");
const ConfigKey SimplifiedLayout(EditorOptions, "SimplifiedLayout");
const ConfigKey FieldNewAlt(EditorOptions, "FieldNewAlt");
const ConfigKey VerifyCharacters(EditorOptions, "VerifyCharacters");
const ConfigKey DisableKeyboardShortcuts(EditorOptions, "DisableKeyboardShortcuts");
const ConfigKey ShowItems(EditorOptions, "ShowItems");
const ConfigKey SetNames(EditorOptions, "SetNames");
const ConfigKey ConvertCaptions(EditorOptions, "ConvertCaptions");
const ConfigKey CompressFieldNames(EditorOptions, "CompressFieldNames");
const ConfigKey AutoValidate(EditorOptions, "AutoValidate");
const ConfigKey MultiErrors(EditorOptions, "MultiErrors");
const ConfigKey AutoValidateField(EditorOptions, "AutoValidateField");
const ConfigKey EmptyMandatory(EditorOptions, "EmptyMandatory");
const ConfigKey Assisted(EditorOptions, "Assisted");
const ConfigKey RadioButtonsCount(EditorOptions, "RadioButtonsCount");
const ConfigKey ShowLegalValueNotAvailable(EditorOptions, "ShowLegalValueNotAvailable");
const ConfigKey DefaultFieldWidthLimitMax(EditorOptions, "DefaultFieldWidthLimitMax");
const ConfigKey DefaultFieldWidthLimitMin(EditorOptions, "DefaultFieldWidthLimitMin");
const ConfigKey Max69CharacterLines(EditorOptions, "Max69CharacterLines");
const ConfigKey OpenInReadMode(EditorOptions, "OpenInReadMode");
// NOLINTEND(cert-err58-cpp)

} // namespace ConfigKeys
