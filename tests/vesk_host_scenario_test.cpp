// The scenario language of vesk-host: what each step reads as, and every way a scenario is
// refused with its file and line.
#include <Scenario.h>
#include <gtest/gtest.h>

#include <string>

namespace vesk_host {
namespace {

TEST(ScenarioTest, ReadsEveryStepWithItsWordsAndLine) {
    const ScenarioParse parse = ParseScenario(
            "# a comment line\n"
            "\n"
            "register dm0\n"
            "  register\tradio1   # trailing comment\n"
            "callback radio1\n"
            "notify radio1 -7 0x80000000 0aFf00\n"
            "apply a/trace.mask /abs/metrics.metric cfg\n"
            "start\n"
            "stop\n"
            "dump  text with  # hash kept \n"
            "dump\n"
            "release radio1\n",
            "s.scenario");
    ASSERT_TRUE(parse.ok()) << parse.error;
    ASSERT_EQ(parse.steps.size(), 10u);
    const auto& s = parse.steps;

    EXPECT_EQ(s[0].kind, StepKind::kRegister);
    EXPECT_EQ(s[0].name, "dm0");
    EXPECT_EQ(s[0].line, 3u);
    EXPECT_EQ(s[1].name, "radio1");
    EXPECT_EQ(s[1].line, 4u);
    EXPECT_EQ(s[1].text, "register\tradio1");  // as written, comment removed
    EXPECT_EQ(s[2].kind, StepKind::kCallback);

    EXPECT_EQ(s[3].kind, StepKind::kNotify);
    EXPECT_EQ(s[3].a, -7);
    EXPECT_EQ(s[3].b, INT32_MIN);  // hex is the 32-bit pattern
    EXPECT_EQ(s[3].payload, (std::vector<uint8_t>{0x0a, 0xff, 0x00}));

    EXPECT_EQ(s[4].kind, StepKind::kApply);
    EXPECT_EQ(s[4].mask_path, "a/trace.mask");
    EXPECT_EQ(s[4].metric_path, "/abs/metrics.metric");
    EXPECT_EQ(s[4].config_path, "cfg");

    EXPECT_EQ(s[5].kind, StepKind::kStart);
    EXPECT_EQ(s[6].kind, StepKind::kStop);
    EXPECT_EQ(s[7].kind, StepKind::kDump);
    EXPECT_EQ(s[7].dump_text, "text with  # hash kept ");
    EXPECT_EQ(s[8].dump_text, "");
    EXPECT_EQ(s[9].kind, StepKind::kRelease);
    EXPECT_EQ(s[9].line, 12u);
}

TEST(ScenarioTest, AcceptsCrLfLinesAndAMissingFinalLineEnd) {
    const ScenarioParse parse = ParseScenario("register dm0\r\nnotify dm0 1 2 ab\r\nstart", "f");
    ASSERT_TRUE(parse.ok()) << parse.error;
    ASSERT_EQ(parse.steps.size(), 3u);
    EXPECT_EQ(parse.steps[1].payload, std::vector<uint8_t>{0xab});
    EXPECT_EQ(parse.steps[2].kind, StepKind::kStart);
}

TEST(ScenarioTest, EmptyAndCommentOnlyScenariosHaveNoSteps) {
    for (const char* text : {"", "\n\n", "# only\n   # comments\n\t\n"}) {
        const ScenarioParse parse = ParseScenario(text, "f");
        EXPECT_TRUE(parse.ok()) << parse.error;
        EXPECT_TRUE(parse.steps.empty());
    }
}

TEST(ScenarioTest, TheNameMayBeReleasedAndRegisteredAgain) {
    const ScenarioParse parse =
            ParseScenario("register x\nregister x\nrelease x\nregister x\nnotify x 0 0 00\n", "f");
    EXPECT_TRUE(parse.ok()) << parse.error;
}

TEST(ScenarioTest, AServiceNameOfTheFullLengthIsAccepted) {
    const std::string name(kMaxServiceNameLength, 'n');
    EXPECT_TRUE(ParseScenario("register " + name + "\n", "f").ok());
}

struct BadCase {
    const char* text;
    const char* error;
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << testing::PrintToString(std::string(c.text));
}

class BadScenarioTest : public testing::TestWithParam<BadCase> {};

TEST_P(BadScenarioTest, IsRefusedWholeWithFileAndLine) {
    const ScenarioParse parse = ParseScenario(GetParam().text, "dir/x.scenario");
    EXPECT_EQ(parse.error, GetParam().error);
    EXPECT_TRUE(parse.steps.empty());  // nothing of a bad scenario runs
}

INSTANTIATE_TEST_SUITE_P(
        Cases, BadScenarioTest,
        testing::Values(
                BadCase{"register dm0\nfrobnicate dm0\n",
                        "dir/x.scenario:2: unknown step \"frobnicate\" (steps: register, "
                        "release, callback, notify, apply, start, stop, dump)"},
                BadCase{"Register dm0\n",
                        "dir/x.scenario:1: unknown step \"Register\" (steps: register, release, "
                        "callback, notify, apply, start, stop, dump)"},
                BadCase{"register\n",
                        "dir/x.scenario:1: \"register\" takes NAME (1 word), found 0"},
                BadCase{"register a b\n",
                        "dir/x.scenario:1: \"register\" takes NAME (1 word), found 2"},
                BadCase{"register dm0 # comment\ncallback\n",
                        "dir/x.scenario:2: \"callback\" takes NAME (1 word), found 0"},
                BadCase{"register a\nnotify a 1 2\n",
                        "dir/x.scenario:2: \"notify\" takes NAME A B HEX (4 words), found 3"},
                BadCase{"apply m x\n",
                        "dir/x.scenario:1: \"apply\" takes MASK METRIC CONFIG (3 words), found 2"},
                BadCase{"apply m x c d\n",
                        "dir/x.scenario:1: \"apply\" takes MASK METRIC CONFIG (3 words), found 4"},
                BadCase{"start now\n",
                        "dir/x.scenario:1: \"start\" takes no words after it, found 1"},
                BadCase{"stop 5\n", "dir/x.scenario:1: \"stop\" takes no words after it, found 1"},
                BadCase{"register a\nnotify a 1 2 abc\n",
                        "dir/x.scenario:2: notify: bad hex \"abc\": an odd number of digits (two "
                        "make a byte)"},
                BadCase{"register a\nnotify a 1 2 0x00\n",
                        "dir/x.scenario:2: notify: bad hex \"0x00\": \"x\" is not a hexadecimal "
                        "digit"},
                BadCase{"register a\nnotify a 1 2 zz\n",
                        "dir/x.scenario:2: notify: bad hex \"zz\": \"z\" is not a hexadecimal "
                        "digit"},
                BadCase{"register a\nnotify a one 2 00\n",
                        "dir/x.scenario:2: notify: A \"one\" is not a 32-bit integer"},
                BadCase{"register a\nnotify a 2147483648 2 00\n",
                        "dir/x.scenario:2: notify: A \"2147483648\" is not a 32-bit integer"},
                BadCase{"register a\nnotify a -2147483649 2 00\n",
                        "dir/x.scenario:2: notify: A \"-2147483649\" is not a 32-bit integer"},
                BadCase{"register a\nnotify a 1 0x100000000 00\n",
                        "dir/x.scenario:2: notify: B \"0x100000000\" is not a 32-bit integer"},
                BadCase{"register a\nnotify a 1 - 00\n",
                        "dir/x.scenario:2: notify: B \"-\" is not a 32-bit integer"},
                BadCase{"register a\nnotify a 1 0x 00\n",
                        "dir/x.scenario:2: notify: B \"0x\" is not a 32-bit integer"},
                BadCase{"register a\nnotify a 1 -0x5 00\n",
                        "dir/x.scenario:2: notify: B \"-0x5\" is not a 32-bit integer"},
                BadCase{"release dm0\n",
                        "dir/x.scenario:1: release \"dm0\": no service of that name is "
                        "registered at this point of the scenario"},
                BadCase{"register dm0\nrelease dm0\nrelease dm0\n",
                        "dir/x.scenario:3: release \"dm0\": no service of that name is "
                        "registered at this point of the scenario"},
                BadCase{"register dm0\nnotify DM0 1 2 00\n",
                        "dir/x.scenario:2: notify \"DM0\": no service of that name is "
                        "registered at this point of the scenario"},
                BadCase{"register dm0\nrelease dm0\nnotify dm0 1 2 00\n",
                        "dir/x.scenario:3: notify \"dm0\": no service of that name is "
                        "registered at this point of the scenario"},
                BadCase{"register a\n\nstart\x01\n",
                        "dir/x.scenario:3: a control character (0x01) outside a comment"},
                BadCase{"register a\rb\n",
                        "dir/x.scenario:1: a control character (0x0d) outside a comment"},
                BadCase{"dump a\x1b[2J\n",
                        "dir/x.scenario:1: a control character (0x1b) outside a comment"}),
        [](const testing::TestParamInfo<BadCase>& info) {
            return "Case" + std::to_string(info.index);
        });

TEST(ScenarioTest, ControlCharactersAreAllowedInComments) {
    EXPECT_TRUE(ParseScenario("# bell \x07 here\nstart # and \x01 here\n", "f").ok());
}

TEST(ScenarioTest, ANulByteIsRefusedEvenInAComment) {
    const std::string text("start\n# a\0b\n", 12);
    EXPECT_EQ(ParseScenario(text, "f").error, "f:2: a NUL byte; a scenario is text");
}

TEST(ScenarioTest, ANameLongerThanTheLibraryTellsApartIsRefused) {
    const std::string name(kMaxServiceNameLength + 1, 'n');
    EXPECT_EQ(ParseScenario("start\nregister " + name + "\n", "f").error,
              "f:2: service name \"nnnnnnnnnnnnnnnn\"... is 129 characters long; at most 128 "
              "count");
}

TEST(ScenarioTest, MoreDistinctServicesThanTheModemHasHandlersAreRefused) {
    std::string text;
    for (size_t i = 0; i < kMaxServices; ++i) {
        text += "register s" + std::to_string(i) + "\nrelease s" + std::to_string(i) + "\n";
    }
    text += "register s0\n";  // a name seen before takes no new handler
    ASSERT_TRUE(ParseScenario(text, "f").ok());
    text += "register one-too-many\n";
    EXPECT_EQ(ParseScenario(text, "f").error,
              "f:" + std::to_string(2 * kMaxServices + 2) + ": more than " +
                      std::to_string(kMaxServices) + " service names registered in one scenario");
}

}  // namespace
}  // namespace vesk_host
