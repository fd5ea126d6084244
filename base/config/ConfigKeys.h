// The catalogue of configuration keys the system uses, with the defaults their readers pass.
// Built during static initialisation: use them from functions, not from initialisers of other
// files' static objects. Never change them; readers work on copies (see ConfigFacade.h).
#pragma once

#include "base/config/ConfigKey.h"

namespace ConfigKeys {

using TealConfig::ConfigKey;

// Shared scope, root "Shared".
extern const ConfigKey SharedRoot;
extern const ConfigKey LogFile;          // defined, not read
extern const ConfigKey DocPath;          // defined, not read
extern const ConfigKey TEALHome;         // path, default ""
extern const ConfigKey TEALData;         // path, default ""
extern const ConfigKey MetaData;         // defined, not read
extern const ConfigKey LogFileMaxSize;   // integer, default kLogFileMaxSize
extern const ConfigKey LogFileMaxNumber; // integer, default kLogFileMaxNumber

// Shared scope, root "DefaultVariables".
extern const ConfigKey DefaultVariablesRoot;
extern const ConfigKey DefaultValues; // children: the variable's name and its text value

// Shared scope, root "Editor".
extern const ConfigKey EditorRoot;
extern const ConfigKey TEALDir;                 // path, default ""
extern const ConfigKey AutoRecoverInterval;     // integer, default kAutoRecoverInterval
extern const ConfigKey AutoRecoverPath;         // path, default ""
extern const ConfigKey CentralSchemaRepository; // text, default ""
extern const ConfigKey MDEHome;                 // path, default ""
extern const ConfigKey MDE;                     // children, "Systems" below it
extern const ConfigKey MDESystems;              // MDE/Systems
extern const ConfigKey MDETimeLimit;            // integer seconds, default kMDETimeLimit
extern const ConfigKey MDEOutputLimit;          // integer MiB, default kMDEOutputLimit
extern const ConfigKey PdfConverter;            // path, default kPdfConverter
extern const ConfigKey PdfTimeLimit;            // integer seconds, default kPdfTimeLimit
extern const ConfigKey XslTimeLimit;            // integer seconds, default kXslTimeLimit
extern const ConfigKey Tree;                    // defined, not read
extern const ConfigKey DataPickers;             // children
extern const ConfigKey DataPicker;              // DataPickers/DataPicker, compared by path
extern const ConfigKey DataPickerPicker;        // DataPickers/DataPicker/Picker
extern const ConfigKey DataPickerFormat;        // DataPickers/DataPicker/Format
extern const ConfigKey DataPickerFields;        // DataPickers/DataPicker/Fields
extern const ConfigKey DataPickerField;         // DataPickers/DataPicker/Fields/Field
extern const ConfigKey SharedEditorOptions;     // Editor/Options
extern const ConfigKey UseCentralFileStore;     // boolean, default true

// Shared scope, root "Engine".
extern const ConfigKey EngineRoot;
extern const ConfigKey DatabasePath; // defined, not read
extern const ConfigKey SchemaPath;   // defined, not read
extern const ConfigKey HelpGenerate; // text, "Never" or "OnMessageCreation"

// Shared scope, root "WebGui".
extern const ConfigKey WebGuiRoot;
extern const ConfigKey RecentFileList;         // a key with children "File<n>", "Path<n>"
extern const ConfigKey RecentFileListListSize; // integer, default kRecentFileListSize

// Shared scope, root "Server": the front end's limits (see WebServer/README.md).
extern const ConfigKey ServerRoot;
extern const ConfigKey EngineTimeout;  // integer seconds, default kEngineTimeout
extern const ConfigKey RequestTimeout; // integer seconds, default kRequestTimeout
extern const ConfigKey IdleTimeout;    // integer seconds, default kIdleTimeout
extern const ConfigKey MaxUploads;     // integer, default kMaxUploads
extern const ConfigKey MaxUploadTime;  // integer seconds, default kMaxUploadTime
extern const ConfigKey MaxBodyMemory;  // integer MiB, default kMaxBodyMemory
extern const ConfigKey AllowedHosts;   // text, names and addresses separated by blanks, default ""
// text, addresses of reverse proxies separated by blanks, default "": whose X-Forwarded-For counts
extern const ConfigKey TrustedProxies;
extern const ConfigKey
    EngineMemoryLimit; // integer MiB of address space per engine, default kEngineMemoryLimit
// integer MiB a session's message may take as text, default kMaxDocumentSize
extern const ConfigKey MaxDocumentSize;
// boolean, default false: browsers of a server may make installation-wide changes
extern const ConfigKey BrowsersAdminister;
// What one client address may hold of what all browsers share, and the sessions in all.
extern const ConfigKey MaxSessions;          // integer, default kMaxSessions
extern const ConfigKey MaxSessionsPerClient; // integer, default kMaxSessionsPerClient
extern const ConfigKey MaxQueuedCalls;       // integer calls of one session, default kMaxQueuedCalls
extern const ConfigKey MaxWaitingPerClient;  // integer connections, default kMaxWaitingPerClient
extern const ConfigKey MaxWaiting;           // integer connections in all, default kMaxWaiting
extern const ConfigKey MaxAnswers;           // integer connections in all, default kMaxAnswers
extern const ConfigKey MaxKeepAlivePeriod;   // integer seconds, default kMaxKeepAlivePeriod
extern const ConfigKey MinKeepAlivePeriod;   // integer seconds, default kMinKeepAlivePeriod; 0 none
extern const ConfigKey SequencerWait;        // integer seconds, default kSequencerWait; at least 1

// What a session keeps for its keep-alive polls.
extern const ConfigKey MaxQueuedAnswers;      // integer answers, default kMaxQueuedAnswers
extern const ConfigKey MaxQueuedAnswerMemory; // integer MiB, default kMaxQueuedAnswerMemory

// Personal scope, root "Editor", and its "Options".
extern const ConfigKey PersonalEditorRoot;
extern const ConfigKey EditorOptions;
extern const ConfigKey ShowStartupDialog;          // boolean, true
extern const ConfigKey BestTemplate;               // boolean, true
extern const ConfigKey HelpFollow;                 // boolean, false
extern const ConfigKey SimplifiedLayout;           // boolean, false
extern const ConfigKey FieldNewAlt;                // integer, 0
extern const ConfigKey VerifyCharacters;           // boolean, false
extern const ConfigKey DisableKeyboardShortcuts;   // boolean, false
extern const ConfigKey ShowItems;                  // integer, 1
extern const ConfigKey SetNames;                   // boolean; the default depends on the reader
extern const ConfigKey ConvertCaptions;            // boolean; the default depends on the reader
extern const ConfigKey CompressFieldNames;         // boolean, false
extern const ConfigKey AutoValidate;               // boolean, true
extern const ConfigKey MultiErrors;                // boolean, true
extern const ConfigKey AutoValidateField;          // boolean, false
extern const ConfigKey EmptyMandatory;             // boolean, true
extern const ConfigKey Assisted;                   // defined, not read
extern const ConfigKey RadioButtonsCount;          // integer, 6
extern const ConfigKey ShowLegalValueNotAvailable; // boolean, true
extern const ConfigKey DefaultFieldWidthLimitMax;  // integer, 30
extern const ConfigKey DefaultFieldWidthLimitMin;  // integer, 10
extern const ConfigKey Max69CharacterLines;        // boolean, false
extern const ConfigKey OpenInReadMode;             // boolean, true

// Defaults of the keys above that have one fixed default.
constexpr int kLogFileMaxSize = 5000000;
constexpr int kLogFileMaxNumber = 5;
constexpr int kAutoRecoverInterval = 15;
constexpr int kEngineTimeout = 300;
constexpr int kRequestTimeout = 30;
constexpr int kIdleTimeout = 60;
constexpr int kMaxUploads = 2;
// The longest an upload may take to arrive, whatever its rate: the time it may hold its slot.
constexpr int kMaxUploadTime = 600;
// MiB that the request bodies being read or answered may hold at once.
constexpr int kMaxBodyMemory = 512;
constexpr int kMaxSessions = 100;
constexpr int kMaxSessionsPerClient = 10;
// Calls of one session waiting for their turn (the running one not counted).
constexpr int kMaxQueuedCalls = 16;
// Connections of one client address waiting: calls waiting for their turn and parked keep-alive polls.
constexpr int kMaxWaitingPerClient = 32;
// Connections waiting in all, well below the connections the HTTP server serves at once.
constexpr int kMaxWaiting = 500;
// Requests in all whose answers are owed: being run or sent (the connections of clients that are
// slow to read, or never do, among them).
constexpr int kMaxAnswers = 250;
// How long a numbered call waits at a time for the numbers before it.
constexpr int kSequencerWait = 20;
// The longest keep-alive period ("timer") a browser may ask for.
constexpr int kMaxKeepAlivePeriod = 300;
// The shortest keep-alive period a browser's "timer" (milliseconds) is taken for: a shorter one
// would let the watchdog end a session between two polls of a browser that is still there.
constexpr int kMinKeepAlivePeriod = 10;
// Answers of one session kept for its keep-alive polls (background results, progress, notices),
// and the MiB their texts may hold together.
constexpr int kMaxQueuedAnswers = 16;
constexpr int kMaxQueuedAnswerMemory = 64;
constexpr bool kUseCentralFileStore = true;
constexpr int kRecentFileListSize = 4;
constexpr bool kShowStartupDialog = true;
constexpr bool kBestTemplate = true;
constexpr bool kHelpFollow = false;
constexpr bool kSimplifiedLayout = false;
constexpr int kFieldNewAlt = 0;
constexpr bool kVerifyCharacters = false;
constexpr bool kDisableKeyboardShortcuts = false;
constexpr int kShowItems = 1;
constexpr bool kCompressFieldNames = false;
constexpr bool kAutoValidate = true;
constexpr bool kMultiErrors = true;
constexpr bool kAutoValidateField = false;
constexpr bool kEmptyMandatory = true;
constexpr int kRadioButtonsCount = 6;
constexpr bool kShowLegalValueNotAvailable = true;
constexpr int kDefaultFieldWidthLimitMax = 30;
constexpr int kDefaultFieldWidthLimitMin = 10;
constexpr bool kMax69CharacterLines = false;
// Seconds an exchange program may run before it is ended.
constexpr int kMDETimeLimit = 300;
// MiB that the output and status files of an exchange program may hold.
constexpr int kMDEOutputLimit = 64;
// The HTML-to-PDF program, and the seconds one run of it may take before it is ended.
constexpr const char* kPdfConverter = "/usr/bin/wkhtmltopdf";
constexpr int kPdfTimeLimit = 120;
// Seconds one stylesheet transformation may run (at most half the engine time-out).
constexpr int kXslTimeLimit = 30;
// MiB of address space an engine process may take; 0 for no limit.
constexpr int kEngineMemoryLimit = 4096;
// MiB a session's message may take as text: an engine opens a message of this size, with its tree
// and the answer that lists the whole tree (about eight times the text), well within
// kEngineMemoryLimit, and that answer fits in one client's share of kMaxBodyMemory.
constexpr int kMaxDocumentSize = 16;
constexpr bool kOpenInReadMode = true;

} // namespace ConfigKeys
