// The roads a document travels, each driven over HTTP against the real program for one generated
// message: every save form and reopen, download and upload, the message key, convert both ways,
// locating it in a longer text, template save, exchange out and in (and an import program that
// writes a NUL), reparse, replace-all, undo and redo of random edits, copy and paste, and the text
// as other programs write it (marks or characters nobody sees before its first set, lone carriage
// returns or CR LF for line ends, UTF-16) opened from a file, an upload, an import and a paste;
// and characters of every class put into a value on every road that writes text (value edits,
// inserts, loaded contents, replacements, the source edit, a whole text replaced or pasted, a
// message made from a template), each call refused with nothing changed or saved and reopened.
// After each road every field value is compared with the opened message's, field by field; a
// difference is recorded naming the road, the seed, the type, the field and both values, and so is
// a road that compared nothing (an empty answer, an open that did not replace the document, edits
// that did not take, a road that ended without comparing).
#pragma once

#include "tests/e2e/EditSession.h"
#include "tests/e2e/MessageGenerator.h"

#include <string>
#include <vector>

namespace E2e {

class RoundTripRoads : public EditSession
{
protected:
    using Value = FieldValue;
    using Values = FieldValues;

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
    // open as the generated values, field by field.
    bool OpenGenerated();
    // Opens the text in place of the document; null (recorded) when it does not open.
    Json LoadText(const std::string& text, const std::string& name);
    // The document's text form; "" (recorded) when there is none.
    std::string TextForm(const std::string& road);
    // Whether a loadMessageFromFile answer opened a message; recorded when not.
    bool Opened(const std::string& road, const Answer& answer);
    // Puts another document in place of this one, so a road whose reopen leaves the document as
    // it was compares that one and fails.
    void Displace();
    // Compares the values a road gave with the expected ones, field by field; a value a save
    // writes otherwise (GeneratedMessage::savedAs) may come back in either form.
    void Compare(const std::string& road, const Values& expected, Values got);
    void CompareDocument(const std::string& road) { Compare(road, opened_, Named()); }
    void Record(const std::string& road, const std::string& what);
    // A road run that ended without a comparison: counted and recorded.
    void Fail(const std::string& road, const std::string& what);
    std::filesystem::path Files();

    // The exchange programs, set up once; an import by one of them (the VMF template for a VMF
    // message); an import in place of another document compared with the expected values.
    void SetUpExchange();
    Answer Import(const std::string& operation);
    void ImportAndCompare(const std::string& road, const std::string& operation, const Values& expected);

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
    void AsOthersWriteIt();
    // Characters of every class put into a value on every road that writes text: each call is
    // refused with nothing changed, or what it took is saved and opens again value for value.
    void Characters();
    // One probe on one road: false (recorded) when the road could not be taken for this message.
    void Probe(const std::string& road, const CharacterProbe& probe, const std::string& text);

    const GeneratedMessage* message_ = nullptr;
    Values opened_;
    std::vector<std::string> failures_;
    int roads_ = 0;
    std::string otherSession_; // the session a message key is opened in
    bool exchangeSet_ = false;
};

} // namespace E2e
