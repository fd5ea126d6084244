// The read-mode JSON of a small hand-built model, member for member, with every message text
// escaped; and the column limits in "opt".
#include "readmode/json/JsonGenerator.h"

#include "readmode/model/DutyTable.h"
#include "readmode/model/TaskOrg.h"

#include <gtest/gtest.h>

namespace {

using namespace TealProxy::ReadMode;

// Builds a section from heading, id and kind, then sets the number and level that the JSON writes
// as "num" and "level".
std::unique_ptr<Section> NewSection(const char* heading, const char* id, const char* kind, const char* number,
                                    int level)
{
    auto section = std::make_unique<Section>(heading, id, kind);
    section->number = number;
    section->level = level;
    return section;
}

// Runs the generator inside one outer object that this helper opens and closes, so each expected
// string starts with "{" and ends with "}". showItems goes to ReadModeOptions::ShowItems; the
// tests below show 0 giving "showExpl":0 with "maxColDut":19, and 1 or 2 giving "maxColDut":13.
std::string Generate(const Message& message, int showItems = 1)
{
    ReadModeOptions options;
    options.ShowItems = showItems;
    std::string json;
    JsonTextWriter out(json);
    // The generator writes members into an object that is already open, so the object must be
    // opened before the visit and closed after it.
    out.OpenObject();
    JsonGenerator generator(options, out);
    message.accept(generator);
    out.Close();
    return json;
}

TEST(ReadModeJson, SmallModelGivesItsJsonWithTextsEscaped)
{
    Message message;
    message.msgName = "Test <b>";
    message.clas = "NATO";

    auto first = NewSection("Set A", "SET1", "SET", "1", 1);
    first->contents.push_back(std::make_unique<Field>("", "value <script>alert(1)</script>"));
    auto position = std::make_unique<Field>("Position", "5412N");
    // This field has only a latitude, so the expected JSON gives it "pf" and "plbl" but neither
    // "latitude" nor "longitude". The field "L" below has both set, and both are written.
    position->positionFormat = kLatitudeLongitude;
    position->latitude = 54.2; // the longitude stays unset
    first->contents.push_back(std::move(position));
    first->contents.push_back(std::make_unique<WideField>("Text", "Line1\nLine2"));

    auto block = NewSection("Block", "SEG2", "SEG", "2", 1);
    auto inner = NewSection("Inner", "SET3", "SET", "2.1", 2);
    auto located = std::make_unique<Field>("L", "v");
    located->positionFormat = kLatitudeLongitude;
    located->latitude = 54.2;
    located->longitude = -3.25;
    inner->contents.push_back(std::move(located));
    block->children.push_back(std::move(inner));
    auto table = std::make_unique<Table>();
    table->header = {"A", "B"};
    // Spanning("x", 3) is written as "span":3, and the two Covered cells below it come out as
    // empty objects "{}".
    table->rows.push_back({TableCell::Spanning("x", 3), TableCell("1")});
    for (const char* value : {"2", "3"}) {
        table->rows.push_back({TableCell::Covered(), TableCell(value)});
    }
    // The note is written with reference "1)", and its "&" is escaped to "&amp;".
    table->addNote("a & b");
    block->contents.push_back(std::move(table));

    auto organisation = NewSection("Org", "SET4", "SET", "3", 1);
    // An unrecognised section gets "unrec":true right after its "t" member.
    organisation->unrecognised = true;
    auto duties = std::make_unique<DutyTable>();
    duties->header = {"", "FFG <A>"};
    duties->rows = {{"AAW", "X"}};
    organisation->contents.push_back(std::move(duties));
    auto root = std::make_shared<TaskOrgNode>();
    root->hierarchyNumber = "1";
    root->header = {"1", "HQ"};
    // In the expected JSON, diagramHeight and maxLevelHeightProperty each appear only on the node
    // that set them. Every node carries a "Nodes" array, and for the leaf it is empty.
    root->diagramHeight = 128;
    auto leaf = std::make_shared<TaskOrgNode>();
    leaf->hierarchyNumber = "1.1";
    leaf->header = {"1.1"};
    leaf->units = {"U <1>"};
    leaf->maxLevelHeightProperty = 34;
    root->children.push_back(leaf);
    auto tree = std::make_unique<TaskOrg>();
    tree->roots.push_back(root);
    organisation->contents.push_back(std::move(tree));

    message.children.push_back(std::move(first));
    message.children.push_back(std::move(block));
    message.children.push_back(std::move(organisation));

    // Members come in the order "opt", "header", "sections". Markup in message text is escaped and
    // a line feed becomes "<br>". In the expected string, the block's table follows its subsection
    // inside the same "sections" array.
    EXPECT_EQ(
        Generate(message),
        R"j({"opt":{"showExpl":1,"maxColTbl":9,"maxColDut":13},)j"
        R"j("header":{"msgName":"Test &lt;b&gt;","clas":"NATO","cat":"","left":"","centre":"","right":""},)j"
        R"j("sections":[)j"
        R"j({"id":"SET1","level":1,"num":"1","head":"Set A","t":"SET","contents":[)j"
        R"j({"typ":"fld","val":"value &lt;script&gt;alert(1)&lt;/script&gt;"},)j"
        R"j({"typ":"fld","lbl":"Position","val":"5412N","pf":1,"plbl":"Position"},)j"
        R"j({"typ":"ftf","lbl":"Text","val":"Line1<br>Line2"}]},)j"
        R"j({"id":"SEG2","level":1,"num":"2","head":"Block","t":"SEG","sections":[)j"
        R"j({"id":"SET3","level":2,"num":"2.1","head":"Inner","t":"SET","contents":[)j"
        R"j({"typ":"fld","lbl":"L","val":"v","pf":1,"plbl":"L","latitude":54.2,"longitude":-3.25}]},)j"
        R"j({"typ":"tbl","hdr":["A","B"],"rows":[[{"val":"x","span":3},{"val":"1"}],[{},{"val":"2"}],)j"
        R"j([{},{"val":"3"}]],"not":[{"ref":"1)","txt":"a &amp; b"}]}]},)j"
        R"j({"id":"SET4","level":1,"num":"3","head":"Org","t":"SET","unrec":true,"contents":[)j"
        R"j({"typ":"dut","hdr":["","FFG &lt;A&gt;"],"rows":[["AAW","X"]]},)j"
        R"j({"typ":"tsk","Nodes":[{"diagramHeight":128,"hierarchyNumber":"1","header":["1","HQ"],"Nodes":[)j"
        R"j({"hierarchyNumber":"1.1","maxLevelHeightProperty":34,"header":["1.1"],"units":["U &lt;1&gt;"],)j"
        R"j("Nodes":[]}]}]}]}]})j");
}

