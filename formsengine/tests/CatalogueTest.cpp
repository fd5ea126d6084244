/*
 * Checks the definition lexer, the catalogue built from the shipped packages, when the catalogue
 * is rebuilt, and the loader's cross-reference errors. Catalogue snapshots are compared by
 * pointer: the same pointer means CurrentCatalogue did not reload. Reloads are forced by
 * BumpStamp, always called while a WriteLock is held. The counters StampFileReads and
 * StampFileChecks show how often the stamp file was looked at. Each loader case builds a small
 * valid package in a scratch folder and breaks exactly one of its files.
 */
#include "formsengine/catalogue/Catalogue.h"

#include "base/engine/EngineException.h"
#include "formsengine/catalogue/DefLexer.h"
#include "formsengine/catalogue/DefLoader.h"
#include "formsengine/tests/EngineFixture.h"
#include "tests/support/ScratchFolder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace Forms::Engine;
using namespace Forms::Engine::Testing;
namespace fs = std::filesystem;

namespace {

// A '#' starts a comment only outside a string. Line numbers still count comment and blank lines,
// so the "field" line is number 2, and the blank line yields no entry. Inside strings, \" gives a
// quote; key=value words become attributes and not words.
TEST(DefLexerTest, SplitsWordsStringsAndAttributes)
{
    auto lines =
        Cat::LexDefinitions("# comment\nfield 1 F014 key=0014/001 name=\"A \\\"B\\\" # C\" occ=M # tail\n\n"
                            "set X rpt\n",
                            "t.def");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].number, 2);
    EXPECT_EQ(lines[0].words, (std::vector<std::string>{"field", "1", "F014"}));
    EXPECT_EQ(lines[0].Attr("name"), "A \"B\" # C");
    EXPECT_EQ(lines[0].Attr("key"), "0014/001");
    EXPECT_EQ(lines[0].Attr("occ"), "M");
    EXPECT_EQ(lines[1].words.back(), "rpt");

    // An unterminated string is a kDataError whose message names the file and line as "bad.def:2".
    try {
        Cat::LexDefinitions("set A\nname \"open\n", "bad.def");
        FAIL() << "unterminated string accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Code(), kDataError);
        EXPECT_NE(std::string(e.what()).find("bad.def:2"), std::string::npos);
    }
}

class CatalogueTest : public EngineFixture
{
};

// Entry counts per type and baseline; GENADMIN appears under two baselines, each with its own
// definition.
TEST_F(CatalogueTest, ShippedCatalogueLoadsEveryPackageAndType)
{
    auto cat = Cat::CurrentCatalogue();
    ASSERT_EQ(cat->packages.size(), 3u);
    EXPECT_EQ(cat->packages[0]->id, "APP11C-CH01");

    struct Case
    {
        const char* identifier;
        const char* baseline;
        int entries;
    } cases[] = {{"OPGEN", "APP-11(C) CHANGE01", 13},    {"OPTASK COMMS", "APP-11(C) CHANGE01", 11},
                 {"OPTASK EW", "APP-11(C) CHANGE01", 7}, {"GENADMIN", "APP-11(C) CHANGE01", 7},
                 {"GENADMIN", "APP-11(D) 1", 7},         {"K05.1", "VMF6017C", 4}};
    for (const auto& c : cases) {
        auto t = cat->Find(MsgId{c.identifier, c.baseline, c.identifier});
        ASSERT_TRUE(t) << c.identifier << " " << c.baseline;
        EXPECT_EQ(t.message->Count(), c.entries) << c.identifier;
    }

    auto opgen = cat->Find("OPGEN", "APP-11(C) CHANGE01");
    // Entry 7 of OPGEN opens a segment whose partner, entry 10, closes it, and entry 8 lies inside
    // it with parent 7.
    const auto& start = opgen.message->Entry(7);
    EXPECT_EQ(start.kind, Cat::EntryKind::Start);
    EXPECT_EQ(start.partner, 10);
    EXPECT_EQ(opgen.message->Entry(8).parent, 7);
    EXPECT_EQ(opgen.package->urn, "urn:int:nato:mtf:app-11(c):change01");

    // A user template's basic template still resolves; another type's does not.
    EXPECT_TRUE(cat->Find(MsgId{"OPGEN", "APP-11(C) CHANGE01", "OPGEN#3"}));
    // Find returns an empty result for an unknown type, while RequireType throws for the unknown
    // baseline.
    EXPECT_FALSE(cat->Find(MsgId{"OPGEN", "APP-11(C) CHANGE01", "GENADMIN"}));
    EXPECT_THROW(Cat::RequireType(*cat, MsgId{"OPGEN", "APP-11(Z)", "OPGEN"}), Exception);

    // Both GENADMIN baselines are returned, with APP-11(C) CHANGE01 first.
    auto both = cat->FindAll("GENADMIN", true);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].package->baseline, "APP-11(C) CHANGE01");
}

