#include "common/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrik;
using nlohmann::ordered_json;

namespace {

struct WriteCase {
    const char* name;
    ordered_json value;
    JsonForm form;
    std::string expected;
};

constexpr JsonForm kCompact{};
constexpr JsonForm kSorted{.sortedKeys = true};
constexpr JsonForm kEscaped{.escapeSlashes = true};

ordered_json declared(std::initializer_list<std::pair<const char*, ordered_json>> members)
{
    ordered_json o = ordered_json::object();
    for (const auto& [k, v] : members)
        o[k] = v;
    return o;
}

} // namespace

TEST(JsonWrite, Forms)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const WriteCase cases[] = {
        {"declared order kept", declared({{"b", 1}, {"a", 2}}), kCompact, R"({"b":1,"a":2})"},
        {"sorted order", declared({{"b", 1}, {"a", 2}}), kSorted, R"({"a":2,"b":1})"},
        {"sorted at every level",
         declared({{"z", declared({{"y", 1}, {"x", ordered_json::array({declared({{"q", 1}, {"p", 2}})})}})}, {"a", nullptr}}), kSorted,
         R"({"a":null,"z":{"x":[{"p":2,"q":1}],"y":1}})"},
        // UTF-8 byte order, not UTF-16 order: U+1F600 sorts after U+FF5A.
        {"sorted by code point", declared({{"\xF0\x9F\x98\x80", 1}, {"\xEF\xBD\x9A", 2}, {"\xC3\xA9", 3}, {"z", 4}, {"Z", 5}, {"a", 6}}),
         kSorted, "{\"Z\":5,\"a\":6,\"z\":4,\"\xC3\xA9\":3,\"\xEF\xBD\x9A\":2,\"\xF0\x9F\x98\x80\":1}"},
        {"slashes raw", ordered_json("http://x/y"), kCompact, R"("http://x/y")"},
        {"slashes escaped", declared({{"a/b", "c/d"}}), kEscaped, R"({"a\/b":"c\/d"})"},
        {"non-ASCII raw", ordered_json("I\xC5\x9F\xC4\xB1k \xF0\x9F\x98\x80 \xE2\x80\xA8"), kCompact,
         "\"I\xC5\x9F\xC4\xB1k \xF0\x9F\x98\x80 \xE2\x80\xA8\""},
        {"control characters", ordered_json(std::string("\"\\\b\f\n\r\t\x01\x1f\x7f", 10) + std::string(1, '\0')), kCompact,
         "\"\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\\u0000\""},
        {"non-finite doubles", ordered_json::array({nan, inf, -inf}), kCompact, "[null,null,null]"},
        {"doubles", ordered_json::array({1.0, 0.1, -0.0, 1e21, 2.5e-7}), kCompact, "[1.0,0.1,-0.0,1e+21,2.5e-07]"},
        {"integers", ordered_json::array({0, -42, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max()}),
         kCompact, "[0,-42,-9223372036854775808,18446744073709551615]"},
        {"empty containers", declared({{"o", ordered_json::object()}, {"a", ordered_json::array()}}), kCompact, R"({"o":{},"a":[]})"},
        {"pretty",
         declared({{"b", ordered_json::array({1, "x/y"})}, {"a", declared({{"c", ordered_json::object()}, {"d", ordered_json::array()}})}}),
         JsonForm{.pretty = true, .sortedKeys = true},
         "{\n  \"a\": {\n    \"c\": {},\n    \"d\": []\n  },\n  \"b\": [\n    1,\n    \"x/y\"\n  ]\n}"},
        {"pretty scalar", ordered_json(true), JsonForm{.pretty = true}, "true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Json::write(c.value, c.form), c.expected);
        // What we write, we read back as the same value.
        const auto back = Json::parseOrdered(c.expected);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(Json::write(*back, c.form), c.expected);
    }
}

TEST(JsonWrite, PlainJsonObjectsAreAlwaysInByteOrder)
{
    nlohmann::json j = {{"\xC3\xA9", 1}, {"b", 2}, {"B", 3}};
    EXPECT_EQ(Json::write(j), "{\"B\":3,\"b\":2,\"\xC3\xA9\":1}");
}

TEST(JsonWrite, ValuesWithoutJsonFormFail)
{
    const ordered_json cases[] = {
        ordered_json("bad \xC3 utf8"), ordered_json("surrogate \xED\xA0\x80"), ordered_json("overlong \xC0\xAF"),
        declared({{"key \xFF", 1}}),   ordered_json::binary({1, 2}),
    };
    for (const auto& value : cases) {
        EXPECT_THROW(Json::write(value), JsonError);
        EXPECT_FALSE(Json::tryWrite(value).has_value());
    }
    ordered_json deep = 1;
    for (int i = 0; i < Json::kMaxDepth + 1; ++i)
        deep = ordered_json::array({std::move(deep)});
    EXPECT_FALSE(Json::tryWrite(deep).has_value());
}

TEST(JsonParse, AcceptsStrictTextAndKeepsDeclaredOrder)
{
    const auto ordered = Json::parseOrdered(R"( {"b":1,"a":[true,null,"\u00e9\/"]} )");
    ASSERT_TRUE(ordered.has_value());
    EXPECT_EQ(Json::write(*ordered), "{\"b\":1,\"a\":[true,null,\"\xC3\xA9/\"]}");

    const std::string deepButAllowed = std::string(Json::kMaxDepth, '[') + std::string(Json::kMaxDepth, ']');
    EXPECT_TRUE(Json::parse(deepButAllowed).has_value());
    // Brackets inside strings do not count as nesting.
    EXPECT_TRUE(Json::parse("\"" + std::string(2000, '[') + "\"").has_value());
}

TEST(JsonParse, RejectsWithoutThrowing)
{
    const std::string cases[] = {
        "",        "{\"a\":1} x",  "{\"a\":1,}", "// c\n{}",
        "{'a':1}", "\"bad \xC3\"", "[1,2",       std::string(Json::kMaxDepth + 1, '[') + std::string(Json::kMaxDepth + 1, ']'),
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text.substr(0, 20));
        std::string error;
        EXPECT_FALSE(Json::parse(text, &error).has_value());
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(Json::parseOrdered(text).has_value());
    }
}

TEST(JsonQString, RoundTripsAsUtf8)
{
    const QString text = QString::fromUtf8("a/\xC3\xA9 \xF0\x9F\x98\x80");
    nlohmann::json j = {{"t", text}};
    EXPECT_EQ(Json::write(j), "{\"t\":\"a/\xC3\xA9 \xF0\x9F\x98\x80\"}");
    EXPECT_EQ(j["t"].get<QString>(), text);
}
