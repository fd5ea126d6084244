// The roads a document travels, each driven over HTTP against the real program for one generated
// message: every save form and reopen, download and upload, the message key, convert both ways,
// locating it in a longer text, template save, exchange out and in, reparse, replace-all, undo and
// redo of random edits, copy and paste. After each road every field value is compared with the
// opened message's; a difference is recorded naming the road, the seed, the type, the field and
// both values.
#pragma once

#include "tests/e2e/EditSession.h"
#include "tests/e2e/MessageGenerator.h"

#include <string>
#include <vector>

namespace E2e {

class RoundTripRoads : public EditSession
{
protected:
    // A field value with its place: "UNIT#2 field 1" (the second UNIT set), "POSIT#1 field 2.3".
    struct Value
    {
        std::string place;
        std::string value;
        bool operator==(const Value&) const = default;
    };
    using Values = std::vector<Value>;

    void Configure() override;

public:
    // Every installed type's generator (the shipped definitions).
    static const MessageGenerator& Generator();

protected:
    // Drives the message through every road; answers the differences found (empty when every
    // road kept every value).
    std::vector<std::string> Travel(const GeneratedMessage& message);
    // How many roads the last Travel took.
    int RoadsTaken() const { return roads_; }

    // The document's field values with their places.
    Values Named();

private:
    // Opens the generated message and types its typed values; false (recorded) when it does not
    // open as the generated values.
    bool OpenGenerated();
    Json LoadText(const std::string& text, const std::string& name);
    // Compares the document with the opened message's values after the road.
    void Compare(const std::string& road, const Values& expected, const Values& got);
    void CompareDocument(const std::string& road) { Compare(road, opened_, Named()); }
    void Record(const std::string& road, const std::string& what);
    std::filesystem::path Files();

    void SaveAndReopen(const std::string& file, const Json& more);
    void DownloadAndUpload();
    void MessageKey();
    void ConvertBothWays();
    void Locate();
    void TemplateSave();
    void Exchange();
    void Reparse();
    void ReplaceAll();
    void UndoRedo();
    void CopyPaste();

    const GeneratedMessage* message_ = nullptr;
    Values opened_;
    std::vector<std::string> failures_;
    int roads_ = 0;
    std::string otherSession_; // the session a message key is opened in
    bool exchangeSet_ = false;
};

} // namespace E2e
