/*
 * Checks copyJavaString against a fake JNI environment: on success the target receives the
 * characters and they are released once, while a refusal prints the reason with the caller's
 * description in front and keeps the old target.
 */
#include <gtest/gtest.h>

#include "service/jni_strings.h"
#include "support/fake_jni_env.h"

namespace {

TEST(CopyJavaString, CopiesTheCharactersUnchangedAndReleasesThem) {
    FakeJni jni;
    std::string out = "old";
    // The two escaped bytes are one UTF-8 character. The literal is split before "e" because e is
    // a hex digit and would otherwise join the escape.
    ASSERT_TRUE(copyJavaString(jni.env(), jni.newString("models/tr\xc3\xa9""e"), "prefix", out));
    EXPECT_EQ(out, "models/tr\xc3\xa9""e");
    EXPECT_EQ(jni.stringsObtained, 1);
    EXPECT_EQ(jni.stringsReleased, 1);
    EXPECT_EQ(jni.badAccesses, 0);
}

struct RefusalCase {
    const char* name;
    bool nullString;
    bool failStrings;
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class CopyJavaStringRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CopyJavaStringRefusal, SaysWhyAndLeavesTheTargetAlone) {
    const RefusalCase& c = GetParam();
    FakeJni jni;
    jni.failStrings = c.failStrings;
    jstring text = c.nullString ? nullptr : jni.newString("x");
    std::string out = "old";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(copyJavaString(jni.env(), text, "init: the tree path prefix", out));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(out, "old");
    // Nothing was obtained in either case, so a release here would have no matching get.
    EXPECT_EQ(jni.stringsReleased, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, CopyJavaStringRefusal,
    ::testing::Values(RefusalCase{"null_string", true, false, "init: the tree path prefix is null\n"},
                      RefusalCase{"characters_unavailable", false, true,
                                  "init: the tree path prefix: the characters could not be obtained\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
