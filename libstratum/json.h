#ifndef MORAINE_LIBSTRATUM_JSON_H
#define MORAINE_LIBSTRATUM_JSON_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// The JSON value model and reader the Stratum code is written against. Parsing
// is done by Boost.JSON; the values are our own so that objects keep their
// members in order (duplicates included, the first one wins on lookup) and so
// that reading a value as the wrong type fails with one fixed text:
//   "value is type <actual>, expected <wanted>"
// with the type names "obj", "array", "str", "bool", "int", "real", "null".
namespace json_spirit {

enum Value_type { obj_type, array_type, str_type, bool_type, int_type, real_type, null_type };

// "obj", "array", ... for a type.
const char* type_name(Value_type type);

class Value;
struct Pair;
typedef std::vector<Pair> Object;
typedef std::vector<Value> Array;

class Value {
  public:
    Value() = default;  // null
    Value(const char* s) : type_(str_type), str_(s) {}
    Value(std::string s) : type_(str_type), str_(std::move(s)) {}
    Value(bool b) : type_(bool_type), bool_(b) {}
    Value(int i) : type_(int_type), int_(i) {}
    Value(int64_t i) : type_(int_type), int_(i) {}
    Value(uint64_t u) : type_(int_type), int_(static_cast<int64_t>(u)), is_uint64_(true) {}
    Value(double d) : type_(real_type), real_(d) {}
    Value(Object obj);
    Value(Array arr);

    Value_type type() const { return type_; }
    bool is_null() const { return type_ == null_type; }
    // An integer too large for int64 (read as its 64-bit pattern by get_int64).
    bool is_uint64() const { return is_uint64_; }

    // Each throws std::runtime_error "value is type X, expected Y" on a mismatch.
    const std::string& get_str() const;
    const Object& get_obj() const;
    const Array& get_array() const;
    bool get_bool() const;
    int get_int() const;  // the low 32 bits of the integer
    int64_t get_int64() const;
    uint64_t get_uint64() const;
    double get_real() const;  // an integer is converted

    friend bool operator==(const Value& a, const Value& b);
    friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }

  private:
    void check_type(Value_type wanted) const;

    Value_type type_ = null_type;
    std::string str_;
    bool bool_ = false;
    int64_t int_ = 0;
    bool is_uint64_ = false;
    double real_ = 0;
    // Containers live behind vectors so Value may be used before Pair is complete.
    std::vector<Pair> obj_;
    std::vector<Value> arr_;
};

struct Pair {
    std::string name_;
    Value value_;
    Pair() = default;
    Pair(std::string name, Value value) : name_(std::move(name)), value_(std::move(value)) {}
    friend bool operator==(const Pair& a, const Pair& b) {
        return a.name_ == b.name_ && a.value_ == b.value_;
    }
};

// The first member named `name`, or a null value when there is none.
const Value& find_value(const Object& obj, const std::string& name);

// Thrown by read_range_or_throw; what() says what went wrong and where.
class Error_position : public std::runtime_error {
  public:
    Error_position(unsigned int column, const std::string& reason)
        : std::runtime_error(reason), column_(column) {}
    unsigned int column_;  // 1-based offset into the text
};

// Parses one JSON value starting at `begin` (leading white space skipped) and
// moves `begin` just past it, so the caller can tell whether anything follows.
// Throws Error_position when no complete value starts there.
void read_range_or_throw(std::string::const_iterator& begin, std::string::const_iterator end,
                         Value& value);

// True when the whole of `text` is one JSON value (white space around it allowed).
bool read_string(const std::string& text, Value& value);

}  // namespace json_spirit

#endif
