#include "libstratum/json.h"

#include <gtest/gtest.h>

#include <functional>

using namespace json_spirit;

namespace {

Value parse(const std::string& text) {
    Value v;
    EXPECT_TRUE(read_string(text, v)) << text;
    return v;
}

std::string type_error_of(const std::function<void()>& read) {
    try {
        read();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(JsonValue, EachTypeReadsAsItselfAndNamesItselfInTypeErrors) {
    struct Case {
        const char* text;
        Value_type type;
        const char* name;
    };
    const Case cases[] = {
        {"{\"a\":1}", obj_type, "obj"}, {"[1,2]", array_type, "array"}, {"\"x\"", str_type, "str"},
        {"true", bool_type, "bool"},    {"-7", int_type, "int"},        {"1.5", real_type, "real"},
        {"null", null_type, "null"},
    };
    for (const Case& c : cases) {
        const Value v = parse(c.text);
        EXPECT_EQ(v.type(), c.type) << c.text;
        EXPECT_STREQ(type_name(v.type()), c.name);
        const std::string prefix = std::string("value is type ") + c.name + ", expected ";
        const std::pair<Value_type, std::function<void()>> readers[] = {
            {str_type, [&] { v.get_str(); }},     {int_type, [&] { v.get_int64(); }},
            {bool_type, [&] { v.get_bool(); }},   {obj_type, [&] { v.get_obj(); }},
            {array_type, [&] { v.get_array(); }},
        };
        for (const auto& r : readers) {
            if (r.first == c.type) continue;
            EXPECT_EQ(type_error_of(r.second), prefix + type_name(r.first)) << c.text;
        }
    }
}

TEST(JsonValue, ReadsContentsOfEveryType) {
    const Value v = parse(
        " {\"s\":\"a\\\"b\\u00e9\",\"b\":false,\"i\":4294967297,\"r\":2.5,\"n\":null,"
        "\"a\":[1,\"two\",[]],\"big\":18446744073709551615} ");
    const Object& o = v.get_obj();
    ASSERT_EQ(o.size(), 7u);
    EXPECT_EQ(o[0].name_, "s");
    EXPECT_EQ(find_value(o, "s").get_str(), "a\"b\xc3\xa9");
    EXPECT_FALSE(find_value(o, "b").get_bool());
    EXPECT_EQ(find_value(o, "i").get_int64(), 4294967297LL);
    EXPECT_EQ(find_value(o, "i").get_int(), 1);  // low 32 bits
    EXPECT_DOUBLE_EQ(find_value(o, "r").get_real(), 2.5);
    EXPECT_DOUBLE_EQ(find_value(o, "i").get_real(), 4294967297.0);
    EXPECT_TRUE(find_value(o, "n").is_null());
    const Array& a = find_value(o, "a").get_array();
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[1].get_str(), "two");
    EXPECT_TRUE(a[2].get_array().empty());
    EXPECT_TRUE(find_value(o, "big").is_uint64());
    EXPECT_EQ(find_value(o, "big").get_uint64(), 18446744073709551615ULL);
}

TEST(JsonValue, FirstOfDuplicateMembersWinsAndMissingMemberIsNull) {
    const Object o = parse("{\"id\":1,\"id\":2}").get_obj();
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(find_value(o, "id").get_int64(), 1);
    EXPECT_TRUE(find_value(o, "ID").is_null());
}

TEST(JsonReader, ReadRangeStopsRightAfterOneValue) {
    struct Case {
        std::string text;
        size_t consumed;
    };
    const Case cases[] = {
        {"{}", 2}, {"{} ", 2}, {"{}{}", 2}, {"  [1] x", 5}, {"42", 2}, {"\"s\"\r", 3},
    };
    for (const Case& c : cases) {
        std::string::const_iterator begin = c.text.begin();
        Value v;
        read_range_or_throw(begin, c.text.end(), v);
        EXPECT_EQ(static_cast<size_t>(begin - c.text.begin()), c.consumed) << c.text;
    }
}

TEST(JsonReader, RefusesWhatIsNotOneCompleteValue) {
    const std::string bad[] = {"", "   ", "{", "{\"a\":}", "[1,]", "nul", "{'a':1}", "\"open"};
    for (const std::string& text : bad) {
        std::string::const_iterator begin = text.begin();
        Value v;
        EXPECT_THROW(read_range_or_throw(begin, text.end(), v), Error_position) << text;
        EXPECT_FALSE(read_string(text, v)) << text;
    }
    Value v;
    EXPECT_FALSE(read_string("{}{}", v));
    EXPECT_FALSE(read_string("{} x", v));
    EXPECT_TRUE(read_string("{}\r\n", v));
}

TEST(JsonReader, KeepsBytesThatAreNotUtf8) {
    const Value v = parse("[\"\xff\xfe\"]");
    EXPECT_EQ(v.get_array()[0].get_str(), "\xff\xfe");
}
