// The undo stack as the browser drives it: edits pushed by handlers, undo and redo through the
// dispatch, compound groups, reset, and long histories.
#include "proxy/tests/ProxyTestSupport.h"

#include <functional>
#include <pthread.h>

using namespace TealProxy::ProxyFunctions;
using ProxyTest::Dispatch;

namespace {

// An edit that answers what was undone or redone, with the collect flag and the "do" state.
class RecordedEdit : public UndoElement
{
public:
    RecordedEdit(ProxyContext& context, std::string name)
        : UndoElement(context, "valueChanged"), name_(std::move(name))
    {
    }
    std::string Undo() override { return Answer("undo"); }
    std::string Redo() override { return Answer("redo"); }

private:
    std::string Answer(const std::string& what)
    {
        JsonUtil::Value answer = JsonUtil::Value::object();
        JsonUtil::SetString(answer, "command", what + " " + name_);
        AddCollectFlagToJson(answer);
        Context().AddUndoStateToJson(answer);
        return JsonUtil::Write(answer);
    }
    std::string name_;
};

class UndoStackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An edit handler that pushes one element per call, or two when asked.
        context_.Operations().Set(
            "changeFieldValue", [](ProxyContext& context, const std::string& arguments) {
                const JsonUtil::Value args = JsonUtil::Parse(arguments);
                const int pushes = JsonUtil::GetInt(args, "pushes", 1);
                for (int i = 0; i < pushes; ++i) {
                    context.PushUndo(
                        std::make_shared<RecordedEdit>(context, JsonUtil::GetString(args, "name", "")));
                }
                JsonUtil::Value answer = JsonUtil::Value::object();
                context.AddUndoStateToJson(answer);
                return JsonUtil::Write(answer);
            });
    }

    std::string Edit(const std::string& name)
    {
        return Call("changeFieldValue", R"({"name":")" + name + R"("})");
    }
    std::string Call(const std::string& name, const std::string& arguments = "{}")
    {
        const ProxyTest::Answer answer = Dispatch(context_, name, arguments);
        EXPECT_EQ(answer.status, 200) << name << ": " << answer.text;
        return answer.text;
    }

    ProxyTest::ScratchFolder home_;
    ProxyContext context_{nullptr, ProxyTest::Settings(home_.Path())};
};

TEST_F(UndoStackTest, UndoAndRedoWalkTheEditsAndANewEditDropsTheRedoTail)
{
    EXPECT_EQ(Edit("e1"), R"({"do":{"seq":1,"undo":true,"undotip":"valueChanged","redo":false}})");
    Edit("e2");
    Edit("e3");
    EXPECT_EQ(
        Call("undo"),
        R"({"command":"undo e3","doCollect":false,"do":{"seq":2,"undo":true,"undotip":"valueChanged","redo":true,"redotip":"valueChanged"}})");
    EXPECT_EQ(
        Call("undo"),
        R"({"command":"undo e2","doCollect":false,"do":{"seq":1,"undo":true,"undotip":"valueChanged","redo":true,"redotip":"valueChanged"}})");
    EXPECT_EQ(
        Call("redo"),
        R"({"command":"redo e2","doCollect":false,"do":{"seq":2,"undo":true,"undotip":"valueChanged","redo":true,"redotip":"valueChanged"}})");
    EXPECT_EQ(Edit("e4"), R"({"do":{"seq":4,"undo":true,"undotip":"valueChanged","redo":false}})");
    EXPECT_EQ(
        Call("redo"),
        R"({"nothingToRedo":true,"do":{"seq":4,"undo":true,"undotip":"valueChanged","redo":false},"doCollect":false})");
    EXPECT_TRUE(context_.Changed());
}

// Undo at the bottom and redo at the top say that there is nothing to do, with the undo state, and
// change nothing.
TEST_F(UndoStackTest, UndoAtTheBottomAndRedoAtTheTopSayThereIsNothingToDo)
{
    EXPECT_EQ(Call("undo"),
              R"({"nothingToUndo":true,"do":{"seq":0,"undo":false,"redo":false},"doCollect":false})");
    Edit("e1");
    EXPECT_EQ(JsonUtil::Parse(Call("redo"))["nothingToRedo"], true);
    Call("undo");
    EXPECT_EQ(JsonUtil::Parse(Call("undo"))["nothingToUndo"], true);
    JsonUtil::Value state = JsonUtil::Value::object();
    context_.AddUndoStateToJson(state);
    EXPECT_EQ(JsonUtil::Write(state),
              R"({"do":{"seq":0,"undo":false,"redo":true,"redotip":"valueChanged"}})");
}

