// What vesk-host and the client library it preloads into a daemon say to each other: the setup
// handed over whole or not at all, and every event read back exactly as EventPrinter wrote it.
#include <DaemonChannel.h>
#include <EventPrinter.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace vesk_host;

ClientSetup MakeSetup(std::string scenario, std::string base_dir, bool declare,
                      std::map<std::string, std::set<std::string>> instances) {
    ClientSetup setup;
    setup.scenario = std::move(scenario);
    setup.label = "a/b.scenario";
    setup.base_dir = std::move(base_dir);
    setup.timeout_ms = 10000;
    setup.declare_manifest = declare;
    setup.instances = std::move(instances);
    return setup;
}

void ExpectSame(const ClientSetup& got, const ClientSetup& want) {
    EXPECT_EQ(got.scenario, want.scenario);
    EXPECT_EQ(got.label, want.label);
    EXPECT_EQ(got.base_dir, want.base_dir);
    EXPECT_EQ(got.timeout_ms, want.timeout_ms);
    EXPECT_EQ(got.declare_manifest, want.declare_manifest);
    EXPECT_EQ(got.instances, want.instances);
}

TEST(ClientSetupTest, ComesThroughWhole) {
    const ClientSetup setups[] = {
            MakeSetup("", "", false, {}),
            // Lengths are what delimit fields: text that looks like a field, line ends, NULs.
            MakeSetup("register dm0\n12\nx\n", "/dir with\nline", true,
                      {{"vendor.x@1.0::IVeskService", {"dm0", "radio1"}}, {"other@2.0::IFoo", {}}}),
            MakeSetup(std::string("a\0b", 3), "0\n", true, {{"d", {""}}}),
    };
    for (const ClientSetup& setup : setups) {
        SCOPED_TRACE(setup.scenario);
        ClientSetup got;
        ASSERT_TRUE(DecodeClientSetup(EncodeClientSetup(setup), &got));
        ExpectSame(got, setup);
    }
}

TEST(ClientSetupTest, RefusesAnythingButAWholeSetup) {
    const std::string text = EncodeClientSetup(
            MakeSetup("start\n", "/base", true, {{"vendor.x@1.0::IVeskService", {"dm0"}}}));
    ClientSetup got;
    for (size_t size = 0; size < text.size(); ++size) {
        EXPECT_FALSE(DecodeClientSetup(text.substr(0, size), &got)) << size;
    }
    EXPECT_FALSE(DecodeClientSetup(text + "x", &got));
    std::string other = text;
    other[0] = '9';  // the first field's length
    EXPECT_FALSE(DecodeClientSetup(other, &got));
}

// The line EventPrinter writes for event with --json.
std::string JsonLine(const HostEvent& event) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    PrintOptions options;
    options.json = true;
    EventPrinter printer(out, options);
    printer.Print(event);
    fclose(out);
    std::string line(buffer, size);
    free(buffer);
    EXPECT_FALSE(line.empty());
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

// Text that tests the escapes: quote, backslash, line ends, controls, two-, three- and four-byte
// UTF-8 (the last written as a surrogate pair if at all escaped).
const std::string kHardText =
        "q\"b\\s/n\nr\rt\tc\x01\x1f d\x7f \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80";

