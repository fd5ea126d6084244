// The central schema repository applied by updateSchemas.
#include "templates/tests/TemplateContext.h"

#include <fstream>

using TealConfig::SetConfigString;

namespace {

using namespace TemplatesTest;
namespace fs = std::filesystem;

// Write stores repository.xml under root/repository and points the central repository setting at
// that folder. Offer places a shipped package in a subfolder there. Packages reads the identifiers
// in the order getAllSchemas lists them.
class SchemaRepository : public TemplateContext
{
protected:
    fs::path Repository() const { return fs::path(root_) / "repository"; }

    void Write(const std::string& xml) const
    {
        fs::create_directories(Repository());
        std::ofstream(Repository() / "repository.xml") << xml;
        // The setting is made on every Write, after the file is in place, so a later updateSchemas
        // reads the newest text.
        SetConfigString(ConfigKeys::CentralSchemaRepository, Repository().string());
    }
    // A copy of a shipped package under another folder name of the repository.
    void Offer(const std::string& shipped, const std::string& folder) const
    {
        fs::create_directories(Repository() / folder);
        // The copy lands at repository/folder/shipped, so a folder attribute of "first/APP11D-1"
        // names it.
        fs::copy(fs::path(Forms::Engine::Testing::ShippedData()) / shipped, Repository() / folder / shipped);
    }
    std::vector<std::string> Packages()
    {
        std::vector<std::string> ids;
        const Json listed = Json::parse(Call("getAllSchemas", Json::object()));
        for (const Json& schema : listed["schemas"]) {
            ids.push_back(schema["identifier"]);
        }
        return ids;
    }
};

// Three inputs are tried: no file and no setting, a wrong root element, and an unterminated
// document. Each time updateSchemas returns "" and the catalogue stamp stays the same.
TEST_F(SchemaRepository, NothingHappensWithoutAUsableFile)
{
    const std::vector<std::string> shipped = Packages();
    const std::string stamp = Stamp();
    for (const std::string& xml : {std::string(),
                                   std::string("<WrongRoot><RemovedSchemas><Schema identifier=\"VMF6017C\"/>"
                                               "</RemovedSchemas></WrongRoot>"),
                                   std::string("<SchemaDefinitionRepository><RemovedSchemas>")}) {
        // The empty case must come first: after any Write the setting and file stay in place for
        // later iterations.
        if (!xml.empty()) {
            Write(xml);
        }
        EXPECT_EQ(Call("updateSchemas", Json::object()), "");
        EXPECT_EQ(Stamp(), stamp) << xml;
    }
    EXPECT_EQ(Packages(), shipped);
}

// APP11D-1 is already installed, so its folder "x" is never read. Removing an identifier that is
// not installed does nothing. The unchanged stamp shows that nothing was written.
TEST_F(SchemaRepository, PresentPackagesAreNotImportedAgainAndAbsentOnesNotDeleted)
{
    Packages();
    Write("<SchemaDefinitionRepository><AddedSchemas><Schema identifier=\"APP11D-1\" "
          "folder=\"x\"/></AddedSchemas>"
          "<RemovedSchemas><Schema identifier=\"NOT-THERE\"/></RemovedSchemas></SchemaDefinitionRepository>");
    const std::string stamp = Stamp();
    Call("updateSchemas", Json::object());
    EXPECT_EQ(Stamp(), stamp);
}

TEST_F(SchemaRepository, AddedPackagesComeInAndRemovedOnesGo)
{
    Packages();
    // VMF6017C is both to remove and offered (present: deleted). APP11D-1 comes back from its
    // first folder only; an empty or absolute folder is passed over.
    Call("commitSchemas",
         {{"updatedSchemas", Json::array()}, {"deletedSchemas", Json::array({{{"lemcListIndex", 1}}})}});
    ASSERT_EQ(Packages(), (std::vector<std::string>{"APP11C-CH01", "VMF6017C"}));
    Offer("APP11D-1", "first");
    Write("<SchemaDefinitionRepository>"
          "<AddedSchemas><Schema identifier=\"APP11D-1\" folder=\"first/APP11D-1\"/>"
          "<Schema identifier=\"EMPTY\" folder=\"\"/><Schema identifier=\"ABS\" "
          "folder=\"/tmp\"/></AddedSchemas>"
          "<AddedSchemas><Schema identifier=\"APP11D-1\" folder=\"missing\"/></AddedSchemas>"
          "<RemovedSchemas><Schema identifier=\"VMF6017C\"/></RemovedSchemas>"
          "<AddedSchemas><Schema identifier=\"VMF6017C\" folder=\"none\"/></AddedSchemas>"
          "</SchemaDefinitionRepository>");
    Call("updateSchemas", Json::object());
    // VMF6017C is gone and APP11D-1 is imported, while EMPTY, ABS and the folders "missing" and
    // "none" add nothing.
    EXPECT_EQ(Packages(), (std::vector<std::string>{"APP11C-CH01", "APP11D-1"}));

    // Only an empty folder left to add: nothing imported, and no package's state is written.
    Write(
        "<SchemaDefinitionRepository><AddedSchemas><Schema identifier=\"EMPTY\" folder=\"\"/></AddedSchemas>"
        "</SchemaDefinitionRepository>");
    // The stamp is read after the file is written but before the call, so only the call's own
    // writes could change it.
    const std::string stamp = Stamp();
    Call("updateSchemas", Json::object());
    EXPECT_EQ(Stamp(), stamp);
}

// APP11D-1 is removed first, then placed beside the repository. Three folder values point at it: a
// direct climb, a climb after entering a sub folder that does not exist, and a link. After each,
// the list must still lack APP11D-1.
TEST_F(SchemaRepository, APackageFolderNeverLeavesTheRepository)
{
    Packages();
    Call("commitSchemas",
         {{"updatedSchemas", Json::array()}, {"deletedSchemas", Json::array({{{"lemcListIndex", 1}}})}});
    ASSERT_EQ(Packages(), (std::vector<std::string>{"APP11C-CH01", "VMF6017C"}));
    // The package lies beside the repository, reached by climbing out or through a link.
    Offer("APP11D-1", "../outside");
    fs::create_directory_symlink(fs::path(root_) / "outside", Repository() / "link");
    for (const char* folder : {"../outside/APP11D-1", "sub/../../outside/APP11D-1", "link/APP11D-1"}) {
        Write(std::string(
                  "<SchemaDefinitionRepository><AddedSchemas><Schema identifier=\"APP11D-1\" folder=\"") +
              folder + "\"/></AddedSchemas></SchemaDefinitionRepository>");
        Call("updateSchemas", Json::object());
        // The folder is streamed so the failing variant is named.
        EXPECT_EQ(Packages(), (std::vector<std::string>{"APP11C-CH01", "VMF6017C"})) << folder;
    }
}

} // namespace