// BROKEN names a template file T.msg that is never written, so loading it fails. The rebuilt
// catalogue leaves it out and keeps the three shipped packages instead of failing as a whole.
TEST_F(CatalogueTest, FaultyPackageIsSkippedAndStampReloads)
{
    auto first = Cat::CurrentCatalogue();
    auto f = CurrentFolders();
    fs::create_directories(f.schema + "/BROKEN");
    std::ofstream(f.schema + "/BROKEN/package.def") << "package BROKEN\nbaseline \"X 1\"\n"
                                                       "template T file=T.msg\n";
    std::ofstream(f.schema + "/BROKEN/formats.def") << "format A kind=Q\n";
    std::ofstream(f.schema + "/BROKEN/sets.def") << "";
    {
        // The stamp is only moved under the write lock, the same way the package store changes it.
        Cat::WriteLock lock(f);
        Cat::BumpStamp(f);
    }
    auto second = Cat::CurrentCatalogue();
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(second->packages.size(), 3u);
    EXPECT_FALSE(second->FindPackage("BROKEN"));
    // Unchanged stamp: the same snapshot.
    EXPECT_EQ(second.get(), Cat::CurrentCatalogue().get());
}

// The 150 ms pause lets the freshly written stamp age. After it, repeated CurrentCatalogue calls
// leave the read counter unchanged, and only a new bump causes another read.
TEST_F(CatalogueTest, StampIsReadAgainOnlyWhenItsFileChanges)
{
    auto f = CurrentFolders();
    const auto bump = [&] {
        Cat::WriteLock lock(f);
        Cat::BumpStamp(f);
    };
    bump();
    auto first = Cat::CurrentCatalogue();
    // A stamp file only just written is read each time: its times may not yet show a next write.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(first.get(), Cat::CurrentCatalogue().get());
    const std::size_t reads = Cat::StampFileReads();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(first.get(), Cat::CurrentCatalogue().get());
    }
    EXPECT_EQ(Cat::StampFileReads(), reads);
    bump();
    EXPECT_NE(first.get(), Cat::CurrentCatalogue().get());
}

// Inside one CheckOncePerCall scope the stamp is checked once, so five calls add exactly one
// check. The stamp file is written directly, the way another process would write it, and that
// change is seen only in the next scope. A bump made through this process shows at once, even
// inside a scope.
TEST_F(CatalogueTest, OneOperationLooksAtTheStampOnce)
{
    auto f = CurrentFolders();
    const auto first = Cat::CurrentCatalogue();
    {
        const Cat::CheckOncePerCall operation;
        const std::size_t checks = Cat::StampFileChecks();
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(first.get(), Cat::CurrentCatalogue().get());
        }
        EXPECT_EQ(Cat::StampFileChecks(), checks + 1);
        // Another process's change waits for the next operation ...
        Cat::WriteFileAtomically(f.StampFile(), "moved by another process");
        EXPECT_EQ(first.get(), Cat::CurrentCatalogue().get());
    }
    const Cat::CheckOncePerCall next;
    const auto second = Cat::CurrentCatalogue();
    EXPECT_NE(first.get(), second.get());
    // ... and this process's own change shows at once.
    {
        Cat::WriteLock lock(f);
        Cat::BumpStamp(f);
    }
    EXPECT_NE(second.get(), Cat::CurrentCatalogue().get());
}

// Each case overwrites one file of an otherwise loadable package. The error must contain both the
// expected phrase and that file's name.
TEST(DefLoaderTest, CrossReferenceFaultsNameTheFile)
{
    struct Case
    {
        const char* file;
        const char* text;
        const char* expect;
    } cases[] = {
        {"sets.def", "set A\n  field 1 NOPE\n", "unknown format NOPE"},
        {"sets.def", "set A\n  field 1 F1\n  field 3 F1\n", "follow each other"},
        {"sets.def", "set A\n  group 1\n    field 1 F1\n  endgroup\n  group 1\n    field 2 F1\n  endgroup\n",
         "group number used twice"},
        {"sets.def", "set A\n  group 1\n    field 1 F1\n  endgroup\n  field 1 F1\n", "same group"},
        {"sets.def", "set A columnar\n  field 1 F1\n", "must form one group"},
        {"sets.def", "set A columnar\n  group 1\n    field 1 F1 column=\"A/B\"\n  endgroup\n",
         "column header"},
        {"T.msg", "message T\nset NOSUCH\n", "unknown set NOSUCH"},
        {"T.msg", "message T\nstart\nset A\n", "segment not closed"},
        {"formats.def", "format F1 check=P\n  pattern \"([a\"\n", "bad pattern"},
        {"T.msg", "message T\nset A occ=O max=3\n", "max needs rpt"},
        {"T.msg", "message T\nset A occ=C\n", "occ=C needs when"},
        {"T.msg", "message T\nset A occ=O when=A\n", "when needs occ=C"},
        {"T.msg", "message T\nset A occ=C when=A/2\n", "when names no set or field"},
        {"T.msg", "message T\nset A occ=C when=B\n", "when names no set or field"},
    };
    for (const auto& c : cases) {
        const std::string dir = TestSupport::MakeScratchFolder("formsengine-def").string();
        std::ofstream(dir + "/package.def") << "package P\nbaseline \"P 1\"\ntemplate T file=T.msg\n";
        std::ofstream(dir + "/formats.def") << "format F1 min=1 max=5\n";
        std::ofstream(dir + "/sets.def") << "set A\n  field 1 F1\n";
        std::ofstream(dir + "/T.msg") << "message T\nset A\n";
        // Written after the valid defaults, so this case's text replaces exactly one of them.
        std::ofstream(dir + "/" + c.file) << c.text;
        try {
            Cat::LoadPackage(dir);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.file), std::string::npos) << e.what();
        }
        // ADD_FAILURE does not end the test, so each case's scratch folder is removed even when a
        // faulty package was accepted.
        fs::remove_all(dir);
    }
}

} // namespace
