// Fixture of the read-mode tests: the forms engine on a catalogue in a fresh folder per test,
// documents opened from message text, and the outline of the model the parser builds for them.
#pragma once

#include "proxy/document/ProxyDocument.h"
#include "proxy/document/tests/DocumentTestFixture.h"
#include "readmode/parser/MessageParser.h"
#include "readmode/tests/RecordingVisitor.h"

#include <memory>
#include <string>
#include <vector>

namespace ReadModeTest {

// Options as a fresh configuration gives them, with the captions of the shipped error texts.
inline ReadModeOptions DefaultOptions()
{
    ReadModeOptions options;
    options.exerciseCaption = "Exercise";
    options.operationCaption = "Operation";
    options.fromCaption = "from";
    options.ShowItems = 1;
    return options;
}

// The outline of the model that the parser builds for the tree.
inline std::vector<std::string> ParseOutline(TealProxy::MsgDefHelper& document, Forms::Engine::MtfNode* root,
                                             const ReadModeOptions& options = DefaultOptions())
{
    MessageParser parser(document, options);
    Forms::Engine::MtfTree tree(root);
    parser.VisitMessage(tree);
    return Outline(parser.model());
}

class ReadModeFixture : public TealProxy::Testing::DocumentFixture
{
protected:
    std::unique_ptr<TealProxy::ProxyDocument> Open(TealProxy::TemplateEntryHolder entry,
                                                   const std::string& text)
    {
        TealProxy::FormsMetaDataMessage message;
        message.SetText(text);
        auto document =
            std::make_unique<TealProxy::ProxyDocument>(std::move(entry), message, &variables_, false, false);
        std::string result;
        document->OpenWithDefaults(result, false, false, false, {}, {}, 0, false);
        EXPECT_TRUE(document->Root()) << result;
        return document;
    }

    std::vector<std::string> OutlineOf(TealProxy::ProxyDocument& document,
                                       const ReadModeOptions& options = DefaultOptions())
    {
        return ParseOutline(document, document.Root(), options);
    }
};

} // namespace ReadModeTest
