/*
 * Checks what reaches the log: the function and logger name of a line, its text as UTF-8, and the
 * masking of personal data. A LogCapture set to a level collects the lines written while it lives,
 * and the tests read them back from it. Level and masking are settings of the logger as a whole,
 * so a test that changes one has to put it back.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/logger/Log.h"
#include "support/LogCapture.h"

namespace vyn::log {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.test");

// A member function in an unnamed namespace, so that the logged name has a namespace, a class and
// an unnamed part to get right.
struct Widget {
    void report(int value) const { VYN_LOG_WARNING(kLogger) << "value " << value; }
};

TEST(Logger, LineCarriesQualifiedFunctionAndLoggerName) {
    test::LogCapture capture(VYN_LOG_LEVEL_WARNING);
    Widget{}.report(7);
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].logger, "vyn.test");
    EXPECT_EQ(lines[0].function, "vyn::log::{anonymous}::Widget::report");
    EXPECT_EQ(lines[0].message, "value 7");
}

TEST(Logger, DisabledLevelBuildsNoMessage) {
    test::LogCapture capture(VYN_LOG_LEVEL_INFO);
    int built = 0;
    auto expensive = [&] {
        ++built;
        return "text";
    };
    VYN_LOG_DEBUG(kLogger) << expensive();
    VYN_LOG_INFO(kLogger) << expensive();
    // The streamed expression is evaluated only if its level is enabled. At INFO the debug line
    // skips the call and the info line makes it, so the count is 1.
    EXPECT_EQ(built, 1);
    EXPECT_FALSE(VYNLog_isDebugEnabled(kLogger));
    EXPECT_TRUE(capture.contains("text"));
}

TEST(Logger, QualifiedFunctionNames) {
    const struct {
        const char* pretty;
        const char* qualified;
    } cases[] = {
        {"void vyn::http::CurlHttpUtils::configureEasyRequest(CURL*, int)",
         "vyn::http::CurlHttpUtils::configureEasyRequest"},
        {"vyn::Foo::Foo()", "vyn::Foo::Foo"},
        {"std::map<int, std::string> vyn::a::B<T>::get() const [with T = int]", "vyn::a::B<T>::get"},
        {"bool vyn::X::operator()(int) const", "vyn::X::operator()"},
        {"void vyn::log::{anonymous}::Widget::report(int) const", "vyn::log::{anonymous}::Widget::report"},
        {"void vyn::log::(anonymous namespace)::Widget::report(int) const", "vyn::log::{anonymous}::Widget::report"},
        {"main", "main"},
    };
    for (const auto& c : cases) {
        // Return type, parameters, trailing const and template bindings are dropped. Both
        // spellings of the unnamed namespace become {anonymous}, and the parentheses of operator()
        // must not be taken for the parameter list.
        EXPECT_EQ(qualifiedFunctionName(c.pretty), c.qualified) << c.pretty;
    }
}

TEST(Logger, WideTextIsWrittenAsUtf8AndWhatIsNoCharacterAsAReplacement) {
    const struct {
        std::wstring text;
        std::string written;
    } cases[] = {
        {L"a\u00e9\u20ac\U0001F600", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)), "\xEF\xBF\xBD"},
        {std::wstring(1, static_cast<wchar_t>(0x110000)), "\xEF\xBF\xBD"},
        {std::wstring(1, static_cast<wchar_t>(-1)), "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        test::LogCapture capture(VYN_LOG_LEVEL_WARNING);
        VYNLog(kLogger, VYN_LOG_LEVEL_WARNING, __FILE__, __LINE__, "test", c.text);
        const auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        // A surrogate such as 0xD800 and values beyond 0x10FFFF are no characters; each becomes
        // U+FFFD, which is EF BF BD in UTF-8.
        EXPECT_EQ(lines[0].message, c.written);
    }
}

TEST(Logger, PersonalDataIsMaskedConsistentlyUntilSwitchedOff) {
    auto& controller = VYN::vynlogger::LogController::GetInstance();
    ASSERT_TRUE(controller.isPersonalDataMasking());
    const std::string host = "alice.corp.example";
    EXPECT_EQ(pii(host), pii(host));
    EXPECT_NE(pii(host), pii("bob.corp.example"));
    EXPECT_EQ(pii(host).find("alice"), std::string::npos);
    controller.setPersonalDataMasking(false);
    EXPECT_EQ(pii(host), host);
    // The controller is shared by the whole process, so masking is switched on again for the tests
    // that follow.
    controller.setPersonalDataMasking(true);
}

}  // namespace
}  // namespace vyn::log
