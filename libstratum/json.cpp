#include "libstratum/json.h"

#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>

namespace json_spirit {

const char* type_name(Value_type type) {
    switch (type) {
        case obj_type:
            return "obj";
        case array_type:
            return "array";
        case str_type:
            return "str";
        case bool_type:
            return "bool";
        case int_type:
            return "int";
        case real_type:
            return "real";
        case null_type:
            return "null";
    }
    return "null";
}

Value::Value(Object obj) : type_(obj_type), obj_(std::move(obj)) {}
Value::Value(Array arr) : type_(array_type), arr_(std::move(arr)) {}

void Value::check_type(Value_type wanted) const {
    if (type_ != wanted)
        throw std::runtime_error(std::string("value is type ") + type_name(type_) + ", expected " +
                                 type_name(wanted));
}

const std::string& Value::get_str() const {
    check_type(str_type);
    return str_;
}
const Object& Value::get_obj() const {
    check_type(obj_type);
    return obj_;
}
const Array& Value::get_array() const {
    check_type(array_type);
    return arr_;
}
bool Value::get_bool() const {
    check_type(bool_type);
    return bool_;
}
int Value::get_int() const {
    check_type(int_type);
    return static_cast<int>(int_);
}
int64_t Value::get_int64() const {
    check_type(int_type);
    return int_;
}
uint64_t Value::get_uint64() const {
    check_type(int_type);
    return static_cast<uint64_t>(int_);
}
double Value::get_real() const {
    if (type_ == int_type)
        return is_uint64_ ? static_cast<double>(static_cast<uint64_t>(int_))
                          : static_cast<double>(int_);
    check_type(real_type);
    return real_;
}

bool operator==(const Value& a, const Value& b) {
    if (a.type_ != b.type_) return false;
    switch (a.type_) {
        case obj_type:
            return a.obj_ == b.obj_;
        case array_type:
            return a.arr_ == b.arr_;
        case str_type:
            return a.str_ == b.str_;
        case bool_type:
            return a.bool_ == b.bool_;
        case int_type:
            return a.int_ == b.int_;
        case real_type:
            return a.real_ == b.real_;
        case null_type:
            return true;
    }
    return false;
}

const Value& find_value(const Object& obj, const std::string& name) {
    static const Value null_value;
    for (const Pair& p : obj)
        if (p.name_ == name) return p.value_;
    return null_value;
}

namespace {

// Builds our values from Boost.JSON's parse events.
class TreeBuilder {
  public:
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    using error_code = boost::json::error_code;
    using string_view = boost::json::string_view;

    Value result;

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }
    bool on_array_begin(error_code&) {
        frames_.push_back(Frame{false, {}, {}, {}});
        return true;
    }
    bool on_array_end(std::size_t, error_code&) {
        Frame f = std::move(frames_.back());
        frames_.pop_back();
        return put(Value(std::move(f.array)));
    }
    bool on_object_begin(error_code&) {
        frames_.push_back(Frame{true, {}, {}, {}});
        return true;
    }
    bool on_object_end(std::size_t, error_code&) {
        Frame f = std::move(frames_.back());
        frames_.pop_back();
        return put(Value(std::move(f.object)));
    }
    bool on_string_part(string_view s, std::size_t, error_code&) {
        text_.append(s.data(), s.size());
        return true;
    }
    bool on_string(string_view s, std::size_t, error_code&) {
        text_.append(s.data(), s.size());
        std::string str;
        str.swap(text_);
        return put(Value(std::move(str)));
    }
    bool on_key_part(string_view s, std::size_t, error_code&) {
        text_.append(s.data(), s.size());
        return true;
    }
    bool on_key(string_view s, std::size_t, error_code&) {
        text_.append(s.data(), s.size());
        frames_.back().key.swap(text_);
        text_.clear();
        return true;
    }
    bool on_number_part(string_view, error_code&) { return true; }
    bool on_int64(int64_t i, string_view, error_code&) { return put(Value(i)); }
    bool on_uint64(uint64_t u, string_view, error_code&) { return put(Value(u)); }
    bool on_double(double d, string_view, error_code&) { return put(Value(d)); }
    bool on_bool(bool b, error_code&) { return put(Value(b)); }
    bool on_null(error_code&) { return put(Value()); }
    bool on_comment_part(string_view, error_code&) { return true; }
    bool on_comment(string_view, error_code&) { return true; }

  private:
    struct Frame {
        bool is_object;
        std::string key;
        Object object;
        Array array;
    };

    bool put(Value v) {
        if (frames_.empty()) {
            result = std::move(v);
        } else if (frames_.back().is_object) {
            Frame& f = frames_.back();
            f.object.emplace_back(std::move(f.key), std::move(v));
            f.key.clear();
        } else {
            frames_.back().array.push_back(std::move(v));
        }
        return true;
    }

    std::vector<Frame> frames_;
    std::string text_;
};

// White space as JSON defines it.
bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

boost::json::parse_options reader_options() {
    boost::json::parse_options opt;
    // Pools send arbitrary bytes in strings; they are kept as they are.
    opt.allow_invalid_utf8 = true;
    opt.max_depth = 64;
    return opt;
}

}  // namespace

void read_range_or_throw(std::string::const_iterator& begin, std::string::const_iterator end,
                         Value& value) {
    const std::size_t size = static_cast<std::size_t>(end - begin);
    const char* data = size ? &*begin : "";
    boost::json::basic_parser<TreeBuilder> parser(reader_options());
    boost::json::error_code ec;
    // more=true: stop right after the value instead of demanding the end of input.
    std::size_t used = parser.write_some(true, data, size, ec);
    if (!ec && !parser.done()) {
        // The input ended inside the value (or before one): finish with no more data.
        used += parser.write_some(false, data + used, 0, ec);
    }
    if (ec || !parser.done())
        throw Error_position(static_cast<unsigned int>(used + 1),
                             ec ? ec.message() : std::string("incomplete JSON value"));
    // The parser also takes the white space after the value; no value ends in
    // white space, so give it back.
    while (used > 0 && is_json_space(data[used - 1])) --used;
    value = std::move(parser.handler().result);
    begin += static_cast<std::ptrdiff_t>(used);
}

bool read_string(const std::string& text, Value& value) {
    std::string::const_iterator begin = text.begin();
    try {
        read_range_or_throw(begin, text.end(), value);
    } catch (const Error_position&) {
        return false;
    }
    return std::all_of(begin, text.end(), is_json_space);
}

}  // namespace json_spirit