// An empty message still writes every header member as "" and an empty "sections" array.
// "maxColTbl" stays 9 for ShowItems 0 and 1.
TEST(ReadModeJson, EmptyModelAndColumnLimits)
{
    const Message empty;
    EXPECT_EQ(
        Generate(empty, 0),
        R"j({"opt":{"showExpl":0,"maxColTbl":9,"maxColDut":19},)j"
        R"j("header":{"msgName":"","clas":"","cat":"","left":"","centre":"","right":""},"sections":[]})j");
    // Both 1 and 2 give the duty-table limit 13; only 0 gives 19.
    for (int showItems : {1, 2}) {
        EXPECT_NE(Generate(empty, showItems).find(R"j("maxColDut":13)j"), std::string::npos) << showItems;
    }
}

TEST(ReadModeJson, TaskOrganisationDeeperThanTheDiagramIsRefused)
{
    auto root = std::make_shared<TaskOrgNode>();
    TaskOrgNode* last = root.get();
    // Each pass hangs one new node below the last, so the chain ends kMaxTaskOrgLevel + 1 levels
    // below the root and generation throws instead of writing.
    for (int level = 1; level <= kMaxTaskOrgLevel + 1; ++level) {
        last->children.push_back(std::make_shared<TaskOrgNode>());
        last = last->children.back().get();
    }
    Message message;
    auto section = NewSection("Org", "SET1", "SET", "1", 1);
    auto tree = std::make_unique<TaskOrg>();
    tree->roots.push_back(root);
    section->contents.push_back(std::move(tree));
    message.children.push_back(std::move(section));
    EXPECT_THROW(Generate(message), std::runtime_error);
}

} // namespace
