#pragma once

namespace tavrik {

// The grammar the built-in engine samples under when a reply must be one JSON
// object (start rule "root"). Kept byte for byte as the engine has always been
// given it, the quirks included: the exponent's later digits are [1-9], so
// "1e10" does not match, which only narrows what the model may write.
inline constexpr char kJsonGrammar[] =
    R"gbnf(root   ::= object
value  ::= object | array | string | number | ("true" | "false" | "null") ws
object ::= "{" ws ( string ":" ws value ("," ws string ":" ws value)* )? "}" ws
array  ::= "[" ws ( value ("," ws value)* )? "]" ws
string ::= "\"" ( [^"\\\x7F\x00-\x1F] | "\\" (["\\bfnrt] | "u" [0-9a-fA-F]{4}) )* "\"" ws
number ::= ("-"? ([0-9] | [1-9] [0-9]{0,15})) ("." [0-9]+)? ([eE] [-+]? [0-9] [1-9]{0,15})? ws
ws ::= | " " | "\n" [ \t]{0,20})gbnf";

} // namespace tavrik
