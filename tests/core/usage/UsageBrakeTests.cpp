#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <nlohmann/json.hpp>

#include "L10n.h"
#include "UsageBrake.h"

using namespace quillmet;
using namespace std::chrono_literals;
using Date = std::chrono::system_clock::time_point;

namespace {

// Runs the brake tests in a fixed time zone so "same day" is deterministic.
class UsageBrakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) savedTZ_ = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override {
        if (savedTZ_) {
            ::setenv("TZ", savedTZ_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
        L10n::setEnglishForTesting(true);
    }

    // Wednesday 2026-03-18 10:00 UTC.
    const Date now = std::chrono::sys_days(std::chrono::year{2026} / 3 / 18) + 10h;

private:
    std::optional<std::string> savedTZ_;
};

UsageBrake brake(UsageChoice choice, std::optional<Date> resetsAt = std::nullopt) {
    return UsageBrake{choice, UsageProvider::claude, "Session · 5 h", 92, resetsAt};
}

} // namespace

TEST_F(UsageBrakeTest, ChoiceRawValues) {
    EXPECT_EQ(usageChoiceRawValue(UsageChoice::finishStep), "finishStep");
    EXPECT_EQ(usageChoiceFromRawValue("keepGoing"), UsageChoice::keepGoing);
    EXPECT_EQ(usageChoiceFromRawValue("pause"), UsageChoice::pause);
    EXPECT_EQ(usageChoiceFromRawValue("Pause"), std::nullopt);
}

TEST_F(UsageBrakeTest, AgentKeys) {
    EXPECT_EQ(UsageBrake::agentKey(UsageProvider::claude), "claude");
    EXPECT_EQ(UsageBrake::agentKey(UsageProvider::codex), "codex");
    EXPECT_EQ(UsageBrake::agentKey(UsageProvider::cursor), std::nullopt);
    EXPECT_EQ(UsageBrake::agentKey(UsageProvider::grok), std::nullopt);
}

TEST_F(UsageBrakeTest, UserMessages) {
    EXPECT_EQ(brake(UsageChoice::keepGoing).userMessage(), "");
    EXPECT_EQ(brake(UsageChoice::finishStep).userMessage(),
              "Quillmet: Claude usage at 92%. Finishing the current step, then stopping.");
    UsageBrake codex{UsageChoice::pause, UsageProvider::codex, "Week", 81, std::nullopt};
    EXPECT_EQ(codex.userMessage(),
              "Quillmet: paused at 81% of your Codex usage window. Send a message to resume.");
}

TEST_F(UsageBrakeTest, ModelContextAndResetPhrase) {
    EXPECT_EQ(brake(UsageChoice::keepGoing, now + 1h).modelContext(now), "");
    EXPECT_EQ(
        brake(UsageChoice::pause).modelContext(now),
        "The user's Claude usage window (Session · 5 h) is 92% used. Through Quillmet, the user paused this "
        "session to save usage, so this tool call was not run. The user will send a message when they want "
        "to "
        "resume. Until then the user wants no further tool calls.");
    EXPECT_EQ(
        brake(UsageChoice::finishStep, now + 4h + 5min).modelContext(now),
        "The user's Claude usage window (Session · 5 h) is 92% used. It resets at 14:05 local time. Through "
        "Quillmet, the user chose to finish the step in progress and stop there to save usage. The user "
        "wants "
        "the current step completed, the code left in a working state, and a short summary of what is done "
        "and "
        "what remains. The user does not want new steps started in this turn.");

    // The next day carries the English weekday, even in French.
    L10n::setEnglishForTesting(false);
    std::string nextDay = brake(UsageChoice::pause, now + 20h).modelContext(now);
    EXPECT_NE(nextDay.find(" It resets at Thu 06:00 local time. Through"), std::string::npos) << nextDay;
}

TEST_F(UsageBrakeTest, HookOutputOnlyForItsEvent) {
    struct Case {
        UsageChoice choice;
        const char* event;
        const char* agent;
    };
    const Case silent[] = {
        {UsageChoice::pause, "PostToolUse", "claude"},
        {UsageChoice::finishStep, "PreToolUse", "claude"},
        {UsageChoice::keepGoing, "PreToolUse", "claude"},
        {UsageChoice::keepGoing, "PostToolUse", "codex"},
        {UsageChoice::pause, "pretooluse", "claude"},
        {UsageChoice::finishStep, "posttooluse", "codex"},
        {UsageChoice::keepGoing, "UserPromptSubmit", "codex"},
    };
    for (const auto& c : silent) {
        EXPECT_EQ(brake(c.choice).hookOutput(c.event, c.agent, now), std::nullopt) << c.event;
    }
}

TEST_F(UsageBrakeTest, HookOutputBytes) {
    const std::string pauseContext = "The user's Claude usage window (Session · 5 h) is 92% used. Through "
                                     "Quillmet, the user paused this session "
                                     "to save usage, so this tool call was not run. The user will send a "
                                     "message when they want to resume. Until "
                                     "then the user wants no further tool calls.";
    const std::string finishContext = "The user's Claude usage window (Session · 5 h) is 92% used. Through "
                                      "Quillmet, the user chose to finish the "
                                      "step in progress and stop there to save usage. The user wants the "
                                      "current step completed, the code left in "
                                      "a working state, and a short summary of what is done and what "
                                      "remains. The user does not want new steps "
                                      "started in this turn.";
    const std::string pauseMessage =
        "Quillmet: paused at 92% of your Claude usage window. Send a message to resume.";
    const std::string finishMessage =
        "Quillmet: Claude usage at 92%. Finishing the current step, then stopping.";

    EXPECT_EQ(
        brake(UsageChoice::pause).hookOutput("PreToolUse", "claude", now),
        R"({"continue":false,"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny",)"
        R"("permissionDecisionReason":")" +
            pauseContext + R"("},"stopReason":")" + pauseMessage + R"("})");
    EXPECT_EQ(brake(UsageChoice::pause).hookOutput("PreToolUse", "codex", now),
              R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny",)"
              R"("permissionDecisionReason":")" +
                  pauseContext + R"("},"systemMessage":")" + pauseMessage + R"("})");
    // A finished step reads the same for both agents.
    std::string finish = R"({"hookSpecificOutput":{"additionalContext":")" + finishContext +
                         R"(","hookEventName":"PostToolUse"},"systemMessage":")" + finishMessage + R"("})";
    EXPECT_EQ(brake(UsageChoice::finishStep).hookOutput("PostToolUse", "claude", now), finish);
    EXPECT_EQ(brake(UsageChoice::finishStep).hookOutput("PostToolUse", "codex", now), finish);
}

TEST_F(UsageBrakeTest, NonASCIITitleStaysValidJSON) {
    UsageBrake accented{UsageChoice::pause, UsageProvider::codex, "Période « é »", 99, std::nullopt};
    auto bytes = accented.hookOutput("PreToolUse", "codex", now);
    ASSERT_TRUE(bytes);
    EXPECT_NE(bytes->find("Période « é »"), std::string::npos);
    auto parsed = nlohmann::json::parse(*bytes);
    EXPECT_EQ(parsed["hookSpecificOutput"]["permissionDecision"], "deny");

    UsageBrake broken{UsageChoice::pause, UsageProvider::codex, "bad \xff title", 99, std::nullopt};
    EXPECT_EQ(broken.hookOutput("PreToolUse", "codex", now), std::nullopt);
}