TEST(ClientLineTest, ReadsEveryEventAsEventPrinterWroteIt) {
    using Type = HostEvent::Type;
    std::vector<HostEvent> events;
    HostEvent step(Type::kStep);
    step.line = 12;
    step.text = kHardText;
    events.push_back(step);
    for (Type type : {Type::kRequest, Type::kNotification}) {
        HostEvent e(type);
        e.service = "dm0 " + kHardText;
        e.a = -2147483647 - 1;
        e.b = 2147483647;
        e.bytes = {0x00, 0x7f, 0xff, 0x10};
        events.push_back(e);
    }
    HostEvent log(Type::kLog);
    log.priority = 6;  // ERROR
    log.tag = "tag" + kHardText;
    log.text = kHardText;
    events.push_back(log);
    HostEvent property(Type::kProperty);
    property.name = "vendor.sys.modem.logging.status";
    property.value = kHardText;
    property.previous = "";
    events.push_back(property);
    HostEvent status(Type::kStatus);
    status.line = 3;
    status.call = "applyLogMask";
    status.status = -2147483647 - 1;
    status.text = kHardText;
    events.push_back(status);
    HostEvent bare(Type::kStatus);
    bare.line = 4;
    bare.call = "startModemLogging";
    events.push_back(bare);

    for (const HostEvent& want : events) {
        const std::string line = JsonLine(want);
        SCOPED_TRACE(line);
        ClientLine got;
        ASSERT_TRUE(ParseClientLine(line, &got));
        ASSERT_TRUE(got.is_event);
        const HostEvent& e = got.event;
        EXPECT_EQ(e.type, want.type);
        EXPECT_EQ(e.line, want.line);
        EXPECT_EQ(e.text, want.text);
        EXPECT_EQ(e.service, want.service);
        EXPECT_EQ(e.a, want.a);
        EXPECT_EQ(e.b, want.b);
        EXPECT_EQ(e.bytes, want.bytes);
        EXPECT_EQ(e.priority, want.priority);
        EXPECT_EQ(e.tag, want.tag);
        EXPECT_EQ(e.name, want.name);
        EXPECT_EQ(e.value, want.value);
        EXPECT_EQ(e.previous, want.previous);
        EXPECT_EQ(e.call, want.call);
        EXPECT_EQ(e.status, want.status);
        // A line that lost its end is not the event.
        EXPECT_FALSE(ParseClientLine(line.substr(0, line.size() - 1), &got));
    }
}

TEST(ClientLineTest, ReadsControlLines) {
    for (ClientControl control : {ClientControl::kLoaded, ClientControl::kReady,
                                  ClientControl::kExpired, ClientControl::kEnd}) {
        ClientLine got;
        ASSERT_TRUE(ParseClientLine(ControlLine(control, kHardText), &got));
        EXPECT_FALSE(got.is_event);
        EXPECT_EQ(got.control, control);
        EXPECT_EQ(got.detail, kHardText);
    }
}

TEST(ClientLineTest, RefusesWhatNoPrinterWrites) {
    const char* const lines[] = {
            "",
            "{",
            "{}",
            "{\"event\":\"step\"}",
            "{\"event\":\"step\",\"line\":-1,\"step\":\"x\"}",
            "{\"event\":\"step\",\"line\":1,\"step\":\"x\"} ",
            "{\"event\":\"step\",\"line\":1,\"line\":2,\"step\":\"x\"}",
            "{\"event\":\"step\",\"line\":\"1\",\"step\":\"x\"}",
            "{\"event\":\"wave\",\"line\":1}",
            "{\"event\":\"request\",\"service\":\"s\",\"a\":2147483648,\"b\":0,\"hex\":\"00\"}",
            "{\"event\":\"request\",\"service\":\"s\",\"a\":0,\"b\":0,\"hex\":\"0g\"}",
            "{\"event\":\"request\",\"service\":\"s\",\"a\":0,\"b\":0,\"hex\":\"000\"}",
            "{\"event\":\"log\",\"priority\":\"LOUD\",\"tag\":\"t\",\"message\":\"m\"}",
            "{\"event\":\"step\",\"line\":1,\"step\":\"\\ud800\"}",
            "{\"event\":\"step\",\"line\":1,\"step\":\"\\udc00\"}",
            "{\"event\":\"step\",\"line\":1,\"step\":\"\\x\"}",
            "{\"event\":\"step\",\"line\":1,\"step\":\"a\tb\"}",
            "{\"control\":\"later\"}",
    };
    for (const char* line : lines) {
        ClientLine got;
        EXPECT_FALSE(ParseClientLine(line, &got)) << line;
    }
}

}  // namespace
