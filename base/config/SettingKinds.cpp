/*
 * Checks that each setting the program reads holds the value type it is read as, so that a wrongly
 * typed Shared entry is reported instead of quietly giving way to its built-in value. A fixed
 * table pairs keys with expected kinds. CheckSettingKinds reads each key and, on a type mismatch,
 * asks the store what it holds and throws an IOException naming the key, folder and the form to
 * write.
 */
#include "base/config/SettingKinds.h"

#include "base/config/ConfigKeys.h"
#include "base/config/ConfigLoader.h"
#include "base/errors/Exception.h"

#include <string>
#include <vector>

namespace TealConfig {
namespace {

constexpr const char* kFile = "SettingKinds";
constexpr const char* kRevision = "$Revision: 1.0 $";

struct Setting
{
    // A reference into ConfigKeys' objects, not a copy, so each key must live as long as the
    // static table.
    const ConfigKey& key;
    int kind; // FCFG_TYPE_INT (booleans too) or FCFG_TYPE_TEXT, as the program reads it
};

const std::vector<Setting>& Settings()
{
    using namespace ConfigKeys;
    // 1 and 2 match FCFG_TYPE_INT and FCFG_TYPE_TEXT, the values Written and CheckSettingKinds
    // compare against.
    constexpr int number = 1;
    constexpr int text = 2;
    static const std::vector<Setting> settings{
        {LogFileMaxSize, number},
        {LogFileMaxNumber, number},
        {TEALHome, text},
        {TEALData, text},
        {AutoRecoverInterval, number},
        {AutoRecoverPath, text},
        {TEALDir, text},
        {CentralSchemaRepository, text},
        {MDEHome, text},
        {MDETimeLimit, number},
        {MDEOutputLimit, number},
        {PdfConverter, text},
        {PdfTimeLimit, number},
        {XslTimeLimit, number},
        {UseCentralFileStore, number},
        {HelpGenerate, text},
        {RecentFileListListSize, number},
        {EngineTimeout, number},
        {RequestTimeout, number},
        {IdleTimeout, number},
        {MaxUploads, number},
        {MaxUploadTime, number},
        {MaxBodyMemory, number},
        {AllowedHosts, text},
        {TrustedProxies, text},
        {EngineMemoryLimit, number},
        {MaxDocumentSize, number},
        {BrowsersAdminister, number},
        {MaxSessions, number},
        {MaxSessionsPerClient, number},
        {MaxQueuedCalls, number},
        {MaxWaitingPerClient, number},
        {MaxWaiting, number},
        {MaxAnswers, number},
        {MaxKeepAlivePeriod, number},
        {MinKeepAlivePeriod, number},
        {SequencerWait, number},
        {MaxQueuedAnswers, number},
        {MaxQueuedAnswerMemory, number},
    };
    return settings;
}

std::string Written(int kind)
{
    switch (kind) {
    case 1:
        return "an integer (type=\"int\")";
    case 2:
        return "text (type=\"string\")";
    default:
        // Any other kind, such as a key without value or one holding only children, reads as no
        // value.
        return "no value (no type)";
    }
}

// " (<folder>)": where the Shared settings are kept, when the plug-in's options say so.
std::string SharedFolder()
{
    const std::vector<std::string> folders = ConfigurationStoreFolders();
    // Only the first folder ConfigurationStoreFolders gives is named; before loading, the text is
    // empty.
    return folders.empty() ? std::string() : " (" + folders.front() + ")";
}

} // namespace

void CheckSettingKinds(Forms::Config& store)
{
    for (const Setting& setting : Settings()) {
        const bool number = setting.kind == 1;
        int kind = setting.kind;
        try {
            if (number) {
                store.FindInt(setting.key);
            } else {
                store.FindString(setting.key);
            }
        } catch (const Forms::WrongTypeException&) {
            kind = store.GetType(setting.key);
        }
        // A successful read, or a store reporting the expected kind after all, passes.
        if (kind == setting.kind) {
            continue;
        }
        // The first mismatch in table order is reported: LogFileMaxSize written as text reads
        // "holds text (type="string") where it takes an integer", with an element using
        // type="int".
        throw TEAL::IOException(
            TEAL::ExceptionContext(kFile, kRevision, 0),
            "The setting " + setting.key.GetPath() + " of the Shared settings" + SharedFolder() + " holds " +
                Written(kind) + " where it takes " + (number ? "an integer" : "text") +
                ", and its built-in value would be used: write it as <key name=\"" + setting.key.GetName() +
                "\" type=\"" + (number ? "int" : "string") + "\" value=\"...\"/>");
    }
}

} // namespace TealConfig
