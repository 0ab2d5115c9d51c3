#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavrik {

// How a JSON text is laid out. Every form writes non-ASCII text as raw UTF-8
// (never \uXXXX), escapes '"', '\\' and the control characters U+0000..U+001F
// (\b \f \n \r \t, else \u00xx in lower-case hex), and writes a non-finite
// double as null. Doubles use the shortest text that reads back to the same
// value and keep a ".0" when integral, so they read back as doubles.
//
// Compact: no white space at all: {"a":1,"b":[1,2]}
// Pretty: one member or element per line, two spaces of indent per level,
// ": " after a key, empty containers as {} and []:
//   {
//     "a": 1,
//     "b": [
//       1,
//       2
//     ]
//   }
// No line feed follows the last brace in either form.
struct JsonForm {
    bool pretty = false;
    // Keys in ascending order of their UTF-8 bytes (= code point order) at every
    // level; otherwise the value's own member order (declared order for
    // nlohmann::ordered_json, already sorted for nlohmann::json).
    bool sortedKeys = false;
    // "/" written as "\/", as some readers of these texts expect.
    bool escapeSlashes = false;
};

// A value that cannot be written as JSON: a string or key that is not valid
// UTF-8, binary data, or nesting deeper than Json::kMaxDepth.
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Json {
    static constexpr int kMaxDepth = 512;

    // Throws JsonError.
    static std::string write(const nlohmann::ordered_json& value, const JsonForm& form = {});
    static std::string write(const nlohmann::json& value, const JsonForm& form = {});
    // Nothing instead of an exception, for callers that fall back ({} and the like).
    static std::optional<std::string> tryWrite(const nlohmann::ordered_json& value, const JsonForm& form = {});
    static std::optional<std::string> tryWrite(const nlohmann::json& value, const JsonForm& form = {});

    // Strict RFC 8259 text: one value, optional surrounding white space, no
    // comments, valid UTF-8, nesting at most `maxDepth` (at most kMaxDepth).
    // Never throws; on failure `error` (when given) receives a short reason.
    static std::optional<nlohmann::json> parse(std::string_view text, std::string* error = nullptr, int maxDepth = kMaxDepth);
    static std::optional<nlohmann::ordered_json> parseOrdered(std::string_view text, std::string* error = nullptr,
                                                              int maxDepth = kMaxDepth);
};

} // namespace tavrik

// QString as a JSON string (UTF-8): `json j = qstring;` and `j.get<QString>()`.
namespace nlohmann {
template <>
struct adl_serializer<QString> {
    template <typename BasicJson>
    static void to_json(BasicJson& j, const QString& s)
    {
        j = s.toStdString();
    }
    template <typename BasicJson>
    static void from_json(const BasicJson& j, QString& s)
    {
        s = QString::fromStdString(j.template get_ref<const std::string&>());
    }
};
} // namespace nlohmann