TEST_F(UndoStackTest, ACompoundGroupIsUndoneAndRedoneWithCollectUntilItsEnd)
{
    Call("beginCompoundOperation");
    Edit("g1");
    Edit("g2");
    Edit("g3");
    Call("endCompoundOperation");
    const auto collect = [](const std::string& answer) {
        return JsonUtil::Parse(answer)["doCollect"].get<bool>();
    };
    EXPECT_TRUE(collect(Call("undo")));  // g3 continues the group
    EXPECT_TRUE(collect(Call("undo")));  // g2
    EXPECT_FALSE(collect(Call("undo"))); // g1 starts it
    EXPECT_TRUE(collect(Call("redo")));  // g1 is in the group
    EXPECT_TRUE(collect(Call("redo")));  // g2
    EXPECT_FALSE(collect(Call("redo"))); // g3 ended it
}

TEST_F(UndoStackTest, UndoInsideAnOpenCompoundOperationClosesIt)
{
    Edit("e1");
    Call("beginCompoundOperation");
    Call("beginCompoundOperation");
    Edit("g1");
    EXPECT_EQ(context_.UndoHistory().CompoundDepth(), 2);
    Call("undo");
    EXPECT_EQ(context_.UndoHistory().CompoundDepth(), 0);
    Call("endCompoundOperation"); // nothing open: no change
    EXPECT_EQ(context_.UndoHistory().CompoundDepth(), 0);
}

TEST_F(UndoStackTest, ResetEmptiesTheStackButSeqNumbersGoOn)
{
    Edit("e1");
    Edit("e2");
    Call("undo");
    EXPECT_EQ(Call("resetUndoStack"), R"({"do":{"seq":0,"undo":false,"redo":false}})");
    EXPECT_TRUE(JsonUtil::Parse(Call("undo")).contains("nothingToUndo"));
    EXPECT_TRUE(JsonUtil::Parse(Call("redo")).contains("nothingToRedo"));
    EXPECT_EQ(JsonUtil::Parse(Edit("e3"))["do"]["seq"], 3);
}

TEST_F(UndoStackTest, OnlyOnePushPerCallOutsideACompoundOperation)
{
    const ProxyTest::Answer twice = Dispatch(context_, "changeFieldValue", R"({"pushes":2})");
    EXPECT_EQ(twice.status, 500);
    EXPECT_EQ(twice.text, "PushUndoElement not allowed here");
    // Undo and redo take the permission away too; force and open groups do not need it.
    Call("undo");
    EXPECT_THROW(context_.PushUndo(std::make_shared<RecordedEdit>(context_, "x")), std::runtime_error);
    context_.PushUndo(std::make_shared<RecordedEdit>(context_, "forced"), true);
    Call("beginCompoundOperation");
    EXPECT_EQ(Dispatch(context_, "changeFieldValue", R"({"pushes":3})").status, 200);
    Call("endCompoundOperation");
}

// Runs work on a thread of its own whose stack holds stackBytes, and waits for it.
void RunOnStackOf(std::size_t stackBytes, std::function<void()> work)
{
    pthread_attr_t attributes{};
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
    pthread_t thread{};
    const int started = pthread_create(
        &thread, &attributes,
        [](void* given) -> void* {
            (*static_cast<std::function<void()>*>(given))();
            return nullptr;
        },
        &work);
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(started, 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

// The history's life on a stack of 256 KiB: releasing its 20,000 elements one destructor inside
// the next would take megabytes of it and end the program.
TEST_F(UndoStackTest, LongHistoriesAreReleasedWithoutDeepRecursion)
{
    constexpr int kEdits = 20000;
    RunOnStackOf(std::size_t{256} << 10U, [this] {
        ProxyContext context(nullptr, ProxyTest::Settings(home_.Path()));
        for (int i = 0; i < kEdits; ++i) {
            context.PushUndo(std::make_shared<RecordedEdit>(context, ""), true);
        }
        context.ResetUndoStack();
        for (int i = 0; i < kEdits; ++i) {
            context.PushUndo(std::make_shared<RecordedEdit>(context, ""), true);
        }
        // Undo half of them, then one edit drops the long redo tail.
        for (int i = 0; i < kEdits / 2; ++i) {
            context.UndoHistory().Undo();
        }
        context.PushUndo(std::make_shared<RecordedEdit>(context, ""), true);
        for (int i = 0; i < kEdits; ++i) {
            context.PushUndo(std::make_shared<RecordedEdit>(context, ""), true);
        }
    }); // the context goes with its whole history
}

} // namespace
