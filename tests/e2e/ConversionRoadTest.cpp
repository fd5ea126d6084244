// Identification and conversion of message texts the browser sends, with the real program: every
// shipped valid sample is identified and survives a round trip through the other forms.
#include "tests/e2e/RealEngineSession.h"

#include <gtest/gtest.h>

namespace {

using namespace E2e;

struct Type
{
    // Name of a sample file under the shipped samples, as read by SampleText.
    const char* sample;
    // Identifier that identify must report for the sample; TemplateOf also uses it as the
    // template's basicTemplate and identifier.
    const char* identifier;
    const char* baseline;
};

// Text-form samples only; the VMF sample K05.1 has an XML and a text form and is checked by its
// own assertions below.
const Type kTextSamples[] = {
    {"opgen-valid.txt", "OPGEN", "APP-11(C) CHANGE01"},
    {"optask-comms-valid.txt", "OPTASK COMMS", "APP-11(C) CHANGE01"},
    {"optask-ew-valid.txt", "OPTASK EW", "APP-11(C) CHANGE01"},
    {"genadmin-d-valid.txt", "GENADMIN", "APP-11(D) 1"},
};

// Builds the template object convert expects from one identifier and baseline, e.g. ("OPGEN",
// "APP-11(C) CHANGE01") gives basicTemplate and identifier both "OPGEN"; a template whose
// identifier differs from basicTemplate is written out by hand instead.
Json TemplateOf(const std::string& identifier, const std::string& baseline)
{
    return {{"basicTemplate", identifier}, {"baseline", baseline}, {"identifier", identifier}};
}

class ConversionRoad : public RealEngineSession
{
protected:
    // Returns the whole parsed answer so callers can read "message" as well as members such as
    // "emptyMandatoryFields", "before" and "after".
    Json Convert(const std::string& format, const std::string& message, const Json& type)
    {
        return CallJson("convert", {{"format", format}, {"message", message}, {"template", type}});
    }
};

TEST_F(ConversionRoad, SamplesAreIdentified)
{
    for (const Type& type : kTextSamples) {
        // With bestMatch the answer is an array that must hold exactly one candidate; the ASSERT
        // ends the iteration before best[0] is read from an empty or longer array.
        const Json best = CallJson("identify", {{"message", SampleText(type.sample)}, {"bestMatch", true}});
        ASSERT_EQ(best.size(), 1u) << type.sample << best.dump();
        EXPECT_EQ(best[0]["identifier"], type.identifier);
        EXPECT_EQ(best[0]["baseline"], type.baseline);
    }
    const Json xml = CallJson("identify", {{"message", SampleText("k05.1-valid.xml")}, {"bestMatch", true}});
    // The XML sample's whole answer is compared, so its basicTemplate must equal its identifier
    // and no extra members may appear.
    EXPECT_EQ(xml, Json::parse(R"([{"basicTemplate":"K05.1","baseline":"VMF6017C","identifier":"K05.1"}])"));

    // A message inside an e-mail: two candidate types without bestMatch, one with it.
    const std::string wrapped = SampleText("genadmin-enveloped.txt");
    // Without bestMatch every candidate type is listed; with it the list narrows to the single
    // best one.
    EXPECT_EQ(CallJson("identify", {{"message", wrapped}}).size(), 2u);
    const Json best = CallJson("identify", {{"message", wrapped}, {"bestMatch", true}});
    ASSERT_EQ(best.size(), 1u) << best.dump();
    EXPECT_EQ(best[0]["identifier"], "GENADMIN");
    // Text holding no message is not an error: identify answers with an empty array.
    EXPECT_EQ(CallJson("identify", {{"message", "nothing to see"}, {"bestMatch", true}}), Json::array());
}

TEST_F(ConversionRoad, TextXmlTextKeepsTheMessage)
{
    for (const Type& type : kTextSamples) {
        const Json tmpl = TemplateOf(type.identifier, type.baseline);
        // The source form of the sample, not the raw file, is the reference, so the round trip
        // only has to reproduce what convert itself writes.
        const std::string source = Convert("source", SampleText(type.sample), tmpl)["message"];
        const Json xml = Convert("xml", SampleText(type.sample), tmpl);
        // rfind with position 0 is a prefix test: the XML form must begin with an XML declaration.
        ASSERT_EQ(xml["message"].get<std::string>().rfind("<?xml", 0), 0u) << type.sample << xml.dump();
        EXPECT_EQ(xml["emptyMandatoryFields"], false) << type.sample;
        EXPECT_EQ(Convert("source", xml["message"], tmpl)["message"], source) << type.sample;
    }
}

TEST_F(ConversionRoad, VmfTextAndBinaryConvertBothWays)
{
    const Json tmpl = TemplateOf("K05.1", "VMF6017C");
    const std::string text = SampleText("k05.1-valid.txt");
    // The same normalised text form is the target of both round trips below, text to binary and
    // back and binary to XML to text.
    const std::string source = Convert("source", text, tmpl)["message"];
    const std::string binary = Convert("binary", text, tmpl)["message"];
    ASSERT_EQ(binary.rfind(ArmourBegin() + "\n", 0), 0u) << binary;
    // Takes the last ArmourEnd().size() + 1 characters, so the armoured block must end with a line
    // break followed by the closing armour line and nothing after it.
    ASSERT_EQ(binary.substr(binary.size() - ArmourEnd().size() - 1), "\n" + ArmourEnd()) << binary;
    EXPECT_EQ(Convert("source", binary, tmpl)["message"], source);
    EXPECT_EQ(Convert("source", Convert("xml", binary, tmpl)["message"], tmpl)["message"], source);

    // Armour whose content is not base64.
    EXPECT_EQ(ErrorCode("convert", {{"format", "source"},
                                    {"message", ArmourBegin() + "\n@@@\n" + ArmourEnd()},
                                    {"template", tmpl}}),
              50031);
}

TEST_F(ConversionRoad, MetadataBlockNamesTheTemplate)
{
    // The metadata block lies between two #TEAL_METADATA lines in front of the message text.
    const std::string text = "#TEAL_METADATA\nSTANDARD=OLD\nVALIDITY=20260101\nOWNER=ops\n#TEAL_METADATA\n" +
                             SampleText("opgen-valid.txt");
    const std::string converted = Convert("source", text,
                                          {{"basicTemplate", "OPGEN"},
                                           {"baseline", "APP-11(C) CHANGE01"},
                                           {"identifier", "OPGEN:opgen"}})["message"];
    // The rewritten block takes BASELINE and BASIC_TEMPLATE from the template rather than from its
    // "OPGEN:opgen" identifier, replaces STANDARD=OLD with OPGEN, drops VALIDITY and keeps OWNER;
    // the message text must follow at once, starting with EXER/.
    EXPECT_EQ(converted.rfind("#TEAL_METADATA\nBASELINE=APP-11(C) CHANGE01\nBASIC_TEMPLATE=OPGEN\nOWNER=ops\n"
                              "STANDARD=OPGEN\n#TEAL_METADATA\nEXER/",
                              0),
              0u)
        << converted;
}

TEST_F(ConversionRoad, ConvertRefusesWhatItCannotDo)
{
    const Json tmpl = TemplateOf("OPGEN", "APP-11(C) CHANGE01");
    // Format names are case-sensitive and "text" is not one of them: each of these three is
    // refused with 50005.
    for (const char* format : {"Source", "text", "XML"}) {
        EXPECT_EQ(
            ErrorCode("convert",
                      {{"format", format}, {"message", SampleText("opgen-valid.txt")}, {"template", tmpl}}),
            50005)
            << format;
    }
    // CallText sends the body unparsed, so a lone "{" reaches the program as arguments that are
    // not JSON.
    const Answer notJson = CallText("convert", "{");
    EXPECT_EQ(notJson.status, 472);
    EXPECT_NE(notJson.body.find("the arguments are not JSON"), std::string::npos) << notJson.body;
}

TEST_F(ConversionRoad, BinaryRefusesValuesItCannotHoldAndTextHasNoBinaryForm)
{
    const Json tmpl = TemplateOf("K05.1", "VMF6017C");
    const std::string text = SampleText("k05.1-valid.txt");
    // Each case edits the valid sample: the first occurrence of from becomes to, and cause is the
    // refusal binary conversion must give.
    const struct
    {
        const char* from;
        const char* to;
        const char* cause;
    } cases[] = {
        {"UNITID/204117/", "UNITID/ABC/", "UNITID field 1: ABC"},
        {"/ALPHA 6//", "/ALPHA 6 OF THE NORTHERN GROUP//", "UNITID field 2: ALPHA 6 OF THE NORTHERN GROUP"},
        {"/095/", "/999/", "LOCATION field 3: 999"},
    };
    for (const auto& c : cases) {
        std::string changed = text;
        // std::string::replace throws std::out_of_range when find returns npos, so each from must
        // occur in the sample.
        changed.replace(changed.find(c.from), std::string(c.from).size(), c.to);
        const Answer refused =
            Call("convert", {{"format", "binary"}, {"message", changed}, {"template", tmpl}});
        ASSERT_EQ(refused.status, 472) << c.to << ": " << refused.body;
        const Json error = Json::parse(refused.body);
        // 50007 is the value refusal; cause names the set, the field number and the value that
        // does not fit.
        EXPECT_EQ(error["errorCode"], 50007) << refused.body;
        EXPECT_EQ(error["cause"], c.cause) << refused.body;
        // The text form holds them all.
        EXPECT_EQ(Convert("source", changed, tmpl)["message"], changed) << c.to;
    }

    // A text message put into a 47001 packet would be no message at all: the refusal names the
    // argument, not its value.
    const Answer textAsBinary = Call("convert", {{"format", "binary"},
                                                 {"message", SampleText("opgen-valid.txt")},
                                                 {"template", TemplateOf("OPGEN", "APP-11(C) CHANGE01")}});
    // Asking a text-only type for binary form is refused with 50006, and the refusal names the
    // format argument.
    ASSERT_EQ(textAsBinary.status, 472) << textAsBinary.body;
    EXPECT_EQ(Json::parse(textAsBinary.body)["errorCode"], 50006) << textAsBinary.body;
    EXPECT_EQ(Json::parse(textAsBinary.body)["argument"], "format") << textAsBinary.body;
}

TEST_F(ConversionRoad, OnlyTextAroundTheMessageIsReportedAsBeforeAndAfter)
{
    const Json tmpl = TemplateOf("OPGEN", "APP-11(C) CHANGE01");
    const std::string text = SampleText("opgen-valid.txt");
    // The sample ends with a line break, so the plain conversion has no trailing text to report as
    // "after".
    ASSERT_EQ(text.back(), '\n');
    const Json plain = Convert("source", text, tmpl);
    EXPECT_FALSE(plain.contains("after")) << plain.dump();
    EXPECT_FALSE(plain.contains("before")) << plain.dump();
    const Json wrapped = Convert("source", "NOTE\n" + text + "\nEND OF NOTE\n", tmpl);
    EXPECT_NE(wrapped.value("after", "").find("END OF NOTE"), std::string::npos) << wrapped.dump();
    EXPECT_NE(wrapped.value("before", "").find("NOTE"), std::string::npos) << wrapped.dump();
}

TEST_F(ConversionRoad, LocateFindsTheMessageInItsText)
{
    // Empty input still gives all three parts, each empty.
    EXPECT_EQ(CallJson("locateFormattedMessage", {{"message", ""}}),
              Json::parse(R"({"before":"","body":"","after":""})"));
    // Armour lines alone are the body; the single lines around them become before and after
    // without their line breaks.
    EXPECT_EQ(CallJson("locateFormattedMessage",
                       {{"message", "note\n" + ArmourBegin() + "\n" + ArmourEnd() + "\nend"}}),
              Json({{"before", "note"}, {"body", ArmourBegin() + "\n" + ArmourEnd()}, {"after", "end"}}));
    const Json wrapped =
        CallJson("locateFormattedMessage", {{"message", SampleText("genadmin-enveloped.txt")}});
    EXPECT_EQ(wrapped["body"].get<std::string>().rfind("MSGID/GENADMIN/", 0), 0u) << wrapped.dump();
    EXPECT_NE(wrapped["before"].get<std::string>().find("Forwarded for action"), std::string::npos);
    EXPECT_NE(wrapped["after"].get<std::string>().find("end of forwarded text"), std::string::npos);
}

// A columnar set (its key alone on its line, its table below) is part of the message wherever it
// stands: convert and locateFormattedMessage keep it as opening the text does.
TEST_F(ConversionRoad, ColumnarSetsStayInTheMessage)
{
    const Json tmpl = TemplateOf("OPTASK COMMS", "APP-11(C) CHANGE01");
    const std::string table = SampleText("optask-comms-table.txt");
    // The table is found by its key standing alone on its own line.
    const std::size_t tableAt = table.find("CCTLIST\n");
    ASSERT_NE(tableAt, std::string::npos);
    // tableEnd lies one character past the "//" that closes the table, taking the line break after
    // it: a "//" at offset 100 gives 103.
    const std::size_t tableEnd = table.find("//", tableAt) + 3;
    // The table last, and the table before another set.
    for (const std::string& text : {table, table.substr(0, tableEnd) + "RMKS/TABLE CHECKED.//\n"}) {
        SCOPED_TRACE(text);
        // A missing unableToParseMessage member counts as a successful parse.
        ASSERT_EQ(CallJson("loadMessage", {{"message", text}, {"bestMatch", true}, {"template", tmpl}})
                      .value("unableToParseMessage", false),
                  false);
        // The opened document's text form is the reference that convert must match.
        const std::string opened = CallJson("getMessageAsText", {{"format", "text"}})["message"];
        // A row of the table proves the columnar set was read as part of the message.
        ASSERT_NE(opened.find("/3   /SURFACE PICTURE"), std::string::npos) << opened;
        const Json converted = Convert("source", text, tmpl);
        EXPECT_EQ(converted["message"], opened);
        EXPECT_FALSE(converted.contains("after")) << converted.dump();
        EXPECT_EQ(Convert("source", Convert("xml", text, tmpl)["message"], tmpl)["message"], opened);

        const Json located =
            CallJson("locateFormattedMessage", {{"message", "NOTE\n" + text + "END OF NOTE\n"}});
        EXPECT_EQ(located["before"], "NOTE\n");
        // The body leaves out the line break that ends the text; that break opens "after" instead.
        EXPECT_EQ(located["body"].get<std::string>() + "\n", text);
        EXPECT_EQ(located["after"], "\nEND OF NOTE\n");
    }
}

TEST_F(ConversionRoad, BinaryTypesAreKnown)
{
    const struct
    {
        const char* identifier;
        const char* basicTemplate;
        const char* baseline;
        const char* answer;
    } cases[] = {
        {"K05.1", "K05.1", "VMF6017C", R"({"isBinary":true})"},
        {"K05.1:k05.1", "K05.1", "VMF6017C", R"({"isBinary":true})"},
        {"OPGEN", "OPGEN", "APP-11(C) CHANGE01", R"({"isBinary":false})"},
        {"K05.1K05.1", "K05.1", "VMF6017C", "{}"},
        {"NOSUCH", "NOSUCH", "NONE", "{}"},
    };
    // The raw answer body is compared, so the isBinary member must be exactly as written, with no
    // other members.
    for (const auto& c : cases) {
        EXPECT_EQ(
            Call("isBinaryType",
                 {{"basicTemplate", c.basicTemplate}, {"baseline", c.baseline}, {"identifier", c.identifier}})
                .body,
            c.answer)
            << c.identifier;
    }
    // A missing member is refused naming it.
    EXPECT_EQ(ErrorCode("isBinaryType", {{"basicTemplate", "K05.1"}}), 50006);
}

} // namespace
